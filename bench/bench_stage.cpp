// What a frame of the engine costs on the stage, with the software renderer
// headless at 1280 x 720: a still scene of ten full-screen layers with alpha
// (one turned by 10 degrees), one frame = the engine's update and draw.
//
//   BM_Frame/0   power saving off: every frame draws the ten layers
//   BM_Frame/1   power saving 1: nothing changed, so the idle frame only
//                updates and asks the tree whether anything is dirty
//   BM_FrameWithAMovingLayer/1   power saving 1 while one layer moves every
//                frame (a redraw each frame, for comparison)
//
// The second argument picks the renderer: 0 software, 1 GPU (offscreen;
// llvmpipe on a machine without a GPU, the same code path a hardware driver
// takes). GPU frames wait until the picture is finished, so the time is the
// drawing's, not only its submission.
//
// Read the CPU column: it is what an idle game costs the machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/dynamic_variables.h"
#include "display/velkora_layer.h"
#include "encoding/charset.h"
#include "bench_game.h"
#include "engine/velkora.h"
#include "platform/fs.h"
#include "render/gpu_renderer.h"
#include "render/stage.h"

namespace {

using namespace velkora;
namespace fs = std::filesystem;

// The game: ten full-screen colour layers, translucent but the first, the
// fifth turned; then the script stops.
std::string stageScript() {
  std::ostringstream script;
  const char* colours[] = {"FF203040", "80FF0000", "4000FF00", "C00000FF", "60FFFF00",
                           "A0FF00FF", "2000FFFF", "90808080", "30FFFFFF", "70102030"};
  for (int i = 0; i < 10; ++i) {
    script << "[lyc id=l" << i << " width=1280 height=720 color=" << colours[i] << "]\n";
  }
  script << "[lyprop id=l4 rotate=10]\n[flip]\n[stop]\n";
  return script.str();
}

struct Game {
  bench::CBenchGame folder{"stage", stageScript()};
  Game() {
    CDynamicVariables& settings = CDynamicVariables::instance();
    settings.setInt("ini.Width", 1280);
    settings.setInt("ini.Height", 720);
    settings.setInt("ini.SurfaceCacheSize", 256 << 20);
  }
};

Game& game() {
  static Game g;
  return g;
}

void frames(benchmark::State& state, bool moveALayer) {
  game();
  CDynamicVariables::instance().setInt("ini.PowerSaving", static_cast<int>(state.range(0)));
  const bool gpu = state.range(1) != 0;
  CDynamicVariables::instance().setStringMap("ApplicationArguments", {{"-renderer", gpu ? "gpu" : "software"}});
  CVelkora engine;
  auto* gpuRenderer = dynamic_cast<CGpuRenderer*>(&engine.stage().renderer());
  if (gpu && !gpuRenderer) {
    state.SkipWithError("no GPU renderer");
    return;
  }
  if (engine.start()) {
    state.SkipWithError("the boot script did not start");
    return;
  }
  uint32_t now = 10000;
  // The script builds the scene in its first frame; the next ones settle
  // the layers' kept images.
  for (int i = 0; i < 4; ++i) {
    engine.update(now += 16);
    engine.draw();
  }
  std::shared_ptr<CLayerSet> moving;
  if (moveALayer) {
    for (const auto& child : engine.stage().root()->foreChildren()) {
      if (child.first == "l1") moving = std::dynamic_pointer_cast<CLayerSet>(child.second);
    }
    if (!moving) {
      state.SkipWithError("no layer l1");
      return;
    }
  }
  int64_t drawn = 0;
  float left = 0;
  for (auto _ : state) {
    if (moving) moving->setLeft(left = left > 8 ? 0 : left + 1);
    engine.update(now += 16);
    if (!engine.stage().draw()) ++drawn;
    if (gpuRenderer) gpuRenderer->finish();
  }
  state.counters["drawn"] = benchmark::Counter(static_cast<double>(drawn) / static_cast<double>(state.iterations()));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frame(benchmark::State& state) { frames(state, false); }
void BM_FrameWithAMovingLayer(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_Frame)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithAMovingLayer)->ArgsProduct({{1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
