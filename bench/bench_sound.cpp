// Sound: the mixer's cost with 32 simultaneous streams, the same with 32
// streaming Ogg Vorbis players (decode included), and Vorbis decoding speed
// against oggdec (vorbis-tools) on the same file in the same run.
//
// Reading the figures: BM_Mix32Streams and BM_Play32OggStreams mix one
// second of 44.1 kHz output per iteration, so their time per iteration over
// one second is the share of one core they need. BM_VorbisDecode and
// BM_OggdecSubprocess decode the same 30 s file per iteration (the latter
// timed around a whole oggdec process, output to /dev/null).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "sound/sound_mixer.h"
#include "sound/sound_player.h"
#include "sound/vorbis.h"
#include "sound/wave_writer.h"

namespace {

using namespace velkora;
namespace fs = std::filesystem;

constexpr uint32_t kRate = 44100;
constexpr size_t kCallbackFrames = 1024;  // what the SDL device asks for at a time

// A 30 s stereo Ogg Vorbis file of chords and noise, encoded once per run
// with oggenc from a WAV written by CWaveWriter.
struct OggFixture {
  std::string dir;
  std::string ogg;
  bool ok = false;

  OggFixture() {
    dir = (fs::temp_directory_path() / ("velkora-bench-sound-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    const std::string wav = dir + "/music.wav";
    ogg = dir + "/music.ogg";
    CWaveWriter writer;
    if (writer.open(wav, kRate)) return;
    uint32_t noise = 1;
    std::vector<int16_t> block(2 * kRate);
    for (int second = 0; second < 30; ++second) {
      for (uint32_t i = 0; i < kRate; ++i) {
        const double t = (second * static_cast<double>(kRate) + i) / kRate;
        noise = noise * 1664525u + 1013904223u;
        const double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.18 * t) +
                             0.5 * std::sin(2 * M_PI * (329.63 + second) * t);
        const double hiss = (static_cast<int32_t>(noise) / 2147483648.0) * 0.15;
        block[2 * i] = static_cast<int16_t>(7000 * chord + 3000 * hiss);
        block[2 * i + 1] = static_cast<int16_t>(7000 * chord * std::cos(t) - 3000 * hiss);
      }
      writer.write(block.data(), kRate);
    }
    writer.close();
    const std::string command = "oggenc -Q -q 4 -o '" + ogg + "' '" + wav + "'";
    ok = std::system(command.c_str()) == 0 && fs::exists(ogg);
  }
  ~OggFixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

OggFixture& oggFixture() {
  static OggFixture fixture;
  return fixture;
}

// 32 looping buffers: 16 at the output rate, 16 at 22.05 kHz (resampled),
// mono and stereo, each at its own volume and pan.
void BM_Mix32Streams(benchmark::State& state) {
  auto mixer = CSoundMixer::create(kRate);
  std::vector<std::shared_ptr<CSoundBuffer>> buffers;
  uint32_t noise = 7;
  for (int i = 0; i < 32; ++i) {
    const SoundBufferFormat format{i % 2 ? 22050u : kRate, 16, static_cast<uint16_t>(i % 4 < 2 ? 2 : 1)};
    const uint32_t bytes = format.sampleRate * format.blockAlign() * 2;  // two one-second halves
    auto buffer = mixer->createBuffer(format, bytes);
    uint8_t* data = nullptr;
    buffer->lock(0, bytes, data);
    for (uint32_t b = 0; b < bytes; ++b) data[b] = static_cast<uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
    buffer->unlock();
    buffer->setVolume(-(i * 97) % 3000);
    buffer->setPan((i * 311) % 4000 - 2000);
    buffer->play(true);
    buffers.push_back(buffer);
  }
  std::vector<int16_t> out(2 * kCallbackFrames);
  for (auto _ : state) {
    for (size_t done = 0; done < kRate; done += kCallbackFrames) {
      mixer->mix(out.data(), std::min(kCallbackFrames, kRate - done));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["output_frames_per_s"] = benchmark::Counter(static_cast<double>(kRate) * state.iterations(),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix32Streams)->Unit(benchmark::kMillisecond);

// The whole path: 32 players streaming the test file (decoding as their
// halves come due), updated once per 60 Hz frame.
void BM_Play32OggStreams(benchmark::State& state) {
  OggFixture& fixture = oggFixture();
  if (!fixture.ok) {
    state.SkipWithError("oggenc (vorbis-tools) is needed to make the test file");
    return;
  }
  auto mixer = CSoundMixer::create(kRate);
  std::vector<std::shared_ptr<CSoundPlayer>> players;
  for (int i = 0; i < 32; ++i) {
    auto file = std::make_shared<CFile>();
    auto source = std::make_shared<CVorbis>();
    if (file->open(fixture.ogg) || source->open(file)) {
      state.SkipWithError("cannot open the test file");
      return;
    }
    auto player = std::make_shared<CSoundPlayer>(mixer, [] { return 1u; });
    player->open(source, false);
    player->setVolume(300);
    player->play(true);
    players.push_back(player);
  }
  std::vector<int16_t> out(2 * kCallbackFrames);
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame) {
      const size_t frames = kRate * (frame + 1) / 60 - kRate * frame / 60;
      for (size_t done = 0; done < frames; done += kCallbackFrames) {
        mixer->mix(out.data(), std::min(kCallbackFrames, frames - done));
      }
      for (auto& player : players) player->update();
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Play32OggStreams)->Unit(benchmark::kMillisecond);

void BM_VorbisDecode(benchmark::State& state) {
  OggFixture& fixture = oggFixture();
  if (!fixture.ok) {
    state.SkipWithError("oggenc (vorbis-tools) is needed to make the test file");
    return;
  }
  std::vector<char> buffer(64 * 1024);
  size_t bytes = 0;
  for (auto _ : state) {
    auto file = std::make_shared<CFile>();
    CVorbis vorbis;
    if (file->open(fixture.ogg) || vorbis.open(file)) {
      state.SkipWithError("cannot open the test file");
      return;
    }
    int got;
    while ((got = vorbis.read(buffer.data(), static_cast<int>(buffer.size()))) > 0) bytes += static_cast<size_t>(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / (kRate * 4), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OggdecSubprocess(benchmark::State& state) {
  OggFixture& fixture = oggFixture();
  if (!fixture.ok || std::system("command -v oggdec >/dev/null 2>&1") != 0) {
    state.SkipWithError("oggdec (vorbis-tools) not found");
    return;
  }
  const std::string command = "oggdec -Q -R -o /dev/null '" + fixture.ogg + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("oggdec failed");
      return;
    }
  }
  state.counters["audio_s_per_s"] =
      benchmark::Counter(30.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggdecSubprocess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
