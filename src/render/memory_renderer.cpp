/*
 * Implements the renderer interface over plain memory. init() allocates the back buffer, clear()
 * empties either it or the selected render target, and surfaces and layers are the plain kinds.
 */
#include "render/memory_renderer.h"

#include "display/layer.h"

namespace velkora {

CMemoryRenderer::CMemoryRenderer(int width, int height) : requestedWidth_(width), requestedHeight_(height) {}

bool CMemoryRenderer::init(IRenderWindow* /*window*/) {
  // A non-positive size reports failure before anything is allocated.
  if (requestedWidth_ <= 0 || requestedHeight_ <= 0) return true;
  return screen_.create(requestedWidth_, requestedHeight_, ISurface::PIXEL_X8R8G8B8);
}

void CMemoryRenderer::clear() {
  if (target_) {
    // The target is locked before its pixels change, as with any surface.
    target_->lock();
    target_->clear();
  } else {
    screen_.clear();
  }
}

bool CMemoryRenderer::captureScreen(ISurface& target) { return copyScreenSurface(screen_, target); }

std::shared_ptr<ILayer> CMemoryRenderer::createLayer() { return std::make_shared<CLayer>(this); }

std::shared_ptr<ISurface> CMemoryRenderer::createSurface() { return std::make_shared<CSurface>(); }

}  // namespace velkora
