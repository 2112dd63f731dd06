// CSdlPresenter: shows a 32-bit memory bitmap in an SDL window, for the
// software renderer.
//
// The bitmap's pixels are words 0xXXRRGGBB (the fourth byte is ignored).
// They are copied into the window's own surface (SDL's window framebuffer:
// shared memory with the X server, no OpenGL context, no GPU driver) and
// only the rectangles that differ from what the window already shows are
// sent to the display. A frame that changed nothing sends nothing.
//
//   CSdlPresenter presenter;
//   if (presenter.init(sdlWindow, width, height)) ...   // true on failure
//   presenter.present(pixels, pitch);                     // after drawing
//   presenter.refresh();                                  // window exposed
#pragma once

#include <cstdint>

struct SDL_Surface;
struct SDL_Window;

namespace velkora::platform {

class CSdlPresenter {
 public:
  CSdlPresenter() = default;
  ~CSdlPresenter();
  CSdlPresenter(const CSdlPresenter&) = delete;
  CSdlPresenter& operator=(const CSdlPresenter&) = delete;

  // window is the SDL_Window (IRenderWindow::nativeHandle); width x height
  // the bitmap's size (the client size). Takes the window's surface again
  // (it is lost when the window changes size). Returns true on failure.
  bool init(void* window, int width, int height);
  // Copies what changed since the last present into the window and shows
  // those rectangles. The first present into a surface SDL has just made
  // (after init, or when the window's surface changed) sends the whole
  // bitmap and blacks out any part of the surface beyond it: a new surface
  // does not hold what the display shows, which may still be an older,
  // differently placed frame. Returns the number of rectangles sent (0: the window
  // already showed this picture). Only rows fromRow..toRow-1 are compared
  // when the caller knows the rest is as last presented (toRow -1: to the
  // bottom).
  int present(const uint8_t* pixels, int pitch, int fromRow = 0, int toRow = -1);
  // Shows the rectangle (already inside the bitmap) whatever it holds.
  void presentRect(const uint8_t* pixels, int pitch, int x, int y, int width, int height);
  // Whether a present found no surface to draw into (a resize still on its
  // way): the frame is not shown yet, and the next present must send it
  // even when nothing changed since.
  bool missedFrame() const { return missed_; }
  // Shows the whole window surface again, as it is (after the window was
  // exposed or mapped: the display lost what it showed).
  void refresh();
  void shutdown();

 private:
  SDL_Surface* surface();

  SDL_Window* window_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  // The surface the last present drew into, and its size.
  SDL_Surface* lastSurface_ = nullptr;
  int lastSurfaceWidth_ = 0;
  int lastSurfaceHeight_ = 0;
  // The next present sends everything (see present).
  bool fresh_ = true;
  bool missed_ = false;
};

}  // namespace velkora::platform
