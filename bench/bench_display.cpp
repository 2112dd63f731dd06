// The display tree's own cost per frame, without drawing pixels (the memory
// renderer's layers draw nothing): update pass, draw pass and handled-flag
// clearing over 20 groups of 50 image layers, for a still scene and for one
// where every layer moves each frame; and finding a layer by its path.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "display/velkora_layer.h"
#include "render/memory_renderer.h"

namespace {

using namespace velkora;

constexpr int kGroups = 20;
constexpr int kPerGroup = 50;

struct Scene {
  std::shared_ptr<CMemoryRenderer> renderer = std::make_shared<CMemoryRenderer>(64, 64);
  std::shared_ptr<CVelkoraLayer> root;
  std::vector<std::shared_ptr<CLayerSet>> layers;

  Scene() {
    renderer->init(nullptr);
    root = std::make_shared<CVelkoraLayer>(renderer, nullptr, CLayerSet::KIND_GROUP);
    root->setSinglePage(true);
    auto surface = renderer->createSurface();
    surface->create(32, 32);
    for (int g = 0; g < kGroups; ++g) {
      for (int i = 0; i < kPerGroup; ++i) {
        auto layer = std::make_shared<CVelkoraLayer>(renderer, nullptr, CLayerSet::KIND_IMAGE);
        layer->setSurface(surface);
        layer->setRotate(static_cast<float>(i));
        root->setChildAtPath("g" + std::to_string(g) + "." + std::to_string(i), layer);
        layers.push_back(layer);
      }
    }
    root->flip();
  }

  void frame() {
    root->update(CMatrix2D(), 1.0f);
    root->draw(CMatrix2D(), 1.0f);
    root->clearHandledFlags();
  }
};

void BM_FrameStillScene(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}
BENCHMARK(BM_FrameStillScene)->Unit(benchmark::kMicrosecond);

void BM_FrameEveryLayerMoves(benchmark::State& state) {
  Scene scene;
  float x = 0;
  for (auto _ : state) {
    x += 1.0f;
    for (const auto& layer : scene.layers) layer->setLeft(x);
    scene.frame();
  }
  state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}
BENCHMARK(BM_FrameEveryLayerMoves)->Unit(benchmark::kMicrosecond);

void BM_FindByPath(benchmark::State& state) {
  Scene scene;
  int i = 0;
  for (auto _ : state) {
    const std::string path = "g" + std::to_string(i % kGroups) + "." + std::to_string(i % kPerGroup);
    benchmark::DoNotOptimize(scene.root->find(path));
    ++i;
  }
}
BENCHMARK(BM_FindByPath);

}  // namespace

BENCHMARK_MAIN();
