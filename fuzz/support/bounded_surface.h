// Shared by the image decoder fuzz targets: a surface that refuses more
// than a few million pixels. A real engine allocates what a header asks
// for, which here would only measure the machine.
#pragma once

#include <cstdint>

#include "render/surface.h"

namespace velkora::fuzz {

class BoundedSurface : public CSurface {
 public:
  bool create(int width, int height, int pixelBits, uint32_t flags) override {
    if (static_cast<int64_t>(width) * height > (4 << 20)) return true;
    return CSurface::create(width, height, pixelBits, flags);
  }
};

}  // namespace velkora::fuzz
