// Fuzzes the PSD loader: the merged image with and without matte removal,
// and the layer records. Surfaces are plain ones: the loader's own size
// limit, data checks and decode budget (image/image_limits.h) are what
// bound it.
#include <cstdint>
#include <vector>

#include "image/memory_image_file.h"
#include "image/psd_loader.h"
#include "render/memory_renderer.h"
#include "render/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  for (bool matte : {true, false}) {
    CMemoryImageFile file(data, size, "fuzz.psd");
    CSurface surface;
    CPsdLoader(matte).load(surface, file);
  }
  static CMemoryRenderer renderer(8, 8);
  CMemoryImageFile file(data, size, "fuzz.psd");
  std::vector<CPsdLayer> layers;
  CPsdLoader().loadLayers(file, renderer, layers);
  return 0;
}
