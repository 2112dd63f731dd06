/*
 * Copies a software-drawn bitmap into an SDL window's framebuffer surface and sends only the
 * changed areas to the display. surface() fetches the window surface on every call and sets fresh_
 * when SDL returns a different surface or size. present() then copies the whole bitmap, or, per
 * band of rows, compares bitmap rows against the surface's pixels to find one changed rectangle
 * per band. The surface's pixels stand for what the window last showed, so the comparison needs no
 * copy of the previous frame.
 */
#include "platform/sdl_present.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velkora::platform {

namespace {

// Rows per damage band: a change is sent as at most one rectangle per band,
// so a small change costs a small rectangle and a scattered one a few.
constexpr int kBandRows = 32;

// Only when the surface stores each pixel in the same 32-bit layout as the bitmap can its rows be
// compared word by word with the source rows.
bool isX8R8G8B8(const SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu;
}

// First and last differing 32-bit word of two rows; false when equal.
bool rowDifference(const uint32_t* a, const uint32_t* b, int width, int& first, int& last) {
  // The memcmp does the fast whole-row check. Once it has found a difference, both scans below are
  // sure to stop inside the row, with first <= last.
  if (std::memcmp(a, b, static_cast<size_t>(width) * 4) == 0) return false;
  first = 0;
  while (a[first] == b[first]) ++first;
  last = width - 1;
  while (a[last] == b[last]) --last;
  return true;
}

}  // namespace

CSdlPresenter::~CSdlPresenter() { shutdown(); }

void CSdlPresenter::shutdown() {
  window_ = nullptr;
  width_ = height_ = 0;
}

bool CSdlPresenter::init(void* window, int width, int height) {
  SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
  // A missing window or an empty size counts as failure and leaves the presenter without a window,
  // so surface() and every present do nothing.
  if (!sdlWindow || width <= 0 || height <= 0) return true;
  // The window's framebuffer, never a texture behind an OpenGL renderer: a
  // software-drawn game must not load a GPU driver for its copies.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = sdlWindow;
  width_ = width;
  height_ = height;
  // A newly taken surface holds nothing known, so the next present sends everything.
  fresh_ = true;
  SDL_Surface* target = SDL_GetWindowSurface(sdlWindow);
  if (!target) {
    window_ = nullptr;
    return true;
  }
  return false;
}

SDL_Surface* CSdlPresenter::surface() {
  if (!window_) return nullptr;
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  // A surface of another size than the bitmap (a resize still on its way)
  // takes no frame: the renderer is made again for the new size first.
  if (!target || target->w < width_ || target->h < height_) return nullptr;
  // SDL may hand back a new surface, for example after a resize. Its memory no longer matches the
  // display, so the next present must send the full frame.
  if (target != lastSurface_ || target->w != lastSurfaceWidth_ || target->h != lastSurfaceHeight_) {
    lastSurface_ = target;
    lastSurfaceWidth_ = target->w;
    lastSurfaceHeight_ = target->h;
    fresh_ = true;
  }
  return target;
}

int CSdlPresenter::present(const uint8_t* pixels, int pitch, int fromRow, int toRow) {
  if (!pixels) return 0;
  SDL_Surface* target = surface();
  // Set on every present that has pixels, so missedFrame() reflects only the latest call.
  missed_ = !target;
  if (!target) return 0;
  if (fresh_) {
    // Everything, whatever the surface's memory holds.
    fresh_ = false;
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    // These are the strips right of and below the bitmap. Example: a 1000x700 surface with a
    // 960x600 bitmap gives {960,0,40,700} and {0,600,960,100}. An empty strip is skipped.
    const SDL_Rect outside[] = {{width_, 0, target->w - width_, target->h}, {0, height_, width_, target->h - height_}};
    for (const SDL_Rect& rect : outside) {
      if (rect.w > 0 && rect.h > 0) SDL_FillRect(target, &rect, SDL_MapRGB(target->format, 0, 0, 0));
    }
    SDL_ConvertPixels(width_, height_, SDL_PIXELFORMAT_RGB888, pixels, pitch, target->format->format, target->pixels,
                      target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(window_);
    return 1;
  }
  std::vector<SDL_Rect> rects;
  // When the layouts differ, rows cannot be compared, so every row in range counts as changed
  // across its full width.
  const bool direct = isX8R8G8B8(target);
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  auto* shown = static_cast<uint8_t*>(target->pixels);
  const int firstBand = std::max(0, fromRow) / kBandRows * kBandRows;
  // When toRow is -1, rows are compared down to the bitmap's last row. Otherwise toRow is clamped
  // to the height.
  const int endRow = toRow < 0 ? height_ : std::min(toRow, height_);
  for (int top = firstBand; top < endRow; top += kBandRows) {
    const int bottom = std::min(top + kBandRows, endRow);
    int left = width_, right = -1, firstRow = -1, lastRow = -1;
    for (int y = std::max(top, fromRow); y < bottom; ++y) {
      const auto* src = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
      int first = 0, last = 0;
      if (direct) {
        const auto* dst = reinterpret_cast<const uint32_t*>(shown + static_cast<size_t>(y) * target->pitch);
        if (!rowDifference(src, dst, width_, first, last)) continue;
      } else {
        first = 0;
        last = width_ - 1;
      }
      left = std::min(left, first);
      right = std::max(right, last);
      if (firstRow < 0) firstRow = y;
      lastRow = y;
    }
    if (firstRow < 0) continue;
    // The band's rectangle is the union of its changed rows and columns. For example, differences
    // in rows 40 and 50, at columns 10..20 and 300..310, give {10,40,301,11}.
    const SDL_Rect rect{left, firstRow, right - left + 1, lastRow - firstRow + 1};
    const uint8_t* from = pixels + static_cast<size_t>(rect.y) * pitch + static_cast<size_t>(rect.x) * 4;
    uint8_t* to = shown + static_cast<size_t>(rect.y) * target->pitch +
                  static_cast<size_t>(rect.x) * target->format->BytesPerPixel;
    // Each band is copied only after all of its rows were compared, so the comparison saw the
    // surface as last shown.
    SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_RGB888, from, pitch, target->format->format, to,
                      target->pitch);
    rects.push_back(rect);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (rects.empty()) return 0;
  // Only the collected rectangles go to the display. A frame with no differences sends nothing and
  // returns 0.
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  return static_cast<int>(rects.size());
}

void CSdlPresenter::presentRect(const uint8_t* pixels, int pitch, int x, int y, int width, int height) {
  SDL_Surface* target = surface();
  if (!target || !pixels || width <= 0 || height <= 0) return;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  // The rectangle is copied and sent without any comparison, and x, y, width and height are used
  // as given.
  SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888,
                    pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4, pitch,
                    target->format->format,
                    static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(y) * target->pitch +
                        static_cast<size_t>(x) * target->format->BytesPerPixel,
                    target->pitch);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  const SDL_Rect rect{x, y, width, height};
  SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
}

void CSdlPresenter::refresh() {
  // surface() returns null while no usable surface exists.
  if (!surface()) return;
  SDL_UpdateWindowSurface(window_);
}

}  // namespace velkora::platform
