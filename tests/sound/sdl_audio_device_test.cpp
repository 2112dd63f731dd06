// The real output path once: a BGM and an effect through the SDL audio
// device, captured by SDL's "disk" driver, compared with what the decoders
// produce. It runs in real time (about 3 s) and needs SDL's disk driver, so
// it only runs when VELKORA_SDL_AUDIO_TEST=1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "sound/sound_output.h"
#include "sound/vorbis.h"
#include "sound_test_util.h"

namespace velkora {
namespace {

TEST(SdlAudioDeviceTest, BgmAndEffectReachTheDevice) {
  const char* enabled = std::getenv("VELKORA_SDL_AUDIO_TEST");
  if (!enabled || std::string(enabled) != "1") GTEST_SKIP() << "set VELKORA_SDL_AUDIO_TEST=1 to run";
  test::TempDir dir;
  const std::string captured = dir.file("device.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", captured.c_str(), 1);

  const auto origin = std::chrono::steady_clock::now();
  auto clock = [origin] {
    return 10000u + static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - origin)
                                               .count());
  };
  {
    CSoundOutput output(false);
    // A window's device opens at the second frame, after the first is drawn.
    output.advance(clock());
    EXPECT_FALSE(std::filesystem::exists(captured)) << "opened before the first frame";
    output.advance(clock());
    ASSERT_FALSE(output.isNullDevice()) << output.deviceError();
    auto players = std::make_shared<CSoundPlayerFactory>(output.mixer(), clock);
    auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CFileFactory>());
    loaders->add(std::make_shared<CVorbisLoader>());
    loaders->add(std::make_shared<CWaveLoader>());
    CSoundManager bgm(players, loaders);
    CSoundManager se(players, loaders);
    const int music = bgm.load(test::soundData("bgm_a"));
    ASSERT_NE(music, 0);
    bgm.play(music, 0, true);
    int effect = 0;
    while (clock() < 13000) {
      if (!effect && clock() >= 11000) {
        effect = se.load(test::soundData("ramp_16s44"));
        ASSERT_NE(effect, 0);
        se.play(effect, 0, false);
      }
      bgm.updateAll();
      se.updateAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(se.getState(effect), 0) << "the effect has ended";
  }

  // Expected BGM: the intro, then the loop repeated.
  std::string music;
  {
    CVorbis intro, loop;
    ASSERT_FALSE(intro.open(test::openPlain(test::soundData("bgm_a.ogg"))));
    ASSERT_FALSE(loop.open(test::openPlain(test::soundData("bgm_b.ogg"))));
    music = test::readAll(intro).substr(0, intro.dataSize());
    const std::string loopPcm = test::readAll(loop);
    while (music.size() < 6u * 44100 * 4) music += loopPcm;
  }
  const std::string raw = test::readFile(captured);
  const size_t frames = raw.size() / 4;
  ASSERT_GT(frames, 2u * 44100) << "the device ran for about 3 s";
  // The music starts where the right channel (a cosine) first moves.
  size_t start = 0;
  while (start < frames && test::sample16(raw, 2 * start + 1) == 0) ++start;
  ASSERT_LT(start, 44100u) << "sound within the first second";
  // Whatever is not the music must be the effect, sample for sample.
  size_t onset = 0;
  size_t checked = 0;
  for (size_t n = 0; start + n < frames && 4 * (n + 1) <= music.size(); ++n) {
    for (int ch = 0; ch < 2; ++ch) {
      const int residual = test::sample16(raw, 2 * (start + n) + ch) - test::sample16(music, 2 * n + ch);
      if (residual != 0 && onset == 0) onset = n;
      if (onset != 0) {
        const int64_t k = static_cast<int64_t>(n - onset);
        const int want = k < 4410 ? test::ramp16(k, ch) : 0;
        ASSERT_EQ(residual, want) << "frame " << n << " channel " << ch;
      }
    }
    ++checked;
  }
  EXPECT_GT(onset, 0u) << "the effect came in after the music";
  EXPECT_GT(checked, onset + 4410) << "the whole effect was compared";
  std::printf("captured %zu frames; music from frame %zu, effect at music frame %zu; %zu frames checked\n", frames,
              start, onset, checked);
}

}  // namespace
}  // namespace velkora
