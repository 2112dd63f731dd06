// ISurface and CSurface: images in memory.
//
// Every picture the engine shows or edits lives in a surface: decoded image
// files (image/), glyph atlases, render targets, screenshots. ISurface is
// the interface the display tree, the renderers and the pixel operations
// use; CSurface is the plain memory bitmap (the software renderer's surfaces,
// the memory renderer's, and the base of texture-backed ones).
//
// Pixel formats (ISurface::PIXEL_BITS):
//   PIXEL_A8        1 byte per pixel: alpha alone, or grey
//   PIXEL_X8R8G8B8  4 bytes, colour without alpha (the fourth byte is unused)
//   PIXEL_A8R8G8B8  4 bytes, colour with alpha (the default)
// A 32-bit pixel is one little-endian word 0xAARRGGBB, so its bytes lie in
// memory as B, G, R, A.
//
// Use: create(w, h, format) -> lock() -> scanline(row) to read or write rows
// -> finishLoading() after filling an image. Rows of a CSurface are tightly
// packed (pitch = bytes per pixel x width); always step rows with pitch(),
// since a texture-backed surface may lay rows out differently.
//
// Threading: a surface belongs to one thread at a time. The surface loader
// thread creates and fills surfaces, then hands them over through the
// surface manager's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace velkora {

class ISurface {
 public:
  enum PIXEL_BITS : int {
    PIXEL_A8 = 0,
    PIXEL_X8R8G8B8 = 1,
    PIXEL_A8R8G8B8 = 2,
  };
  // Bits of the flags word.
  enum : uint32_t {
    FLAG_RENDER_TARGET = 1,
    // For create() only, not kept in flags(): the caller writes every
    // pixel before anything reads one, so they need not start at zero
    // (a decoder filling the surface).
    FLAG_UNINITIALISED = 2,
  };

  virtual ~ISurface() = default;

  // Allocates width x height pixels of the given format, all bytes zero
  // (any values with FLAG_UNINITIALISED), freeing any previous pixels first. A format other than the three above,
  // a negative size or an allocation failure returns true (failure) and
  // leaves the surface empty (0 x 0). A 0 x 0 surface is valid and empty.
  virtual bool create(int width, int height, int pixelBits = PIXEL_A8R8G8B8, uint32_t flags = 0) = 0;

  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int pixelBits() const = 0;
  virtual uint32_t flags() const = 0;
  // The size of the backing texture, at least width x height. Rows and
  // columns beyond the image are the edge padding that finishLoading fills.
  virtual int textureWidth() const = 0;
  virtual int textureHeight() const = 0;
  // 1 or 4.
  virtual int bytesPerPixel() const = 0;
  // Bytes from one row to the next.
  virtual int pitch() const = 0;
  // Bytes of pixel data: pitch x height.
  virtual size_t sizeInBytes() const = 0;

  // Makes the pixels addressable and announces that they may change (a
  // texture-backed surface uploads them again). Call before scanline().
  virtual void lock() = 0;
  // The first byte of a row (0 <= row < textureHeight()), or null when the
  // surface has no addressable pixels or the row is out of range.
  virtual uint8_t* scanline(int row) = 0;
  virtual const uint8_t* scanline(int row) const = 0;
  // The pixel at (x, y): the byte of an 8-bit surface or the 32-bit word,
  // as a non-negative value; -1 when there are no pixels or the point lies
  // outside the image.
  virtual int64_t pixel(int x, int y) const = 0;
  // Sets every pixel to value (its low byte on an 8-bit surface).
  virtual void fill(uint32_t value) = 0;
  // Sets every byte to zero.
  virtual void clear() = 0;
  // Edge duplication, called by image loaders after filling the pixels:
  // when the texture is wider than the image, the column just right of the
  // image gets a copy of the last column; when it is taller, the row just
  // below gets a copy of the last row. Bilinear sampling at the image's edge
  // then never blends in garbage.
  virtual void finishLoading() = 0;
};

// A memory bitmap: texture size equals image size, rows tightly packed.
class CSurface : public ISurface {
 public:
  CSurface() = default;
  ~CSurface() override = default;
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  bool create(int width, int height, int pixelBits = PIXEL_A8R8G8B8, uint32_t flags = 0) override;

  int width() const override { return width_; }
  int height() const override { return height_; }
  int pixelBits() const override { return pixelBits_; }
  uint32_t flags() const override { return flags_; }
  int textureWidth() const override { return width_; }
  int textureHeight() const override { return height_; }
  int bytesPerPixel() const override { return bytesPerPixelOf(pixelBits_); }
  int pitch() const override { return bytesPerPixel() * width_; }
  size_t sizeInBytes() const override { return static_cast<size_t>(pitch()) * static_cast<size_t>(height_); }

  void lock() override {}
  uint8_t* scanline(int row) override;
  const uint8_t* scanline(int row) const override;
  int64_t pixel(int x, int y) const override;
  void fill(uint32_t value) override;
  void clear() override;
  void finishLoading() override;

  // Bytes per pixel of a format; 0 for an invalid one.
  static int bytesPerPixelOf(int pixelBits);
  // The largest width or height create accepts. Larger images are refused
  // rather than allocated (a few bytes of a file header could otherwise ask
  // for gigabytes).
  static constexpr int kMaxSide = 32768;

 private:
  // Gives back memory of allocatePixelMemory (render/large_pages.h).
  struct PixelDeleter {
    size_t bytes;  // value-initialised (0) with the pointer
    void operator()(uint8_t* p) const;
  };

  std::unique_ptr<uint8_t, PixelDeleter> pixels_;
  int width_ = 0;
  int height_ = 0;
  int pixelBits_ = PIXEL_A8R8G8B8;
  uint32_t flags_ = 0;
};

// Edge duplication on any surface whose scanline() reaches the texture's
// padding rows and columns. CSurface::finishLoading and texture-backed
// surfaces share it.
void duplicateSurfaceEdges(ISurface& surface);

// The screen capture of renderers whose screen is a 32-bit surface in
// memory: target becomes a PIXEL_X8R8G8B8 copy of screen. Returns true on
// failure (an empty screen, or a target that cannot be made).
bool copyScreenSurface(ISurface& screen, ISurface& target);

}  // namespace velkora
