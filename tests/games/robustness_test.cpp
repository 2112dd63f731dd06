// Bad scripts never crash the engine: they give warnings or messages and the
// game goes on.
#include <gtest/gtest.h>

#include <random>

#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::GameRun;
using test::runGame;
using test::TempDir;
using test::writeFile;

const char kIni[] = "[WINDOWS]\nCHARSET=UTF-8\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n";

TEST(EngineRobustnessTest, BrokenAndHostileScriptsRunToTheirEnd) {
  std::mt19937 random(7);
  std::string garbage;
  for (int i = 0; i < 20000; ++i) garbage += static_cast<char>(random() & 0xFF);
  struct Case {
    const char* name;
    std::string script;
  } cases[] = {
      {"unterminated tag", "[var name=a data=1]\n[var name=b data=\"never closed\n"},
      {"unterminated quote", "[var name=a data=\"x]\n[var name=c data=2]\n"},
      {"unmatched", "[else]\n[/if]\n[/loop]\n[elseif estimate=1]\n[var name=a data=1]\n"},
      {"binary garbage", garbage},
      {"garbage after text", "[var name=a data=1]\n" + garbage},
      {"escape at end", "[var name=a data=1]\\"},
      {"open if", "[if estimate=0]\n[var name=x data=1]\n"},
      {"jump loop", "*a\n[jump label=a]\n"},
      {"endless call", "*a\n[call label=a]\n"},
      {"tag re-entry", "[var name=t data=\"tag,data,$t\"]\n[tag data=$t]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    writeFile(game.file("system.ini"), kIni);
    writeFile(game.file("main.iet"), c.script);
    GameRun run = runGame(game.path(), 10);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
  }
}

TEST(EngineRobustnessTest, UnmatchedConstructsAreReported) {
  TempDir game;
  writeFile(game.file("system.ini"), kIni);
  writeFile(game.file("main.iet"), "[else]\n[var name=a data=1]\n");
  GameRun run = runGame(game.path(), 5);
  EXPECT_TRUE(run.logHas("main.iet(1): else に対応する if が見つかりません。"));
  EXPECT_EQ(run.var("a"), "1");
}

TEST(EngineRobustnessTest, HugeScriptAndDeepCalls) {
  TempDir game;
  writeFile(game.file("system.ini"), kIni);
  // About 10 MB of scenario: text, tags and labels.
  // Printing all of it would wait for clicks at every full page: the run
  // jumps over the text to the last label.
  std::string big = "[var name=start data=1]\n[jump label=tail]\n";
  for (int i = 0; big.size() < 10 * 1024 * 1024; ++i) {
    big += "*l" + std::to_string(i) + "\n[var name=v data=" + std::to_string(i) + "]\nこれは長いシナリオの一行です。\n";
  }
  big += "*tail\n[var name=end data=1]\n[deep]\n[var name=after data=$depth]\n";
  writeFile(game.file("main.iet"), big);
  // A macro that calls itself 5000 levels deep before returning.
  writeFile(game.file("macro.iet"),
            "*deep\n[calllua function=inc]\n[if estimate=$more]\n[deep]\n[/if]\n[return]\n"
            "[lua]\nfunction inc(e)\n  local d = tonumber(e:var('depth')) or 0\n"
            "  e:tag{'var', name='depth', data=tostring(d + 1)}\n"
            "  e:tag{'var', name='more', data=(d + 1 < 5000) and '1' or '0'}\nend\n[/lua]\n");
  GameRun run = runGame(game.path(), 3);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.var("start"), "1");
  EXPECT_EQ(run.var("after"), "5000");
}

}  // namespace
}  // namespace velkora
