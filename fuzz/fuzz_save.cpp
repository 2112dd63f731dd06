// Fuzzes save files: the container (header, size check, inflate) and the
// tagged archive with a whole save slot read from it. The same bytes are
// also read as a bare payload, with and without a directory, so that the
// archive reader is reached without going through zlib.
#include <cstdint>
#include <string>

#include "save/archive.h"
#include "save/save_container.h"
#include "save/slot_state.h"

namespace {

void readAll(const std::string& payload, int32_t format) {
  velkora::SSlotState slot;
  velkora::CArchiveReader in(payload, format);
  velkora::readSlotState(in, slot, 10000);
  // saveg.dat and system.dat layouts.
  velkora::CArchiveReader global(payload, format);
  std::map<std::string, std::string> texts;
  uint32_t files = 0;
  global.readCount(1, files, 8);
  velkora::readTextMap(global, 2, texts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  velkora::SSaveFileContents contents;
  if (!velkora::parseSaveFile(bytes, contents)) readAll(contents.payload, contents.format);
  readAll(bytes, 1001);
  readAll(bytes, 1000);
  return 0;
}
