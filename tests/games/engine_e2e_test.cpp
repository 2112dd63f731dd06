// The engine end to end: tiny games run headless on the fixed clock, checked
// through their variables and log.
#include <gtest/gtest.h>

#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

TEST(EngineFlowTest, ConditionsLoopsMacrosExpansionAndFailures) {
  GameRun run = runGame(gameFixture("flow"), 20);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  struct Expect {
    const char* name;
    const char* value;
  } expected[] = {
      {"branch", "B"},   {"branch2", "C"},       {"branch3", "A"},      {"abc", "false"},      {"n12", "true"},
      {"neg", "true"},   {"count", "0"},         {"runs", "xxx"},       {"greeted", "Bob"},    {"who", "global"},
      {"outerwho", "Ann"}, {"innerwhat", "deep"}, {"innerwho", "global"},     {"afterinner", "Ann"}, {"dup1", "m2"},
      {"dup2", "macro"}, {"dd", "1"},            {"missing", ""},       {"aftercall", "called"},
      {"viatag", "yes, really"}, {"rmacro", "ran"},
  };
  for (const Expect& e : expected) EXPECT_EQ(run.var(e.name), e.value) << e.name;
  // Inside a macro only its own parameters shadow globals: the outer
  // macro's "who" is not visible in the inner one.
  // Only conditions up to the first true one are evaluated.
  EXPECT_FALSE(run.logHas("probe3"));
  EXPECT_EQ(run.logCount("指定された場所は見つかりません。"), 3);
  EXPECT_TRUE(run.logHas("main.iet(37): [jump label=\"nowhere\"] 指定された場所は見つかりません。"));
  EXPECT_EQ(run.logCount("未知のタグ、または未定義のマクロです。"), 1);
  EXPECT_TRUE(run.logHas("[nosuchmacro] 未知のタグ、または未定義のマクロです。"));
  EXPECT_EQ(run.logCount("パラメータが不正です。"), 1);
  // The macro's caller is indented by its depth in the trace.
  EXPECT_TRUE(run.logHas("  macro.iet(2): [var data=\"$who\"(Bob) name=\"greeted\"]"));
}

TEST(EngineWaitTest, WaitsEndOnTheFixedClock) {
  // [wait time=500] starts at frame 0 (10000 ms) and ends at frame 30
  // (10500 ms); the next wait of 100 ms ends at frame 36.
  GameRun run = runGame(gameFixture("waits"), 60,
                        "29 vars @OUT@/29.json\n30 vars @OUT@/30.json\n31 vars @OUT@/31.json\n"
                        "36 vars @OUT@/36.json\n37 vars @OUT@/37.json\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto phaseAt = [&](const char* frame) {
    return test::parseFlatJson(test::readFile(run.scratchFile(std::string(frame) + ".json")))["phase"];
  };
  EXPECT_EQ(phaseAt("29"), "1");
  EXPECT_EQ(phaseAt("30"), "1");  // variables are written before the frame's update
  EXPECT_EQ(phaseAt("31"), "2");
  EXPECT_EQ(phaseAt("36"), "2");
  // At frame 36 phase 3 is set, and "wait se" without such a sound channel
  // does not wait at all.
  EXPECT_EQ(phaseAt("37"), "4");
  // input=2 outside skipping waits; the final click wait holds without a
  // click.
  EXPECT_EQ(run.var("phase"), "5");
}

TEST(EngineEventTest, EngineEventsFireByJumpOrCall) {
  GameRun run = runGame(gameFixture("events"), 60, "10 close\n20 close\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.var("autoin"), "1");
  EXPECT_EQ(run.var("afterauto"), "1");  // the called handler returned to the tag after exec
  EXPECT_EQ(run.var("skipin"), "1");
  EXPECT_EQ(run.var("skipstatus"), "1");
  EXPECT_EQ(run.var("skipstatus2"), "0");
  EXPECT_EQ(run.var("autoout"), "1");
  EXPECT_EQ(run.var("notreached"), "");  // the jumping handler took over
  EXPECT_EQ(run.var("closed"), "0");     // the close button ran the handler, for button 0
  EXPECT_EQ(run.var("s.status.automode"), "0");
}

TEST(EngineRightClickTest, MenuIsEnteredAndLeftOnRequest) {
  GameRun run = runGame(gameFixture("rclick"), 30);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.var("inmenu"), "1");
  EXPECT_EQ(run.var("submenu"), "1");
  EXPECT_EQ(run.var("left"), "1");
  EXPECT_EQ(run.var("phase"), "after");
  EXPECT_EQ(run.var("notreached"), "");
  EXPECT_EQ(run.var("notreached2"), "");
}

TEST(EngineLuaTest, SectionsCallsFiltersAndHandlers) {
  GameRun run = runGame(gameFixture("lua"), 30);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.var("luagreet"), "Bob");
  EXPECT_EQ(run.var("menufn"), "menu.open");
  EXPECT_EQ(run.var("tostring"), "Engine Object");
  EXPECT_EQ(run.var("status"), "0");
  EXPECT_EQ(run.var("stackfile"), "main.iet");
  EXPECT_EQ(run.var("block0"), "lua");
  EXPECT_EQ(run.var("queued"), "ran");
  EXPECT_EQ(run.var("conv"), "あ");
  EXPECT_EQ(run.var("filtered"), "1");
  EXPECT_EQ(run.var("evfiltered"), "setonautomodein");
  EXPECT_EQ(run.var("clickin"), "yes");
  EXPECT_EQ(run.var("frames"), "3");  // the failing per-frame handler is not called again

  EXPECT_TRUE(run.logHas("[Lua] [string"));  // the broken section, reported at load
  EXPECT_TRUE(run.logHas("指定されたfunctionが見つかりません"));
  EXPECT_TRUE(run.logHas("Lua: varの引数が不正です"));
  EXPECT_TRUE(run.logHas("[Lua] TagFilter broken:"));
  EXPECT_TRUE(run.logHas("[broken] 未知のタグ、または未定義のマクロです。"));
  EXPECT_FALSE(run.logHas("[consumed x=\"1\"] 未知のタグ"));
  EXPECT_FALSE(run.logHas("SECRET"));
  EXPECT_TRUE(run.logHas("visible"));
  EXPECT_EQ(run.logCount("[Lua] onEnterFrame counter:"), 1);
}

}  // namespace
}  // namespace velkora
