// Sliders end to end: dragged with the mouse through the input timeline,
// past both ends, pressed off the track; set-up errors; uidel.
#include <gtest/gtest.h>

#include <string>

#include "render/surface.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

// The variables a timeline "vars" command wrote.
std::string varAt(const GameRun& run, const std::string& file, const std::string& name) {
  return test::parseFlatJson(test::readFile(run.scratchFile(file)))[name];
}

// Whether the screenshot's pixel is colour 0xRRGGBB, give or take the one
// step that blending an opaque image may round away.
::testing::AssertionResult isColour(const std::string& png, int x, int y, uint32_t rgb) {
  CSurface picture;
  if (test::loadPngFile(png, picture)) return ::testing::AssertionFailure() << "no " << png;
  const auto c = static_cast<uint32_t>(picture.pixel(x, y));
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((c >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
    if (a - b > 1 || b - a > 1) return ::testing::AssertionFailure() << std::hex << (c & 0xFFFFFF) << " at " << x << "," << y;
  }
  return ::testing::AssertionSuccess();
}

TEST(SliderTest, DraggedPastBothEndsPinsTheKnobAndWritesTheRangeEnds) {
  // The horizontal track is 110 x 10 at (20, 40) with a 10-pixel knob:
  // 100 pixels of travel over 0..100. The vertical one is 10 x 60 at
  // (140, 20) with 50 pixels of travel over 10..60.
  const std::string timeline =
      "5 shot @OUT@/start.png\n"
      // A press beside the track, then moving onto it with the button held.
      "10 move 5 5\n11 down 1\n12 move 60 45\n14 up 1\n15 vars @OUT@/outside.json\n"
      // A drag from the knob: the knob's centre follows the pointer.
      "20 move 75 45\n21 down 1\n23 move 40 45\n24 vars @OUT@/mid.json\n"
      "25 move 0 45\n26 vars @OUT@/min.json\n"
      "27 move 158 45\n28 shot @OUT@/max.png\n28 vars @OUT@/max.json\n30 up 1\n"
      // Pressing on the track and holding moves the knob to the pointer.
      "34 move 100 45\n35 down 1\n37 vars @OUT@/held.json\n38 up 1\n"
      // The vertical slider, dragged past its bottom end.
      "40 move 145 50\n41 down 1\n43 move 145 98\n44 vars @OUT@/vertical.json\n45 up 1\n"
      "140 shot @OUT@/removed.png\n";
  GameRun run = runGame(gameFixture("slider"), 150, timeline);

  struct Case {
    const char* file;
    const char* vol;
  } cases[] = {{"outside.json", "50"}, {"mid.json", "15"}, {"min.json", "0"}, {"max.json", "100"}, {"held.json", "75"}};
  for (const Case& c : cases) EXPECT_EQ(varAt(run, c.file, "vol"), c.vol) << c.file;
  EXPECT_EQ(varAt(run, "mid.json", "speed"), "35");
  EXPECT_EQ(varAt(run, "vertical.json", "speed"), "60");

  // At 50 the knob (red) sits at 70..79; at 100 at 120..129.
  const std::string start = run.scratchFile("start.png"), max = run.scratchFile("max.png");
  EXPECT_TRUE(isColour(start, 74, 44, 0xFF0000u));
  EXPECT_TRUE(isColour(start, 65, 44, 0x808080u));
  EXPECT_TRUE(isColour(max, 125, 44, 0xFF0000u));
  EXPECT_TRUE(isColour(max, 74, 44, 0x808080u));
  // The vertical knob (blue) starts halfway down (35 of 10..60).
  EXPECT_TRUE(isColour(start, 144, 48, 0x0000FFu));
  // uidel took the vertical slider away.
  EXPECT_TRUE(isColour(run.scratchFile("removed.png"), 144, 30, 0xFFFFFFu));

  EXPECT_EQ(run.logCount("パラメータが不足しているか、間違っています。"), 4);
}

TEST(SliderTest, AFingerDragsItLikeTheMouse) {
  // A game written for the mouse: the finger is the left button and the
  // pointer follows it.
  const std::string timeline =
      "20 touch down 1 75 45\n23 touch move 1 40 45\n24 vars @OUT@/mid.json\n"
      "25 touch move 1 158 45\n26 vars @OUT@/max.json\n27 touch up 1\n"
      // A finger landing beside the track and sliding onto it does nothing.
      "30 touch down 2 5 5\n32 touch move 2 60 45\n34 touch up 2\n35 vars @OUT@/after.json\n";
  GameRun run = runGame(gameFixture("slider"), 40, timeline);
  EXPECT_EQ(varAt(run, "mid.json", "vol"), "15");
  EXPECT_EQ(varAt(run, "max.json", "vol"), "100");
  EXPECT_EQ(varAt(run, "after.json", "vol"), "100");
}

}  // namespace
}  // namespace velkora
