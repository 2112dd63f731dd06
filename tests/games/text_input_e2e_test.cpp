// Text input end to end: the ime tag's text field and typing into the
// message layer, driven by the timeline's key, text and compose commands;
// the result variables, the Enter guards, pictures of the field and of a
// composition; a dialog in a Shift_JIS game.
#include <gtest/gtest.h>

#include <string>

#include "encoding/encoding.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

const char kIni[] = "[WINDOWS]\nCHARSET=UTF-8\nWIDTH=240\nHEIGHT=100\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n";

std::string varAt(const test::GameRun& run, const std::string& file, const std::string& name) {
  return test::parseFlatJson(test::readFile(run.scratchFile(file)))[name];
}

// The timeline with "20 vars @OUT@/during.json" in its place (frames must
// ascend).
std::string withVarsAt20(const std::string& timeline) {
  std::string before, after;
  size_t start = 0;
  while (start < timeline.size()) {
    const size_t end = timeline.find('\n', start);
    const std::string line = timeline.substr(start, end - start + 1);
    (std::stoi(line) <= 20 ? before : after) += line;
    start = end + 1;
  }
  return before + "20 vars @OUT@/during.json\n" + after;
}

struct Case {
  const char* name;
  const char* tag;
  const char* timeline;
  const char* during;  // the variable at frame 20 (the input still open)
  const char* result;  // at the end
};

// The input opens at frame 1; at 60 frames a second the text field's
// 1000 ms guard lasts to frame 61, the message layer's 500 ms one to 31.
void runCases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    test::TempDir game;
    test::writeFile(game.file("system.ini"), kIni);
    test::writeFile(game.file("main.iet"), std::string(c->tag) + "\n[var name=after data=1]\n[wait time=100000]\n");
    test::GameRun run = test::runGame(game.path(), 100, withVarsAt20(c->timeline));
    EXPECT_EQ(varAt(run, "during.json", "name"), c->during) << c->name;
    EXPECT_EQ(varAt(run, "during.json", "after"), "") << c->name;
    EXPECT_EQ(run.var("name"), c->result) << c->name;
    EXPECT_EQ(run.var("after"), "1") << c->name;
    EXPECT_FALSE(run.logHas("このタグはまだ使用できません。")) << c->name;
    // No key started a mode while the player typed.
    EXPECT_EQ(run.var("s.status.automode"), "0") << c->name;
    EXPECT_EQ(run.var("s.status.commandskip"), "0") << c->name;
  }
}

TEST(TextInputE2eTest, TheFieldEditsAndEndsWithEnterAfterItsGuard) {
  const char* field = "[ime type=field left=10 top=10 width=200 height=24 default=名 varname=name]";
  const Case cases[] = {
      {"typing, Backspace; Enter inside the guard ignored", field, "5 key 13\n10 text 前ab\n12 key 8\n61 key 13\n70 key 13\n",
       "名前a", "名前a"},
      // Home, type X, Right, Shift+Right twice selects, Z replaces the
      // selection, End, Backspace; Home and Delete.
      {"cursor keys and selection", "[ime type=field left=10 top=10 width=200 height=24 default=abcd varname=name]",
       "3 key 36\n5 text X\n7 key 39\n9 keydown 16\n10 key 39\n12 key 39\n14 keyup 16\n16 text Z\n18 key 35\n19 key 8\n"
       "30 key 36\n32 key 46\n70 key 13\n",
       "XaZ", "aZ"},
      // A composition shows but is not the text; its commit is. Enter
      // while composing belongs to the input method.
      {"a composition and its commit", field, "5 compose なまえ 3\n70 key 13\n75 text 名前\n80 key 13\n", "名", "名名前"},
      // The keys that are roles elsewhere (Space hides, A starts auto mode,
      // Shift skips, Up opens the backlog) only type.
      {"role keys only type", field, "5 key 32\n6 text a b\n8 key 65\n9 key 16\n10 key 38\n70 key 13\n", "名a b", "名a b"},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST(TextInputE2eTest, TypingGoesIntoTheMessageLayer) {
  const char* ime = "[ime varname=name default=あ]";
  const Case cases[] = {
      {"typing and Backspace; Enter inside the 500 ms guard ignored", ime,
       "5 key 13\n8 text いうx\n12 key 8\n31 key 13\n40 key 13\n", "あいう", "あいう"},
      {"a composition is committed by text; Enter while composing does nothing", ime,
       "5 compose かな 2\n8 key 8\n40 key 13\n45 text 仮名\n50 key 13\n", "あ", "あ仮名"},
      {"an ended composition leaves the text as it was", ime, "5 compose か 1\n10 compose  0\n12 text z\n40 key 13\n",
       "あz", "あz"},
  };
  runCases(std::begin(cases), std::end(cases));
}

// The field (text, selection, caret) and a composition in the message
// layer, as drawn.
TEST(TextInputE2eTest, PicturesOfTheFieldAndAComposition) {
  const std::string game = test::gameFixture("text_input");
  test::GameRun run = test::runGame(game, 120,
                                    "5 text 名前abc\n8 keydown 16\n9 key 37\n11 key 37\n13 keyup 16\n20 shot @OUT@/field.png\n"
                                    "70 key 13\n80 text あい\n82 compose かんじ 3\n90 shot @OUT@/compose.png\n"
                                    "100 text 漢字\n110 key 13\n");
  ASSERT_EQ(0, run.exitCode) << run.output;
  EXPECT_EQ(run.var("field"), "名前abc");
  EXPECT_EQ(run.var("typed"), "あい漢字");
  test::expectMatchesGolden(run.scratchFile("field.png"), "text_input", "field", test::kTextPicture);
  test::expectMatchesGolden(run.scratchFile("compose.png"), "text_input", "compose", test::kTextPicture);
}

// A Shift_JIS game: what the script hands in (the dialog's title and
// message, the ime's default) is read in its charset and the answers are
// stored in it (the dump shows them as UTF-8), cut to whole characters.
TEST(TextInputE2eTest, AShiftJisGameGetsItsAnswersInShiftJis) {
  struct SjisCase {
    const char* tag;
    const char* timeline;
    const char* name;
  };
  const SjisCase cases[] = {
      {"[dialog title=質問 message=名前 varname=ok textfield=name textfieldsize=3]", "10 text 太郎\n40 key 13\n", "名前太"},
      {"[ime type=field left=10 top=10 width=200 height=24 default=名 varname=name]", "10 text 前です\n70 key 13\n",
       "名前です"},
      {"[ime default=名 varname=name]", "10 text 前\n40 key 13\n", "名前"},
  };
  for (const SjisCase& c : cases) {
    test::TempDir game;
    test::writeFile(game.file("system.ini"), "[WINDOWS]\nWIDTH=240\nHEIGHT=100\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n");
    test::writeFile(game.file("main.iet"),
                    utf8ToSjis(std::string(c.tag) + "\n[var name=after data=1]\n[wait time=100000]\n"));
    test::GameRun run = test::runGame(game.path(), 80, c.timeline);
    EXPECT_EQ(run.var("name"), c.name) << c.tag;
    EXPECT_EQ(run.var("after"), "1") << c.tag;
  }
}

}  // namespace
}  // namespace velkora
