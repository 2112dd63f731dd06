// CMemoryRenderer: a renderer without a window, for tests and headless tools
// that need surfaces (image decoding, the surface manager, screenshots of a
// back buffer filled by hand).
//
// Its surfaces are plain CSurface bitmaps; its screen is a PIXEL_X8R8G8B8
// CSurface of the size given at construction, allocated by init(). Its
// layers are plain CLayers, which draw nothing. Frames always proceed.
#pragma once

#include <memory>

#include "render/graphics_renderer.h"
#include "render/surface.h"

namespace velkora {

class CMemoryRenderer : public IGraphicsRenderer {
 public:
  CMemoryRenderer(int width, int height);
  ~CMemoryRenderer() override = default;

  // The window is ignored. Fails when the size given at construction is not
  // positive or the back buffer cannot be allocated.
  bool init(IRenderWindow* window) override;
  bool beginFrame() override { return false; }
  void endFrame() override {}
  void clear() override;
  int width() const override { return screen_.width(); }
  int height() const override { return screen_.height(); }
  std::shared_ptr<ISurface> renderTarget() const override { return target_; }
  void setRenderTarget(const std::shared_ptr<ISurface>& target) override { target_ = target; }
  bool captureScreen(ISurface& target) override;
  int clearPending() const override { return clearPending_; }
  void setClearPending(int value) override { clearPending_ = value; }
  std::shared_ptr<ILayer> createLayer() override;
  std::shared_ptr<ISurface> createSurface() override;

  // The back buffer, for tests that draw into it or read it.
  CSurface& screen() { return screen_; }

 private:
  int requestedWidth_;
  int requestedHeight_;
  CSurface screen_;
  std::shared_ptr<ISurface> target_;
  int clearPending_ = 0;
};

}  // namespace velkora
