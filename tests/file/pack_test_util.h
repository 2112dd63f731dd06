// Building archives for the file-layer tests.
#pragma once

#include <map>
#include <string>

#include "support/test_support.h"

namespace velkora::test {

// Writes the files (name with "\" separators -> bytes) into a staging folder
// and packs them with the given version into archivePath. Fails the test on
// error.
void makeArchive(const std::string& archivePath, int version, const std::map<std::string, std::string>& files);

// The whole content of a game file opened through the file layer, or
// "<missing>" when it does not open.
std::string readThroughFileLayer(const std::string& name);

// Resets the process-wide file caches and pack path around a test.
class FileLayerScope {
 public:
  FileLayerScope();
  ~FileLayerScope();
};

}  // namespace velkora::test
