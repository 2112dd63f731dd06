// Text end to end: message layers in running games, driven by clicks on
// the fixed clock (frame n reads 10000 + n * 1000 / 60 ms), checked through
// variables and against golden images.
//
// The golden images live in each fixture's golden/ folder. Text is drawn
// with the default face, which IPAGothic stands for. After a deliberate
// change of the drawing, run the tests once with VELKORA_UPDATE_GOLDEN=1 to
// rewrite the images and look at every one that changed before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "file/file.h"
#include "image/image_loaders.h"
#include "image/png.h"
#include "render/surface.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

std::map<std::string, std::string> varsAt(const GameRun& run, int frame) {
  return test::parseFlatJson(test::readFile(run.scratchFile(std::to_string(frame) + ".json")));
}

bool loadPng(const std::string& bytes, CSurface& out) {
  test::TempDir dir;
  test::CurrentDirScope inDir(dir.path());
  test::writeFile(dir.file("image.png"), bytes);
  CImageLoaders loaders(std::make_shared<CFileFactory>());
  loaders.add(std::make_shared<CPng>());
  return loaders.load(out, "image.png");
}

// Glyph edges may move by a unit or two with another FreeType release; a
// broken layout moves whole glyphs.
constexpr int kChannelTolerance = 3;
constexpr double kDifferentPixelShare = 0.002;

// Compares the shot the timeline wrote into @OUT@/<shot> with
// tests/games/<fixture>/golden/<shot>.
void expectGolden(const GameRun& run, const std::string& fixture, const std::string& shot) {
  SCOPED_TRACE(fixture + "/golden/" + shot);
  const std::string actualBytes = test::readFile(run.scratchFile(shot));
  ASSERT_FALSE(actualBytes.empty()) << run.output;
  const std::string goldenPath = gameFixture(fixture) + "/golden/" + shot;
  const char* update = std::getenv("VELKORA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    test::writeFile(goldenPath, actualBytes);
    return;
  }
  CSurface actual;
  CSurface golden;
  ASSERT_FALSE(loadPng(actualBytes, actual));
  ASSERT_FALSE(loadPng(test::readFile(goldenPath), golden)) << "missing golden image (VELKORA_UPDATE_GOLDEN=1 makes it)";
  ASSERT_EQ(golden.width(), actual.width());
  ASSERT_EQ(golden.height(), actual.height());
  int different = 0;
  std::ostringstream first;
  for (int y = 0; y < golden.height(); ++y) {
    for (int x = 0; x < golden.width(); ++x) {
      const uint32_t a = actual.pixel(x, y);
      const uint32_t g = golden.pixel(x, y);
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((g >> shift) & 0xFF);
        if (d > kChannelTolerance || d < -kChannelTolerance) {
          if (different++ == 0) first << std::hex << "first at (" << std::dec << x << ", " << y << "): 0x" << std::hex << a << " instead of 0x" << g;
          break;
        }
      }
    }
  }
  EXPECT_LE(different, static_cast<int>(golden.width() * golden.height() * kDifferentPixelShare))
      << different << " pixels differ, " << first.str();
}

// A page of Japanese text with ruby over its base, a wrapped line indented
// after 「, an equalized line, shadow, outline and a vertical page.
TEST(TextEndToEndTest, APageOfText) {
  GameRun run = runGame(gameFixture("text_page"), 6, "4 shot @OUT@/page.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  expectGolden(run, "text_page", "page.png");
}

// Hanging "。" past the right edge, the same line without hanging, and an
// opening bracket that goes down with what follows it.
TEST(TextEndToEndTest, KinsokuAtTheRightEdge) {
  GameRun run = runGame(gameFixture("text_kinsoku"), 6, "4 shot @OUT@/kinsoku.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  expectGolden(run, "text_kinsoku", "kinsoku.png");
}

TEST(TextEndToEndTest, TheTextFadesInAtTheClickWait) {
  GameRun run = runGame(gameFixture("text_fade"), 40, "0 shot @OUT@/start.png\n30 shot @OUT@/midpoint.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  expectGolden(run, "text_fade", "start.png");  // nothing of the text yet
  expectGolden(run, "text_fade", "midpoint.png");
}

TEST(TextEndToEndTest, TheClickWaitWaitsForTheTextToAppear) {
  GameRun run = runGame(gameFixture("text_wait"), 90,
                        "10 click 100 100\n15 vars @OUT@/15.json\n20 click 100 100\n25 vars @OUT@/25.json\n"
                        "40 vars @OUT@/40.json\n80 vars @OUT@/80.json\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ("120", run.var("width"));  // five characters of 24 pixels
  // The first click finishes the fade and the wait goes on.
  auto first = varsAt(run, 15);
  EXPECT_EQ("", first["phase"]);
  EXPECT_EQ("1", first["s.clickskip"]);
  // The second one ends it; the page fades in again for half a second.
  EXPECT_EQ("2", varsAt(run, 25)["phase"]);
  EXPECT_EQ("2", varsAt(run, 40)["phase"]);
  EXPECT_EQ("3", varsAt(run, 80)["phase"]);
}

TEST(TextEndToEndTest, AnOverflowingPageGoesOnAfterAClick) {
  GameRun run = runGame(gameFixture("text_overflow"), 30,
                        "5 vars @OUT@/5.json\n5 shot @OUT@/full.png\n10 click 50 20\n15 vars @OUT@/15.json\n"
                        "15 shot @OUT@/next.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto before = varsAt(run, 5);
  EXPECT_EQ("", before["phase"]);
  EXPECT_EQ("1", before["s.overflowed"]);
  EXPECT_TRUE(run.logHas("メッセージレイヤーがあふれました。(おかき)"));
  expectGolden(run, "text_overflow", "full.png");
  // After the click the page was cleared and holds the rest.
  auto after = varsAt(run, 15);
  EXPECT_EQ("2", after["phase"]);
  EXPECT_EQ("1", after["tags.size"]);
  EXPECT_EQ("print,data,おかき", after["tags.0"]);
  expectGolden(run, "text_overflow", "next.png");
}

TEST(TextEndToEndTest, ALinkPulsesUnderThePointerAndRunsItsActionWhenClicked) {
  GameRun run = runGame(gameFixture("text_link"), 60,
                        "10 move 40 25\n25 shot @OUT@/hovered.png\n40 click 40 25\n50 shot @OUT@/clicked.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ("1", run.var("chosen"));
  expectGolden(run, "text_link", "hovered.png");
  expectGolden(run, "text_link", "clicked.png");
}

// A homing glyph follows the end of the text at a wait; the wait before rp
// shows the page glyph instead; both are gone once their wait ended.
TEST(TextEndToEndTest, HomingClickWaitGlyphs) {
  GameRun run = runGame(gameFixture("text_glyph"), 30,
                        "4 shot @OUT@/wait.png\n10 click 50 20\n16 shot @OUT@/pagewait.png\n20 click 50 20\n"
                        "26 shot @OUT@/cleared.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ("2", run.var("phase"));
  expectGolden(run, "text_glyph", "wait.png");
  expectGolden(run, "text_glyph", "pagewait.png");
  expectGolden(run, "text_glyph", "cleared.png");
}

}  // namespace
}  // namespace velkora
