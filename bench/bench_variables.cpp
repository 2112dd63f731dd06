// The variable store on the paths scripts hit most: "$" expansion reads,
// integer writes of loop counters, and erasing an array by its prefix.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "encoding/charset.h"
#include "variables/tag_text.h"
#include "variables/velkora_variables.h"

namespace {

using velkora::CVelkoraVariables;

// Times reading one of 10,000 globals by name while a pushed frame holds its own variable, so
// every read is made with a frame on top.
void BM_ReadThroughFrame(benchmark::State& state) {
  CVelkoraVariables store;
  for (int i = 0; i < 10000; ++i) store.setString("v" + std::to_string(i), "value");
  store.pushFrame();
  store.topFrame()->setString("arg", "x");
  const std::string name = "v5000";
  for (auto _ : state) benchmark::DoNotOptimize(store.asString(name));
}
BENCHMARK(BM_ReadThroughFrame);

void BM_SetIntegerCounter(benchmark::State& state) {
  CVelkoraVariables store;
  int32_t i = 0;
  // Each iteration writes a new, larger integer to the same name.
  for (auto _ : state) store.setInteger("g.counter", ++i);
}
BENCHMARK(BM_SetIntegerCounter);

void BM_EraseArrayByPrefix(benchmark::State& state) {
  // The 10,000 "other" entries stay in the store for the whole run, so each erase must leave them
  // in place while removing the array.
  const int size = static_cast<int>(state.range(0));
  CVelkoraVariables store;
  for (int i = 0; i < 10000; ++i) store.setInteger("other" + std::to_string(i), i);
  for (auto _ : state) {
    state.PauseTiming();
    // Refilling list.0 to list.99 is untimed, so only erase("list") is measured.
    for (int i = 0; i < size; ++i) store.setInteger("list." + std::to_string(i), i);
    state.ResumeTiming();
    store.erase("list");
  }
}
BENCHMARK(BM_EraseArrayByPrefix)->Arg(100);

void BM_SplitList(benchmark::State& state) {
  std::string text;
  // Each item carries an escaped comma; for i = 0 the piece is "item\,0,", which is 8 bytes.
  for (int i = 0; i < 1000; ++i) text += "item\\," + std::to_string(i) + ",";
  for (auto _ : state) benchmark::DoNotOptimize(velkora::splitList(text, ",", "\\", velkora::kCharsetShiftJis));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitList);

}  // namespace

BENCHMARK_MAIN();
