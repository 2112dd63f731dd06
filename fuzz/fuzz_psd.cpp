// Fuzzes the PSD loader: the merged image with and without matte removal,
// and the layer records. Surfaces are capped at a few million pixels
// (support/bounded_surface.h).
#include <cstdint>
#include <memory>
#include <vector>

#include "image/memory_image_file.h"
#include "image/psd_loader.h"
#include "render/memory_renderer.h"
#include "support/bounded_surface.h"

namespace {

using velkora::fuzz::BoundedSurface;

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
