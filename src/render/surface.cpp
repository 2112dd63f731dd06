/*
 * Keeps a surface's pixels in one block sized width × height × 1 or 4 bytes, allocated and freed
 * through render/large_pages.h. Each row is addressed through scanline(). create() empties the
 * surface first, so a failed call leaves it 0 × 0. finishLoading() pads texture edges, and
 * copyScreenSurface() copies a 4-byte screen into a new X8R8G8B8 surface.
 */
#include "render/surface.h"

#include <cstring>

#include "render/large_pages.h"

namespace velkora {

// The deleter carries the block's byte count, which freePixelMemory needs.
void CSurface::PixelDeleter::operator()(uint8_t* p) const { freePixelMemory(p, bytes); }

int CSurface::bytesPerPixelOf(int pixelBits) {
  switch (pixelBits) {
    case PIXEL_A8:
      return 1;
    case PIXEL_X8R8G8B8:
    case PIXEL_A8R8G8B8:
      return 4;
    default:
      // Unknown formats give 0, which makes create() fail.
      return 0;
  }
}

bool CSurface::create(int width, int height, int pixelBits, uint32_t flags) {
  pixels_.reset();
  width_ = 0;
  height_ = 0;
  const int bpp = bytesPerPixelOf(pixelBits);
  if (bpp == 0 || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return true;
  // For example, 800 × 600 at 4 bytes gives 1,920,000 bytes. A zero size succeeds with no memory
  // at all.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bpp);
  if (bytes != 0) {
    // Zeroed without being touched: large blocks are fresh pages from the
    // system (render/large_pages.h); or, for a caller that overwrites
    // them, recycled ones.
    uint8_t* memory =
        (flags & FLAG_UNINITIALISED) ? allocateUninitialisedPixelMemory(bytes) : allocatePixelMemory(bytes);
    pixels_ = std::unique_ptr<uint8_t, PixelDeleter>(memory, PixelDeleter{bytes});
    if (!pixels_) return true;
  }
  width_ = width;
  height_ = height;
  pixelBits_ = pixelBits;
  // The uninitialised flag matters only for this allocation and is not kept.
  flags_ = flags & ~static_cast<uint32_t>(FLAG_UNINITIALISED);
  return false;
}

uint8_t* CSurface::scanline(int row) {
  if (!pixels_ || row < 0 || row >= height_) return nullptr;
  return pixels_.get() + static_cast<size_t>(row) * static_cast<size_t>(pitch());
}

const uint8_t* CSurface::scanline(int row) const {
  return const_cast<CSurface*>(this)->scanline(row);
}

int64_t CSurface::pixel(int x, int y) const {
  // A 32-bit pixel can be any value, so -1 marks a position outside the surface.
  if (x < 0 || x >= width_) return -1;
  const uint8_t* line = scanline(y);
  if (!line) return -1;
  if (bytesPerPixel() == 1) return line[x];
  const uint8_t* p = line + static_cast<size_t>(x) * 4;
  // Bytes are read lowest first, so the bytes 10 20 30 40 give 0x40302010.
  return static_cast<int64_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void CSurface::fill(uint32_t value) {
  if (!pixels_) return;
  const size_t bytes = sizeInBytes();
  uint8_t* p = pixels_.get();
  if (bytesPerPixel() == 1) {
    std::memset(p, static_cast<int>(value & 0xFF), bytes);
    return;
  }
  // Bytes are written in the order pixel() reads them, so pixel() then returns the filled value.
  const uint8_t word[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  for (size_t i = 0; i < bytes; i += 4) std::memcpy(p + i, word, 4);
}

void CSurface::clear() {
  if (pixels_) std::memset(pixels_.get(), 0, sizeInBytes());
}

void CSurface::finishLoading() { duplicateSurfaceEdges(*this); }

void duplicateSurfaceEdges(ISurface& surface) {
  const int w = surface.width();
  const int h = surface.height();
  if (w <= 0 || h <= 0) return;
  const int bpp = surface.bytesPerPixel();
  // When the texture is wider than the image, the last column is copied into the padding column. A
  // sample just past the edge then finds the edge's colour. Only one padding column and one
  // padding row are filled.
  if (surface.textureWidth() > w) {
    for (int y = 0; y < h; ++y) {
      uint8_t* line = surface.scanline(y);
      if (!line) return;
      std::memcpy(line + static_cast<size_t>(w) * bpp, line + static_cast<size_t>(w - 1) * bpp, bpp);
    }
  }
  if (surface.textureHeight() > h) {
    uint8_t* below = surface.scanline(h);
    const uint8_t* last = surface.scanline(h - 1);
    if (!below || !last) return;
    // The padding column of the last row was just filled, so it is copied
    // down too and the corner texel matches its neighbours.
    const int columns = surface.textureWidth() > w ? w + 1 : w;
    std::memcpy(below, last, static_cast<size_t>(columns) * bpp);
  }
}

bool copyScreenSurface(ISurface& screen, ISurface& target) {
  if (screen.width() <= 0 || screen.height() <= 0) return true;
  if (target.create(screen.width(), screen.height(), ISurface::PIXEL_X8R8G8B8)) return true;
  target.lock();
  // Each row copies width × 4 bytes, which assumes the screen has 4 bytes per pixel. The function
  // returns true on failure.
  const size_t rowBytes = static_cast<size_t>(screen.width()) * 4;
  for (int y = 0; y < screen.height(); ++y) {
    uint8_t* to = target.scanline(y);
    const uint8_t* from = screen.scanline(y);
    if (!to || !from) return true;
    std::memcpy(to, from, rowBytes);
  }
  return false;
}

}  // namespace velkora
