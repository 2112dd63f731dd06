// CSoundPlayer on the mixer: attenuation curves, the two-half streaming
// refill, the end countdown, loops across the intro/loop join, whole-buffer
// mode and the failure paths. Everything runs on the null device with a
// simulated frame clock, so the mixed output is exact.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "sound/vorbis.h"
#include "sound/wave.h"
#include "sound_test_util.h"

namespace velkora {
namespace {

using test::SoundRig;
using test::soundData;

TEST(SoundPlayerTest, VolumeAndPanCurves) {
  const std::pair<int, int> volumes[] = {{1000, 0}, {5000, 0},   {999, -1},      {500, -602},
                                         {250, -1204}, {1, -6000}, {0, -10000}, {-7, -10000}};
  for (const auto& v : volumes) EXPECT_EQ(volumeToAttenuation(v.first), v.second) << v.first;
  const std::pair<int, int> pans[] = {{0, 0},        {-500, -602},     {500, 602},   {-999, -6000},
                                      {999, 6000},   {-1000, -10000}, {1000, 10000}, {-3000, -10000},
                                      {3000, 10000}, {1, 1},          {-1, -1}};
  for (const auto& p : pans) EXPECT_EQ(panToAttenuation(p.first), p.second) << p.first;
}

// A mixer buffer of constant 16-bit stereo samples, playing looped.
std::shared_ptr<CSoundBuffer> constantBuffer(CSoundMixer& mixer, int16_t value, uint32_t rate = 44100) {
  auto buffer = mixer.createBuffer({rate, 16, 2}, 4000);
  EXPECT_NE(buffer, nullptr);
  uint8_t* data = nullptr;
  EXPECT_FALSE(buffer->lock(0, buffer->size(), data));
  for (uint32_t i = 0; i < buffer->size(); i += 2) std::memcpy(data + i, &value, 2);
  EXPECT_FALSE(buffer->unlock());
  buffer->play(true);
  return buffer;
}

TEST(SoundMixerTest, TurnsAttenuationIntoGain) {
  auto mixer = CSoundMixer::create();
  auto buffer = constantBuffer(*mixer, 16000);
  int16_t out[2 * 8];
  struct Case {
    int volume, pan;
    int left, right;
  } cases[] = {
      // 10^(-602/2000) = 0.50003: -602 is "half" as the volume curve rounds it.
      {0, 0, 16000, 16000},    {-602, 0, 8001, 8001},    {0, 602, 8001, 16000},    {0, -602, 16000, 8001},
      {-602, 602, 4001, 8001}, {-10000, 0, 0, 0},       {0, 10000, 0, 16000},     {0, -10000, 16000, 0},
      {-6000, 0, 16, 16},
  };
  for (const Case& c : cases) {
    buffer->setVolume(c.volume);
    buffer->setPan(c.pan);
    mixer->mix(out, 8);
    EXPECT_EQ(out[14], c.left) << c.volume << " " << c.pan;
    EXPECT_EQ(out[15], c.right) << c.volume << " " << c.pan;
  }
}

TEST(SoundMixerTest, SumsClipsAndResamples) {
  auto mixer = CSoundMixer::create();
  auto a = constantBuffer(*mixer, 20000);
  auto b = constantBuffer(*mixer, 20000);
  int16_t out[2 * 4];
  mixer->mix(out, 4);
  EXPECT_EQ(out[0], 32767) << "the sum clips";
  b->setVolume(-10000);
  mixer->mix(out, 4);
  EXPECT_EQ(out[0], 20000);
  a.reset();
  b.reset();
  EXPECT_EQ(mixer->bufferCount(), 0u) << "released buffers leave the mixer";

  // 22.05 kHz into 44.1 kHz: every other output frame lies halfway between
  // two source frames.
  auto slow = mixer->createBuffer({22050, 16, 1}, 8);
  uint8_t* data = nullptr;
  ASSERT_FALSE(slow->lock(0, 8, data));
  const int16_t samples[4] = {0, 1000, -1000, 3000};
  std::memcpy(data, samples, 8);
  ASSERT_FALSE(slow->unlock());
  slow->play(false);
  int16_t resampled[2 * 10];
  mixer->mix(resampled, 10);
  const int16_t want[10] = {0, 500, 1000, 0, -1000, 1000, 3000, 3000, 0, 0};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(resampled[2 * i], want[i]) << i;
    EXPECT_EQ(resampled[2 * i + 1], want[i]) << "mono feeds both channels";
  }
  EXPECT_FALSE(slow->isPlaying()) << "a buffer played once stops at its end";
  EXPECT_EQ(slow->currentPosition(), 0u);
}

TEST(SoundMixerTest, RefusesFormatsItCannotMix) {
  auto mixer = CSoundMixer::create();
  EXPECT_EQ(mixer->createBuffer({44100, 24, 2}, 6000), nullptr);
  EXPECT_EQ(mixer->createBuffer({44100, 16, 6}, 6000), nullptr);
  EXPECT_EQ(mixer->createBuffer({44100, 0, 1}, 6000), nullptr);
  EXPECT_EQ(mixer->createBuffer({50, 16, 2}, 6000), nullptr);
  EXPECT_EQ(mixer->createBuffer({400000, 16, 2}, 6000), nullptr);
  EXPECT_EQ(mixer->createBuffer({44100, 16, 2}, 2), nullptr);
  EXPECT_EQ(mixer->createBuffer({44100, 16, 2}, 0x20000000), nullptr);
  auto buffer = mixer->createBuffer({44100, 16, 2}, 6002);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->size(), 6000u) << "whole frames";
  uint8_t* data = nullptr;
  EXPECT_TRUE(buffer->lock(5000, 1001, data)) << "beyond the end";
  EXPECT_TRUE(buffer->unlock()) << "nothing locked";
  EXPECT_FALSE(buffer->lock(0, 4, data));
  EXPECT_TRUE(buffer->lock(0, 4, data)) << "one lock at a time";
  EXPECT_FALSE(buffer->unlock());
}

// The expected mixed value of sample n, channel ch of a ramp fixture.
int rampOutput(int bits, int channels, int64_t n, int ch) {
  const int source = channels == 1 ? 0 : ch;
  return bits == 16 ? test::ramp16(n, source) : (test::ramp8(n, source) - 128) * 256;
}

// Every PCM layout plays once through the streaming buffer: the samples come
// out at the output rate, the rest of the half is silence (byte 128 for
// 8-bit data), and the player stops at the half-buffer boundary.
TEST(SoundPlayerTest, OneShotPlaysEveryLayoutAndEndsAtTheHalfBoundary) {
  struct Case {
    const char* file;
    int bits, channels, rate;
  } cases[] = {
      {"ramp_8m22.wav", 8, 1, 22050},   {"ramp_8s44.wav", 8, 2, 44100},   {"ramp_16m22.wav", 16, 1, 22050},
      {"ramp_16s44.wav", 16, 2, 44100}, {"ramp_8s22.wav", 8, 2, 22050},   {"ramp_16m44.wav", 16, 1, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SoundRig rig;
    auto player = rig.openPlayer(soundData(c.file));
    ASSERT_NE(player, nullptr);
    int finished = 0;
    size_t finishedAt = 0;
    player->setFinishHandler([&] {
      ++finished;
      finishedAt = rig.frames();
    });
    rig.step();
    const size_t start = rig.frames();
    ASSERT_FALSE(player->play(false));
    EXPECT_EQ(player->getState(), 1);
    EXPECT_EQ(player->playStartTime(), rig.now());
    while (player->getState() != 0 && rig.frames() < start + 3 * 44100) rig.step();
    ASSERT_EQ(finished, 1);

    // The source is 0.1 s long; at 22.05 kHz each source frame is two
    // output frames, the odd ones interpolated.
    const int64_t soundFrames = 4410;
    const int ratio = 44100 / c.rate;
    for (int64_t k = 0; k < soundFrames; k += ratio) {
      for (int ch = 0; ch < 2; ++ch) {
        const int got = ch == 0 ? rig.left(start + k) : rig.right(start + k);
        ASSERT_EQ(got, rampOutput(c.bits, c.channels, k / ratio, ch)) << "frame " << k;
      }
    }
    for (size_t k = start + soundFrames + 1; k < rig.frames(); ++k) {
      ASSERT_EQ(rig.left(k), 0) << "silence after the end, frame " << k - start;
      ASSERT_EQ(rig.right(k), 0);
    }
    // Tail and padding fill the first half; the player stops at the first
    // update after the play cursor has left it.
    const size_t half = static_cast<size_t>(c.rate);  // source frames per half
    const size_t leftHalfAt = start + half * ratio;
    EXPECT_GT(finishedAt, leftHalfAt);
    EXPECT_LE(finishedAt, leftHalfAt + 750) << "within one frame of the clock";
    EXPECT_EQ(player->playStartTime(), 0u);
  }
}

// The PCM of the 2.5 s stereo tone that the streaming tests play.
std::string tonePcm() {
  CVorbis reference;
  EXPECT_FALSE(reference.open(test::openPlain(soundData("tone_s44.ogg"))));
  return test::readAll(reference);
}

// The rig's output from start on is pcm, sample for sample.
void expectStreamed(const SoundRig& rig, size_t start, const std::string& pcm) {
  for (size_t n = 0; n < pcm.size() / 4; ++n) {
    ASSERT_EQ(rig.left(start + n), test::sample16(pcm, 2 * n)) << n;
    ASSERT_EQ(rig.right(start + n), test::sample16(pcm, 2 * n + 1)) << n;
  }
}

// A sound longer than the buffer: every half is refilled in time, so the
// output is the decoded stream sample for sample; it ends one half after the
// half that holds its tail.
TEST(SoundPlayerTest, StreamingRefillsHalvesInTime) {
  const std::string pcm = tonePcm();
  const size_t soundFrames = pcm.size() / 4;  // 2.5 s

  SoundRig rig;
  auto player = rig.openPlayer(soundData("tone_s44.ogg"));
  int finished = 0;
  player->setFinishHandler([&] { ++finished; });
  rig.step();
  const size_t start = rig.frames();
  ASSERT_FALSE(player->play(false));
  size_t stoppedAt = 0;
  while (rig.frames() < start + 5 * 44100) {
    rig.step();
    if (player->getState() == 0 && !stoppedAt) stoppedAt = rig.frames() - start;
  }
  expectStreamed(rig, start, pcm);
  for (size_t k = start + soundFrames; k < rig.frames(); ++k) ASSERT_EQ(rig.left(k), 0) << k - start;
  EXPECT_EQ(finished, 1);
  // The tail lies in the third half (2..3 s); the stop comes when the cursor
  // leaves it.
  EXPECT_GT(stoppedAt, 3u * 44100);
  EXPECT_LE(stoppedAt, 3u * 44100 + 750);
}

// A frame loop that sleeps until the next due time the player names (at
// most 400 ms, as an idle loop's own timer bounds it) still streams the
// sound sample for sample; between refills the player asks for nothing for
// most of a half.
TEST(SoundPlayerTest, UpdatesOnlyWhenDueStillStreamInTime) {
  const std::string pcm = tonePcm();
  SoundRig rig;
  auto player = rig.openPlayer(soundData("tone_s44.ogg"));
  EXPECT_EQ(player->msUntilUpdate(), ISoundPlayer::kNoUpdateDue) << "stopped";
  rig.jump(0);
  const size_t start = rig.frames();
  ASSERT_FALSE(player->play(false));
  EXPECT_EQ(player->msUntilUpdate(), 0u) << "the second half is still empty";
  rig.jump(0);
  EXPECT_GT(player->msUntilUpdate(), 990u);
  EXPECT_LE(player->msUntilUpdate(), 1002u);
  int updates = 0;
  while (player->getState() != 0 && rig.frames() < start + 6 * 44100) {
    rig.jump(std::min<uint32_t>(player->msUntilUpdate(), 400));
    ++updates;
  }
  ASSERT_EQ(player->getState(), 0);
  EXPECT_EQ(player->msUntilUpdate(), ISoundPlayer::kNoUpdateDue);
  EXPECT_LT(updates, 16);
  expectStreamed(rig, start, pcm);
}

// The intro plays once, then the loop file repeats: the WAV fixtures form one
// unbroken ramp, so any gap, repeat or stale half shows as a wrong sample.
TEST(SoundPlayerTest, IntroThenLoopWithoutAGap) {
  SoundRig rig;
  auto player = rig.openPlayer(soundData("seam_a.wav"));
  rig.step();
  const size_t start = rig.frames();
  ASSERT_FALSE(player->play(true));
  EXPECT_EQ(player->getState(), 2);
  rig.run(4000);
  ASSERT_GT(rig.frames(), start + 3 * 44100);
  for (size_t n = 0; n + start < rig.frames(); ++n) {
    ASSERT_EQ(rig.left(start + n), test::ramp16(static_cast<int64_t>(n), 0)) << n;
    ASSERT_EQ(rig.right(start + n), test::ramp16(static_cast<int64_t>(n), 1)) << n;
  }
  EXPECT_EQ(player->getState(), 2);
}

TEST(SoundPlayerTest, VorbisIntroThenLoopWithoutAClick) {
  CVorbis loop;
  ASSERT_FALSE(loop.open(test::openPlain(soundData("bgm_b.ogg"))));
  std::string expected;
  {
    CVorbis first;
    ASSERT_FALSE(first.open(test::openPlain(soundData("bgm_a.ogg"))));
    // Only the intro's own samples: stop at the continuation.
    expected = test::readAll(first).substr(0, first.dataSize());
  }
  const std::string loopPcm = test::readAll(loop);
  while (expected.size() < 5u * 44100 * 4) expected += loopPcm;

  SoundRig rig;
  auto player = rig.openPlayer(soundData("bgm_a.ogg"));
  rig.step();
  const size_t start = rig.frames();
  ASSERT_FALSE(player->play(true));
  rig.run(4000);
  int maxStep = 0;
  for (size_t n = 0; n + start < rig.frames(); ++n) {
    ASSERT_EQ(rig.left(start + n), test::sample16(expected, 2 * n)) << n;
    ASSERT_EQ(rig.right(start + n), test::sample16(expected, 2 * n + 1)) << n;
    if (n > 0) maxStep = std::max(maxStep, std::abs(rig.left(start + n) - rig.left(start + n - 1)));
  }
  // A 441 Hz sine of amplitude 12000 moves at most about 754 per sample;
  // a gap or a phase jump at a join would be a step of thousands.
  EXPECT_LT(maxStep, 1000);
}

// Whole-buffer mode: the buffer holds everything; a sound played once is
// found stopped at the first update after the buffer ends.
TEST(SoundPlayerTest, WholeBufferMode) {
  SoundRig rig;
  auto once = rig.openPlayer(soundData("ramp_16s44.wav"), true);
  auto looped = rig.openPlayer(soundData("ramp_16m44.wav"), true);
  int finished = 0;
  once->setFinishHandler([&] { ++finished; });
  rig.step();
  const size_t start = rig.frames();
  ASSERT_FALSE(once->play(false));
  ASSERT_FALSE(looped->play(true));
  rig.run(200);
  EXPECT_EQ(once->getState(), 0);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(looped->getState(), 2);
  // Both sum during the first 0.1 s; after it only the loop sounds.
  for (int64_t n = 0; n < 4410; ++n) {
    ASSERT_EQ(rig.left(start + n), test::ramp16(n, 0) + test::ramp16(n, 0)) << n;
    ASSERT_EQ(rig.right(start + n), test::ramp16(n, 1) + test::ramp16(n, 0)) << n;
    ASSERT_EQ(rig.left(start + 4410 + n), test::ramp16(n, 0)) << n;
  }
}

TEST(SoundPlayerTest, StopIsSilentAndCallsNoHandler) {
  SoundRig rig;
  auto player = rig.openPlayer(soundData("seam_a.wav"));
  int finished = 0;
  player->setFinishHandler([&] { ++finished; });
  ASSERT_FALSE(player->play(true));
  const uint32_t started = player->playStartTime();
  rig.run(100);
  ASSERT_FALSE(player->play(false)) << "already playing: success, nothing changes";
  EXPECT_EQ(player->getState(), 2);
  EXPECT_EQ(player->playStartTime(), started);
  player->stop();
  EXPECT_EQ(player->getState(), 0);
  EXPECT_EQ(player->playStartTime(), 0u);
  const size_t stoppedAt = rig.frames();
  rig.run(2500);
  for (size_t k = stoppedAt; k < rig.frames(); ++k) ASSERT_EQ(rig.left(k), 0);
  EXPECT_EQ(finished, 0);
  // Played again, it starts over at the loop: streaming had read past the
  // intro, and a rewind restarts the part the source is in.
  const size_t again = rig.frames();
  ASSERT_FALSE(player->play(true));
  rig.run(100);
  EXPECT_EQ(rig.left(again), test::ramp16(11025, 0));
  EXPECT_EQ(rig.left(again + 1000), test::ramp16(11025 + 1000, 0));
}

// A source that plays count samples of value, then fails or runs dry.
class ScriptedSource : public ISound {
 public:
  enum class Then { End, Fail, EmptyAfterRewind };
  ScriptedSource(int frames, Then then) : frames_(frames), then_(then) {}
  bool open(std::shared_ptr<CFile>) override { return false; }
  void preload() override {}
  int read(void* buffer, int bytes) override {
    if (position_ >= frames_) return then_ == Then::Fail ? -1 : 0;
    const int n = std::min(bytes / 2, frames_ - position_);
    std::vector<int16_t> samples(static_cast<size_t>(n), 5000);
    std::memcpy(buffer, samples.data(), static_cast<size_t>(n) * 2);
    position_ += n;
    return n * 2;
  }
  void rewind() override {
    ++rewinds_;
    position_ = then_ == Then::EmptyAfterRewind && rewinds_ > 1 ? frames_ : 0;
  }
  uint32_t sampleRate() const override { return 44100; }
  uint16_t bitsPerSample() const override { return 16; }
  uint16_t channels() const override { return 1; }
  uint32_t dataSize() const override { return static_cast<uint32_t>(frames_) * 2; }
  uint32_t continuationSize() const override { return 0; }

 private:
  int frames_;
  Then then_;
  int position_ = 0;
  int rewinds_ = 0;
};

TEST(SoundPlayerTest, SourcesThatFailOrRunDry) {
  {
    // A source that loses its stream mid-play: the sound is over (it must
    // not read as playing for ever), without the finish handler.
    SoundRig rig;
    auto player = rig.playerFactory()->create();
    rig.players.push_back(player);
    ASSERT_FALSE(player->open(std::make_shared<ScriptedSource>(60000, ScriptedSource::Then::Fail), false));
    int finished = 0;
    player->setFinishHandler([&] { ++finished; });
    ASSERT_FALSE(player->play(false));
    rig.run(3000);
    EXPECT_EQ(player->getState(), 0);
    EXPECT_EQ(finished, 0);
  }
  {
    // Looping, the source gives nothing after its rewind: the rest of the
    // half is silence rather than what the half held before.
    SoundRig rig;
    auto player = rig.playerFactory()->create();
    rig.players.push_back(player);
    ASSERT_FALSE(player->open(std::make_shared<ScriptedSource>(50000, ScriptedSource::Then::EmptyAfterRewind), false));
    rig.step();
    const size_t start = rig.frames();
    ASSERT_FALSE(player->play(true));
    rig.run(2500);
    EXPECT_EQ(rig.left(start + 49999), 5000);
    for (size_t k = start + 50000; k < start + 2 * 44100; ++k) ASSERT_EQ(rig.left(k), 0) << k - start;
  }
  {
    // Looping a source that yields nothing at all fails to play.
    SoundRig rig;
    auto player = rig.playerFactory()->create();
    ASSERT_FALSE(player->open(std::make_shared<ScriptedSource>(0, ScriptedSource::Then::End), false));
    EXPECT_TRUE(player->play(true));
    EXPECT_EQ(player->getState(), 0);
    EXPECT_TRUE(player->play(false)) << "the failure closed it";
  }
}

TEST(SoundPlayerTest, OpenFailuresAndTheKeepAlivePlayer) {
  auto mixer = CSoundMixer::create();
  CSoundPlayerFactory factory(mixer, [] { return 1234u; });
  auto player = factory.create();
  EXPECT_TRUE(player->play(false)) << "not open";
  EXPECT_EQ(player->getState(), 0);

  // 24-bit PCM decodes, but the mixer has no buffer for it.
  test::WaveLayout layout;
  layout.bits = 24;
  layout.data = std::string(600, '\0');
  auto wave = std::make_shared<CWave>();
  ASSERT_FALSE(wave->open(std::make_shared<test::MemoryFile>(test::makeWave(layout))));
  EXPECT_TRUE(player->open(wave, false));
  EXPECT_TRUE(player->open(nullptr, false));

  // The first open made the keep-alive player: silent, looping, one per mixer.
  ASSERT_NE(mixer->keepAlive(), nullptr);
  EXPECT_EQ(mixer->keepAlive()->getState(), 2);
  const ISoundPlayer* keepAlive = mixer->keepAlive().get();
  auto second = factory.create();
  ASSERT_FALSE(second->open(std::make_shared<CSoundPlayer::CSilence>(), false));
  EXPECT_EQ(mixer->keepAlive().get(), keepAlive);
  EXPECT_EQ(mixer->bufferCount(), 2u);
  ASSERT_FALSE(second->play(false));
  EXPECT_EQ(second->playStartTime(), 1234u);
  second->close();
  EXPECT_EQ(mixer->bufferCount(), 1u);

  // Without its mixer a player cannot open.
  mixer.reset();
  CSoundPlayerFactory orphan(nullptr, nullptr);
  EXPECT_TRUE(orphan.create()->open(std::make_shared<CSoundPlayer::CSilence>(), false));
}

}  // namespace
}  // namespace velkora
