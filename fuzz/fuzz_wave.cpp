// Fuzzes the RIFF WAVE source and the player behind it: the bytes become a
// file (and, through the "_a" name, its own "_b" continuation) that is
// opened, read to the end and rewound; an accepted file is then played once
// and looped through a mixer with short half-buffers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/sound_mixer.h"
#include "sound/sound_player.h"
#include "sound/wave.h"
#include "support/sound_fuzz_support.h"

namespace {

using velkora::fuzz::FuzzFile;

// Read request sizes: see velkora::fuzz::drain.
constexpr int kBuffer = 4093;
constexpr int kStep = 5;

std::shared_ptr<velkora::CWave> openWave(const std::shared_ptr<const std::string>& bytes, bool intro) {
  auto file = std::make_shared<FuzzFile>(bytes);
  file->open(intro ? "fuzz_a.wav" : "fuzz.wav");
  auto wave = std::make_shared<velkora::CWave>();
  if (wave->open(file)) return nullptr;
  return wave;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  const bool intro = size % 2 != 0;
  auto wave = openWave(bytes, intro);
  if (!wave) return 0;
  velkora::fuzz::drain(*wave, 1u << 20, kBuffer, kStep);
  wave->rewind();
  velkora::fuzz::drain(*wave, 4096, kBuffer, kStep);

  // Play it: 5 ms halves keep the work per input small.
  static std::shared_ptr<velkora::CSoundMixer> mixer = velkora::CSoundMixer::create();
  std::vector<int16_t> out(2 * 512);
  for (int mode = 0; mode < 4; ++mode) {
    const bool whole = mode >= 2;
    const bool loop = mode % 2 != 0;
    auto source = openWave(bytes, intro);
    // A whole buffer holds the size the header claims (up to 256 MiB), filled
    // by looping over what the file really has: keep it small here.
    if (whole && uint64_t{source->dataSize()} + source->continuationSize() > (64u << 10)) continue;
    velkora::CSoundPlayer player(mixer, [] { return 1u; });
    if (player.open(source, whole, 5)) continue;
    player.setVolume(static_cast<int>(size % 1001));
    player.setPan(static_cast<int>(size % 2001) - 1000);
    if (player.play(loop)) continue;
    for (int step = 0; step < 40 && player.getState() != 0; ++step) {
      mixer->mix(out.data(), 512);
      player.update();
    }
    player.stop();
  }
  return 0;
}
