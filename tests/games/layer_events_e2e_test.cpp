// Layer pointer events and animations end to end: headless runs on the
// fixed clock, driven by input timelines, read back through the variables.
#include <gtest/gtest.h>

#include <string>

#include "support/game_run.h"
#include "support/golden_image.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

// Frame n of the fixed clock.
unsigned int frameTime(int n) { return static_cast<unsigned int>(10000 + n * 1000 / 60); }

TEST(LayerEventsEndToEndTest, ClicksRolloversAndDragsReachTheirHandlers) {
  const char timeline[] =
      "5 click 5 5\n"       // the button's pixel of alpha 127: below the threshold
      "8 click 15 5\n"      // alpha 128
      "11 click 125 110\n"  // two buttons overlap: the upper one only
      "14 click 125 210\n"  // the upper one penetrates: both
      "17 move 310 110\n"   // rollover
      "19 move 330 110\n"
      "21 move 350 110\n"  // rollout
      "23 move 305 105\n"  // rollover again
      "25 move 410 310\n"  // rollout, and onto the draggable layer
      "26 down 1\n"  // drag-in
      "28 move 430 320\n"
      "30 move 600 400\n"  // beyond the drag area
      "32 up 1\n"          // drag-out
      "35 click 505 5\n";  // a layer of a group whose clicks are disabled
  GameRun run = runGame(gameFixture("layer_events"), 40, timeline);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.var("log"), "btn;up;low2;up2;over;out;over;out;dragin;dragout;");
  EXPECT_EQ(run.var("dragged"), "1");
  EXPECT_EQ(run.var("dragat.left"), "449");  // the last drag step, clamped
  EXPECT_EQ(run.var("dragat.top"), "329");
  EXPECT_EQ(run.var("dragend.left"), "449");
  EXPECT_EQ(run.var("dragend.top"), "329");
}

TEST(LayerEventsEndToEndTest, AnimationFramesFollowTheClockAndTheLoopCount) {
  // Screenshots at chosen frames: first cycle, second cycle, after the end.
  const int shotFrames[] = {3, 9, 15, 21, 27, 33, 50};
  std::string timeline;
  for (int n : shotFrames) timeline += std::to_string(n) + " shot @OUT@/" + std::to_string(n) + ".png\n";
  GameRun run = runGame(gameFixture("anime"), 60, timeline);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Frame 0 builds it and flips; its draw is the animation's first pass.
  const unsigned int start = frameTime(0);
  for (int n = 1; n < 60; ++n) {
    const unsigned int elapsed = frameTime(n) - start;
    // Two cycles of 300 ms, then the last frame stays.
    const unsigned int inCycle = elapsed >= 600 ? 299 : elapsed % 300;
    const int width = inCycle < 100 ? 10 : inCycle < 200 ? 20 : 30;
    EXPECT_EQ(run.var("w@" + std::to_string(frameTime(n))), std::to_string(width)) << "frame " << n;
  }
  // What was drawn: the shown frame's red (80, 160 or 240; blended opaque
  // as d + (sa × (s − d) >> 8), so within one of it) and, in the first
  // cycle, while no wider frame has been drawn before it, its width. (The
  // screen is only cleared while the root has no children, so a narrower
  // frame leaves the wider one's right part.)
  for (int n : shotFrames) {
    const unsigned int elapsed = frameTime(n) - start;
    const unsigned int inCycle = elapsed >= 600 ? 299 : elapsed % 300;
    const int width = inCycle < 100 ? 10 : inCycle < 200 ? 20 : 30;
    CSurface shot;
    ASSERT_FALSE(test::loadPngFile(run.scratchFile(std::to_string(n) + ".png"), shot)) << "frame " << n;
    const int red = static_cast<int>((shot.pixel(0, 0) >> 16) & 0xFF);
    EXPECT_NEAR(red, width * 8, 1) << "frame " << n;
    if (elapsed < 300) {
      int drawn = 0;
      while (drawn < shot.width() && (shot.pixel(drawn, 0) & 0xFFFFFF) != 0) ++drawn;
      EXPECT_EQ(drawn, width) << "frame " << n;
    }
  }
  EXPECT_EQ(run.logCount("指定されたファイルは見つからないか、非対応形式です。"), 1);
  EXPECT_EQ(run.logCount("指定されたアニメーションが見つかりません。"), 1);
  EXPECT_EQ(run.logCount("modeパラメータが不正です。"), 1);
}

}  // namespace
}  // namespace velkora
