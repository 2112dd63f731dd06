// Input driving the engine end to end: clicks, keys, roles and modes played
// from an input timeline.
#include <gtest/gtest.h>

#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

std::string varAt(const GameRun& run, int frame, const char* name) {
  return test::parseFlatJson(test::readFile(run.scratchFile(std::to_string(frame) + ".json")))[name];
}

std::string varsAt(std::initializer_list<int> frames) {
  std::string out;
  for (int frame : frames) out += std::to_string(frame) + " vars @OUT@/" + std::to_string(frame) + ".json\n";
  return out;
}

TEST(InputEngineTest, ClicksHideShowKeyEventsAndReload) {
  GameRun run = runGame(gameFixture("keys"), 40,
                        "5 click 100 100\n"
                        "10 key 32\n"
                        "15 key 32\n"
                        "20 key 75\n"
                        "25 click 100 100\n"
                        "30 key 116\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.var("phase"), "3");
  EXPECT_EQ(run.var("hidein"), "0");
  EXPECT_EQ(run.var("hideout"), "1");
  EXPECT_EQ(run.var("kpressed"), "2");
  EXPECT_NE(run.output.find("[デバッグ]"), std::string::npos) << run.output;  // F5 in debug mode
}

TEST(InputEngineTest, AutomaticModeAdvancesAndAClickStopsIt) {
  GameRun run = runGame(gameFixture("automode"), 50,
                        "5 key 65\n" + varsAt({17, 18, 30}) + "31 click 10 10\n" + varsAt({32, 39}) +
                            "40 click 10 10\n" + varsAt({41}));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Started at frame 5 (10083 ms): the first wait ends 200 ms later at frame
  // 17, the next one 200 ms after frame 18 at frame 30.
  EXPECT_EQ(varAt(run, 17, "phase"), "1");
  EXPECT_EQ(varAt(run, 18, "phase"), "2");
  EXPECT_EQ(varAt(run, 30, "phase"), "2");
  EXPECT_EQ(varAt(run, 32, "phase"), "3");
  EXPECT_EQ(varAt(run, 32, "s.status.automode"), "0");  // the click stopped it...
  EXPECT_EQ(varAt(run, 39, "phase"), "3");               // ...and the wait is a click wait again
  EXPECT_EQ(varAt(run, 41, "phase"), "4");
}

TEST(InputEngineTest, CommandSkipAndControlSkip) {
  GameRun run = runGame(gameFixture("skipping"), 50,
                        "5 key 16\n" + varsAt({20}) + "20 click 10 10\n" + varsAt({21}) +
                            "30 keydown 17\n" + varsAt({35}) + "40 keyup 17\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // One click wait per frame from frame 5 to 19; the click at 20 stops it.
  EXPECT_EQ(varAt(run, 20, "n"), "15");
  EXPECT_EQ(varAt(run, 21, "n"), "15");
  EXPECT_EQ(varAt(run, 35, "s.status.controlskip"), "1");
  // Ctrl held for frames 30 to 39.
  EXPECT_EQ(run.var("n"), "25");
  EXPECT_EQ(run.var("s.status.commandskip"), "0");
  EXPECT_EQ(run.var("s.status.controlskip"), "0");
}

TEST(InputEngineTest, RightButtonOpensAndClosesTheMenu) {
  GameRun run = runGame(gameFixture("rclickmouse"), 30,
                        "5 down 2\n6 up 2\n" + varsAt({8}) + "10 down 2\n11 up 2\n15 click 10 10\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(varAt(run, 8, "menu"), "open");
  EXPECT_EQ(run.var("menu"), "left");
  EXPECT_EQ(run.var("notreached"), "");
  EXPECT_EQ(run.var("phase"), "2");
}

}  // namespace
}  // namespace velkora
