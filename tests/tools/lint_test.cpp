// velkora-check lint: the bundled demo is clean; the fixture game
// tests/games/lint holds one of each problem, each reported at its file and
// line; archives are read like folders; broken input never crashes it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace velkora {
namespace {

using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;
using test::writeFile;

// The fixture game's folder, built from VELKORA_SOURCE_DIR so the path does not depend on the
// directory the tests run from.
const std::string kFixture = std::string(VELKORA_SOURCE_DIR) + "/tests/games/lint";

// Appends args to the command line as they are, so callers must shellQuote any paths they pass.
// The return value is runCommand's status, which these tests expect to be 0 for a clean game, 1
// when problems are found and 2 for bad usage. The usage tests pass nullptr for output.
int lint(const std::string& args, std::string* output) {
  return runCommand(shellQuote(VELKORA_CHECK_EXE) + " lint " + args, output);
}

// getline drops the final newline without adding an empty last element. So "a\nb\n" gives two
// lines and "" gives none, which lets a report with no problems compare as zero lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Skips every name that starts with '.', which covers "." and ".." as well as hidden files. A
// folder that cannot be opened gives an empty list instead of an error. The order is whatever
// readdir returns.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

// One expected report line: where must match at the start of the line, and text anywhere after it.
struct Expected {
  const char* where;  // "file:line: severity"
  const char* text;   // part of the message
};

// One of each problem, in the order lint prints them (by file, then line).
const Expected kFixtureProblems[] = {
    {"macro.iet:1: error", "the macro \"greet\" has no [return] before the next label"},
    {"macro.iet:3: warning", "the macro \"unused_macro\" is never reached"},
    {"main.iet:2: error", "unknown tag or undefined macro [nosuchtag]"},
    {"main.iet:3: warning", "[lyc] does not read the parameter \"fiel\"; did you mean \"file\"?"},
    {"main.iet:4: error", "[lyrename] needs the parameter \"to\""},
    {"main.iet:5: error", "[wait] time=\"abc\" is not an integer (the engine reads 0)"},
    {"main.iet:6: error", "[jump] scenario file \"nothere.iet\" is not found"},
    {"main.iet:7: error", "[jump] label \"nolabel\" is not in main.iet"},
    {"main.iet:8: error", "[call] label \"missing\" is not in sub.iet"},
    {"main.iet:9: error", "[setonclick] label \"nohandler\" is not in main.iet"},
    {"main.iet:10: error", "[macroadd] scenario file \"nomacros.iet\" is not found"},
    {"main.iet:11: error", "[lyc] file=\"image/missing.png\": image file not found"},
    {"main.iet:12: error", "[lyc] mask=\"image/nomask.png\": image file not found"},
    {"main.iet:13: error", "[trans] rule=\"image/norule.png\": image file not found"},
    {"main.iet:14: error", "[seplay] file=\"sound/nosound\": sound file not found"},
    {"main.iet:16: warning", "[splay] file=\"sound/intro_a.ogg\": the loop part \"sound/intro_b.ogg\" is not found"},
    {"main.iet:17: warning", "[lyc] file=\"IMAGE/BG.PNG\": found only by ignoring letter case, as \"image/bg.png\""},
    {"main.iet:18: warning", "[font] face=\"NoSuchFontFace\": no game font file"},
    {"main.iet:24: error", "Lua: "},
    {"main.iet:25: error", "/if に対応する if が見つかりません。"},
    {"main.iet:26: warning", "[call] file=\"SUB.iet\": found only by ignoring letter case, as \"sub.iet\""},
    {"main.iet:28: warning", "the label \"orphan\" is never reached"},
    {"main.iet:29: error", "[if] is never closed by [/if]"},
    {"main.iet:30: error", "[loop] is never closed by [/loop]"},
    {"main.iet:31: warning", "[calllua] function=\"nosuchfunction\": no [lua] section of the game defines this function"},
    {"main.iet:32: error", "[jump] label \"nowhere2\" is not in main.iet"},
    {"main.iet:33: error", "[tag] data=\"font,size\" needs a tag name and then name,value pairs"},
    {"main.iet:34: error", "[video] file=\"movie/nomovie\": video file not found"},
    {"sjis.iet:1: warning", "the file looks like Shift_JIS, but the game's charset (system.ini CHARSET) is UTF-8"},
};

// Checks that there is exactly one output line per expected problem, in the same order. The count
// is an ASSERT so the loop never indexes past got when lines are missing or extra. For example,
// {"main.iet:2: error", "unknown tag"} accepts "main.iet:2: error: unknown tag or undefined macro
// [nosuchtag]".
void expectProblems(const std::string& output, const std::vector<Expected>& expected) {
  const std::vector<std::string> got = lines(output);
  ASSERT_EQ(got.size(), expected.size()) << output;
  for (size_t i = 0; i < expected.size(); ++i) {
    // The appended ": " requires the message to follow the severity directly.
    const std::string where = std::string(expected[i].where) + ": ";
    EXPECT_EQ(got[i].compare(0, where.size(), where), 0) << got[i] << "\nexpected at " << where;
    EXPECT_NE(got[i].find(expected[i].text), std::string::npos) << got[i] << "\nexpected " << expected[i].text;
  }
}

TEST(LintCommand, DemoIsClean) {
  std::string output;
  EXPECT_EQ(lint(shellQuote(std::string(VELKORA_SOURCE_DIR) + "/examples/demo"), &output), 0);
  EXPECT_EQ(output, "");
}

TEST(LintCommand, FixtureReportsEachProblemAtItsFileAndLine) {
  std::string output;
  // Status 1 means at least one problem was reported.
  EXPECT_EQ(lint(shellQuote(kFixture), &output), 1);
  expectProblems(output, std::vector<Expected>(std::begin(kFixtureProblems), std::end(kFixtureProblems)));
}

TEST(LintCommand, JsonHoldsTheSameProblems) {
  std::string output;
  EXPECT_EQ(lint(shellQuote(kFixture) + " --json", &output), 1);
  const std::vector<std::string> got = lines(output);
  // The JSON output is one object per line between a "[" line and a "]" line, hence two more lines
  // than there are problems.
  ASSERT_EQ(got.size(), std::size(kFixtureProblems) + 2) << output;
  EXPECT_EQ(got.front(), "[");
  EXPECT_EQ(got.back(), "]");
  // got[0] is "[", so got[3] is the third problem, kFixtureProblems[2]. Every object except the
  // last ends with a comma.
  EXPECT_EQ(got[3],
            "{\"file\":\"main.iet\",\"line\":2,\"severity\":\"error\",\"message\":\"unknown tag or undefined macro "
            "[nosuchtag]\"},");
  EXPECT_EQ(got[got.size() - 2].back(), '}');  // no comma after the last object
}

// The same game packed into root.pfs: everything is found in the archive,
// where names are exact, so the letter-case warning becomes an error; the
// archive may also be named directly.
TEST(LintCommand, ReadsPackArchives) {
  TempDir game;
  ASSERT_EQ(runCommand(shellQuote(VELKORA_PACK_EXE) + " create " + shellQuote(game.file("root.pfs")) + " " +
                           shellQuote(kFixture)),
            0);
  // Copies the fixture's expectations and turns the two letter-case warnings into the errors the
  // archive gives, since the archive matches only exact names.
  std::vector<Expected> expected(std::begin(kFixtureProblems), std::end(kFixtureProblems));
  for (Expected& e : expected) {
    if (std::string(e.where) == "main.iet:17: warning") e = {"main.iet:17: error", "image file not found"};
    if (std::string(e.where) == "main.iet:26: warning") e = {"main.iet:26: error", "\"SUB.iet\" is not found"};
  }
  // The game folder holding root.pfs and the archive file itself must give the same report.
  for (const std::string& target : {game.path(), game.file("root.pfs")}) {
    std::string output;
    EXPECT_EQ(lint(shellQuote(target), &output), 1) << target;
    expectProblems(output, expected);
  }
}

// A folder linked back up the tree is listed once (no endless walk), and a
// system.ini of noise leaves the defaults (Shift_JIS, main.iet).
TEST(LintCommand, LinkLoopsAndNoisySystemIni) {
  TempDir game;
  // The length is given explicitly so the embedded NUL byte does not end the string. The ini is 15
  // raw bytes followed by "BOOT", from which no setting is meant to be taken.
  writeFile(game.file("system.ini"), std::string("\xff\xfe[WINDOWS\x00\x81=\n\x80", 15) + "BOOT");
  writeFile(game.file("main.iet"), "[jump file=sub/a.iet]\n");
  writeFile(game.file("sub/a.iet"), "[nosuchtag]\n");
  // sub/up points back to the game folder and self points to the game folder itself, so a naive
  // walk of the tree would never end.
  ASSERT_EQ(symlink("..", game.file("sub/up").c_str()), 0);
  ASSERT_EQ(symlink(".", game.file("self").c_str()), 0);
  std::string output;
  EXPECT_EQ(lint(shellQuote(game.path()), &output), 1);
  // sub/a.iet appears once, although it can also be reached through sub/up/sub/a.iet and
  // self/sub/a.iet.
  EXPECT_EQ(output, "sub/a.iet:1: error: unknown tag or undefined macro [nosuchtag]\n");
}

TEST(LintCommand, UsageAndMissingGame) {
  // No arguments, a game path that does not exist, and an unknown option each give status 2. The
  // output is not captured.
  EXPECT_EQ(lint("", nullptr), 2);
  EXPECT_EQ(lint("/nonexistent/game", nullptr), 2);
  EXPECT_EQ(lint(shellQuote(kFixture) + " --xml", nullptr), 2);
}

// Every fuzz corpus file (of every parser: scenarios, archives, images,
// sounds ...) as a scenario of one game, and each pack-index input as the
// game's archive: lint ends normally (0 or 1) on all of them.
TEST(LintCommand, FuzzCorpusNeverCrashesIt) {
  const std::string corpus = std::string(VELKORA_SOURCE_DIR) + "/fuzz/corpus";
  TempDir game;
  // The game is declared UTF-8 so every corpus file is read with one known charset.
  writeFile(game.file("system.ini"), "[WINDOWS]\nCHARSET=UTF-8\n");
  int n = 0;
  for (const std::string& kind : filesIn(corpus)) {
    for (const std::string& name : filesIn(corpus + "/" + kind)) {
      // A running counter names each file, so identical names in different corpus subfolders
      // cannot overwrite one another.
      writeFile(game.file(std::to_string(n++) + ".iet"), readFile(corpus + "/" + kind + "/" + name));
    }
  }
  // Without this check, a missing or empty corpus would let the test pass without linting
  // anything.
  ASSERT_GT(n, 0);
  std::string output;
  // --json makes the JSON writer handle whatever messages the corpus produces as well.
  const int status = lint(shellQuote(game.path()) + " --json", &output);
  EXPECT_TRUE(status == 0 || status == 1) << status;

  for (const std::string& name : filesIn(corpus + "/pack_index")) {
    TempDir packed;
    // Each pack-index input is the only file of its own game, so one bad archive cannot hide
    // another. Each input gets its own lint run.
    writeFile(packed.file("root.pfs"), readFile(corpus + "/pack_index/" + name));
    const int packStatus = lint(shellQuote(packed.path()), nullptr);
    EXPECT_TRUE(packStatus == 0 || packStatus == 1) << name << " " << packStatus;
  }
}

}  // namespace
}  // namespace velkora
