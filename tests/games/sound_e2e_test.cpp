// Sound end to end: games run headless on the fixed clock with --audio-out,
// checked through the captured WAV (16-bit stereo, 44.1 kHz, starting at
// frame 0) and through variables that the scripts set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/audio_capture.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::Capture;
using test::gameFixture;
using test::readCapture;
using test::GameRun;
using test::runGame;

constexpr int kRate = 44100;

// The fixed clock: frame n reads 10000 + n * 1000 / 60 ms.
uint32_t frameTime(int frame) { return static_cast<uint32_t>(10000 + frame * 1000 / 60); }
// The output frame that the null device renders at clock time t: capture
// starts before frame 0, whose time is the device's starting point.
size_t sampleAt(uint32_t t) { return static_cast<size_t>(t - 10000) * kRate / 1000; }

GameRun runWithCapture(const std::string& game, int frames, Capture& capture, const std::string& timeline = "") {
  test::TempDir dir;
  GameRun run = runGame(gameFixture(game), frames, timeline, {"--audio-out", dir.file("out.wav")});
  capture = readCapture(dir.file("out.wav"));
  return run;
}

// tests/data/sound/seam_*.wav: channel 0 = (n * 37) % 2000 - 1000,
// channel 1 its negation.
int ramp(size_t n) { return static_cast<int>((n * 37) % 2000) - 1000; }

TEST(SoundEngineTest, IntroThenLoopPlaysWithoutAGapOrAClick) {
  Capture wav;
  GameRun run = runWithCapture("sound_loop", 150, wav);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // 149 frames: the 0.25 s intro, then the 0.18 s loop about eleven times,
  // across two refills of the streaming halves.
  ASSERT_EQ(wav.left.size(), sampleAt(frameTime(149)));
  // splay ran in frame 0, so its first sample is the capture's first.
  for (size_t n = 0; n < wav.left.size(); ++n) {
    ASSERT_EQ(wav.left[n], ramp(n)) << "sample " << n;
    ASSERT_EQ(wav.right[n], -ramp(n)) << "sample " << n;
  }
  EXPECT_EQ(run.logCount("指定されたファイル"), 0);
}

TEST(SoundEngineTest, AnUnwritableAudioOutIsReportedAndTheGameRuns) {
  GameRun run = runGame(gameFixture("sound_loop"), 5, "", {"--audio-out", "/nonexistent-folder/out.wav"});
  // The game ran to the frame limit; the status says the asked-for output
  // is missing.
  EXPECT_TRUE(run.logHas("[splay")) << run.output;
  ASSERT_EQ(run.exitCode, 3) << run.output;
  EXPECT_NE(run.output.find("velkora: cannot write /nonexistent-folder/out.wav"), std::string::npos) << run.output;
}

TEST(SoundEngineTest, CrossFadeGainsFollowTheLinearFade) {
  Capture wav;
  GameRun run = runWithCapture("sound_xfade", 110, wav);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(wav.left.size(), sampleAt(frameTime(109)));
  // sxfade runs in frame 30. Both fade tweens take their start from their
  // first tween step (frame 31) and move 1 per mille per millisecond. The
  // output between frames k and k + 1 is mixed in frame k + 1's sound step,
  // after that frame's tween step, so it carries the fade of time t(k + 1).
  const uint32_t start = frameTime(31);
  for (int k = 0; k + 1 < 109; ++k) {
    const size_t mid = (sampleAt(frameTime(k)) + sampleAt(frameTime(k + 1))) / 2;
    const uint32_t t = frameTime(k + 1);
    double out = 1000.0, in = 0.0;  // per mille
    if (t >= start) {
      const double elapsed = std::min<double>(t - start, 1000.0);
      out = 1000.0 - elapsed;
      in = elapsed;
    }
    // The int tween truncates and the volume becomes whole hundredths of a
    // decibel: within one per mille plus one sample.
    EXPECT_NEAR(wav.left[mid], 8.0 * out, 9) << "frame " << k;
    EXPECT_NEAR(wav.right[mid], 8.0 * in, 9) << "frame " << k;
  }
  // Half-way (t(61) = start + 500) both play at half amplitude; at the end
  // only the new music sounds, at full level.
  const size_t half = sampleAt(frameTime(60)) + 100;
  EXPECT_NEAR(wav.left[half], 4000, 9);
  EXPECT_NEAR(wav.right[half], 4000, 9);
  EXPECT_EQ(wav.left.back(), 0);
  EXPECT_EQ(wav.right.back(), 8000);
}

TEST(SoundEngineTest, VolumeFactorsMultiplyAndTheAvoidStateMutes) {
  Capture wav;
  // A (role 15) enters the avoid state at frame 40, B (role 16) leaves it at
  // frame 50.
  GameRun run = runWithCapture("sound_volume", 70, wav, "40 key 65\n50 key 66\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(wav.left.size(), sampleAt(frameTime(69)));
  auto at = [&](int frame) { return sampleAt(frameTime(frame)) + 10; };
  // The output between frames k and k + 1 is mixed in frame k + 1's sound
  // step, before that frame's volume pass. So the first 1/60 s still has
  // the default masters (1000): music 500, effect 500 x 500 = 250 per mille.
  EXPECT_EQ(wav.left[at(0)], 4000);
  EXPECT_EQ(wav.right[at(0)], 2000);
  // Then music: s.bgmvol 500 x gain 500 = 250 per mille of 8000; effect:
  // s.sevol 500 x gain 500 x s.segain.fx 500 = 125 per mille.
  EXPECT_EQ(wav.left[at(1)], 2000);
  EXPECT_EQ(wav.right[at(1)], 1000);
  EXPECT_EQ(wav.right[at(29)], 1000);
  // [wait time=500] ends in frame 30, which sets s.sevol to 1000; the volume
  // pass of frame 31 applies it.
  EXPECT_EQ(wav.right[at(30)], 1000);
  EXPECT_EQ(wav.right[at(31)], 2000);
  EXPECT_EQ(wav.left[at(31)], 2000);
  // Muted while the avoid state lasts (entered in frame 40's key step, after
  // that frame's volume pass), the computed volumes back afterwards.
  EXPECT_EQ(wav.left[at(40)], 0);
  EXPECT_EQ(wav.right[at(45)], 0);
  EXPECT_EQ(wav.left[at(50)], 2000);
  EXPECT_EQ(wav.right[at(50)], 2000);
  EXPECT_EQ(run.var("s.status.avoid"), "0");
}

TEST(SoundEngineTest, WaitsFinishEventsAutoModeAndQueries) {
  GameRun run = runGame(gameFixture("sound_events"), 200);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto time = [&](const char* name) { return std::stoll("0" + run.var(name)); };

  // get_sound_info with an id: the channel's state, tag gain and pan; an id
  // without channel only says it is not playing.
  EXPECT_EQ(run.var("one.playing"), "2");
  EXPECT_EQ(run.var("one.gain"), "300");
  EXPECT_EQ(run.var("one.pan"), "-200");
  EXPECT_EQ(run.var("none.playing"), "0");
  EXPECT_EQ(run.var("none.gain"), "");
  // Without an id: the music, then every effect channel by ascending id.
  EXPECT_EQ(run.var("all.playing"), "1");
  EXPECT_EQ(run.var("all.gain"), "1000");
  EXPECT_EQ(run.var("all.size"), "3");
  const char* ids[] = {"amb", "ding", "quiet"};
  const char* states[] = {"2", "1", "1"};
  for (int i = 0; i < 3; ++i) {
    const std::string prefix = "all." + std::to_string(i);
    EXPECT_EQ(run.var(prefix + ".id"), ids[i]) << i;
    EXPECT_EQ(run.var(prefix + ".playing"), states[i]) << i;
  }
  EXPECT_EQ(run.var("all.0.pan"), "-200");

  // The 10 ms one-shots started in frame 0 (10000 ms) end at half-buffer
  // granularity: when the play cursor leaves the first one-second half
  // (frame 61), not at their real end. Both finish events run then. The
  // called handlers return to the wait on the effect, which ends the frame:
  // the wait sees the effect stopped in the next one.
  EXPECT_EQ(time("dingdone"), frameTime(61));
  EXPECT_EQ(time("bgmdone"), frameTime(61));
  EXPECT_EQ(time("waited"), frameTime(62));
  EXPECT_EQ(run.var("notfired"), "");  // removed handler; no channel to attach to

  // wait se with time counts from the effect's start, not from the wait.
  EXPECT_EQ(time("ambstart"), frameTime(62));
  EXPECT_EQ(time("timed"), frameTime(80));  // the first frame >= 11033 + 300
  // A fading channel: the fade takes its start from the next frame's tween
  // step (frame 81) and stops the player 500 ms later (frame 111); the wait
  // ends in that frame.
  EXPECT_EQ(time("fadestart"), frameTime(80));
  EXPECT_EQ(time("faded"), frameTime(111));

  // Auto mode's 100 ms wait is held until the listed one-shot has stopped,
  // 61 frames after its start.
  EXPECT_EQ(time("autostart"), frameTime(111));
  EXPECT_EQ(time("autoadvanced"), frameTime(111 + 61));

  EXPECT_TRUE(run.logHas("[seplay file=\"nosuchsound\" id=\"bad\"] 指定されたファイルは見つからないか、非対応形式です。"));
}

}  // namespace
}  // namespace velkora
