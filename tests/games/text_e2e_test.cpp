// Text end to end: message layers in running games, driven by clicks on
// the fixed clock (frame n reads 10000 + n * 1000 / 60 ms).
#include <gtest/gtest.h>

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
                        "5 vars @OUT@/5.json\n10 click 100 100\n15 vars @OUT@/15.json\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto before = varsAt(run, 5);
  EXPECT_EQ("", before["phase"]);
  EXPECT_EQ("1", before["s.overflowed"]);
  EXPECT_TRUE(run.logHas("メッセージレイヤーがあふれました。(おかき)"));
  // After the click the page was cleared and holds the rest.
  auto after = varsAt(run, 15);
  EXPECT_EQ("2", after["phase"]);
  EXPECT_EQ("1", after["tags.size"]);
  EXPECT_EQ("print,data,おかき", after["tags.0"]);
}

}  // namespace
}  // namespace velkora
