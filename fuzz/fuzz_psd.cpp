// Fuzzes the PSD loader: the merged image with and without matte removal,
// and the layer records. Surfaces are capped at a few million pixels (see
// fuzz_png.cpp).
#include <cstdint>
#include <memory>
#include <vector>

#include "image/memory_image_file.h"
#include "image/psd_loader.h"
#include "render/memory_renderer.h"
#include "render/surface.h"

namespace {

class BoundedSurface : public velkora::CSurface {
 public:
  bool create(int width, int height, int pixelBits, uint32_t flags) override {
    if (static_cast<int64_t>(width) * height > (4 << 20)) return true;
    return CSurface::create(width, height, pixelBits, flags);
  }
};

class BoundedRenderer : public velkora::CMemoryRenderer {
 public:
  BoundedRenderer() : CMemoryRenderer(8, 8) {}
  std::shared_ptr<velkora::ISurface> createSurface() override { return std::make_shared<BoundedSurface>(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  for (bool matte : {true, false}) {
    CMemoryImageFile file(data, size, "fuzz.psd");
    BoundedSurface surface;
    CPsdLoader(matte).load(surface, file);
  }
  static BoundedRenderer renderer;
  CMemoryImageFile file(data, size, "fuzz.psd");
  std::vector<CPsdLayer> layers;
  CPsdLoader().loadLayers(file, renderer, layers);
  return 0;
}
