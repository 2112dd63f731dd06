#include "render/memory_renderer.h"

#include <cstring>

#include "display/layer.h"

namespace velkora {

CMemoryRenderer::CMemoryRenderer(int width, int height) : requestedWidth_(width), requestedHeight_(height) {}

bool CMemoryRenderer::init(IRenderWindow* /*window*/) {
  if (requestedWidth_ <= 0 || requestedHeight_ <= 0) return true;
  return screen_.create(requestedWidth_, requestedHeight_, ISurface::PIXEL_X8R8G8B8);
}

void CMemoryRenderer::clear() {
  if (target_) {
    target_->lock();
    target_->clear();
  } else {
    screen_.clear();
  }
}

bool CMemoryRenderer::captureScreen(ISurface& target) {
  if (screen_.width() <= 0 || screen_.height() <= 0) return true;
  if (target.create(screen_.width(), screen_.height(), ISurface::PIXEL_X8R8G8B8)) return true;
  target.lock();
  const size_t rowBytes = static_cast<size_t>(screen_.width()) * 4;
  for (int y = 0; y < screen_.height(); ++y) {
    uint8_t* to = target.scanline(y);
    const uint8_t* from = screen_.scanline(y);
    if (!to || !from) return true;
    std::memcpy(to, from, rowBytes);
  }
  return false;
}

std::shared_ptr<ILayer> CMemoryRenderer::createLayer() { return std::make_shared<CLayer>(this); }

std::shared_ptr<ISurface> CMemoryRenderer::createSurface() { return std::make_shared<CSurface>(); }

}  // namespace velkora
