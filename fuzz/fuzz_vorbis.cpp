// Fuzzes the Ogg Vorbis source: the bytes become a file (and, through the
// "_a" name, its own "_b" continuation) that is opened, read to the end,
// rewound, preloaded into memory and read again.
#include <cstdint>
#include <memory>
#include <string>

#include "sound/vorbis.h"
#include "support/sound_fuzz_support.h"

namespace {

// Read request sizes: see velkora::fuzz::drain.
constexpr int kBuffer = 8191;
constexpr int kStep = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  auto file = std::make_shared<velkora::fuzz::FuzzFile>(bytes);
  file->open(size % 2 ? "fuzz_a.ogg" : "fuzz.ogg");
  velkora::CVorbis vorbis;
  if (vorbis.open(file)) return 0;
  (void)vorbis.sampleRate();
  (void)vorbis.dataSize();
  (void)vorbis.continuationSize();
  const size_t limit = 1u << 20;
  velkora::fuzz::drain(vorbis, limit, kBuffer, kStep);
  vorbis.rewind();
  velkora::fuzz::drain(vorbis, limit / 4, kBuffer, kStep);
  vorbis.preload();
  velkora::fuzz::drain(vorbis, limit, kBuffer, kStep);
  return 0;
}
