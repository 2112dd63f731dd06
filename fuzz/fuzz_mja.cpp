// Fuzzes the MJA reader: the header, the frame index walk over arbitrary
// sizes and the JPEG frames (colour and alpha), played through to the end
// on a clock that jumps a frame at a time and then far ahead.
#include <cstdint>
#include <memory>

#include "image/memory_image_file.h"
#include "render/surface.h"
#include "video/mja.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  uint32_t now = 1000;
  CMja mja([&now] { return now; });
  auto file = std::make_shared<CMemoryImageFile>(data, size, "fuzz.mja");
  if (mja.open(std::make_shared<CSurface>(), file, size % 2 == 0)) return 0;
  for (int i = 0; i < 8 && mja.isPlaying(); ++i) {
    mja.update();
    now += 34;
  }
  now += 100000;
  mja.update();
  return 0;
}
