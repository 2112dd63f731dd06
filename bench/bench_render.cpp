// Frames per second of the software renderer compositing ten full-screen
// 1280 x 720 layers with per-pixel alpha onto the screen bitmap, one of them
// rotated by 10 degrees about its centre, beside pixman compositing the same
// layers (OVER, the rotated one through a bilinear transform) in the same
// run. The "fps" counter is frames per second.
//
// Layer pixels: colour gradients with alpha running through every value
// from 0 to 255 and back, so the skip (alpha 0), the opaque and the mixed
// paths all take their share. pixman gets the same pixels premultiplied, as
// it requires.
//
// Variants: the renderer as it runs (the rotated layer's resampled image is
// kept between frames), the same with the rotated image rebuilt every frame
// as for a layer whose rotation is being tweened (what pixman does every
// frame), and the first again on each narrower path (SSE2, plain C++); the
// plain BM_SoftwareRenderer runs the fastest path this processor has.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render/blend.h"
#include "render/gdi_renderer.h"
#include "render/resample.h"
#include "render/surface.h"

#if defined(VELKORA_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace velkora;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kLayers = 10;
constexpr int kRotated = 4;  // index of the rotated layer
constexpr float kAngle = 10.0f;

uint32_t layerPixel(int layer, int x, int y) {
  const int alpha = std::abs(((x + y * 3 + layer * 53) % 510) - 255);
  const uint32_t r = static_cast<uint32_t>((x * 255 / kWidth + layer * 25) & 0xFF);
  const uint32_t g = static_cast<uint32_t>((y * 255 / kHeight + layer * 40) & 0xFF);
  const uint32_t b = static_cast<uint32_t>(((x + y) * 255 / (kWidth + kHeight) + layer * 70) & 0xFF);
  return static_cast<uint32_t>(alpha) << 24 | r << 16 | g << 8 | b;
}

std::vector<std::unique_ptr<CSurface>> makeLayers() {
  std::vector<std::unique_ptr<CSurface>> layers;
  for (int i = 0; i < kLayers; ++i) {
    auto s = std::make_unique<CSurface>();
    s->create(kWidth, kHeight, ISurface::PIXEL_A8R8G8B8);
    for (int y = 0; y < kHeight; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(s->scanline(y));
      for (int x = 0; x < kWidth; ++x) row[x] = layerPixel(i, x, y);
    }
    layers.push_back(std::move(s));
  }
  return layers;
}

// Rotation about the image centre, as the display tree composes it with
// the anchor at the centre: T(c) R T(-c).
SAffine rotatedWorld() {
  const double t = kAngle / 180.0 * 3.14159265358979;
  const float c = static_cast<float>(std::cos(t));
  const float s = static_cast<float>(std::sin(t));
  const float cx = kWidth * 0.5f;
  const float cy = kHeight * 0.5f;
  SAffine m;
  m.a = c;
  m.b = -s;
  m.c = s;
  m.d = c;
  m.tx = cx - (c * cx - s * cy);
  m.ty = cy - (s * cx + c * cy);
  return m;
}

void softwareFrames(benchmark::State& state, bool keepRotatedImage, BlendPath path) {
  setBlendPath(path);
  path = blendPath();
  const auto layers = makeLayers();
  CGdiRenderer renderer(kWidth, kHeight);
  renderer.init(nullptr);
  std::vector<std::shared_ptr<CSoftwareImage>> caches(kLayers);
  for (auto _ : state) {
    renderer.beginFrame();
    renderer.clear();
    for (int i = 0; i < kLayers; ++i) {
      SSoftwareLayerInput input;
      input.surface = layers[i].get();
      if (i == kRotated) input.world = rotatedWorld();
      renderer.drawLayer(input, 1.0f, caches[i], i == kRotated && !keepRotatedImage);
    }
    renderer.endFrame();
    benchmark::DoNotOptimize(renderer.bitmap().scanline(kHeight / 2));
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(path == BlendPath::Avx2 ? "avx2" : path == BlendPath::Simd ? "sse2" : "scalar");
  setBlendPath(defaultBlendPath());
}

void BM_SoftwareRenderer(benchmark::State& state) { softwareFrames(state, true, defaultBlendPath()); }
void BM_SoftwareRendererRebuildRotated(benchmark::State& state) { softwareFrames(state, false, defaultBlendPath()); }
void BM_SoftwareRendererSse2(benchmark::State& state) { softwareFrames(state, true, BlendPath::Simd); }
void BM_SoftwareRendererScalar(benchmark::State& state) { softwareFrames(state, true, BlendPath::Scalar); }
void BM_SoftwareRendererScalarRebuildRotated(benchmark::State& state) {
  softwareFrames(state, false, BlendPath::Scalar);
}
BENCHMARK(BM_SoftwareRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareRendererRebuildRotated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareRendererSse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareRendererScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareRendererScalarRebuildRotated)->Unit(benchmark::kMillisecond);

// The ten layers (none rotated) blended straight onto a 1280 x 720 target
// with alpha, as intermediate render targets are drawn, cleared to
// transparent every frame. Arguments: the path (0 plain C++, 1 SSE2, 2 AVX2)
// and the layer alpha (255 takes the single-precision normal formula, other
// values the fixed-point one).
void BM_AlphaTarget(benchmark::State& state) {
  const BlendPath wanted = state.range(0) == 2 ? BlendPath::Avx2 : state.range(0) == 1 ? BlendPath::Simd : BlendPath::Scalar;
  setBlendPath(wanted);
  if (blendPath() != wanted) {
    state.SkipWithError("path not available here");
    setBlendPath(defaultBlendPath());
    return;
  }
  const int alpha = static_cast<int>(state.range(1));
  const auto layers = makeLayers();
  CSurface target;
  target.create(kWidth, kHeight, ISurface::PIXEL_A8R8G8B8);
  for (auto _ : state) {
    target.fill(0);
    for (int i = 0; i < kLayers; ++i) blendImage(target, 0, 0, *layers[i], SBlendRect::of(*layers[i]), kBlendNormal, alpha);
    benchmark::DoNotOptimize(target.scanline(kHeight / 2));
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  setBlendPath(defaultBlendPath());
}
BENCHMARK(BM_AlphaTarget)->ArgsProduct({{0, 1, 2}, {255, 200}})->Unit(benchmark::kMillisecond);

#if defined(VELKORA_HAVE_PIXMAN)
// The layers premultiplied, as pixman requires; `pixels` holds them.
std::vector<pixman_image_t*> pixmanLayers(std::vector<std::vector<uint32_t>>& pixels) {
  pixels.assign(kLayers, {});
  std::vector<pixman_image_t*> images;
  for (int i = 0; i < kLayers; ++i) {
    pixels[i].resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t p = layerPixel(i, x, y);
        const uint32_t a = p >> 24;
        auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
        pixels[i][static_cast<size_t>(y) * kWidth + x] =
            a << 24 | pre((p >> 16) & 0xFF) << 16 | pre((p >> 8) & 0xFF) << 8 | pre(p & 0xFF);
      }
    images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels[i].data(), kWidth * 4));
  }
  return images;
}

// pixman compositing the layers (OVER) onto a cleared target of the given
// format every frame; with rotate, layer kRotated through a bilinear
// transform.
void pixmanFrames(benchmark::State& state, pixman_format_code_t format, bool rotate) {
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<pixman_image_t*> images = pixmanLayers(pixels);
  if (rotate) {
    // pixman maps destination to source: the inverse of the layer's matrix.
    const SAffine world = rotatedWorld();
    double inv[6];
    world.inverse(inv);
    pixman_transform_t transform;
    pixman_transform_init_identity(&transform);
    transform.matrix[0][0] = pixman_double_to_fixed(inv[0]);
    transform.matrix[0][1] = pixman_double_to_fixed(inv[1]);
    transform.matrix[0][2] = pixman_double_to_fixed(inv[2]);
    transform.matrix[1][0] = pixman_double_to_fixed(inv[3]);
    transform.matrix[1][1] = pixman_double_to_fixed(inv[4]);
    transform.matrix[1][2] = pixman_double_to_fixed(inv[5]);
    pixman_image_set_transform(images[kRotated], &transform);
    pixman_image_set_filter(images[kRotated], PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }

  std::vector<uint32_t> screen(static_cast<size_t>(kWidth) * kHeight);
  pixman_image_t* target = pixman_image_create_bits(format, kWidth, kHeight, screen.data(), kWidth * 4);
  for (auto _ : state) {
    std::memset(screen.data(), 0, screen.size() * 4);
    for (int i = 0; i < kLayers; ++i) {
      pixman_image_composite32(PIXMAN_OP_OVER, images[i], nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    }
    benchmark::DoNotOptimize(screen.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  pixman_image_unref(target);
  for (pixman_image_t* image : images) pixman_image_unref(image);
}

void BM_Pixman(benchmark::State& state) { pixmanFrames(state, PIXMAN_x8r8g8b8, true); }
BENCHMARK(BM_Pixman)->Unit(benchmark::kMillisecond);

// pixman's side of BM_AlphaTarget: OVER onto a cleared target with alpha.
void BM_PixmanAlphaTarget(benchmark::State& state) { pixmanFrames(state, PIXMAN_a8r8g8b8, false); }
BENCHMARK(BM_PixmanAlphaTarget)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
