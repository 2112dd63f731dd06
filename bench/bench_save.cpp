// Saving and loading a large scene: 100 layers with properties (a tenth of
// them under endless tweens), a full backlog (101 pages, each with fonts,
// ruby and a voice), a page of text with fonts and ruby, 1000 variables and
// a call frame. The argument is whether the slot keeps the backlog. Measures building the slot payload, writing
// the slot (compressed, through the synced temporary file), and loading it
// (reading, checking, inflating, resetting and replaying the scene); the
// counters give the payload and the file sizes in bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <fstream>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "bench_game.h"
#include "engine/velkora.h"
#include "platform/fs.h"
#include "save/save_data.h"

namespace {

using namespace velkora;
namespace fs = std::filesystem;

std::string saveScript() {
  std::ostringstream script;
  for (int i = 0; i < 100; ++i) {
    const std::string id = "layer" + std::to_string(i);
    script << "[lyc id=" << id << " width=32 height=32 color=" << (100000 + i * 997) << "]\n";
    script << "[lyprop id=" << id << " left=" << (i % 20) * 30 << " top=" << (i / 20) * 40 << " alpha=200]\n";
    if (i % 10 == 0) script << "[lytween id=" << id << " param=rotate from=0 to=360 time=1000 loop=-1]\n";
  }
  for (int i = 0; i < 1000; ++i) script << "[var name=v" << i << " data=value" << i << "]\n";
  for (int i = 0; i < 101; ++i) {
    script << "[font size=18]Page " << i << " of the story, with [ruby text=ruby]base[/ruby] text[/font] and "
           << "[voice id=v file=none" << i << "]a voice line[/voice] that goes on for a while.[rp]\n";
  }
  script << "[flip][font size=20]A long line of text [ruby text=ruby]base[/ruby][font size=14]smaller text\n";
  script << "[call label=sub]\n[stop]\n*sub\n[var name=local data=1]\n@\n[return]\n";
  return script.str();
}

struct Game {
  bench::CBenchGame folder{"save", saveScript()};
  std::string dir = folder.dir();
  Game() {
    std::filesystem::create_directories(dir + "/save");
    CDynamicVariables& settings = CDynamicVariables::instance();
    settings.setInt("ini.Width", 640);
    settings.setInt("ini.Height", 480);
    settings.setString(kGameDataPathOs, dir);
    settings.setString(kSaveDataPathOs, dir + "/save");
  }
};

Game& game() {
  static Game g;
  return g;
}

struct Engine {
  CVelkora engine;
  Engine() {
    game();
    engine.start();
    engine.update(10000);
  }
};

void BM_SlotPayload(benchmark::State& state) {
  Engine e;
  size_t size = 0;
  for (auto _ : state) size = e.engine.saveData().slotPayload(state.range(0) != 0).size();
  state.counters["payload_bytes"] = static_cast<double>(size);
  state.counters["backlog_pages"] = static_cast<double>(e.engine.backlog().pageCount());
}
BENCHMARK(BM_SlotPayload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveSlot(benchmark::State& state) {
  Engine e;
  for (auto _ : state) e.engine.saveData().save(state.range(0) != 0, false, "bench.dat");
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(game().dir + "/save/bench.dat"));
}
BENCHMARK(BM_SaveSlot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadSlot(benchmark::State& state) {
  Engine e;
  e.engine.saveData().save(state.range(0) != 0, false, "bench.dat");
  for (auto _ : state) {
    if (e.engine.saveData().load(false, "bench.dat")) state.SkipWithError("load refused");
  }
  state.counters["backlog_pages"] = static_cast<double>(e.engine.backlog().pageCount());
}
BENCHMARK(BM_LoadSlot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
