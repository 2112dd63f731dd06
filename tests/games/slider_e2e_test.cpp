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

uint32_t rgbAt(const std::string& png, int x, int y) {
  CSurface picture;
  if (test::loadPngFile(png, picture)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(picture.pixel(x, y)) & 0xFFFFFFu;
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
      "27 move 300 45\n28 shot @OUT@/max.png\n28 vars @OUT@/max.json\n30 up 1\n"
      // Pressing on the track and holding moves the knob to the pointer.
      "34 move 100 45\n35 down 1\n37 vars @OUT@/held.json\n38 up 1\n"
      // The vertical slider, dragged past its bottom end.
      "40 move 145 50\n41 down 1\n43 move 145 200\n44 vars @OUT@/vertical.json\n45 up 1\n"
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
  EXPECT_EQ(rgbAt(start, 74, 44), 0xFF0000u);
  EXPECT_EQ(rgbAt(start, 65, 44), 0x808080u);
  EXPECT_EQ(rgbAt(max, 125, 44), 0xFF0000u);
  EXPECT_EQ(rgbAt(max, 74, 44), 0x808080u);
  // The vertical knob (blue) starts halfway down (35 of 10..60).
  EXPECT_EQ(rgbAt(start, 144, 48), 0x0000FFu);
  // uidel took the vertical slider away.
  EXPECT_EQ(rgbAt(run.scratchFile("removed.png"), 144, 30), 0xFFFFFFu);

  EXPECT_EQ(run.logCount("パラメータが不足しているか、間違っています。"), 4);
}

}  // namespace
}  // namespace velkora
