// The script engine's speed: tags executed per second, through the state
// machine and through the dispatcher alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <fstream>

#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "bench_game.h"
#include "engine/velkora.h"
#include "file/pack_file.h"
#include "platform/fs.h"

namespace {

using namespace velkora;
namespace fs = std::filesystem;

constexpr int kTagsPerPass = 10000;

// A game whose boot script runs kTagsPerPass simple tags, then a click wait
// (passed at once while skipping) and a jump back.
std::string engineScript() {
  std::ostringstream script;
  script << "[skip unread=1]\n[var name=b data=1]\n[exec command=skip]\n*top\n";
  for (int i = 0; i < kTagsPerPass / 4; ++i) {
    script << "[var name=a data=$b]\n[if estimate=$b]\n[var name=c data=x][/if]\n";
  }
  script << "@\n[jump label=top]\n";
  return script.str();
}

struct Game {
  bench::CBenchGame folder{"engine", engineScript()};
};

Game& game() {
  static Game g;
  return g;
}

void BM_StateMachineTags(benchmark::State& state) {
  game();
  CVelkora engine;
  if (engine.start()) state.SkipWithError("boot script missing");
  uint32_t now = 10000;
  engine.update(now);  // parses the script once
  for (auto _ : state) engine.update(now += 16);
  // Per frame: the tags of one pass (var, if, var; the "/if" is the parser's).
  state.SetItemsProcessed(state.iterations() * (kTagsPerPass / 4 * 3 + 3));
}
BENCHMARK(BM_StateMachineTags)->Unit(benchmark::kMillisecond);

void BM_ExecuteTag(benchmark::State& state) {
  game();
  CVelkora engine;
  engine.variables().setString("b", "1");
  CScriptBlock block("var", 1);
  block.set("name", "a");
  block.set("data", "$b");
  for (auto _ : state) engine.executeTag(block, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecuteTag);

}  // namespace

BENCHMARK_MAIN();
