// CSdlPresenter: shows a 32-bit memory bitmap in an SDL window, for the
// software renderer.
//
// The bitmap's pixels are words 0xXXRRGGBB (the fourth byte is ignored);
// they are uploaded to a streaming texture of the window's renderer and
// copied to the whole window once per present.
//
//   CSdlPresenter presenter;
//   if (presenter.init(sdlWindow, width, height)) ...   // true on failure
//   presenter.present(pixels, pitch);                     // once a frame
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace velkora::platform {

class CSdlPresenter {
 public:
  CSdlPresenter() = default;
  ~CSdlPresenter();
  CSdlPresenter(const CSdlPresenter&) = delete;
  CSdlPresenter& operator=(const CSdlPresenter&) = delete;

  // window is the SDL_Window (IRenderWindow::nativeHandle). Creates (or, for
  // a new size, recreates) the texture. Returns true on failure.
  bool init(void* window, int width, int height);
  // Uploads the bitmap and shows it.
  void present(const uint8_t* pixels, int pitch);
  // Uploads only the rectangle (already inside the bitmap) and shows the
  // texture.
  void presentRect(const uint8_t* pixels, int pitch, int x, int y, int width, int height);
  void shutdown();

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool ownsRenderer_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace velkora::platform
