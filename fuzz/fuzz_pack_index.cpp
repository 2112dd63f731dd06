// Fuzzes archive index loading and entry reads: the bytes become an archive
// file that is indexed (with patches off) and whose entries are all read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "file/pack_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/velkora-fuzz-pack-" + std::to_string(::getpid()) + ".pfs";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  velkora::CPackFile::clearCaches();
  auto record = velkora::CPackFile::loadIndex(path, false);
  if (record) {
    char buffer[256];
    for (const auto& entry : record->entries) {
      velkora::CPackFile file;
      if (file.openInArchive(path, entry.first)) continue;
      while (file.read(buffer, sizeof buffer) > 0) {
      }
      file.seek(-3, SEEK_END);
      file.seek(5, SEEK_CUR);
      file.tell();
    }
  }
  return 0;
}
