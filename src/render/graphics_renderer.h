// IGraphicsRenderer: the one interface all drawing goes through.
//
// Implementations: the GPU renderer (OpenGL), the software renderer (a
// memory bitmap presented to the window) and CMemoryRenderer (memory only,
// for tests and headless tools). The stage picks one at start; everything
// else sees only this interface.
//
// A frame: beginFrame() -> draws (layers draw themselves through the
// renderer that created them) -> endFrame(). Drawing goes to the screen
// (the back buffer) unless setRenderTarget() selected a surface.
//
// Renderers hand out their own kinds of surfaces and layers: always create
// them through createSurface() and createLayer(), never directly, so that a
// texture-backed renderer gets texture-backed surfaces.
//
// Threading: everything runs on the engine thread except createSurface(),
// which the surface loader thread calls too and must be safe to call
// concurrently with drawing.
#pragma once

#include <memory>

#include "render/surface.h"

namespace velkora {

class ILayer;

// What a renderer needs from the window it draws into. The application's
// window implements it; headless renderers take none.
class IRenderWindow {
 public:
  virtual ~IRenderWindow() = default;
  // The client area in pixels (0 x 0 while minimised).
  virtual int clientWidth() const = 0;
  virtual int clientHeight() const = 0;
  virtual bool isMinimized() const = 0;
  // Restores a minimised window so that it has a client area again.
  virtual void restore() = 0;
  // The platform's window object, for renderers that present to it (only
  // code under platform/ looks inside).
  virtual void* nativeHandle() const = 0;
};

// The size a renderer draws into: the window's client area (a minimised
// window is restored first, so that it has one), or without a window the
// given headless size. Either may come out empty (0).
inline void renderAreaOf(IRenderWindow* window, int headlessWidth, int headlessHeight, int& width, int& height) {
  width = headlessWidth;
  height = headlessHeight;
  if (!window) return;
  width = window->clientWidth();
  height = window->clientHeight();
  if ((width <= 0 || height <= 0) && window->isMinimized()) {
    window->restore();
    width = window->clientWidth();
    height = window->clientHeight();
  }
}

class IGraphicsRenderer {
 public:
  virtual ~IGraphicsRenderer() = default;

  // Prepares the renderer for the window's client area (a headless renderer
  // takes null). Called again when the client size changes. Returns true on
  // failure; the engine then falls back to the software renderer.
  virtual bool init(IRenderWindow* window) = 0;
  // Starts a frame. Returns true when this frame must be skipped (nothing is
  // drawn and endFrame is not called).
  virtual bool beginFrame() = 0;
  // Ends the frame and shows it.
  virtual void endFrame() = 0;
  // Clears the current target (the screen or the render target) to 0.
  virtual void clear() = 0;
  // The screen (back buffer) size in pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The surface drawn into, or null for the screen.
  virtual std::shared_ptr<ISurface> renderTarget() const = 0;
  // Selects a surface (created by this renderer, normally with
  // ISurface::FLAG_RENDER_TARGET) as the target, or the screen for null.
  virtual void setRenderTarget(const std::shared_ptr<ISurface>& target) = 0;
  // Copies the screen into target, which is (re)created as PIXEL_X8R8G8B8
  // at width() x height(). Returns true on failure.
  virtual bool captureScreen(ISurface& target) = 0;
  // The clear-pending word: whoever switches to a fresh render target sets
  // it to 1; the next layer drawn while a render target is current clears
  // that target first and sets it back to 0.
  virtual int clearPending() const = 0;
  virtual void setClearPending(int value) = 0;
  // A new layer bound to this renderer (the layer kind of the display
  // tree), or null when this renderer draws no layers.
  virtual std::shared_ptr<ILayer> createLayer() = 0;
  // A new, empty surface of this renderer's kind (0 x 0 until created).
  // Safe to call from any thread. Never null for a working renderer.
  virtual std::shared_ptr<ISurface> createSurface() = 0;

  // True once after the renderer lost and rebuilt its device (render
  // targets were recreated), so that the stage fits the screen again.
  virtual bool takeDeviceReset() { return false; }
};

}  // namespace velkora
