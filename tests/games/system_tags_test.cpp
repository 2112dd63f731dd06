// System tags end to end: native libraries, file operations, reset, timed
// click waits.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::GameRun;
using test::runGame;
using test::TempDir;
using test::writeFile;

const char kIni[] = "[WINDOWS]\nCHARSET=UTF-8\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n";

TEST(SystemTagsTest, CallNativeNeedsTheFunctionAndDelete) {
  TempDir game;
  namespace fs = std::filesystem;
  fs::copy_file(VELKORA_TEST_NATIVE_LIB, game.file("echo.so"));
  fs::copy_file(VELKORA_TEST_NATIVE_NODELETE_LIB, game.file("leaky.so"));
  writeFile(game.file("system.ini"), kIni);
  writeFile(game.file("main.iet"),
            "[callnative module=echo.dll method=Echo param=hello result=r1]\n"
            "[callnative module=echo.so method=Missing param=x result=r2]\n"
            "[callnative module=leaky.dll method=Echo param=x result=r3]\n"
            "[callnative module=nothere.dll method=Echo param=x result=r4]\n");
  GameRun run = runGame(game.path(), 5);
  EXPECT_EQ(run.var("r1"), "native:hello");  // ".dll" falls back to ".so"
  EXPECT_EQ(run.vars.count("r2"), 1u);
  EXPECT_EQ(run.var("r2"), "");
  EXPECT_EQ(run.var("r3"), "");  // no Delete: no result
  EXPECT_EQ(run.var("r4"), "");
}

// A backslash inside a tag is the escape character, so scripts name
// folders with "/" or a doubled backslash.
TEST(SystemTagsTest, FileCopyDeleteAndCacheClearing) {
  TempDir game;
  writeFile(game.file("system.ini"), kIni);
  writeFile(game.file("a.png"), "picture bytes");
  writeFile(game.file("gone.txt"), "x");
  writeFile(game.file("main.iet"),
            "[file command=copy src=a.png dst=out/a.png]\n"
            "[file command=copy src=missing.png dst=out/b.png]\n"
            "[file command=delete target=gone.txt]\n"
            "[var name=gone system=file_exists file=gone.txt]\n");
  GameRun run = runGame(game.path(), 5);
  EXPECT_EQ(test::readFile(game.file("out/a.png")), "picture bytes");
  EXPECT_TRUE(run.logHas("ファイルが見つかりません。"));
  EXPECT_EQ(run.var("gone"), "0");
}

TEST(SystemTagsTest, ResetRestartsTheBootScriptAndKeepsGlobals) {
  TempDir game;
  writeFile(game.file("system.ini"), kIni);
  writeFile(game.file("main.iet"),
            "[if estimate=$g.resetdone][var name=after data=$play][var name=s.keep data=$s.keep][exit][/if]\n"
            "[var name=g.resetdone data=1]\n[var name=play data=yes]\n[var name=s.keep data=kept]\n"
            "[macroadd file=other.iet]\n[reset]\n");
  GameRun run = runGame(game.path(), 5);
  EXPECT_EQ(run.var("g.resetdone"), "1");
  EXPECT_EQ(run.var("s.keep"), "kept");
  EXPECT_EQ(run.var("after"), "");  // play-through variables are gone
  EXPECT_EQ(run.var("play"), "");
}

TEST(SystemTagsTest, TimedClickWaitEndsAtTheTimeOrTheFirstClick) {
  TempDir game;
  writeFile(game.file("system.ini"), kIni);
  writeFile(game.file("main.iet"), "[wait time=500 input=1]\n[var name=a data=1]\n[wait time=500 input=1]\n"
                                   "[var name=b data=1]\n[wait time=100000]\n");
  // The first wait times out at frame 30; the second (from 10500 ms) is
  // ended by a click at frame 40.
  GameRun run = runGame(game.path(), 45, "29 vars @OUT@/29.json\n31 vars @OUT@/31.json\n40 click 10 10\n"
                                         "40 vars @OUT@/40.json\n41 vars @OUT@/41.json\n");
  auto at = [&](int frame, const char* name) {
    return test::parseFlatJson(test::readFile(run.scratchFile(std::to_string(frame) + ".json")))[name];
  };
  EXPECT_EQ(at(29, "a"), "");
  EXPECT_EQ(at(31, "a"), "1");
  EXPECT_EQ(at(40, "b"), "");
  EXPECT_EQ(at(41, "b"), "1");
  EXPECT_EQ(run.var("s.clickskip"), "1");  // the click cut a timed wait short
}

}  // namespace
}  // namespace velkora
