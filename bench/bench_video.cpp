// Video layers: the cost of one MJA frame at 1280 x 720 (read, two JPEG
// decodes with alpha, into the surface), and whether a 1280 x 720 Theora
// movie in a layer keeps up with real time: the engine thread asks for every
// frame and waits for it (the virtual clock makes update wait), so the time
// per frame is the decoding thread's cost plus the conversion; under
// 33.3 ms per frame of a 30 fps movie keeps up on one core. cpu_ms_per_frame
// counts both threads, so it stays meaningful on a loaded machine.
//
// The Theora clip is made at start with the ffmpeg program (Debian's
// ffmpeg, installed by tools/dev/install-deps.sh): moving test colours, 2 s
// at 30 fps. Without ffmpeg that benchmark reports an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/memory_image_file.h"
#include "platform/clock.h"
#include "render/surface.h"
#include "video/mja.h"
#include "video/mja_writer.h"
#include "video/theora.h"

namespace {

using namespace velkora;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Eight frames of a gradient with alpha, as a painted effect would look.
const std::vector<uint8_t>& mjaMovie() {
  static const std::vector<uint8_t> bytes = [] {
    CMjaWriter writer(30, true, 85);
    CSurface frame;
    frame.create(kWidth, kHeight, ISurface::PIXEL_A8R8G8B8);
    frame.lock();
    for (int f = 0; f < 8; ++f) {
      for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(frame.scanline(y));
        for (int x = 0; x < kWidth; ++x) {
          const uint32_t a = static_cast<uint32_t>(128 + 127 * std::sin((x + f * 16) * 0.01));
          row[x] = a << 24 | static_cast<uint32_t>((x + f * 8) & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 |
                   static_cast<uint32_t>((x ^ y) & 0xFF);
        }
      }
      writer.addFrame(frame);
    }
    return writer.bytes();
  }();
  return bytes;
}

void BM_MjaFrame(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = mjaMovie();
  uint32_t now = 1000;
  CMja mja([&now] { return now; });
  auto surface = std::make_shared<CSurface>();
  if (mja.open(surface, std::make_shared<CMemoryImageFile>(bytes.data(), bytes.size(), "b.mja"), true)) {
    state.SkipWithError("the MJA movie does not open");
    return;
  }
  for (auto _ : state) {
    now += 34;  // a new frame every update
    mja.update();
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes.size()) / 8.0;
}
BENCHMARK(BM_MjaFrame)->Unit(benchmark::kMillisecond);

std::string theoraClip() {
  static const std::string path = [] {
    const std::string out = "/tmp/velkora_bench_720p.ogv";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=2 -pix_fmt yuv420p "
        "-c:v libtheora -q:v 7 " + out;
    return std::system(command.c_str()) == 0 ? out : std::string();
  }();
  return path;
}

void BM_Theora720pFrame(benchmark::State& state) {
  const std::string path = theoraClip();
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  platform::setVirtualClock(true);
  uint32_t now = 1000;
  int64_t frames = 0;
  double seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CTheora movie([&now] { return now; });
    auto file = std::make_shared<CFile>();
    if (file->open(path) || movie.open(std::make_shared<CSurface>(), file, false)) {
      state.SkipWithError("the Theora clip does not open");
      break;
    }
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    const std::clock_t cpuBegin = std::clock();  // the whole process: both threads
    while (movie.isPlaying()) {
      now += 34;
      movie.update();
      ++frames;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    cpuSeconds += static_cast<double>(std::clock() - cpuBegin) / CLOCKS_PER_SEC;
  }
  platform::setVirtualClock(false);
  // Wall time: the decoding thread's work is what is measured.
  if (frames > 0) {
    state.counters["wall_ms_per_frame"] = seconds * 1000.0 / static_cast<double>(frames);
    state.counters["cpu_ms_per_frame"] = cpuSeconds * 1000.0 / static_cast<double>(frames);
  }
}
BENCHMARK(BM_Theora720pFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
