#include "platform/sdl_present.h"

#include <SDL.h>

namespace velkora::platform {

CSdlPresenter::~CSdlPresenter() { shutdown(); }

void CSdlPresenter::shutdown() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_ && ownsRenderer_) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  width_ = height_ = 0;
}

bool CSdlPresenter::init(void* window, int width, int height) {
  SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
  if (!sdlWindow || width <= 0 || height <= 0) return true;
  if (sdlWindow != window_) {
    shutdown();
    window_ = sdlWindow;
    renderer_ = SDL_CreateRenderer(sdlWindow, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    ownsRenderer_ = renderer_ != nullptr;
    // A window keeps one renderer: when another part made it, borrow it.
    if (!renderer_) renderer_ = SDL_GetRenderer(sdlWindow);
    if (!renderer_) {
      window_ = nullptr;
      return true;
    }
  }
  if (texture_ && width == width_ && height == height_) return false;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture_) return true;
  width_ = width;
  height_ = height;
  return false;
}

void CSdlPresenter::present(const uint8_t* pixels, int pitch) {
  if (!texture_) return;
  SDL_UpdateTexture(texture_, nullptr, pixels, pitch);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void CSdlPresenter::presentRect(const uint8_t* pixels, int pitch, int x, int y, int width, int height) {
  if (!texture_ || width <= 0 || height <= 0) return;
  const SDL_Rect rect{x, y, width, height};
  SDL_UpdateTexture(texture_, &rect, pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4, pitch);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

}  // namespace velkora::platform
