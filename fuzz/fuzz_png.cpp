// Fuzzes the PNG decoder (streamed and whole-file), the comment reader, and
// re-encoding of what decoded. Surfaces are plain ones: the decoder's own
// size limit and decode budget (image/image_limits.h) are what bound it.
#include <cstdint>
#include <vector>

#include "image/memory_image_file.h"
#include "image/png.h"
#include "render/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  for (bool whole : {false, true}) {
    CMemoryImageFile file(data, size, "fuzz.png");
    CSurface surface;
    if (CPng(whole).load(surface, file) || whole) continue;
    if (surface.width() * surface.height() <= 65536) {
      std::vector<uint8_t> encoded;
      CPng::encode(surface, {{"k", "v"}}, encoded);
    }
  }
  CMemoryImageFile file(data, size, "fuzz.png");
  CPng::Comments comments;
  CPng::readComments(file, comments);
  return 0;
}
