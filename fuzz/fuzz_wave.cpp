// Fuzzes the RIFF WAVE source and the player behind it: the bytes become a
// file (and, through the "_a" name, its own "_b" continuation) that is
// opened, read to the end and rewound; an accepted file is then played once
// and looped through a mixer with short half-buffers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "sound/sound_mixer.h"
#include "sound/sound_player.h"
#include "sound/wave.h"

namespace {

// Every name opens the same bytes.
class FuzzFile : public velkora::CFile {
 public:
  explicit FuzzFile(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  std::shared_ptr<CFile> clone(bool) const override { return std::make_shared<FuzzFile>(bytes_); }
  bool open(const std::string& name) override {
    fileName_ = name;
    position_ = 0;
    return false;
  }
  size_t read(void* buffer, size_t count) override {
    const size_t n = std::min(count, bytes_->size() - std::min(position_, bytes_->size()));
    if (n) std::memcpy(buffer, bytes_->data() + position_, n);
    position_ += n;
    return n;
  }
  int seek(int64_t offset, int origin) override {
    const int64_t base = origin == SEEK_SET ? 0
                         : origin == SEEK_CUR ? static_cast<int64_t>(position_)
                                              : static_cast<int64_t>(bytes_->size());
    if (base + offset < 0) return -1;
    position_ = static_cast<size_t>(base + offset);
    return 0;
  }
  int64_t tell() override { return static_cast<int64_t>(position_); }
  int64_t size() override { return static_cast<int64_t>(bytes_->size()); }
  int close() override { return 0; }
  const std::string& name() const override { return fileName_; }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::string fileName_;
  size_t position_ = 0;
};

void drain(velkora::ISound& sound, size_t limit) {
  std::vector<char> buffer(4093);
  size_t total = 0;
  int request = 1;
  while (total < limit) {
    const int got = sound.read(buffer.data(), request);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
    request = request * 5 % static_cast<int>(buffer.size()) + 1;
  }
}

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
  drain(*wave, 1u << 20);
  wave->rewind();
  drain(*wave, 4096);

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
