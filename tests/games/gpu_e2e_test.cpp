// The GPU renderer end to end: the stage fixtures of stage_e2e_test.cpp
// drawn headless by the GPU renderer (offscreen, llvmpipe) and compared
// with the software renderer's golden frames.
//
// Why a tolerance: the software renderer works in 8-bit integers and
// truncates every product (x * y >> 8), the GPU in floating point and
// rounds once when it writes the target. A single blend therefore differs
// by one or two units per channel, and up to a few more where a colour is
// divided by a small alpha (translucent edges inside render targets with
// alpha) or where bilinear filtering samples a scaled or turned edge at a
// slightly different point. Measured on these fixtures: beyond 2 units
// differ 9 % of the layer-mode frame's pixels (the render target with
// alpha), beyond 4 units 1.6 % of it and 0.3 % of the scaled frame (hard
// stripes sampled a fraction of a pixel apart). kGpuPicture allows 6 units
// per channel everywhere and 1 % of pixels beyond that for those edges; a wrong blend formula, a wrong pass, a missing filter or a
// misplaced layer changes whole areas by far more and fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/surface.h"
#include "games/stage_shots.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/gpu_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

constexpr test::SGoldenTolerance kGpuPicture{6, 0.01};

using test::SShot;

GameRun runGpuAndCompare(const std::string& game, const std::vector<SShot>& shots, int frames,
                         std::vector<std::string> extraArgs = {}) {
  extraArgs.push_back("--renderer");
  extraArgs.push_back("gpu");
  GameRun run = runGame(gameFixture(game), frames, test::shotTimeline(shots), extraArgs);
  EXPECT_EQ(0, run.exitCode) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("cannot start")) << run.output;
  // The goldens are the software renderer's: never written from here.
  if (test::updatingGoldens()) return run;
  for (const SShot& shot : shots) {
    test::expectMatchesGolden(run.scratchFile(std::string(shot.name) + ".png"), game, shot.name, kGpuPicture);
  }
  return run;
}

TEST(GpuGoldenTest, LayerModesTransformsAndRenderTargets) {
  VELKORA_REQUIRE_GPU();
  GameRun run = runGpuAndCompare("stage_blend", {{2, "blend"}}, 4);
  EXPECT_EQ(0, run.logCount("main.iet(")) << "the fixture script reported a problem";
}

TEST(GpuGoldenTest, CrossfadeAndRuleTransitions) {
  VELKORA_REQUIRE_GPU();
  runGpuAndCompare("stage_trans", test::kStageTransShots, test::kStageTransFrames);
}

TEST(GpuGoldenTest, SideBarsAndSideCut) {
  VELKORA_REQUIRE_GPU();
  runGpuAndCompare("stage_fit", {{2, "wide"}}, 4, {"--window", "320x120"});
  runGpuAndCompare("stage_fit", {{2, "tall"}}, 4, {"--window", "160x240"});
  runGpuAndCompare("stage_fit", {{2, "scaled"}}, 4, {"--window", "250x150"});
  runGpuAndCompare("stage_sidecut", {{2, "wide"}}, 4, {"--window", "320x120"});
}

TEST(GpuGoldenTest, SavessStoresTheGameImageWithoutTheBars) {
  VELKORA_REQUIRE_GPU();
  GameRun run = runGame(gameFixture("stage_fit"), 8, "", {"--window", "320x120", "--renderer", "gpu"});
  ASSERT_EQ(0, run.exitCode) << run.output;
  EXPECT_EQ(0, run.logCount("main.iet(")) << "takess or savess reported a problem";
  if (test::updatingGoldens()) return;
  test::expectMatchesGolden(run.saveDir + "/thumb.png", "stage_fit", "savess_thumb", kGpuPicture);
  test::expectMatchesGolden(run.saveDir + "/tiny.png", "stage_fit", "savess_tiny", kGpuPicture);
}

}  // namespace
}  // namespace velkora
