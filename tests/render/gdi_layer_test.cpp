// Layers of the software renderer drawing themselves: position and alpha,
// the rule-transition mask pair, colour key, and the kept transformed image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/layer.h"
#include "render/gdi_renderer.h"

namespace velkora {
namespace {

constexpr int X8 = ISurface::PIXEL_X8R8G8B8;

uint32_t rgbAt(const ISurface& s, int x, int y) { return static_cast<uint32_t>(s.pixel(x, y)) & 0xFFFFFFu; }

std::shared_ptr<CSurface> solid(int w, int h, uint32_t value, int format = X8) {
  auto s = std::make_shared<CSurface>();
  EXPECT_FALSE(s->create(w, h, format));
  s->fill(value);
  return s;
}

class GdiLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_ = std::make_shared<CGdiRenderer>(8, 8);
    ASSERT_FALSE(renderer_->init(nullptr));
    layer_ = std::dynamic_pointer_cast<CLayer>(renderer_->createLayer());
    ASSERT_TRUE(layer_);
  }
  void frame() {
    renderer_->clear();
    layer_->draw(CMatrix2D(), 1.0f);
    layer_->clearHandledFlags();
  }
  const CSurface& screen() const { return renderer_->bitmap(); }

  std::shared_ptr<CGdiRenderer> renderer_;
  std::shared_ptr<CLayer> layer_;
};

TEST_F(GdiLayerTest, DrawsAtItsPositionWithItsAlpha) {
  layer_->setSurface(solid(2, 2, 0x00FFFFFF));
  layer_->setLeft(2);
  layer_->setTop(1);
  layer_->setAlpha(128.0f / 255.0f);
  frame();
  EXPECT_EQ(0u, rgbAt(screen(), 1, 1));
  EXPECT_EQ(0x7F7F7Fu, rgbAt(screen(), 2, 1));
  EXPECT_EQ(0x7F7F7Fu, rgbAt(screen(), 3, 2));
  EXPECT_EQ(0u, rgbAt(screen(), 4, 3));
  EXPECT_FALSE(layer_->getCachedSoftwareImage());  // drawn straight from the surface
}

TEST_F(GdiLayerTest, RuleTransitionFollowsTheMaskPair) {
  layer_->setSurface(solid(2, 1, 0x00FFFFFF));
  auto mask = std::make_shared<CSurface>();
  ASSERT_FALSE(mask->create(2, 1, ISurface::PIXEL_A8));
  mask->scanline(0)[0] = 50;
  mask->scanline(0)[1] = 150;
  layer_->setMaskSurface(mask);
  layer_->setMaskPair(0, 100);  // a hard edge at 100: only the first pixel shows
  frame();
  // The image carries alpha 255: 0 + (255 * 255 >> 8) = 254.
  EXPECT_EQ(0xFEFEFEu, rgbAt(screen(), 0, 0));
  EXPECT_EQ(0u, rgbAt(screen(), 1, 0));
  layer_->setMaskPair(0, 200);
  frame();
  EXPECT_EQ(0xFEFEFEu, rgbAt(screen(), 1, 0));
  // A negative vague makes the mask a plain alpha mask: the first pixel gets
  // alpha (255 * 50 + 127) / 255 = 50, drawn as 0 + (50 * 255 >> 8) = 49.
  layer_->setMaskPair(-1, 0);
  frame();
  EXPECT_EQ(0x313131u, rgbAt(screen(), 0, 0));
}

TEST_F(GdiLayerTest, ColourKeySkipsTheKeyColour) {
  auto surface = solid(2, 1, 0x0000FF00);
  std::memcpy(surface->scanline(0) + 4, "\x00\x00\xFF\x00", 4);  // red
  layer_->setSurface(surface);
  layer_->setLayerMode(kLayerModeColorKey);
  layer_->setKeyColor(0x00FF00);
  renderer_->bitmap().fill(0x00101010);
  layer_->draw(CMatrix2D(), 1.0f);
  EXPECT_EQ(0x101010u, rgbAt(screen(), 0, 0));
  EXPECT_EQ(0xFF0000u, rgbAt(screen(), 1, 0));
}

TEST_F(GdiLayerTest, TransformedImageIsKeptWhileOnlyThePositionMoves) {
  layer_->setSurface(solid(4, 4, 0x00FF0000));
  layer_->setXScale(2.0f);
  frame();
  const std::shared_ptr<ISurface> first = layer_->getCachedSoftwareImage();
  ASSERT_TRUE(first);
  EXPECT_EQ(0xFE0000u, rgbAt(screen(), 7, 3));
  layer_->setLeft(-1);
  frame();
  EXPECT_EQ(first, layer_->getCachedSoftwareImage());
  EXPECT_EQ(0xFE0000u, rgbAt(screen(), 6, 3));
  EXPECT_EQ(0u, rgbAt(screen(), 7, 3));
  // New pixels: the image is made again.
  layer_->setSurface(solid(4, 4, 0x000000FF));
  frame();
  EXPECT_EQ(0x0000FEu, rgbAt(screen(), 6, 3));
}

}  // namespace
}  // namespace velkora
