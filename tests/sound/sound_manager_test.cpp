// CSoundManager: handles, the gain product, fades and cross-fades as tweens,
// mute, the clean-up pass and finish handlers, driven frame by frame on the
// null device.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_test_util.h"

namespace velkora {
namespace {

using test::SoundRig;
using test::soundData;

// The player's volume; -99 when the handle is gone.
int volumeOf(CSoundManager& manager, int handle) {
  auto sound = manager.sound(handle);
  return sound ? sound->player->getVolume() : -99;
}

// The volume is the master scaled by each gain over 1000 and rounded half up: 700 × 0.7 × 0.7 =
// 343; 999 × 0.999 × 0.999 = 997.003 gives 997; 1000 × 0.003 × 0.5 = 1.5 gives 2. Gains under
// different keys multiply, and an unset key counts as 1000.
TEST(SoundManagerTest, VolumeIsMasterTimesEveryGain) {
  struct Case {
    int master;
    std::vector<std::pair<int, int>> gains;  // key, factor
    int volume;
  } cases[] = {
      {500, {{0, 500}, {1, 500}}, 125},
      {1000, {}, 1000},
      {1000, {{0, 333}}, 333},
      {700, {{0, 700}, {1, 700}}, 343},
      {999, {{0, 999}, {1, 999}}, 997},
      {1000, {{0, 0}}, 0},
      {0, {{0, 1000}}, 0},
      {1000, {{-1, 500}, {0, 1}}, 1},
      {1000, {{0, 3}, {1, 500}}, 2},  // 1.5 rounds up
  };
  for (const Case& c : cases) {
    // Each case gets a fresh rig, so it starts at handle 1 with no earlier master or gains.
    SoundRig rig;
    CSoundManager& se = rig.se();
    const int h = se.load(soundData("ramp_16s44.wav"));
    ASSERT_NE(h, 0);
    se.setMasterVolume(c.master);
    // Master and gains are set before play, and the volume read after play already reflects them.
    for (const auto& g : c.gains) se.setGain(h, g.first, g.second, 0);
    se.play(h, 0, false);
    EXPECT_EQ(volumeOf(se, h), c.volume) << "master " << c.master;
  }
}

TEST(SoundManagerTest, HandlesCountUpAndUnknownHandlesDoNothing) {
  SoundRig rig;
  CSoundManager& se = rig.se();
  // Handles start at 1; 0 means the load failed.
  EXPECT_EQ(se.load(soundData("ramp_16s44.wav")), 1);
  EXPECT_EQ(se.load(soundData("nothing.wav")), 0);
  EXPECT_EQ(se.load(soundData("ramp_8m22")), 2) << "a failed load uses no handle; extensions are guessed";
  se.stop(1, 0);
  EXPECT_FALSE(se.contains(1));
  EXPECT_EQ(se.load(soundData("ramp_16s44.wav")), 3) << "handles are never reused";
  se.play(3, 0, true);
  EXPECT_EQ(rig.bgm().load(soundData("ramp_16s44.wav")), 1) << "each manager counts for itself";

  // These are 0, a removed handle, a handle never issued and a negative one. Every setter does
  // nothing, and the getters give state 0, gain -1 and pan 0.
  for (int handle : {0, 1, 99, -1}) {
    se.play(handle, 100, true);
    se.stop(handle, 100);
    se.setGain(handle, 0, 10, 100);
    se.setPan(handle, 10, 100);
    se.setFinishHandler(handle, [] {});
    se.clearFinishHandler(handle);
    EXPECT_EQ(se.getState(handle), 0);
    EXPECT_EQ(se.getGain(handle), -1);
    EXPECT_EQ(se.getPan(handle), 0);
  }
  // A gain that was never set reads as 1000, the neutral factor.
  EXPECT_EQ(se.getGain(3), 1000) << "unset gain";
  se.setGain(3, CSoundManager::kTagGain, 400, 0);
  EXPECT_EQ(se.getGain(3), 400);
  // getGain without a key reads the factor that kTagGain sets; the variable gain stays at 1000.
  EXPECT_EQ(se.getGain(3, CSoundManager::kVariableGain), 1000);
}

TEST(SoundManagerTest, FadeInIsALinearTweenOfTheFadeGain) {
  SoundRig rig;
  CSoundManager& bgm = rig.bgm();
  const int h = bgm.load(soundData("seam_a.wav"));
  bgm.setMasterVolume(500);
  // The fade-in lasts 1000 under a master of 500: the fade gain climbs from 0 to 1000 and the
  // volume from 0 to 500.
  bgm.play(h, 1000, true);
  EXPECT_EQ(volumeOf(bgm, h), 0) << "a fade-in starts silent";
  EXPECT_EQ(bgm.getState(h), 2);
  rig.step();
  const uint32_t t0 = rig.now();  // the tween's first update fixes its start
  EXPECT_EQ(volumeOf(bgm, h), 0);
  while (rig.now() < t0 + 1100) {
    rig.step();
    // The fade gain is the time since t0, capped at 1000. At 300 it is 300, and the volume is
    // floor(500 × 300 / 1000 + 0.5) = 150.
    const int fade = std::min<int>(1000, static_cast<int>(rig.now() - t0));
    ASSERT_EQ(bgm.getGain(h, CSoundManager::kFadeGain), fade) << rig.now() - t0;
    ASSERT_EQ(volumeOf(bgm, h), static_cast<int>(std::floor(500.0f * fade / 1000.0f + 0.5f)));
  }
  EXPECT_EQ(volumeOf(bgm, h), 500);
}

// A cross-fade as the sxfade tag runs it: the old music fades out while the
// new one fades in; at every frame the two fade factors add up to 1000, the
// mixed output is the two levels' sum, and the old sound, once stopped,
// stays in the table until the next load.
TEST(SoundManagerTest, CrossFade) {
  test::TempDir dir;
  test::WaveLayout dc;
  dc.channels = 1;
  // Every sample holds 8000, so the mixed output is 8000 times the sum of both players' gains.
  dc.data = test::pcm16(std::vector<int>(22050, 8000));
  test::writeFile(dir.file("a.wav"), test::makeWave(dc));
  test::writeFile(dir.file("b.wav"), test::makeWave(dc));

  SoundRig rig;
  CSoundManager& bgm = rig.bgm();
  const int a = bgm.load(dir.file("a.wav"));
  bgm.play(a, 0, true);
  // a plays alone long enough for the output to settle at its full 8000.
  rig.run(300);
  EXPECT_EQ(rig.left(rig.frames() - 1), 8000);

  // The fade-out starts before b's load, and that load's clean-up keeps a because a is still
  // playing.
  bgm.stop(a, 1000);
  const int b = bgm.load(dir.file("b.wav"));
  bgm.play(b, 1000, true);
  rig.step();
  const uint32_t t0 = rig.now();
  while (rig.now() < t0 + 1000) {
    rig.step();
    const int fadeA = bgm.getGain(a, CSoundManager::kFadeGain);
    const int fadeB = bgm.getGain(b, CSoundManager::kFadeGain);
    ASSERT_EQ(fadeB, static_cast<int>(rig.now() - t0));
    // Both tweens start on the same step, so a's fade gain falls exactly as fast as b's rises.
    ASSERT_EQ(fadeA + fadeB, 1000);
    // With master and every other gain at 1000, a's volume equals its fade gain.
    ASSERT_EQ(volumeOf(bgm, a), fadeA);
    // This frame's output was mixed with the volumes the tweens just set.
    const float level = 8000.0f * (attenuationToGain(volumeToAttenuation(fadeA)) +
                                   attenuationToGain(volumeToAttenuation(fadeB)));
    // The expected level runs each fade gain through the same volume and attenuation curves the
    // mixer uses; one unit of rounding is allowed.
    ASSERT_NEAR(rig.left(rig.frames() - 1), level, 1.0f) << rig.now() - t0;
  }
  EXPECT_EQ(bgm.getState(a), 0) << "the fade-out's end stopped the player";
  // The fade's end stopped a but did not remove it; only a later load's clean-up does that.
  EXPECT_TRUE(bgm.contains(a));
  EXPECT_EQ(bgm.getState(b), 2);
  EXPECT_EQ(volumeOf(bgm, b), 1000);
  rig.step();
  EXPECT_EQ(rig.left(rig.frames() - 1), 8000);

  // The next load anywhere cleans stopped sounds out of every manager.
  EXPECT_NE(rig.se().load(soundData("ramp_16s44.wav")), 0);
  EXPECT_FALSE(bgm.contains(a));
  EXPECT_TRUE(bgm.contains(b));
}

TEST(SoundManagerTest, StopAtOnceRemovesAndSilences) {
  SoundRig rig;
  CSoundManager& se = rig.se();
  const int h = se.load(soundData("seam_a.wav"));
  se.play(h, 0, true);
  rig.run(200);
  // A stop with time 0 removes the handle at once, and from then on the output is silent.
  se.stop(h, 0);
  EXPECT_FALSE(se.contains(h));
  const size_t from = rig.frames();
  rig.run(200);
  for (size_t k = from; k < rig.frames(); ++k) ASSERT_EQ(rig.left(k), 0);
}

TEST(SoundManagerTest, CancelledFadeKeepsItsLevelAndSkipsItsEnd) {
  SoundRig rig;
  CSoundManager& se = rig.se();
  const int h = se.load(soundData("seam_a.wav"));
  se.play(h, 0, true);
  se.stop(h, 1000);
  rig.step();
  const uint32_t t0 = rig.now();
  while (rig.now() < t0 + 400) rig.step();
  const int level = se.getGain(h, CSoundManager::kFadeGain);
  // The fade-out falls one per clock unit from 1000, so after about 400 the fade gain is about
  // 600.
  EXPECT_EQ(level, 1000 - static_cast<int>(rig.now() - t0));
  se.play(h, 0, true);  // cancels the fade-out: no end value, no stop
  rig.run(1500);
  // Long after the fade would have ended, the gain stays where the cancel left it and the sound is
  // still playing.
  EXPECT_EQ(se.getGain(h, CSoundManager::kFadeGain), level);
  EXPECT_EQ(se.getState(h), 2);
}

TEST(SoundManagerTest, GainAndPanTweens) {
  SoundRig rig;
  CSoundManager& bgm = rig.bgm();
  const int h = bgm.load(soundData("seam_a.wav"));
  bgm.setPan(h, -400, 0);
  EXPECT_EQ(bgm.getPan(h), -400);
  bgm.play(h, 0, true);
  // The tag gain goes from 1000 to 0 over 500, two per unit; the pan goes from -400 to 600 over
  // 1000, one per unit.
  bgm.setGain(h, CSoundManager::kTagGain, 0, 500);  // sfade time=500 without gain
  bgm.setPan(h, 600, 1000);
  rig.step();
  const uint32_t t0 = rig.now();
  EXPECT_EQ(bgm.getPan(h), -400) << "tweens start from the current value";
  while (rig.now() < t0 + 250) rig.step();
  // At t0 + 250 the gain is 1000 - 500 = 500 and the pan is -400 + 250 = -150.
  EXPECT_EQ(bgm.getGain(h), 1000 - 2 * static_cast<int>(rig.now() - t0));
  EXPECT_EQ(bgm.getPan(h), -400 + static_cast<int>(rig.now() - t0));
  // A new value cancels the running tween of the same key only.
  bgm.setGain(h, CSoundManager::kTagGain, 700, 0);
  rig.run(1000);
  EXPECT_EQ(bgm.getGain(h), 700);
  EXPECT_EQ(bgm.getPan(h), 600);
  // Only the tag gain is set, so the volume follows it to 700.
  EXPECT_EQ(volumeOf(bgm, h), 700);
}

TEST(SoundManagerTest, MuteSilencesWhileFadesGoOn) {
  SoundRig rig;
  CSoundManager& se = rig.se();
  const int a = se.load(soundData("seam_a.wav"));
  se.play(a, 0, true);  // before the next load, whose clean-up takes sounds not playing
  const int b = se.load(soundData("seam_a.wav"));
  se.play(b, 1000, true);
  se.setMute(true);
  EXPECT_TRUE(se.muted());
  // Mute sets each player's volume to 0 at once, even a's at full gain.
  EXPECT_EQ(volumeOf(se, a), 0);
  rig.run(500);
  EXPECT_EQ(volumeOf(se, b), 0) << "the fade advances silently";
  // b's fade gain kept climbing while its player stayed at 0.
  EXPECT_GT(se.getGain(b, CSoundManager::kFadeGain), 0);
  se.setMasterVolume(600);
  EXPECT_EQ(volumeOf(se, a), 0) << "a master change while muted is only stored";
  rig.run(1000);
  for (size_t k = rig.frames() - 1000; k < rig.frames(); ++k) ASSERT_EQ(rig.left(k), 0);
  se.setMute(false);
  // On unmute each volume is rebuilt from the stored master. Both read 600, since b's fade reached
  // 1000 while muted.
  EXPECT_EQ(volumeOf(se, a), 600);
  EXPECT_EQ(volumeOf(se, b), 600);
}

TEST(SoundManagerTest, MasterChangeMidFadeAppliesAtOnce) {
  SoundRig rig;
  CSoundManager& se = rig.se();
  const int h = se.load(soundData("seam_a.wav"));
  se.play(h, 1000, true);
  rig.step();
  const uint32_t t0 = rig.now();
  while (rig.now() < t0 + 500) rig.step();
  const int fade = se.getGain(h, CSoundManager::kFadeGain);
  se.setMasterVolume(500);
  // The fade's current factor is combined with the new master at once, not at the next tween step:
  // at a fade of 500 the volume is 250.
  EXPECT_EQ(volumeOf(se, h), static_cast<int>(std::floor(500.0f * fade / 1000.0f + 0.5f)));
  se.setMasterVolume(500);  // unchanged: nothing to do
  rig.run(600);
  EXPECT_EQ(volumeOf(se, h), 500) << "the fade went on to its end";
}

TEST(SoundManagerTest, FinishHandlerMayStartAndDropSounds) {
  SoundRig rig;
  CSoundManager& se = rig.se();
  const int first = se.load(soundData("ramp_16s44.wav"));
  int next = 0;
  int calls = 0;
  se.setFinishHandler(first, [&] {
    ++calls;
    // Ends its own sound and starts another from inside the update pass.
    se.stop(first, 0);
    next = se.load(soundData("seam_a.wav"));
    se.play(next, 0, true);
  });
  se.play(first, 0, false);
  rig.run(1500);
  // The handler ran once, even though it stopped its own sound and loaded another while the update
  // pass was running.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(se.contains(first));
  ASSERT_NE(next, 0);
  EXPECT_EQ(se.getState(next), 2);

  const int silent = se.load(soundData("ramp_16s44.wav"));
  int never = 0;
  se.setFinishHandler(silent, [&] { ++never; });
  // Clearing removes the handler set just before, so the sound ends with no call.
  se.clearFinishHandler(silent);
  se.play(silent, 0, false);
  rig.run(1500);
  EXPECT_EQ(never, 0);
  // A one-shot sound that has played out reads as state 0.
  EXPECT_EQ(se.getState(silent), 0);
}

TEST(SoundManagerTest, CleanUpTakesEverySoundNotPlaying) {
  SoundRig rig;
  CSoundManager& se = rig.se();
  const int idle = se.load(soundData("seam_a.wav"));
  const int playing = se.load(soundData("seam_a.wav"));
  // The second load's clean-up already took idle.
  EXPECT_FALSE(se.contains(idle)) << "loaded but never played: state 0";
  se.play(playing, 0, false);
  // A load in the bgm manager runs the clean-up over se as well, and playing survives it.
  const int bgm = rig.bgm().load(soundData("seam_a.wav"));
  EXPECT_TRUE(se.contains(playing));
  EXPECT_TRUE(rig.bgm().contains(bgm));
}

TEST(SoundManagerTest, LoadRefusesWhatThePlayerCannotOpen) {
  test::TempDir dir;
  test::WaveLayout layout;
  layout.bits = 24;
  layout.data = std::string(600, '\0');
  test::writeFile(dir.file("deep.wav"), test::makeWave(layout));
  SoundRig rig;
  // 24-bit data decodes but the player cannot open it, so load returns 0 and keeps nothing in the
  // table.
  EXPECT_EQ(rig.se().load(dir.file("deep.wav")), 0);
  EXPECT_EQ(rig.se().size(), 0u);
}

}  // namespace
}  // namespace velkora
