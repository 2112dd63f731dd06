// Fuzzes the PNG decoder (streamed and whole-file), the comment reader, and
// re-encoding of what decoded. Surfaces are capped at a few million pixels:
// a real engine allocates what a header asks for, which only measures the
// machine here.
#include <cstdint>
#include <vector>

#include "image/memory_image_file.h"
#include "image/png.h"
#include "render/surface.h"

namespace {

class BoundedSurface : public velkora::CSurface {
 public:
  bool create(int width, int height, int pixelBits, uint32_t flags) override {
    if (static_cast<int64_t>(width) * height > (4 << 20)) return true;
    return CSurface::create(width, height, pixelBits, flags);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  for (bool whole : {false, true}) {
    CMemoryImageFile file(data, size, "fuzz.png");
    BoundedSurface surface;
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
