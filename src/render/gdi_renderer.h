// CGdiRenderer: the software renderer. Draws the layer tree into a 32-bit
// memory bitmap the size of the window's client area and shows it in the
// window once a frame; without a window (headless runs, tests) the bitmap
// is all there is, and screenshots read it.
//
//   auto renderer = std::make_shared<CGdiRenderer>(1280, 720);  // headless size
//   renderer->init(window);          // window may be null; true on failure
//   renderer->beginFrame();          // never skips
//   ... layers draw: drawLayer() for each ...
//   renderer->endFrame();            // shows what changed in the window
//
// Layers draw themselves through drawLayer(): it clears a fresh render
// target first when asked to (the clear-pending word), builds or reuses the
// layer's intermediate image (resample.h) and blends it onto the current
// target with the layer's mode and alpha (blend.h). The bitmap is
// PIXEL_X8R8G8B8; render targets are the surfaces createSurface() makes,
// usually PIXEL_A8R8G8B8.
//
// Surfaces are plain CSurface bitmaps; createSurface() is safe from any
// thread. Everything else runs on the engine thread.
#pragma once

#include <memory>

#include "platform/sdl_present.h"
#include "render/graphics_renderer.h"
#include "render/resample.h"
#include "render/surface.h"

namespace velkora {

class CGdiRenderer : public IGraphicsRenderer {
 public:
  // The bitmap size used when init() gets no window.
  explicit CGdiRenderer(int headlessWidth = 0, int headlessHeight = 0);
  ~CGdiRenderer() override;
  CGdiRenderer(const CGdiRenderer&) = delete;
  CGdiRenderer& operator=(const CGdiRenderer&) = delete;

  // With a window: its client size (a minimised window is restored first;
  // an empty client area fails) and a presenter on it. Without: the
  // headless size (not positive fails). Drops the previous bitmap; called
  // again when the client size changes.
  bool init(IRenderWindow* window) override;
  bool beginFrame() override { return false; }
  // Shows in the window what changed in the bitmap since the last frame
  // (nothing headless; nothing when the picture is the same).
  void endFrame() override;
  // Sets every pixel of the current target (the bitmap or the render
  // target) to 0.
  void clear() override;
  int width() const override { return bitmap_.width(); }
  int height() const override { return bitmap_.height(); }
  std::shared_ptr<ISurface> renderTarget() const override { return target_; }
  void setRenderTarget(const std::shared_ptr<ISurface>& target) override { target_ = target; }
  // target becomes a PIXEL_X8R8G8B8 copy of the bitmap.
  bool captureScreen(ISurface& target) override;
  int clearPending() const override { return clearPending_; }
  void setClearPending(int value) override { clearPending_ = value; }
  // A plain CLayer bound to this renderer; it draws through drawLayer().
  std::shared_ptr<ILayer> createLayer() override;
  std::shared_ptr<ISurface> createSurface() override;

  // Shows one rectangle of the bitmap (clipped to it) in the window, for
  // partial updates.
  void presentRect(int x, int y, int width, int height);
  // Draws into the screen bitmap (not into other render targets) change
  // only this rectangle; an empty one (the default) lets them reach all of
  // it. The stage sets it for a frame that redraws only what changed.
  void setScreenClip(int x, int y, int width, int height) { screenClip_ = SBlendRect{x, y, width, height}; }
  // Shows the last presented picture again (the window was exposed or
  // mapped and lost its contents); nothing is drawn.
  void refreshWindow();
  // Shows the last frame when its present found no window surface (a
  // resize on its way); the stage draws nothing new when nothing changed.
  void presentMissedFrame();

  // Draws one layer onto the current target: input describes the layer
  // (bounds are filled in here), alpha is its effective alpha 0..1, cache
  // the layer's kept intermediate image (updated here; null when the
  // surface is drawn directly). contentDirty says the cached image is stale
  // (the layer's pixels, mask or filters changed). An 8-bit surface is
  // drawn only in colour-key mode.
  void drawLayer(SSoftwareLayerInput input, float alpha, std::shared_ptr<CSoftwareImage>& cache,
                 bool contentDirty = false);
  // The first half of drawLayer: brings cache up to date for the current
  // target and says what would be blended where (no image: nothing).
  SSoftwareDraw prepareLayer(SSoftwareLayerInput input, std::shared_ptr<CSoftwareImage>& cache,
                             bool contentDirty = false);

  // The surface drawn into now: the render target, else the bitmap.
  ISurface& currentTarget();
  // The back buffer (PIXEL_X8R8G8B8, width() x height()).
  CSurface& bitmap() { return bitmap_; }
  const CSurface& bitmap() const { return bitmap_; }

 private:
  int headlessWidth_;
  int headlessHeight_;
  IRenderWindow* window_ = nullptr;
  CSurface bitmap_;
  std::shared_ptr<ISurface> target_;
  int clearPending_ = 0;
  platform::CSdlPresenter presenter_;
  bool presenting_ = false;
  SBlendRect screenClip_;
};

}  // namespace velkora
