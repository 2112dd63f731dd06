/*
 * Test helpers that stage files and pack them into an archive, read files back through the file
 * layer, and reset the file layer's shared caches and pack path around a test.
 */
#include "pack_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "file/game_file.h"
#include "file/pack_file.h"
#include "file/pack_writer.h"

namespace velkora::test {

void makeArchive(const std::string& archivePath, int version, const std::map<std::string, std::string>& files) {
  TempDir staging;
  std::vector<PackSource> sources;
  int n = 0;
  for (const auto& file : files) {
    // The staging file is named by a counter, so archive names with "\" never become OS paths.
    std::string osPath = staging.file(std::to_string(n++));
    writeFile(osPath, file.second);
    sources.push_back({file.first, osPath});
  }
  std::string error;
  // A true return means failure, with the reason in error.
  ASSERT_FALSE(writePackArchive(archivePath, version, sources, error)) << error;
}

std::string readThroughFileLayer(const std::string& name) {
  std::string out;
  // A true return from readGameFile means the file did not open.
  return readGameFile(name, out) ? "<missing>" : out;
}

FileLayerScope::FileLayerScope() {
  CPackFile::clearCaches();
  setPackPath("");
}

FileLayerScope::~FileLayerScope() {
  CPackFile::clearCaches();
  setPackPath("");
}

}  // namespace velkora::test
