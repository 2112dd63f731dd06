// CGdiRenderer: sizing from the window (a minimised one is restored),
// headless bitmaps, clearing and capture, and layer draws through the
// blend routines (direct, resampled, render targets with a pending clear).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/gdi_renderer.h"

namespace velkora {
namespace {

// Pixel formats, shortened because every surface in these tests is created or checked with one of
// them.
constexpr int X8 = ISurface::PIXEL_X8R8G8B8;
constexpr int A8 = ISurface::PIXEL_A8R8G8B8;

// Reads a pixel as an unsigned value so it compares directly with the hex constants below.
uint32_t at(const ISurface& s, int x, int y) { return static_cast<uint32_t>(s.pixel(x, y)); }

// A window without a platform window behind it.
class FakeWindow : public IRenderWindow {
 public:
  // A minimised window reports a zero client area, so the renderer can only size itself after
  // calling restore().
  int clientWidth() const override { return minimized ? 0 : width; }
  int clientHeight() const override { return minimized ? 0 : height; }
  bool isMinimized() const override { return minimized; }
  void restore() override {
    minimized = false;
    // Counts the restore() calls so the test can check the renderer asked exactly once.
    ++restores;
  }
  void* nativeHandle() const override { return nullptr; }

  int width = 64;
  int height = 48;
  bool minimized = false;
  int restores = 0;
};

// init and beginFrame return false when they succeed, which is why the success paths use
// ASSERT_FALSE and EXPECT_FALSE.
TEST(GdiRendererTest, SizesFromTheWindowAndRestoresAMinimisedOne) {
  CGdiRenderer renderer;
  FakeWindow window;
  window.minimized = true;
  ASSERT_FALSE(renderer.init(&window));
  // The size read after restoring is the 64 x 48 set below, not the zero a minimised window
  // reports.
  EXPECT_EQ(1, window.restores);
  EXPECT_EQ(64, renderer.width());
  EXPECT_EQ(48, renderer.height());
  EXPECT_EQ(X8, renderer.bitmap().pixelBits());
  EXPECT_FALSE(renderer.beginFrame());
  renderer.endFrame();

  window.width = 0;
  EXPECT_TRUE(renderer.init(&window));  // an empty client area fails
  EXPECT_EQ(0, renderer.width());

  // With no window, the size comes from the constructor; the default-constructed renderer has
  // none, so its init fails.
  CGdiRenderer headless(32, 16);
  ASSERT_FALSE(headless.init(nullptr));
  EXPECT_EQ(32, headless.width());
  EXPECT_EQ(16, headless.height());
  CGdiRenderer sizeless;
  EXPECT_TRUE(sizeless.init(nullptr));
}

TEST(GdiRendererTest, ClearCaptureAndRenderTargets) {
  CGdiRenderer renderer(4, 3);
  ASSERT_FALSE(renderer.init(nullptr));
  renderer.bitmap().fill(0x11223344);
  CSurface shot;
  ASSERT_FALSE(renderer.captureScreen(shot));
  EXPECT_EQ(X8, shot.pixelBits());
  EXPECT_EQ(4, shot.width());
  EXPECT_EQ(0x11223344u, at(shot, 3, 2));

  auto target = renderer.createSurface();
  ASSERT_FALSE(target->create(2, 2, A8, ISurface::FLAG_RENDER_TARGET));
  target->fill(0xFFFFFFFF);
  renderer.setRenderTarget(target);
  EXPECT_EQ(target.get(), &renderer.currentTarget());
  // clear() acts only on the current target, so the screen bitmap keeps 0x11223344 until the
  // target is reset to null.
  renderer.clear();
  EXPECT_EQ(0u, at(*target, 1, 1));
  EXPECT_EQ(0x11223344u, at(renderer.bitmap(), 0, 0));
  renderer.setRenderTarget(nullptr);
  renderer.clear();
  EXPECT_EQ(0u, at(renderer.bitmap(), 0, 0));
}

TEST(GdiRendererTest, HalfAlphaWhiteOverBlackGives127) {
  CGdiRenderer renderer(4, 4);
  ASSERT_FALSE(renderer.init(nullptr));
  CSurface white;
  ASSERT_FALSE(white.create(2, 2, X8));
  white.fill(0x00FFFFFF);
  SSoftwareLayerInput input;
  input.surface = &white;
  input.world.tx = 1;
  input.world.ty = 1;
  std::shared_ptr<CSoftwareImage> cache;
  // The alpha is 128 / 255, which the renderer treats as 128: 0 + (128 * (255 - 0) >> 8) = 127 =
  // 0x7F per channel. With tx = ty = 1, the 2 x 2 layer covers pixels 1..2 only.
  renderer.drawLayer(input, 128.0f / 255.0f, cache);
  EXPECT_FALSE(cache);  // drawn directly
  EXPECT_EQ(0u, at(renderer.bitmap(), 0, 0));
  EXPECT_EQ(0x7F7F7Fu, at(renderer.bitmap(), 1, 1));
  EXPECT_EQ(0x7F7F7Fu, at(renderer.bitmap(), 2, 2));
  EXPECT_EQ(0u, at(renderer.bitmap(), 3, 3));
}

TEST(GdiRendererTest, TransformedLayersKeepTheirImageBetweenFrames) {
  CGdiRenderer renderer(8, 8);
  ASSERT_FALSE(renderer.init(nullptr));
  CSurface image;
  ASSERT_FALSE(image.create(2, 2, X8));
  image.fill(0x00FF0000);
  SSoftwareLayerInput input;
  input.surface = &image;
  // Scaling by 2 makes the layer go through an intermediate image held in the cache. It covers
  // 0..3, so (3, 3) is drawn and (4, 4) is not.
  input.world.a = 2.0f;
  input.world.d = 2.0f;
  std::shared_ptr<CSoftwareImage> cache;
  renderer.drawLayer(input, 1.0f, cache);
  ASSERT_TRUE(cache);
  // The intermediate image has alpha 255 inside: d + (255 * (s - d) >> 8).
  EXPECT_EQ(0xFE0000u, at(renderer.bitmap(), 3, 3) & 0xFFFFFFu);
  EXPECT_EQ(0u, at(renderer.bitmap(), 4, 4));
  const CSoftwareImage* first = cache.get();
  // Moving the layer by 4 reuses the same cached image and only shifts its origin, so it now
  // covers columns 4..7.
  input.world.tx = 4.0f;
  renderer.drawLayer(input, 1.0f, cache);
  EXPECT_EQ(first, cache.get());
  EXPECT_EQ(4, cache->originX);
  EXPECT_EQ(0xFE0000u, at(renderer.bitmap(), 7, 3) & 0xFFFFFFu);
}

TEST(GdiRendererTest, PendingClearAppliesToRenderTargetsOnly) {
  CGdiRenderer renderer(4, 4);
  ASSERT_FALSE(renderer.init(nullptr));
  renderer.bitmap().fill(0x00404040);
  CSurface dot;
  ASSERT_FALSE(dot.create(1, 1, X8));
  dot.fill(0x00FFFFFF);
  SSoftwareLayerInput input;
  input.surface = &dot;
  std::shared_ptr<CSoftwareImage> cache;

  // The pending clear survives a draw to the screen and is used up by the first draw into a render
  // target.
  renderer.setClearPending(1);
  renderer.drawLayer(input, 1.0f, cache);  // the screen: no clear
  EXPECT_EQ(1, renderer.clearPending());
  EXPECT_EQ(0x404040u, at(renderer.bitmap(), 1, 1) & 0xFFFFFFu);

  auto target = renderer.createSurface();
  ASSERT_FALSE(target->create(3, 3, A8, ISurface::FLAG_RENDER_TARGET));
  target->fill(0xFF808080);
  renderer.setRenderTarget(target);
  renderer.drawLayer(input, 1.0f, cache);
  EXPECT_EQ(0, renderer.clearPending());
  // The dot lands at (0, 0) after the clear, while (1, 1) keeps the cleared zero instead of the
  // 0xFF808080 fill.
  EXPECT_EQ(0xFFFFFFFFu, at(*target, 0, 0));
  EXPECT_EQ(0u, at(*target, 1, 1));  // cleared before drawing
}

TEST(GdiRendererTest, EightBitSurfacesDrawOnlyInColourKeyMode) {
  CGdiRenderer renderer(2, 1);
  ASSERT_FALSE(renderer.init(nullptr));
  CSurface grey;
  ASSERT_FALSE(grey.create(2, 1, ISurface::PIXEL_A8));
  grey.scanline(0)[0] = 0x20;
  grey.scanline(0)[1] = 0x90;
  SSoftwareLayerInput input;
  input.surface = &grey;
  std::shared_ptr<CSoftwareImage> cache;
  // Outside colour-key mode, an 8-bit surface draws nothing and the bitmap stays zero.
  renderer.drawLayer(input, 1.0f, cache);
  EXPECT_EQ(0u, at(renderer.bitmap(), 0, 0));
  input.mode = kBlendColorKey;
  input.keyColor = 0x909090;
  renderer.drawLayer(input, 1.0f, cache);
  // In colour-key mode, the byte 0x20 is spread to grey 0x202020. The byte 0x90 matches the key
  // 0x909090, so it is skipped.
  EXPECT_EQ(0x202020u, at(renderer.bitmap(), 0, 0) & 0xFFFFFFu);
  EXPECT_EQ(0u, at(renderer.bitmap(), 1, 0));
}

}  // namespace
}  // namespace velkora
