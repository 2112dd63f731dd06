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

}  // namespace
}  // namespace velkora
