// The stage end to end: fixture games drawn headless by the software
// renderer on the fixed clock, frames taken with the timeline's "shot" and
// compared pixel for pixel with golden PNGs (support/golden_image.h says
// how to regenerate them). A few pixels are also checked against the blend
// arithmetic, so a golden file cannot silently carry a wrong formula.
//
// The fixtures (images made by tools/images/make_stage_fixtures.py):
//   stage_blend    every layer mode onto the screen and into render targets
//                  with and without alpha; layer alpha, turn, scale,
//                  mirroring, clip, colour filters
//   stage_trans    a crossfade, a soft rule transition, a tiled hard rule,
//                  two refused rule images
//   stage_fit      one scene in windows of other sizes: side bars tiled with
//                  the side picture; takess and savess
//   stage_sidecut  the same scene with ini.SideCut
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/surface.h"
#include "games/stage_shots.h"
#include "support/game_run.h"
#include "support/golden_image.h"

namespace velkora {
namespace {

using test::expectMatchesGolden;
using test::gameFixture;
using test::GameRun;
using test::runGame;

using test::SShot;

// Runs the game with a shot at each frame and compares them all.
GameRun runAndCompare(const std::string& game, const std::vector<SShot>& shots, int frames,
                      const std::vector<std::string>& extraArgs = {}) {
  GameRun run = runGame(gameFixture(game), frames, test::shotTimeline(shots), extraArgs);
  EXPECT_EQ(0, run.exitCode) << run.output;
  for (const SShot& shot : shots) expectMatchesGolden(run.scratchFile(std::string(shot.name) + ".png"), game, shot.name);
  return run;
}

uint32_t rgbAt(const std::string& png, int x, int y) {
  CSurface picture;
  if (test::loadPngFile(png, picture)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(picture.pixel(x, y)) & 0xFFFFFFu;
}

// d + (a * (s - d) >> 8) on each channel: the normal mode at layer alpha a.
uint32_t mixNormal(uint32_t d, uint32_t s, int a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int dc = static_cast<int>((d >> shift) & 0xFF);
    const int sc = static_cast<int>((s >> shift) & 0xFF);
    const int v = dc + ((a * (sc - dc)) >> 8);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

TEST(StageGoldenTest, LayerModesTransformsAndRenderTargets) {
  GameRun run = runAndCompare("stage_blend", {{2, "blend"}}, 4);
  EXPECT_EQ(0, run.logCount("main.iet(")) << "the fixture script reported a problem";
  if (test::updatingGoldens()) return;
  // The white square (no alpha channel) at layer alpha 96 over the
  // background: d + (96 * (255 - d) >> 8).
  const std::string frame = run.scratchFile("blend.png");
  const std::string background = test::gameFixture("stage_blend") + "/bg_a.png";
  EXPECT_EQ(mixNormal(rgbAt(background, 201, 5), 0xFFFFFF, 96), rgbAt(frame, 201, 5));
}

TEST(StageGoldenTest, CrossfadeAndRuleTransitions) {
  GameRun run = runAndCompare("stage_trans", test::kStageTransShots, test::kStageTransFrames);
  // The refused rule images change nothing and say why.
  EXPECT_EQ(1, run.logCount("ルール画像のフォーマットがグレースケールではありません。"));
  EXPECT_EQ(1, run.logCount("ルール画像が読み込めません。"));
  if (test::updatingGoldens()) return;
  // At the midpoint the back page lies over the fore page at alpha 128.
  const std::string game = test::gameFixture("stage_trans");
  for (const auto& at : {std::pair<int, int>{10, 10}, {150, 100}}) {
    const uint32_t fore = rgbAt(game + "/bg_a.png", at.first, at.second);
    const uint32_t back = rgbAt(game + "/bg_b.png", at.first, at.second);
    EXPECT_EQ(mixNormal(fore, back, 128), rgbAt(run.scratchFile("crossfade_mid.png"), at.first, at.second))
        << at.first << "," << at.second;
  }
}

TEST(StageGoldenTest, SideBarsAtWindowSizesOfAnotherShape) {
  // 160 x 120 in 320 x 120: scale 1, bars of 80 pixels left and right.
  runAndCompare("stage_fit", {{2, "wide"}}, 4, {"--window", "320x120"});
  // 160 x 240: bars of 60 pixels above and below.
  runAndCompare("stage_fit", {{2, "tall"}}, 4, {"--window", "160x240"});
  // 250 x 150: scale 1.25 with bars of 25 pixels beside the scaled image.
  runAndCompare("stage_fit", {{2, "scaled"}}, 4, {"--window", "250x150"});
}

TEST(StageGoldenTest, SideCutFillsTheWindow) {
  // 160 x 120 in 320 x 120 with side cut: scale 2, 60 rows cut above and
  // below, no bars.
  runAndCompare("stage_sidecut", {{2, "wide"}}, 4, {"--window", "320x120"});
}

TEST(StageGoldenTest, SavessStoresTheGameImageWithoutTheBars) {
  GameRun run = runGame(gameFixture("stage_fit"), 8, "", {"--window", "320x120"});
  ASSERT_EQ(0, run.exitCode) << run.output;
  EXPECT_EQ(0, run.logCount("main.iet(")) << "takess or savess reported a problem";
  // "thumb" had no extension; "tiny.png" went through two halvings.
  expectMatchesGolden(run.saveDir + "/thumb.png", "stage_fit", "savess_thumb");
  expectMatchesGolden(run.saveDir + "/tiny.png", "stage_fit", "savess_tiny");
  if (test::updatingGoldens()) return;
  CSurface thumb;
  ASSERT_FALSE(test::loadPngFile(run.saveDir + "/thumb.png", thumb));
  EXPECT_EQ(80, thumb.width());
  EXPECT_EQ(60, thumb.height());
}

}  // namespace
}  // namespace velkora
