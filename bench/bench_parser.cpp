// Scenario parser throughput: a 10 MB Shift_JIS scenario in a realistic mix
// (text lines with click waits, tags with parameters, labels, conditionals,
// loops, comments, line tags through tag.ini), parsed as the engine loads it,
// beside a plain memchr scan of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/ini.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "script/parsed_script.h"
#include "script/precompiled_script.h"

namespace {

using namespace velkora;

// One scene of about 1.3 KB; i makes labels and values unique.
std::string scene(int i) {
  const std::string n = std::to_string(i);
  return "*scene" + n +
         "\n"
         "; 場面 " + n + " の始まり\n"
         "[lyc id=bg file=\"bg/背景" + n + ".png\" x=0 y=0 alpha=255]\n"
         "[trans time=500 rule=rule01 vague=64]\n"
         "#chara 春香,笑顔,center\n"
         "【春香】\n"
         "「おはよう！　今日はいい天気だね。」@\n"
         "[voice file=haruka_" + n + "]\n"
         "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。[r]\n"
         "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。@\n"
         "/* 演出メモ:\n   ここで BGM を切り替える */\n"
         "[bgm file=bgm02 loop=1 volume=800]\n"
         "[var name=count data=3]\n"
         "[if estimate=$flag" + n + "]\n"
         "  ソファーに座って、ゼリーを食べた。@\n"
         "[elseif estimate=$other]\n"
         "  表示のテストです。\\[括弧\\]も書ける。@\n"
         "[else]\n"
         "  何も起きなかった。 // 行末コメント\n"
         "[/if]\n"
         "[loop estimate=$count]\n"
         "[calc name=count data=$count-1]\n"
         "カウントダウン中……@\n"
         "[/loop]\n"
         "[select text=\"はい,いいえ\" target=\"*yes" + n + ",*no" + n + "\"]\n"
         "[jump file=scene.iet label=scene" + n + "]\n"
         "\n";
}

std::string makeScenario(size_t bytes) {
  std::string utf8 = "[&linetag allow=1 prefix=#]\n";
  for (int i = 0; utf8.size() < bytes; ++i) utf8 += scene(i);
  return utf8ToSjis(utf8);
}

void BM_ParseScenario(benchmark::State& state) {
  const std::string text = makeScenario(10u << 20);
  CIni tagIni;
  tagIni.parse(utf8ToSjis("[chara]\n0=name\n1=face\n2=pos\n"), false);
  size_t blocks = 0;
  CParsedScript script;
  for (auto _ : state) {
    // Freeing the previous result is not part of parsing: the engine keeps
    // a parsed file for as long as it runs.
    state.PauseTiming();
    script = CParsedScript();
    state.ResumeTiming();
    parseScriptData(text, kCharsetShiftJis, &tagIni, script);
    blocks = script.blocks.size();
    benchmark::DoNotOptimize(script);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_ParseScenario)->Unit(benchmark::kMillisecond);

// The floor the parser is measured against: one memchr pass over the same
// bytes counting line feeds, the least any byte scan of the file costs.
void BM_MemchrScan(benchmark::State& state) {
  const std::string text = makeScenario(10u << 20);
  size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

void BM_ReadPrecompiled(benchmark::State& state) {
  CParsedScript parsed;
  parseScriptData(makeScenario(10u << 20), kCharsetShiftJis, nullptr, parsed);
  const std::string vsb = writePrecompiledScript(parsed);
  for (auto _ : state) {
    CParsedScript script;
    readPrecompiledScript(vsb, script);
    benchmark::DoNotOptimize(script);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(vsb.size()));
}
BENCHMARK(BM_ReadPrecompiled)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
