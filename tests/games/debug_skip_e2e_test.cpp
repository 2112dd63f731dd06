// The debug skip end to end: tests/games/debug_skip asks for a skip to its
// label "target" and the game runs headless on the fixed clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/surface.h"
#include "support/audio_capture.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::GameRun;
using test::runGame;

constexpr int kRate = 44100;

TEST(DebugSkipEndToEndTest, SkipsToTheFirstWaitAtTheLabelWithTheSceneBuiltAndNothingHeard) {
  test::TempDir dir;
  // The click at frame 20 answers the wait the skip ended at.
  GameRun run = runGame(test::gameFixture("debug_skip"), 40, "10 shot @OUT@/scene.png\n15 vars @OUT@/at.json\n20 click 1 1\n",
                        {"--audio-out", dir.file("out.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.output;

  // The click wait and the timed wait before the label passed without input;
  // the skip ended at the wait after it and the game waited there.
  const auto at = test::parseFlatJson(test::readFile(run.scratchFile("at.json")));
  EXPECT_EQ(at.count("skipout"), 1u);
  EXPECT_EQ(at.count("passed"), 1u);
  EXPECT_EQ(at.count("reached"), 1u);
  EXPECT_EQ(at.count("clicked"), 0u);
  EXPECT_EQ(run.var("clicked"), "1");
  EXPECT_FALSE(run.logHas("が不正です")) << run.output;

  // The scene the skipped tags built, shown from the state restored at the
  // end: the background, the red square before the label and the green one
  // after it, and the page of text that the skipped print recorded.
  CSurface shot;
  ASSERT_FALSE(test::loadPngFile(run.scratchFile("scene.png"), shot));
  EXPECT_EQ(shot.pixel(20, 20) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(shot.pixel(50, 20) & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(shot.pixel(100, 20) & 0xFFFFFFu, 0x203050u);
  int textPixels = 0;
  for (int y = 60; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) textPixels += (shot.pixel(x, y) & 0xFFFFFFu) != 0x203050u;
  }
  EXPECT_GT(textPixels, 50);

  // Nothing sounded during the skip (frame 6, 100 ms in): the effect is
  // never heard (the right channel stays silent), and the music the skip
  // recorded starts only from the restored state at its end.
  const test::Capture wav = test::readCapture(dir.file("out.wav"));
  ASSERT_FALSE(wav.left.empty());
  const uint32_t skipEnd = static_cast<uint32_t>(std::stoul(at.at("skipout")));
  ASSERT_EQ(skipEnd, 10100u);
  const size_t endSample = static_cast<size_t>(skipEnd - 10000) * kRate / 1000;
  EXPECT_EQ(test::capturePeak(wav, 0, endSample), 0);
  for (int16_t sample : wav.right) ASSERT_EQ(sample, 0);
  EXPECT_GT(test::capturePeak(wav, endSample, wav.left.size()), 0);
}

}  // namespace
}  // namespace velkora
