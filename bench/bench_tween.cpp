// One frame of the tween registry with 10,000 running tweens: time per frame
// (microseconds), for steady endless tweens and for a registry whose tweens
// keep finishing and being replaced from their completions.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/easing.h"
#include "display/tween.h"
#include "display/tween_registry.h"

namespace {

using namespace velkora;

constexpr int kTweens = 10000;
constexpr unsigned int kFrameMs = 16;

// Each tween writes one slot, as a layer property setter would.
struct Targets {
  std::vector<float> values = std::vector<float>(kTweens);
};

void addEndless(CTweenRegistry& registry, Targets& targets, int i, int ease, bool yoyo) {
  auto tween = std::make_unique<TTween<float>>(0.0, 100.0 + i % 7, 500 + (i * 37) % 1500,
                                               [&targets, i](float v) { targets.values[i] = v; });
  tween->setEase(ease);
  if (yoyo) {
    tween->setYoyoCount(-1);
  } else {
    tween->setLoopCount(-1);
  }
  registry.add(std::move(tween));
}

void runFrames(benchmark::State& state, CTweenRegistry& registry, Targets& targets) {
  unsigned int now = 10000;
  for (auto _ : state) {
    registry.update(now);
    now += kFrameMs;
    benchmark::DoNotOptimize(targets.values.data());
  }
  state.counters["tweens"] = static_cast<double>(registry.size());
}

void BM_LinearLoops(benchmark::State& state) {
  CTweenRegistry registry;
  Targets targets;
  for (int i = 0; i < kTweens; ++i) addEndless(registry, targets, i, kEaseNone, false);
  runFrames(state, registry, targets);
}
BENCHMARK(BM_LinearLoops)->Unit(benchmark::kMicrosecond);

void BM_EveryCurveYoyo(benchmark::State& state) {
  CTweenRegistry registry;
  Targets targets;
  for (int i = 0; i < kTweens; ++i) addEndless(registry, targets, i, i % kEasingCount, true);
  runFrames(state, registry, targets);
}
BENCHMARK(BM_EveryCurveYoyo)->Unit(benchmark::kMicrosecond);

// Short tweens whose completion starts the next one: every frame some
// hundreds are deleted and as many registered through the side map.
struct Relay {
  CTweenRegistry* registry;
  Targets* targets;
  void start(int i, unsigned int salt) {
    auto tween = std::make_unique<TTween<float>>(
        0.0, 1.0, 100 + (i * 131 + salt * 17) % 400, [t = targets, i](float v) { t->values[i] = v; },
        [this, i, salt] { start(i, salt + 1); });
    tween->setEase(kEaseOutQuad);
    registry->add(std::move(tween));
  }
};

void BM_FinishAndReplace(benchmark::State& state) {
  CTweenRegistry registry;
  Targets targets;
  Relay relay{&registry, &targets};
  for (int i = 0; i < kTweens; ++i) relay.start(i, 0);
  runFrames(state, registry, targets);
}
BENCHMARK(BM_FinishAndReplace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
