// Helpers for the sound tests: the fixtures' sample patterns, WAV bytes built
// in memory, and a rig that runs players and managers on the null device
// with a simulated engine clock and keeps the mixed output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/tween_registry.h"
#include "file/file.h"
#include "platform/audio_device.h"
#include "sound/sound_loader.h"
#include "sound/sound_loaders.h"
#include "sound/sound_manager.h"
#include "sound/sound_mixer.h"
#include "sound/sound_player.h"
#include "support/test_support.h"

namespace velkora::test {

// The patterns of tests/data/sound/ramp_*.wav and seam_*.wav
// (tools/sound/make_test_sounds.py).
inline int ramp16(int64_t n, int channel) {
  const int value = static_cast<int>((n * 37) % 2000) - 1000;
  return channel == 0 ? value : -value;
}
inline int ramp8(int64_t n, int channel) {
  const int value = 128 + static_cast<int>((n * 3) % 100) - 50;
  return channel == 0 ? value : 256 - value;
}

inline std::string soundData(const std::string& name) { return testDataPath("sound/" + name); }

inline std::shared_ptr<CFile> openPlain(const std::string& path) {
  auto file = std::make_shared<CFile>();
  EXPECT_FALSE(file->open(path)) << path;
  return file;
}

// A file object over bytes in memory, for feeding decoders broken files
// without touching the disk. clone(false) gives an object that opens
// nothing, so no continuation is found.
class MemoryFile : public CFile {
 public:
  explicit MemoryFile(std::string bytes, std::string name = "memory.bin")
      : bytes_(std::move(bytes)), memName_(std::move(name)) {}
  std::shared_ptr<CFile> clone(bool) const override { return std::make_shared<MemoryFile>(std::string(), ""); }
  bool open(const std::string&) override { return true; }
  size_t read(void* buffer, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - std::min(position_, bytes_.size()));
    if (n) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  int seek(int64_t offset, int origin) override {
    const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<int64_t>(position_)
                                                                     : static_cast<int64_t>(bytes_.size());
    if (base + offset < 0) return -1;
    position_ = static_cast<size_t>(base + offset);
    return 0;
  }
  int64_t tell() override { return static_cast<int64_t>(position_); }
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
  int close() override { return 0; }
  const std::string& name() const override { return memName_; }

 private:
  std::string bytes_;
  std::string memName_;
  size_t position_ = 0;
};

// A RIFF WAVE file with the given header fields and data bytes. Chunks in
// extra (already encoded) go between "fmt " and "data".
struct WaveLayout {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int32_t blockAlign = -1;      // -1: consistent
  int64_t bytesPerSecond = -1;  // -1: consistent
  std::string before;           // chunks before "fmt "
  std::string between;          // chunks between "fmt " and "data"
  std::string data;
  int64_t dataSizeField = -1;   // -1: data.size()
};

inline void putLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::string chunk(const std::string& id, const std::string& body) {
  std::string out = id;
  putLe(out, body.size(), 4);
  return out + body;
}

inline std::string makeWave(const WaveLayout& layout) {
  const uint32_t align = layout.blockAlign >= 0 ? static_cast<uint32_t>(layout.blockAlign)
                                              : layout.channels * layout.bits / 8u;
  const uint64_t rate = layout.bytesPerSecond >= 0 ? static_cast<uint64_t>(layout.bytesPerSecond)
                                                 : static_cast<uint64_t>(align) * layout.rate;
  std::string fmt;
  putLe(fmt, layout.formatTag, 2);
  putLe(fmt, layout.channels, 2);
  putLe(fmt, layout.rate, 4);
  putLe(fmt, rate, 4);
  putLe(fmt, align, 2);
  putLe(fmt, layout.bits, 2);
  std::string data = "data";
  putLe(data, layout.dataSizeField >= 0 ? static_cast<uint64_t>(layout.dataSizeField) : layout.data.size(), 4);
  data += layout.data;
  const std::string body = "WAVE" + layout.before + chunk("fmt ", fmt) + layout.between + data;
  std::string out = "RIFF";
  putLe(out, body.size(), 4);
  return out + body;
}

// 16-bit PCM bytes of interleaved samples.
inline std::string pcm16(const std::vector<int>& samples) {
  std::string out;
  for (int s : samples) putLe(out, static_cast<uint16_t>(static_cast<int16_t>(s)), 2);
  return out;
}

// Reads a source to its end (at most limit bytes) in requests of step bytes.
inline std::string readAll(ISound& sound, int step = 4096, size_t limit = 64u << 20) {
  std::string out;
  std::vector<char> buffer(static_cast<size_t>(step));
  while (out.size() < limit) {
    const int got = sound.read(buffer.data(), step);
    if (got <= 0) break;
    out.append(buffer.data(), static_cast<size_t>(got));
  }
  return out;
}

inline int16_t sample16(const std::string& pcm, size_t index) {
  int16_t v;
  std::memcpy(&v, pcm.data() + 2 * index, 2);
  return v;
}

// Players and managers on the null device. Each step() is one engine frame
// of the fixed clock (floor(n * 1000 / 60) ms): tweens, then the device up
// to the frame time, then the managers' updates (BGM before SE), as the
// engine's frame update orders them.
class SoundRig {
 public:
  SoundRig() : mixer_(CSoundMixer::create()) {
    CTweenRegistry::instance().clear();  // nothing left over from another test
    device_ = platform::openNullAudioDevice(mixer_->outputRate(), [this](int16_t* out, size_t frames) {
      mixer_->mix(out, frames);
      output_.insert(output_.end(), out, out + 2 * frames);
    });
    players_ = std::make_shared<CSoundPlayerFactory>(mixer_, [this] { return now_; });
    auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CFileFactory>());
    loaders->add(std::make_shared<CVorbisLoader>());
    loaders->add(std::make_shared<CWaveLoader>());
    loaders_ = loaders;
    bgm_ = std::make_unique<CSoundManager>(players_, loaders_);
    se_ = std::make_unique<CSoundManager>(players_, loaders_);
    device_->advance(now_);
  }

  void step() {
    ++frame_;
    now_ = kStart + static_cast<uint32_t>(frame_ * 1000 / 60);
    CTweenRegistry::instance().update(now_);
    device_->advance(now_);
    bgm_->updateAll();
    se_->updateAll();
    for (auto& player : players) player->update();
  }
  // One update after ms of clock time without frames in between (a frame
  // loop that slept). Do not mix with step().
  void jump(uint32_t ms) {
    now_ += ms;
    CTweenRegistry::instance().update(now_);
    device_->advance(now_);
    bgm_->updateAll();
    se_->updateAll();
    for (auto& player : players) player->update();
  }
  // Steps until at least ms of clock time have passed.
  void run(uint32_t ms) {
    const uint32_t end = now_ + ms;
    while (now_ < end) step();
  }

  // Output frames mixed so far.
  size_t frames() const { return output_.size() / 2; }
  int16_t left(size_t frame) const { return output_[2 * frame]; }
  int16_t right(size_t frame) const { return output_[2 * frame + 1]; }
  const std::vector<int16_t>& output() const { return output_; }

  std::shared_ptr<ISoundPlayer> openPlayer(const std::string& path, bool whole = false) {
    std::shared_ptr<ISound> source;
    EXPECT_FALSE(loaders_->loadByName(source, path)) << path;
    if (!source) return nullptr;
    auto player = players_->create();
    EXPECT_FALSE(player->open(source, whole)) << path;
    players.push_back(player);
    return player;
  }

  uint32_t now() const { return now_; }
  CSoundMixer& mixer() { return *mixer_; }
  CSoundManager& bgm() { return *bgm_; }
  CSoundManager& se() { return *se_; }
  const std::shared_ptr<ISoundLoader>& loaders() const { return loaders_; }
  const std::shared_ptr<ISoundPlayerFactory>& playerFactory() const { return players_; }

  // Bare players that step() updates besides the managers' sounds.
  std::vector<std::shared_ptr<ISoundPlayer>> players;

  static constexpr uint32_t kStart = 10000;

 private:
  uint32_t now_ = kStart;
  int64_t frame_ = 0;
  std::shared_ptr<CSoundMixer> mixer_;
  std::unique_ptr<platform::IAudioDevice> device_;
  std::vector<int16_t> output_;
  std::shared_ptr<ISoundPlayerFactory> players_;
  std::shared_ptr<ISoundLoader> loaders_;
  std::unique_ptr<CSoundManager> bgm_;
  std::unique_ptr<CSoundManager> se_;
};

}  // namespace velkora::test
