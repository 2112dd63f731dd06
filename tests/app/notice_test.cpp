// The engine-drawn notice: its text shows over the game without blocking,
// and goes away with the notice.
#include <gtest/gtest.h>

#include "app/notice.h"
#include "file/velkora_pack_file.h"
#include "image/image_loaders.h"
#include "render/gdi_renderer.h"
#include "render/stage.h"

namespace velkora {
namespace {

// Pixels of the screen that are (nearly) white: the notice's text colour,
// as the glyph blending leaves it.
int whitePixels(CGdiRenderer& renderer) {
  int count = 0;
  for (int y = 0; y < renderer.height(); ++y) {
    for (int x = 0; x < renderer.width(); ++x) count += (renderer.bitmap().pixel(x, y) & 0xF0F0F0) == 0xF0F0F0;
  }
  return count;
}

TEST(NoticeTest, DrawsItsTextOverTheStageUntilItGoes) {
  auto renderer = std::make_shared<CGdiRenderer>(320, 120);
  ASSERT_FALSE(renderer->init(nullptr));
  CStage stage(renderer, createEngineImageLoaders(std::make_shared<CVelkoraPackFileFactory>()), 0);
  stage.update();
  stage.draw();
  EXPECT_EQ(0, whitePixels(*renderer));
  {
    CNotice notice(stage, 1000);
    notice.show("デバッグ", "再読み込みしました。\nsecond line");
    EXPECT_FALSE(notice.expired(1000 - 16));  // the start of the frame that showed it
    EXPECT_FALSE(notice.expired(1000 + CNotice::kShowMs - 1));
    EXPECT_TRUE(notice.expired(1000 + CNotice::kShowMs));
    // Shown from the next frame drawn, even when it came up after the
    // frame's update pass (the script runs last in a frame).
    EXPECT_FALSE(stage.draw());
    EXPECT_GT(whitePixels(*renderer), 50);
  }
  stage.update();
  EXPECT_FALSE(stage.draw());
  EXPECT_EQ(0, whitePixels(*renderer));
}

}  // namespace
}  // namespace velkora
