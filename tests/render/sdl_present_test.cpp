// The software renderer showing its bitmap in an SDL window (SDL's dummy
// video driver: no display needed): the frame reaches the window's renderer.
#include <gtest/gtest.h>

#include <SDL.h>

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

TEST_F(SdlPresentTest, FramesReachTheWindow) {
  SdlRenderWindow window(window_);
  {
    CGdiRenderer renderer;
    ASSERT_FALSE(renderer.init(&window));
    EXPECT_EQ(40, renderer.width());
    EXPECT_EQ(30, renderer.height());
    renderer.bitmap().fill(0x00336699);
    renderer.endFrame();
    SDL_Renderer* sdl = SDL_GetRenderer(window_);
    ASSERT_NE(nullptr, sdl);
    Uint32 pixel = 0;
    const SDL_Rect one{5, 5, 1, 1};
    ASSERT_EQ(0, SDL_RenderReadPixels(sdl, &one, SDL_PIXELFORMAT_RGB888, &pixel, 4)) << SDL_GetError();
    EXPECT_EQ(0x336699u, pixel & 0xFFFFFFu);

    // A new client size: init again, and partial updates stay inside.
    SDL_SetWindowSize(window_, 20, 10);
    ASSERT_FALSE(renderer.init(&window));
    EXPECT_EQ(20, renderer.width());
    renderer.bitmap().fill(0x00112233);
    renderer.presentRect(-5, -5, 100, 100);
    renderer.endFrame();
  }
  // The renderer gave the window back: another one can present to it.
  CGdiRenderer again;
  EXPECT_FALSE(again.init(&window));
}

}  // namespace
}  // namespace velkora
