// Scenario linter speed: the bundled demo, and a generated 10 MB game (UTF-8
// scenarios with text, layer and sound tags, labels, jumps, calls, events,
// conditionals and a macro) linted whole, as `velkora-check lint` does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "lint.h"
#include "platform/fs.h"

namespace {

using namespace velkora;

// One scene of about 1.5 KB; i makes labels unique; every scene jumps to the
// next one, so every label is reached.
std::string scene(int i) {
  const std::string n = std::to_string(i);
  const std::string next = std::to_string(i + 1);
  return "*scene" + n +
         "\n"
         "; 場面 " + n + " の始まり\n"
         "[lyc id=bg file=image/bg.png]\n"
         "[lyprop id=bg left=0 top=0 alpha=255]\n"
         "[trans type=2 rule=image/bg.png vague=64 time=500]\n"
         "[seplay id=voice file=sound/click]\n"
         "ミナ「ねえ、少しだけ寄り道していかない？今夜は流星群が見えるんだって。」[rt]\n"
         "フェンスの向こうで、街の灯りがひとつずつ点いていく。@\n"
         "[greet who=scene" + n + "]\n"
         "[var name=visits data=1]\n"
         "[if estimate=$seen" + n + "]\n"
         "  屋上の扉は、今日も少しだけ開いていた。@\n"
         "[elseif estimate=$late]\n"
         "  夕焼けが[ruby text=あい]藍[/ruby]色に溶けていく。@\n"
         "[else]\n"
         "  風はまだ、昼間の熱を覚えていた。\n"
         "[/if]\n"
         "[loop estimate=$visits]\n"
         "[var name=visits data=0]\n"
         "[lytween id=bg param=alpha from=0 to=255 time=300 ease=easeout_quad]\n"
         "[/loop]\n"
         "[setonclick id=bg label=scene" + n + "]\n"
         "[call file=sub.iet label=helper]\n"
         "[rp]\n"
         "[jump label=scene" + next + "]\n";
}

void writeText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A game folder under /tmp with a 10 MB main.iet; made once per process.
const std::string& generatedGame() {
  static const std::string folder = [] {
    const std::string dir = "/tmp/velkora-bench-lint-" + std::to_string(::getpid());
    platform::makeDirectory(dir);
    platform::makeDirectory(dir + "/image");
    platform::makeDirectory(dir + "/sound");
    writeText(dir + "/system.ini", "[WINDOWS]\nCHARSET=UTF-8\n");
    writeText(dir + "/image/bg.png", "png");
    writeText(dir + "/sound/click.ogg", "ogg");
    writeText(dir + "/macro.iet", "*greet\n[print data=$who]\n[return]\n");
    writeText(dir + "/sub.iet", "*helper\n[return]\n");
    std::string text;
    int i = 0;
    while (text.size() < (10u << 20)) text += scene(i++);
    text += "*scene" + std::to_string(i) + "\n[exit]\n";
    writeText(dir + "/main.iet", text);
    return dir;
  }();
  return folder;
}

void lintBench(benchmark::State& state, const std::string& game) {
  size_t problems = 0;
  size_t blocks = 0;
  for (auto _ : state) {
    check::LintResult result = check::lintGame(game);
    problems = result.problems.size();
    blocks = result.blocks;
    benchmark::DoNotOptimize(result);
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["problems"] = static_cast<double>(problems);
}

void BM_LintDemo(benchmark::State& state) { lintBench(state, VELKORA_SOURCE_DIR "/examples/demo"); }
BENCHMARK(BM_LintDemo)->Unit(benchmark::kMillisecond);

void BM_LintGenerated10MB(benchmark::State& state) {
  const std::string& game = generatedGame();
  lintBench(state, game);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (10 << 20));
}
BENCHMARK(BM_LintGenerated10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
