// Save and load end to end: the fixture tests/games/save builds a scene
// with everything a slot keeps (layers under a finite and an endless tween,
// an animation, text mid-page with ruby and a font stack, music and a
// looping effect, a changed key configuration, variables of every scope
// and a macro's call frame) and saves it at frame 24. A fresh process then
// boots a copy that loads the slot at frame 0: from there on its frames,
// its variables and its sound are those of the uninterrupted run 24 frames
// later.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/surface.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using test::GameRun;
using test::runGame;

constexpr int kSaveFrame = 24;  // the wait of 400 ms ends at frame 24
constexpr int kFrames = 90;

// A copy of the fixture with the sounds and animation frames it uses;
// boot names the boot script.
void prepareGame(const test::TempDir& dir, const std::string& boot) {
  const std::string fixture = test::gameFixture("save");
  for (const char* name : {"main.iet", "macro.iet", "resume.iet"}) {
    fs::copy_file(fixture + "/" + name, dir.file(name));
  }
  for (const char* name : {"seam_b.wav", "dc_left.wav"}) fs::copy_file(test::testDataPath(std::string("sound/") + name), dir.file(name));
  for (const char* name : {"f10.png", "f20.png", "f30.png"}) {
    fs::copy_file(test::gameFixture("anime") + "/" + name, dir.file(name));
  }
  test::writeFile(dir.file("system.ini"),
                  test::readFile(fixture + "/system.ini") + "BOOT=" + boot + "\n");
}

// Shots at three frames after the start, the decide key (Z only, as the
// game configured it) at the click wait in between, the variables at the
// end.
std::string timeline(int start) {
  std::string text;
  auto at = [&](int frame, const std::string& command) { text += std::to_string(start + frame) + " " + command + "\n"; };
  at(10, "shot @OUT@/a.png");
  at(30, "key 13");
  at(35, "shot @OUT@/b.png");
  at(40, "key 90");
  at(50, "shot @OUT@/c.png");
  return text;
}

std::vector<int16_t> samples(const std::string& path) {
  const std::string bytes = test::readFile(path);
  std::vector<int16_t> out;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      for (size_t p = at + 8; p + 2 <= std::min(bytes.size(), at + 8 + size); p += 2) {
        int16_t v = 0;
        std::memcpy(&v, bytes.data() + p, 2);
        out.push_back(v);
      }
      break;
    }
    at += 8 + size;
  }
  return out;
}

size_t stereoSampleAt(int frame) {
  const uint32_t ms = static_cast<uint32_t>(frame * 1000 / 60);
  return static_cast<size_t>(ms) * 44100 / 1000 * 2;
}

TEST(SaveEndToEndTest, ALoadedGameGoesOnLikeTheUninterruptedOne) {
  test::TempDir saves, full, resumed, out;
  prepareGame(full, "main.iet");
  prepareGame(resumed, "resume.iet");

  GameRun first = runGame(full.path(), kSaveFrame + kFrames, timeline(kSaveFrame),
                          {"--save-dir", saves.path(), "--audio-out", out.file("full.wav")});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ASSERT_TRUE(fs::exists(saves.file("slot.dat"))) << first.output;
  GameRun second = runGame(resumed.path(), kFrames, timeline(0),
                           {"--save-dir", saves.path(), "--audio-out", out.file("resumed.wav")});
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_FALSE(second.logHas("自己修復")) << second.output;

  // The frames: the restored text and layers, the tweens and the animation
  // in step, the page after the restored key configuration's decide key
  // (Enter at 30 is not one any more).
  for (const char* shot : {"a.png", "b.png", "c.png"}) {
    CSurface expected, actual;
    ASSERT_FALSE(test::loadPngFile(first.scratchFile(shot), expected)) << shot;
    ASSERT_FALSE(test::loadPngFile(second.scratchFile(shot), actual)) << shot;
    const test::SPictureDiff diff = test::comparePictures(expected, actual);
    EXPECT_EQ(diff.count, 0) << shot << " first difference at " << diff.firstX << "," << diff.firstY;
  }

  // Variables of every scope: play-through ones and the macro's local one
  // from the slot, g. and s. from the files written at the first run's
  // exit; t. ones do not survive a load.
  for (const char* name : {"chapter", "inmacro", "copied", "g.plays", "s.option", "s.current_message_layer"}) {
    EXPECT_EQ(second.var(name), first.var(name)) << name;
  }
  EXPECT_EQ(second.var("copied"), "garden");
  EXPECT_EQ(second.var("g.atboot"), "1");
  EXPECT_EQ(first.var("t.scratch"), "1");
  EXPECT_EQ(second.var("t.scratch"), "");

  // The music and the looping effect start again where the save was made.
  const std::vector<int16_t> a = samples(out.file("full.wav"));
  const std::vector<int16_t> b = samples(out.file("resumed.wav"));
  const size_t from = stereoSampleAt(kSaveFrame);
  const size_t length = stereoSampleAt(60);
  ASSERT_GE(a.size(), from + length);
  ASSERT_GE(b.size(), length);
  size_t differing = 0, sounding = 0;
  for (size_t i = 0; i < length; ++i) {
    if (a[from + i] != b[i]) ++differing;
    if (b[i] != 0) ++sounding;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(sounding, length / 2);
}

// The backlog in a slot (fixture tests/games/save_backlog): three pages
// written, a fourth in progress with a voice, the slot saved at frame 0.
// The uninterrupted run and a fresh process that loads the slot at its
// first frame then open the backlog with the configured key, flip to the
// oldest page and back, click the voice link of the newest page, close the
// backlog and go on: the pictures of the backlog, the pages' tags and the
// sound from the click on are the same; loading itself sounds no voice.
TEST(SaveEndToEndTest, TheBacklogComesBackFromASlot) {
  test::TempDir saves, full, resumed, out;
  const std::string fixture = test::gameFixture("save_backlog");
  for (const test::TempDir* dir : {&full, &resumed}) {
    for (const char* name : {"main.iet", "resume.iet"}) fs::copy_file(fixture + "/" + name, dir->file(name));
    fs::copy_file(test::testDataPath("sound/dc_left.wav"), dir->file("dc_left.wav"));
    test::writeFile(dir->file("system.ini"), test::readFile(fixture + "/system.ini") +
                                                 "BOOT=" + (dir == &full ? "main.iet" : "resume.iet") + "\n");
  }
  constexpr int kClickVoice = 80;
  std::string text;
  auto at = [&](int frame, const std::string& command) { text += std::to_string(frame) + " " + command + "\n"; };
  at(30, "key 66");
  at(32, "shot @OUT@/newest.png");
  at(40, "wheel up");
  at(50, "wheel up");
  at(52, "shot @OUT@/oldest.png");
  at(60, "wheel down");
  at(70, "wheel down");
  at(72, "shot @OUT@/back.png");
  at(kClickVoice, "click 60 32");
  at(kClickVoice + 2, "move 310 115");
  at(90, "key 27");
  at(100, "click 100 60");
  at(110, "shot @OUT@/after.png");
  constexpr int kFrames = 120;

  GameRun first = runGame(full.path(), kFrames, text, {"--save-dir", saves.path(), "--audio-out", out.file("full.wav")});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ASSERT_TRUE(fs::exists(saves.file("slot.dat"))) << first.output;
  GameRun second =
      runGame(resumed.path(), kFrames, text, {"--save-dir", saves.path(), "--audio-out", out.file("resumed.wav")});
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(0, second.logCount(".iet(")) << second.output;

  EXPECT_EQ(first.var("size"), "3");
  for (const char* name : {"size", "p0.0", "p0.size", "p1.size", "p2.0", "p2.size", "p3.size"}) {
    EXPECT_EQ(second.var(name), first.var(name)) << name;
  }
  for (int page = 0; page < 3; ++page) {
    const int count = std::stoi(first.var("p" + std::to_string(page) + ".size"));
    for (int i = 0; i < count; ++i) {
      const std::string name = "p" + std::to_string(page) + "." + std::to_string(i);
      EXPECT_EQ(second.var(name), first.var(name)) << name;
    }
  }

  for (const char* shot : {"newest.png", "oldest.png", "back.png", "after.png"}) {
    CSurface expected, actual;
    ASSERT_FALSE(test::loadPngFile(first.scratchFile(shot), expected)) << shot;
    ASSERT_FALSE(test::loadPngFile(second.scratchFile(shot), actual)) << shot;
    const test::SPictureDiff diff = test::comparePictures(expected, actual);
    EXPECT_EQ(diff.count, 0) << shot << " first difference at " << diff.firstX << "," << diff.firstY;
  }
  // The backlog hid the background ("back") while it was open.
  {
    CSurface open, closed;
    ASSERT_FALSE(test::loadPngFile(second.scratchFile("newest.png"), open));
    ASSERT_FALSE(test::loadPngFile(second.scratchFile("after.png"), closed));
    EXPECT_GT(test::comparePictures(open, closed).count, 0);
  }

  // The resumed run is silent until the voice link is clicked (the page in
  // progress is rebuilt without speaking its voice), then it sounds as the
  // uninterrupted run does. The sound step mixes the output since the
  // previous frame, so a sound started in frame n is heard from frame n - 1.
  const std::vector<int16_t> a = samples(out.file("full.wav"));
  const std::vector<int16_t> b = samples(out.file("resumed.wav"));
  const size_t click = stereoSampleAt(kClickVoice - 1);
  const size_t end = stereoSampleAt(kClickVoice + 20);
  ASSERT_GE(a.size(), end);
  ASSERT_GE(b.size(), end);
  size_t before = 0, after = 0, differing = 0;
  for (size_t i = 0; i < click; ++i) before += b[i] != 0;
  for (size_t i = click; i < end; ++i) {
    after += b[i] != 0;
    differing += a[i] != b[i];
  }
  EXPECT_EQ(before, 0u);
  EXPECT_GT(after, 0u);
  EXPECT_EQ(differing, 0u);
  // The uninterrupted run spoke the voice of the page in progress.
  size_t spoken = 0;
  for (size_t i = 0; i < stereoSampleAt(3); ++i) spoken += a[i] != 0;
  EXPECT_GT(spoken, 0u);
}

}  // namespace
}  // namespace velkora
