// The backlog end to end (fixture tests/games/backlog, 320 x 120, fixed
// clock): 105 pages written in the first frame; page mode opened by the
// wheel and by the key that keyconfig gave the role, flipped to the oldest
// page and back; a voice link clicked in the backlog plays the voice (seen
// in --audio-out); the scrolling view at two positions. Frames are checked
// against golden images (support/golden_image.h says how to regenerate
// them).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/audio_capture.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

constexpr int kRate = 44100;

// Frame n reads 10000 + n * 1000 / 60 ms; the capture starts at 10000.
size_t sampleAtFrame(int frame) { return static_cast<size_t>(frame * 1000 / 60) * kRate / 1000; }

// The timeline: events and shots at fixed frames.
struct Timeline {
  std::string text;
  void at(int frame, const std::string& command) { text += std::to_string(frame) + " " + command + "\n"; }
  void shot(int frame, const std::string& name) { at(frame, "shot @OUT@/" + name + ".png"); }
};

constexpr int kOpenByWheel = 10;
constexpr int kClickVoice = 20;
constexpr int kOlderFrom = 30;  // 100 notches, one a frame
constexpr int kNewerFrom = 140;
constexpr int kLeaveByWheel = 250;
constexpr int kOpenByKey = 260;
constexpr int kEscape = 270;
constexpr int kContinue = 280;
constexpr int kFrames = 320;

Timeline backlogTimeline() {
  Timeline t;
  t.shot(5, "game");
  t.at(kOpenByWheel, "wheel up");
  t.shot(kOpenByWheel + 2, "newest");
  // The voice text of the newest page.
  t.at(kClickVoice, "click 60 32");
  t.at(kClickVoice + 2, "move 310 115");
  for (int i = 0; i < 100; ++i) t.at(kOlderFrom + i, "wheel up");
  t.shot(kOlderFrom + 103, "oldest");
  for (int i = 0; i < 100; ++i) t.at(kNewerFrom + i, "wheel down");
  t.shot(kNewerFrom + 103, "back");
  t.at(kLeaveByWheel, "wheel down");
  t.shot(kLeaveByWheel + 2, "left");
  t.at(kOpenByKey, "key 66");
  t.shot(kOpenByKey + 2, "bykey");
  t.at(kEscape, "key 27");
  t.at(kContinue, "click 100 60");
  t.shot(kContinue + 4, "view_newest");
  t.shot(kContinue + 16, "view_scrolled");
  return t;
}

void expectGolden(const GameRun& run, const std::string& shot, const std::string& golden) {
  test::expectMatchesGolden(run.scratchFile(shot + ".png"), "backlog", golden, test::kTextPicture);
}

TEST(BacklogEndToEndTest, PagesPageModeVoiceAndTheScrollingView) {
  test::TempDir dir;
  GameRun run = runGame(gameFixture("backlog"), kFrames, backlogTimeline().text, {"--audio-out", dir.file("out.wav")});
  ASSERT_EQ(0, run.exitCode) << run.output;
  EXPECT_EQ(0, run.logCount("main.iet(")) << "the fixture script reported a problem";

  // 105 pages written: 101 kept, the first four gone.
  EXPECT_EQ("101", run.var("size"));
  EXPECT_EQ("print,data,これは5ページ目の文章です。", run.var("oldest.0"));
  EXPECT_EQ("voice,color,0x80C0FF,file,../../data/sound/dc_left.wav,id,v", run.var("newest.0"));
  EXPECT_EQ("4", run.var("newest.size"));

  // Page mode: opened by the wheel, by the configured key; each opening ran
  // the backlog-in handler once.
  EXPECT_EQ("2", run.var("opened"));
  expectGolden(run, "game", "game");
  expectGolden(run, "newest", "newest");
  expectGolden(run, "oldest", "oldest");
  expectGolden(run, "back", "newest");
  expectGolden(run, "bykey", "newest");
  // Leaving showed the game again: its layer back, the frame hidden.
  expectGolden(run, "left", "game");

  // The scrolling view: first at the newest page, then moved up.
  EXPECT_EQ("100", run.var("hi"));
  EXPECT_LT(std::stoi(run.var("max")), -2000);
  EXPECT_LT(std::stoi(run.var("lo2")), std::stoi(run.var("lo")));
  EXPECT_LT(std::stoi(run.var("hi2")), 100);
  expectGolden(run, "view_newest", "view_newest");
  expectGolden(run, "view_scrolled", "view_scrolled");

  // The voice played when its page was written (frame 0) and again when its
  // link was clicked in the backlog, and at no time in between. A frame's
  // sound step mixes the output since the previous frame, so a sound
  // started in frame n is heard from the time of frame n - 1.
  const test::Capture wav = test::readCapture(dir.file("out.wav"));
  ASSERT_GT(wav.left.size(), sampleAtFrame(kClickVoice + 10));
  auto soundBetween = [&](int fromFrame, int toFrame) {
    return test::capturePeak(wav, sampleAtFrame(fromFrame), sampleAtFrame(toFrame)) > 0;
  };
  EXPECT_TRUE(soundBetween(0, 2));
  EXPECT_FALSE(soundBetween(5, kClickVoice - 1));
  EXPECT_TRUE(soundBetween(kClickVoice - 1, kClickVoice + 10));
}

}  // namespace
}  // namespace velkora
