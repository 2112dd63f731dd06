// The software renderer showing its bitmap in an SDL window (SDL's dummy
// video driver: no display needed): the frame reaches the window's own
// surface, and only what changed is sent.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/sdl_present.h"
#include "render/gdi_renderer.h"

namespace velkora {
namespace {

class SdlRenderWindow : public IRenderWindow {
 public:
  explicit SdlRenderWindow(SDL_Window* window) : window_(window) {}
  int clientWidth() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
  }
  int clientHeight() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
  }
  bool isMinimized() const override { return false; }
  void restore() override {}
  void* nativeHandle() const override { return window_; }

 private:
  SDL_Window* window_;
};

class SdlPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    window_ = SDL_CreateWindow("present test", 0, 0, 40, 30, SDL_WINDOW_HIDDEN);
    if (!window_) GTEST_SKIP() << SDL_GetError();
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* window_ = nullptr;
};

// The pixel at (x, y) of the window's own surface, as 0xRRGGBB.
uint32_t shownPixel(SDL_Window* window, int x, int y) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return 0xDEADBEEF;
  Uint32 raw = 0;
  std::memcpy(&raw, static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(raw, surface->format, &r, &g, &b);
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

TEST_F(SdlPresentTest, FramesReachTheWindowSurfaceWithoutARenderer) {
  SdlRenderWindow window(window_);
  {
    CGdiRenderer renderer;
    ASSERT_FALSE(renderer.init(&window));
    EXPECT_EQ(40, renderer.width());
    EXPECT_EQ(30, renderer.height());
    renderer.bitmap().fill(0x00336699);
    renderer.endFrame();
    EXPECT_EQ(0x336699u, shownPixel(window_, 5, 5));
    // No SDL renderer (and so no OpenGL context) was made for the window.
    EXPECT_EQ(nullptr, SDL_GetRenderer(window_));

    // A new client size: init again, and partial updates stay inside.
    SDL_SetWindowSize(window_, 20, 10);
    ASSERT_FALSE(renderer.init(&window));
    EXPECT_EQ(20, renderer.width());
    renderer.bitmap().fill(0x00112233);
    renderer.presentRect(-5, -5, 100, 100);
    EXPECT_EQ(0x112233u, shownPixel(window_, 19, 9));
    renderer.endFrame();
  }
  // The renderer gave the window back: another one can present to it.
  CGdiRenderer again;
  EXPECT_FALSE(again.init(&window));
}

TEST_F(SdlPresentTest, OnlyWhatChangedIsSent) {
  platform::CSdlPresenter presenter;
  ASSERT_FALSE(presenter.init(window_, 40, 30));
  std::vector<uint32_t> frame(40 * 30, 0x00102030u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  EXPECT_GT(presenter.present(bytes, 40 * 4), 0);
  // The same picture again: nothing to send.
  EXPECT_EQ(0, presenter.present(bytes, 40 * 4));
  // One pixel: one rectangle, and the window shows it.
  frame[7 * 40 + 11] = 0x00FF0000u;
  EXPECT_EQ(1, presenter.present(bytes, 40 * 4));
  EXPECT_EQ(0xFF0000u, shownPixel(window_, 11, 7));
  EXPECT_EQ(0x102030u, shownPixel(window_, 12, 7));
  // Two corners of one band of rows: one rectangle around both.
  frame[0] = frame[29 * 40 + 39] = 0x00FFFFFFu;
  EXPECT_EQ(1, presenter.present(bytes, 40 * 4));
  EXPECT_EQ(0xFFFFFFu, shownPixel(window_, 39, 29));
  EXPECT_EQ(0, presenter.present(bytes, 40 * 4));
}

// A surface SDL has just made does not hold what the display shows: the
// first present into it sends the whole frame, even one the surface's
// memory happens to equal, and blacks out the surface beyond the bitmap
// (old pixels there would stay on the screen). A present that finds no
// surface of the bitmap's size is remembered as missed.
TEST_F(SdlPresentTest, AFreshSurfaceGetsTheWholeFrameAndNothingOld) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  ASSERT_NE(nullptr, surface);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
  platform::CSdlPresenter presenter;
  // A bitmap smaller than the window's surface (a fit on its way).
  ASSERT_FALSE(presenter.init(window_, 30, 20));
  std::vector<uint32_t> frame(30 * 20, 0x00FFFFFFu);
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  EXPECT_EQ(1, presenter.present(bytes, 30 * 4));
  EXPECT_FALSE(presenter.missedFrame());
  for (const auto& [x, y] : {std::pair<int, int>{35, 5}, {5, 25}, {39, 29}}) {
    EXPECT_EQ(0u, shownPixel(window_, x, y)) << x << ", " << y;
  }
  EXPECT_EQ(0xFFFFFFu, shownPixel(window_, 29, 19));
  EXPECT_EQ(0, presenter.present(bytes, 30 * 4));
  // Taken again (as after a resize): the whole frame once more.
  ASSERT_FALSE(presenter.init(window_, 30, 20));
  EXPECT_EQ(1, presenter.present(bytes, 30 * 4));
  // Larger than the surface: nothing drawn, the frame is missed.
  ASSERT_FALSE(presenter.init(window_, 50, 40));
  std::vector<uint32_t> large(50 * 40, 0x00FF0000u);
  EXPECT_EQ(0, presenter.present(reinterpret_cast<const uint8_t*>(large.data()), 50 * 4));
  EXPECT_TRUE(presenter.missedFrame());
}

}  // namespace
}  // namespace velkora
