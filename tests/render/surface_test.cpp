// CSurface and the edge duplication shared by texture-backed surfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/layer.h"
#include "render/memory_renderer.h"
#include "render/surface.h"

namespace velkora {
namespace {

// For 5 x 3, the pitch is 5 bytes for A8 and 20 for the four-byte formats, and sizeInBytes is 15
// times the bytes per pixel. pixelBits returns the format constant given to create.
TEST(SurfaceTest, FormatsAndSizes) {
  struct Case {
    int format;
    int bytesPerPixel;
  };
  for (const Case c : {Case{ISurface::PIXEL_A8, 1}, Case{ISurface::PIXEL_X8R8G8B8, 4}, Case{ISurface::PIXEL_A8R8G8B8, 4}}) {
    SCOPED_TRACE(c.format);
    CSurface surface;
    // create returns false on success, as every ASSERT_FALSE around it relies on.
    ASSERT_FALSE(surface.create(5, 3, c.format, ISurface::FLAG_RENDER_TARGET));
    EXPECT_EQ(5, surface.width());
    EXPECT_EQ(3, surface.height());
    // A plain CSurface's texture size equals its visible size, with no padding.
    EXPECT_EQ(5, surface.textureWidth());
    EXPECT_EQ(3, surface.textureHeight());
    EXPECT_EQ(c.format, surface.pixelBits());
    EXPECT_EQ(ISurface::FLAG_RENDER_TARGET, surface.flags());
    EXPECT_EQ(c.bytesPerPixel, surface.bytesPerPixel());
    EXPECT_EQ(5 * c.bytesPerPixel, surface.pitch());
    EXPECT_EQ(static_cast<size_t>(15 * c.bytesPerPixel), surface.sizeInBytes());
    // Rows are tightly packed and start zeroed.
    EXPECT_EQ(surface.scanline(0) + surface.pitch(), surface.scanline(1));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(0, surface.pixel(x, y));
  }
}

// A surface that was never created reports the A8R8G8B8 format, width 0 and no scanlines. pixel
// returns -1, and fill, clear and finishLoading must not touch memory.
TEST(SurfaceTest, NewSurfaceDefaultsToAlphaFormatAndIsEmpty) {
  CSurface surface;
  EXPECT_EQ(ISurface::PIXEL_A8R8G8B8, surface.pixelBits());
  EXPECT_EQ(0, surface.width());
  EXPECT_EQ(nullptr, surface.scanline(0));
  EXPECT_EQ(-1, surface.pixel(0, 0));
  surface.fill(0x12345678);  // harmless without pixels
  surface.clear();
  surface.finishLoading();
}

TEST(SurfaceTest, CreateFailures) {
  struct Case {
    const char* what;
    int width, height, format;
  };
  const Case cases[] = {
      {"format 3", 4, 4, 3},
      {"format -1", 4, 4, -1},
      {"negative width", -1, 4, ISurface::PIXEL_A8},
      {"negative height", 4, -1, ISurface::PIXEL_A8},
      {"too wide", CSurface::kMaxSide + 1, 1, ISurface::PIXEL_A8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSurface surface;
    ASSERT_FALSE(surface.create(2, 2));
    // Each bad request returns true. The 2 x 2 pixels from the earlier successful create are
    // released even though the new create fails.
    EXPECT_TRUE(surface.create(c.width, c.height, c.format));
    // The previous pixels are gone.
    EXPECT_EQ(0, surface.width());
    EXPECT_EQ(nullptr, surface.scanline(0));
  }
  CSurface empty;
  // A 0 x 0 surface is a success with zero bytes, not a failure.
  EXPECT_FALSE(empty.create(0, 0));
  EXPECT_EQ(0u, empty.sizeInBytes());
}

TEST(SurfaceTest, PixelFillAndClear) {
  CSurface colour;
  ASSERT_FALSE(colour.create(3, 2, ISurface::PIXEL_A8R8G8B8));
  colour.fill(0xFF102030);
  // The 32-bit value 0xFF102030 lies in memory in the order B, G, R, A. Column 2 of row 1 starts
  // at byte 2 * 4 = 8.
  const uint8_t expected[4] = {0x30, 0x20, 0x10, 0xFF};  // B, G, R, A in memory
  EXPECT_EQ(0, std::memcmp(colour.scanline(1) + 8, expected, 4));
  EXPECT_EQ(0xFF102030, colour.pixel(2, 1));
  // pixel returns -1 outside 0..width-1 and 0..height-1, and scanline returns nullptr for rows
  // outside the height.
  EXPECT_EQ(-1, colour.pixel(3, 0));
  EXPECT_EQ(-1, colour.pixel(0, 2));
  EXPECT_EQ(-1, colour.pixel(-1, 0));
  EXPECT_EQ(nullptr, colour.scanline(2));
  EXPECT_EQ(nullptr, colour.scanline(-1));
  colour.clear();
  EXPECT_EQ(0, colour.pixel(2, 1));

  CSurface grey;
  ASSERT_FALSE(grey.create(3, 2, ISurface::PIXEL_A8));
  // A one-byte surface keeps only the low byte of the fill value, here 0x80.
  grey.fill(0xABCDEF80);
  EXPECT_EQ(0x80, grey.pixel(1, 1));
}

// Large freed pixels are handed out again only to a creation that promises
// to overwrite them; every other creation still starts at zero. The promise
// is not a flag of the surface.
TEST(SurfaceTest, RecycledPixelsGoOnlyToUninitialisedSurfaces) {
  // 1024 * 1024 pixels of 4 bytes make 4 MiB.
  constexpr int kSide = 1024;  // 4 MiB: memory of its own from the system
  const void* dirtyPixels = nullptr;
  {
    CSurface dirty;
    ASSERT_FALSE(dirty.create(kSide, kSide, ISurface::PIXEL_A8R8G8B8));
    dirty.fill(0xA5A5A5A5u);
    // The address is kept after dirty is destroyed at the closing brace, which frees its pixels
    // for reuse.
    dirtyPixels = dirty.scanline(0);
  }
  CSurface zeroed;
  // Although a freed block of this size exists, a creation without FLAG_UNINITIALISED gets
  // all-zero pixels.
  ASSERT_FALSE(zeroed.create(kSide, kSide, ISurface::PIXEL_A8R8G8B8));
  const std::vector<uint8_t> zeros(zeroed.sizeInBytes(), 0);
  EXPECT_EQ(0, std::memcmp(zeros.data(), zeroed.scanline(0), zeros.size()));
  CSurface reused;
  // With FLAG_UNINITIALISED the freed block comes back at the same address, even in a different
  // four-byte format. flags() then reports only FLAG_RENDER_TARGET.
  ASSERT_FALSE(reused.create(kSide, kSide, ISurface::PIXEL_X8R8G8B8,
                             ISurface::FLAG_RENDER_TARGET | ISurface::FLAG_UNINITIALISED));
  EXPECT_EQ(dirtyPixels, static_cast<const void*>(reused.scanline(0)));
  EXPECT_EQ(static_cast<uint32_t>(ISurface::FLAG_RENDER_TARGET), reused.flags());
  // A size with nothing freed: fresh memory.
  CSurface other;
  // 1024 x 1536 has no freed block to reuse. The last row, 1535, must still be addressable.
  ASSERT_FALSE(other.create(kSide, kSide + 512, ISurface::PIXEL_A8R8G8B8, ISurface::FLAG_UNINITIALISED));
  EXPECT_NE(nullptr, other.scanline(kSide + 511));
}

// A surface whose texture is padded like a power-of-two texture: rows of
// textureWidth pixels, textureHeight rows.
class PaddedSurface : public CSurface {
 public:
  PaddedSurface(int width, int height, int textureWidth, int textureHeight, int format)
      : w_(width), h_(height), tw_(textureWidth), th_(textureHeight), format_(format),
        bytes_(static_cast<size_t>(textureWidth) * textureHeight * bytesPerPixelOf(format), 0xEE) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  int pixelBits() const override { return format_; }
  int textureWidth() const override { return tw_; }
  int textureHeight() const override { return th_; }
  int bytesPerPixel() const override { return bytesPerPixelOf(format_); }
  int pitch() const override { return tw_ * bytesPerPixel(); }
  // Rows are counted up to textureHeight, not height, so the padding rows are reachable.
  uint8_t* scanline(int row) override {
    return row < 0 || row >= th_ ? nullptr : bytes_.data() + static_cast<size_t>(row) * pitch();
  }

 private:
  int w_, h_, tw_, th_, format_;
  std::vector<uint8_t> bytes_;
};

TEST(SurfaceTest, EdgeDuplicationFillsThePadding) {
  // The visible 3 x 2 pixels sit in a 4 x 4 texture. The first byte of each pixel is 10 * y + x.
  PaddedSurface surface(3, 2, 4, 4, ISurface::PIXEL_A8R8G8B8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = surface.scanline(y) + x * 4;
      p[0] = static_cast<uint8_t>(10 * y + x);
      p[1] = p[2] = p[3] = 0x40;
    }
  surface.finishLoading();
  // Column 3 copies column 2; row 2 copies row 1 (padding column included);
  // row 3 is beyond the copied row and keeps its old bytes.
  EXPECT_EQ(2, surface.scanline(0)[3 * 4]);
  EXPECT_EQ(12, surface.scanline(1)[3 * 4]);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.scanline(1)[x * 4], surface.scanline(2)[x * 4]);
  // Only one row beyond the image is filled, so row 3 keeps the 0xEE fill.
  EXPECT_EQ(0xEE, surface.scanline(3)[0]);

  // For one-byte pixels, the single visible row 0 is copied into padding row 1.
  PaddedSurface grey(2, 1, 2, 2, ISurface::PIXEL_A8);
  grey.scanline(0)[0] = 7;
  grey.scanline(0)[1] = 9;
  grey.finishLoading();
  EXPECT_EQ(7, grey.scanline(1)[0]);
  EXPECT_EQ(9, grey.scanline(1)[1]);

  // Exact-size surfaces are left alone.
  CSurface exact;
  ASSERT_FALSE(exact.create(2, 2, ISurface::PIXEL_A8));
  exact.fill(5);
  exact.finishLoading();
  // Without padding, finishLoading leaves the pixel value 5 unchanged.
  EXPECT_EQ(5, exact.pixel(1, 1));
}

TEST(MemoryRendererTest, ScreenCaptureAndTargets) {
  CMemoryRenderer renderer(4, 3);
  // init returns false on success, like create.
  ASSERT_FALSE(renderer.init(nullptr));
  EXPECT_EQ(4, renderer.width());
  EXPECT_EQ(3, renderer.height());
  EXPECT_FALSE(renderer.beginFrame());
  renderer.screen().fill(0x00112233);
  CSurface shot;
  ASSERT_FALSE(shot.create(1, 1, ISurface::PIXEL_A8));
  // captureScreen replaces the 1 x 1 A8 surface with a 4 x 3 X8R8G8B8 copy of the screen.
  ASSERT_FALSE(renderer.captureScreen(shot));
  EXPECT_EQ(ISurface::PIXEL_X8R8G8B8, shot.pixelBits());
  EXPECT_EQ(4, shot.width());
  EXPECT_EQ(0x00112233, shot.pixel(3, 2));

  auto target = renderer.createSurface();
  ASSERT_NE(nullptr, target);
  EXPECT_EQ(0, target->width());
  ASSERT_FALSE(target->create(2, 2, ISurface::PIXEL_A8R8G8B8, ISurface::FLAG_RENDER_TARGET));
  target->fill(0xFFFFFFFF);
  renderer.setRenderTarget(target);
  renderer.setClearPending(1);
  EXPECT_EQ(target, renderer.renderTarget());
  EXPECT_EQ(1, renderer.clearPending());
  // While a target is set, clear zeroes only the target. The screen keeps its 0x00112233 fill
  // until the target is reset to nullptr.
  renderer.clear();
  EXPECT_EQ(0, target->pixel(1, 1));
  EXPECT_EQ(0x00112233, renderer.screen().pixel(0, 0));
  renderer.setRenderTarget(nullptr);
  renderer.clear();
  EXPECT_EQ(0, renderer.screen().pixel(0, 0));
  renderer.endFrame();
  // Its layers are plain CLayers bound to it.
  auto layer = std::dynamic_pointer_cast<CLayer>(renderer.createLayer());
  ASSERT_NE(nullptr, layer);
  EXPECT_EQ(&renderer, layer->renderer());

  // A renderer with zero width fails init, returning true, and cannot capture its screen either.
  CMemoryRenderer empty(0, 10);
  EXPECT_TRUE(empty.init(nullptr));
  EXPECT_TRUE(empty.captureScreen(shot));
}

}  // namespace
}  // namespace velkora
