// Fuzzes the JPEG decoder: from a file object, from memory, and with the
// input as its own alpha image. Surfaces are capped at a few million pixels
// (support/bounded_surface.h).
#include <cstdint>
#include <cstdlib>

#include "image/jpg.h"
#include "image/memory_image_file.h"
#include "support/bounded_surface.h"

using velkora::fuzz::BoundedSurface;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  // A progressive header can claim a whole-image coefficient buffer of
  // gigabytes before any data is read; libjpeg reads this cap on its working
  // memory (JPEGMEM, thousands of bytes with "m") when a decoder starts.
  static const bool capped = setenv("JPEGMEM", "256m", 1) == 0;
  (void)capped;
  static CJpg loader;
  {
    CMemoryImageFile file(data, size, "fuzz.jpg");
    BoundedSurface surface;
    loader.load(surface, file);
  }
  BoundedSurface surface;
  if (!loader.loadFromMemory(surface, data, size) && surface.width() * surface.height() <= 65536) {
    BoundedSurface withAlpha;
    loader.loadFromMemory(withAlpha, data, size, data, size);
  }
  return 0;
}
