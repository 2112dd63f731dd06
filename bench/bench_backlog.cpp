// The backlog's scrolling view with the software renderer headless at
// 640 x 480: a game writes 101 pages of 400 characters (IPAGothic, 24
// pixels, 16 lines a page, in a text area taller than the screen) and binds the view; one frame = the engine's
// update and draw.
//
//   BM_ViewFrameStill      the view at rest on the newest page
//   BM_ViewFrameScrolling  the view moves 37 pixels every frame, from the
//                          newest page to the oldest and round again: pages
//                          entering the screen are laid out (replayed),
//                          pages leaving it are freed
//   BM_ReplayPage          laying out one 400-character page alone (what
//                          the view would pay 101 times if it laid out
//                          every page)
//
// Counters: views = pages holding a text layer after the run (only those
// meeting the screen), backlog_bytes = what the 101 pages hold as blocks
// and font records (the views not counted).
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
#include "prose_text.h"
#include "platform/fs.h"
#include "render/stage.h"
#include "text/backlog.h"
#include "text/glyph_cache.h"

namespace {

using namespace velkora;
namespace fs = std::filesystem;

constexpr int kPages = 101;
constexpr size_t kCharacters = 400;

// 400 characters of prose (kanji, kana, punctuation): 16 lines of 25.
std::string pageText() { return bench::proseText(kCharacters); }

std::string backlogScript() {
  std::ostringstream script;
  script << "[font left=10 top=10 width=620 height=1000 size=24]\n";
  for (int i = 0; i < kPages; ++i) script << pageText() << "[rp]\n";
  script << "[backloglayer set_margin_middle=12 bind=1]\n[stop]\n";
  return script.str();
}

struct Game {
  bench::CBenchGame folder{"backlog", backlogScript()};
  Game() {
    CDynamicVariables& settings = CDynamicVariables::instance();
    settings.setInt("ini.Width", 640);
    settings.setInt("ini.Height", 480);
    settings.setInt("ini.PowerSaving", 0);
  }
};

Game& game() {
  static Game g;
  return g;
}

void viewFrames(benchmark::State& state, float step) {
  game();
  CVelkora engine;
  if (engine.start()) {
    state.SkipWithError("the boot script did not start");
    return;
  }
  uint32_t now = 10000;
  for (int i = 0; i < 3; ++i) {
    engine.update(now += 16);
    engine.draw();
  }
  CBackLog& backlog = engine.backlog();
  if (backlog.pageCount() != kPages || !engine.backlogView()) {
    state.SkipWithError("the pages or the view are missing");
    return;
  }
  const std::shared_ptr<CVelkoraLayer> view = engine.backlogView();
  float top = backlog.scrollMax();
  for (auto _ : state) {
    if (step != 0) {
      top += step;
      if (top > 0) top = backlog.scrollMax();
      view->setTop(top);
    }
    engine.update(now += 16);
    engine.draw();
  }
  state.counters["views"] = static_cast<double>(backlog.shownViewCount());
  state.counters["backlog_bytes"] = static_cast<double>(backlog.heldBytes());
  state.counters["extent_px"] = static_cast<double>(backlog.getHeight());
}

void BM_ViewFrameStill(benchmark::State& state) { viewFrames(state, 0); }
BENCHMARK(BM_ViewFrameStill)->Unit(benchmark::kMicrosecond);

void BM_ViewFrameScrolling(benchmark::State& state) { viewFrames(state, 37); }
BENCHMARK(BM_ViewFrameScrolling)->Unit(benchmark::kMicrosecond);

void BM_ReplayPage(benchmark::State& state) {
  game();
  CVelkora engine;
  if (engine.start()) {
    state.SkipWithError("the boot script did not start");
    return;
  }
  engine.update(10016);
  CBackLog& backlog = engine.backlog();
  auto layer = std::dynamic_pointer_cast<CLinkableTextLayer>(backlog.templateLayer()->clone(false));
  for (auto _ : state) {
    backlog.replayPage(50, *layer);
    layer->arrange();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCharacters));
}
BENCHMARK(BM_ReplayPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
