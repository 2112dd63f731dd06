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
  // those rectangles. Returns the number of rectangles sent (0: the window
  // already showed this picture). Only rows fromRow..toRow-1 are compared
  // when the caller knows the rest is as last presented (toRow -1: to the
  // bottom).
  int present(const uint8_t* pixels, int pitch, int fromRow = 0, int toRow = -1);
  // Shows the rectangle (already inside the bitmap) whatever it holds.
  void presentRect(const uint8_t* pixels, int pitch, int x, int y, int width, int height);
  // Shows the whole window surface again, as it is (after the window was
  // exposed or mapped: the display lost what it showed).
  void refresh();
  void shutdown();

 private:
  SDL_Surface* surface();

  SDL_Window* window_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace velkora::platform
