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

#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

std::map<std::string, std::string> varsAt(const GameRun& run, int frame) {
  return test::parseFlatJson(test::readFile(run.scratchFile(std::to_string(frame) + ".json")));
}

// Compares the shot the timeline wrote into @OUT@/<shot> with
// tests/games/<fixture>/golden/<shot>.
void expectGolden(const GameRun& run, const std::string& fixture, const std::string& shot) {
  const std::string name = shot.substr(0, shot.rfind(".png"));
  test::expectMatchesGolden(run.scratchFile(shot), fixture, name, test::kTextPicture);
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

// Hiding the text during a click wait runs the hide-in handler, a call;
// when the text shows again the glyph is back where it was.
TEST(TextEndToEndTest, TheGlyphComesBackAfterHidingTheText) {
  GameRun run = runGame(gameFixture("text_glyph"), 16,
                        "4 key 32\n6 shot @OUT@/hidden.png\n8 key 32\n12 shot @OUT@/shown.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ("1", run.var("hidden"));
  expectGolden(run, "text_glyph", "hidden.png");
  test::expectMatchesGolden(run.scratchFile("shown.png"), "text_glyph", "wait", test::kTextPicture);
}

}  // namespace
}  // namespace velkora
