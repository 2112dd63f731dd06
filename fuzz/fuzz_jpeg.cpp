// Fuzzes the JPEG decoder: from a file object, from memory, and with the
// input as its own alpha image. Surfaces are plain ones and libjpeg runs
// with the memory limit the loader sets: the decoder's own size limit and
// decode budget (image/image_limits.h) are what bound it.
#include <cstdint>

#include "image/jpg.h"
#include "image/memory_image_file.h"
#include "render/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  static CJpg loader;
  {
    CMemoryImageFile file(data, size, "fuzz.jpg");
    CSurface surface;
    loader.load(surface, file);
  }
  CSurface surface;
  if (!loader.loadFromMemory(surface, data, size) && surface.width() * surface.height() <= 65536) {
    CSurface withAlpha;
    loader.loadFromMemory(withAlpha, data, size, data, size);
  }
  return 0;
}
