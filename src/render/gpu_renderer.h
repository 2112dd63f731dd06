// CGpuRenderer: the renderer on OpenGL 2.1 (GLSL 1.20).
//
// Every layer is one textured quad drawn through one of 168 programs made
// from a single template (gpu_effect.h): the pass its blend kind, mask kind
// and colour filters select. On the screen and on render targets without
// alpha the fixed-function blend state combines the layer with the target;
// on render targets with alpha the program composites itself, reading the
// target from a copy taken just before the draw (the "back" texture).
//
// The screen is itself a texture (a framebuffer object of the window's
// client size): frames are drawn there, endFrame() shows it in the window
// (scaled to the drawable, vertical sync on) and captureScreen() reads it at
// any time. Headless, the context is offscreen (EGL) and the screen texture
// is all there is. Image row 0 is texture row 0 everywhere, so pixels move
// between memory and textures without flipping; only the copy to the window
// turns the picture upright.
//
//   auto gpu = std::make_shared<CGpuRenderer>(640, 480);  // headless size
//   if (gpu->init(window)) ... gpu->failureReason() says why (no GL 2.1, a
//                              program that does not compile)
//
// Threading: everything on the engine thread, except createSurface(), which
// makes a CGpuSurface without touching GL (safe from the loader thread).
// A context reported lost (or loseContextForTest()) is made again at the
// next beginFrame(): programs compiled again, every texture refilled from
// memory at its next draw, render targets made again and their layers
// marked for redrawing, and takeDeviceReset() answers true once.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu_effect.h"
#include "render/graphics_renderer.h"

namespace velkora {

namespace platform {
class CGlContext;
}
class CGpuLayer;
class CGpuSurface;
class CMatrix2D;
struct CGpuResources;

class CGpuRenderer : public IGraphicsRenderer {
 public:
  explicit CGpuRenderer(int headlessWidth = 0, int headlessHeight = 0);
  ~CGpuRenderer() override;
  CGpuRenderer(const CGpuRenderer&) = delete;
  CGpuRenderer& operator=(const CGpuRenderer&) = delete;

  // First call: the GL context (on the window's SDL window, or offscreen
  // when the window has no native handle or is null) and the 168 programs.
  // Every call: the screen texture at the window's client size (headless:
  // the size given at construction when there is no window). Returns true
  // on failure, with failureReason().
  bool init(IRenderWindow* window) override;
  bool beginFrame() override;
  void endFrame() override;
  void clear() override;
  int width() const override { return width_; }
  int height() const override { return height_; }
  std::shared_ptr<ISurface> renderTarget() const override { return target_; }
  void setRenderTarget(const std::shared_ptr<ISurface>& target) override;
  bool captureScreen(ISurface& target) override;
  int clearPending() const override { return clearPending_; }
  void setClearPending(int value) override { clearPending_ = value; }
  std::shared_ptr<ILayer> createLayer() override;
  std::shared_ptr<ISurface> createSurface() override;
  bool takeDeviceReset() override;

  const std::string& failureReason() const { return failure_; }
  // Waits until everything drawn so far is finished (benchmarks).
  void finish();
  // The driver's version and name, for the log.
  std::string description() const;

  // Draws one layer onto the current target (CGpuLayer::onDraw).
  void drawLayer(CGpuLayer& layer, const CMatrix2D& world, float alpha, uint32_t flags);
  // A render target's picture into its memory pixels (CGpuSurface::lock).
  void readBack(CGpuSurface& surface);
  // Registers a layer made outside createLayer (clones), so that a lost
  // context can mark it for redrawing.
  void adoptLayer(const std::shared_ptr<CGpuLayer>& layer);

  // The pass index of the last layer drawn (-1 before any), for tests.
  int lastPass() const { return lastPass_; }
  // Test hooks. The next init() compiles this text in place of the pass's
  // fragment program (a program that does not compile makes init fail).
  static void setBrokenPassForTest(int index, const std::string& source);
  // Drops the context as a driver reset would; the next beginFrame()
  // recovers.
  void loseContextForTest();
  // Use power-of-two textures (as for a driver without non-power-of-two
  // support); call before surfaces are made.
  void setPowerOfTwoForTest(bool on);

 private:
  struct SProgram {
    unsigned int id = 0;
    int viewSize = -1, alpha = -1, colorMultiply = -1, vague = -1, step = -1;
  };

  bool makeContext();
  bool compilePrograms();
  bool makeScreen();
  void deletePending();
  void recover();
  // Creates or refills the surface's texture; binds it to the texture unit.
  bool bindTexture(CGpuSurface& surface, int unit);
  // Makes the surface's framebuffer object and binds it for drawing.
  bool bindTarget(CGpuSurface& surface);
  // Selects the current target for drawing (framebuffer and viewport).
  CGpuSurface* useTarget();
  void setBlend(const SGpuBlendChoice& choice);

  int headlessWidth_;
  int headlessHeight_;
  IRenderWindow* window_ = nullptr;
  std::unique_ptr<platform::CGlContext> context_;
  std::shared_ptr<CGpuResources> resources_;
  std::array<SProgram, kGpuPassCount> programs_{};
  SProgram present_;
  std::shared_ptr<CGpuSurface> screen_;
  std::shared_ptr<ISurface> target_;
  unsigned int backTexture_ = 0;
  int backWidth_ = 0;
  int backHeight_ = 0;
  int width_ = 0;
  int height_ = 0;
  int clearPending_ = 0;
  int lastPass_ = -1;
  bool lost_ = false;
  bool deviceReset_ = false;
  bool inFrame_ = false;
  std::string failure_;
  std::vector<std::weak_ptr<CGpuLayer>> layers_;
};

}  // namespace velkora
