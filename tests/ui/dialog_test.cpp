// The dialog box: size rules, focus, keys and the guard; and end to end, the
// dialog tag's result variables.
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

std::array<bool, 256> keys(std::initializer_list<int> down) {
  std::array<bool, 256> state{};
  for (int vk : down) state[vk] = true;
  return state;
}

TEST(DialogTest, SizeFollowsTheLinesAndScrollsWhenTooBig) {
  struct Case {
    std::string message;
    bool editable;
    int clientWidth, clientHeight;
    int width, height;
    bool hScroll, vScroll;
  };
  const std::string wide(60, 'x');  // 600 pixels
  const Case cases[] = {
      {"short", false, 640, 480, 240, 80, false, false},
      {"a\nb\nc", false, 640, 480, 240, 120, false, false},
      {wide, false, 640, 480, 600, 80, false, false},
      {wide, false, 320, 480, 320, 80, true, false},
      {wide, true, 320, 480, 240, 80, false, false},  // the input line scrolls itself
      {"1\n2\n3\n4\n5\n6", false, 640, 100, 240, 100, false, true},
  };
  for (const Case& c : cases) {
    CDialog dialog;
    dialog.show("t", c.message, false, c.editable, {}, c.clientWidth, c.clientHeight, 0);
    EXPECT_EQ(dialog.width(), c.width) << c.message;
    EXPECT_EQ(dialog.height(), c.height) << c.message;
    EXPECT_EQ(dialog.horizontalScroll(), c.hScroll) << c.message;
    EXPECT_EQ(dialog.verticalScroll(), c.vScroll) << c.message;
  }
  EXPECT_EQ(CDialog::measure("aあ"), 30);
}

TEST(DialogTest, TabMovesTheFocusRoundTheControlsThereAre) {
  struct Case {
    bool twoButtons, editable;
    std::vector<CDialog::Focus> order;
  };
  using F = CDialog::Focus;
  const Case cases[] = {
      {true, true, {F::EDIT, F::OK, F::CANCEL, F::EDIT}},
      {false, true, {F::EDIT, F::OK, F::EDIT}},
      {true, false, {F::OK, F::CANCEL, F::OK}},
      {false, false, {F::OK, F::OK}},  // without varname only OK is there
  };
  for (const Case& c : cases) {
    CDialog dialog;
    dialog.show("t", "m", c.twoButtons, c.editable, {}, 640, 480, 0);
    EXPECT_EQ(dialog.twoButtons(), c.twoButtons);
    CDialog::CAnswer answer;
    uint32_t now = 1000;
    for (size_t i = 0; i < c.order.size(); ++i) {
      EXPECT_EQ(dialog.focus(), c.order[i]) << i;
      EXPECT_FALSE(dialog.update(keys({9}), "", now++, answer));
      EXPECT_FALSE(dialog.update(keys({}), "", now++, answer));
    }
  }
}

TEST(DialogTest, TypingBackspaceAndTheEnterGuard) {
  CDialog dialog;
  // Enter is still held from the key that opened the box.
  dialog.show("t", "名", true, true, keys({13}), 640, 480, 100);
  CDialog::CAnswer answer;
  EXPECT_FALSE(dialog.update(keys({13}), "", 110, answer));  // held: not a press
  EXPECT_FALSE(dialog.update(keys({}), "前x", 120, answer));
  EXPECT_FALSE(dialog.update(keys({8}), "", 130, answer));  // removes "x"
  EXPECT_EQ(dialog.text(), "名前");
  EXPECT_FALSE(dialog.update(keys({13}), "", 599, answer));  // inside the 500 ms guard
  EXPECT_TRUE(dialog.isOpen());
  EXPECT_FALSE(dialog.update(keys({}), "", 610, answer));
  EXPECT_TRUE(dialog.update(keys({13}), "", 620, answer));
  EXPECT_TRUE(answer.accepted);
  EXPECT_EQ(answer.text, "名前");
  EXPECT_FALSE(dialog.isOpen());
}

TEST(DialogTest, EscapeAndTheFocusedButtonRefuse) {
  for (int key : {27, 32}) {
    CDialog dialog;
    dialog.show("t", "m", true, false, {}, 640, 480, 0);
    CDialog::CAnswer answer;
    dialog.update(keys({9}), "", 1000, answer);  // focus on Cancel
    dialog.update(keys({}), "", 1001, answer);
    EXPECT_TRUE(dialog.update(keys({key}), "", 1002, answer)) << key;
    EXPECT_FALSE(answer.accepted) << key;
  }
}

// The buttons' cells are where the mouse answers: a press on OK accepts,
// on Cancel refuses; presses inside the guard or off the buttons do nothing,
// and moving onto a button gives it the focus.
TEST(DialogTest, TheMouseOnTheButtons) {
  CDialog probe;
  probe.show("t", "m", true, false, {}, 640, 480, 0);
  using F = CDialog::Focus;
  const CDialog::CRect ok = probe.buttonRect(F::OK);
  const CDialog::CRect cancel = probe.buttonRect(F::CANCEL);
  const CDialog::CRect box = probe.box();
  EXPECT_EQ(box.x, 200);
  EXPECT_EQ(box.y, 200);
  EXPECT_EQ(ok.x, 232);
  EXPECT_EQ(cancel.x, 328);
  EXPECT_EQ(ok.y, 248);
  EXPECT_EQ(ok.height, CDialog::kButtonHeight);
  EXPECT_EQ(probe.buttonRect(F::EDIT).width, 0);
  struct Case {
    int x, y;
    uint32_t at;
    bool closes, accepted;
  };
  const Case cases[] = {
      {ok.x, ok.y, 1000, true, true},
      {cancel.x + cancel.width - 1, cancel.y + cancel.height - 1, 1000, true, false},
      {ok.x + 10, ok.y + 10, 100, false, false},           // inside the guard
      {ok.x + ok.width, ok.y + 10, 1000, false, false},    // the gap between the buttons
      {box.x + 5, box.y + 5, 1000, false, false},          // the box, off the buttons
      {10, 10, 1000, false, false},                        // outside the box
  };
  for (const Case& c : cases) {
    CDialog dialog;
    dialog.show("t", "m", true, false, {}, 640, 480, 0);
    dialog.setPointer(c.x, c.y);
    CDialog::CAnswer answer;
    EXPECT_EQ(dialog.update(keys({1}), "", c.at, answer), c.closes) << c.x << "," << c.y;
    EXPECT_EQ(dialog.isOpen(), !c.closes);
    if (c.closes) {
      EXPECT_EQ(answer.accepted, c.accepted) << c.x;
    }
  }
  // Hover: resting on Cancel when the box appears leaves the focus; moving
  // onto it takes it, and only OK exists without a second button.
  CDialog dialog;
  dialog.show("t", "m", true, true, {}, 640, 480, 0);
  CDialog::CAnswer answer;
  dialog.setPointer(cancel.x + 1, cancel.y + 1);
  dialog.update(keys({}), "", 10, answer);
  EXPECT_EQ(dialog.focus(), F::EDIT);
  dialog.setPointer(cancel.x + 2, cancel.y + 1);
  dialog.update(keys({}), "", 20, answer);
  EXPECT_EQ(dialog.focus(), F::CANCEL);
  dialog.setPointer(ok.x + 2, ok.y + 1);
  dialog.update(keys({}), "", 30, answer);
  EXPECT_EQ(dialog.focus(), F::OK);
  CDialog single;
  single.show("t", "m", false, false, {}, 640, 480, 0);
  EXPECT_EQ(single.buttonRect(F::CANCEL).width, 0);
  EXPECT_EQ(single.buttonRect(F::OK).x, 200 + (240 - CDialog::kButtonWidth) / 2);
}

TEST(DialogTest, CutToCharactersKeepsWholeSequences) {
  EXPECT_EQ(cutToCharacters("abcdef", 4), "abcd");
  EXPECT_EQ(cutToCharacters("あいうえお", 4), "あいうえ");
  EXPECT_EQ(cutToCharacters("ab", 4), "ab");
  EXPECT_EQ(cutToCharacters("aあb", 0), "");
}

const char kIni[] = "[WINDOWS]\nCHARSET=UTF-8\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n";

// At 60 frames a second the 500 ms guard ends at frame 30 after the box
// appears (frame 1).
TEST(DialogE2eTest, AnswersLandInTheResultVariables) {
  struct Case {
    const char* tag;
    const char* timeline;
    const char* ok;
    const char* name;
  };
  const Case cases[] = {
      // Typed past textfieldsize 4; an Enter inside the guard is ignored.
      {"[dialog title=T message=ab varname=ok textfield=name textfieldsize=4]",
       "5 key 13\n10 text cdefg\n40 key 13\n", "1", "abcd"},
      // Escape refuses; the edited text is still stored.
      {"[dialog title=T message=ab varname=ok textfield=name]", "10 text あい\n12 key 8\n40 key 27\n", "0", "abあ"},
      // Without varname only OK: Tab cannot reach a Cancel, Space presses OK.
      {"[dialog title=T message=hello]", "40 key 9\n42 key 32\n", "", ""},
      // While the input method composes, Enter is its own; the committed
      // text goes in at the caret (moved by Left).
      {"[dialog title=T message=ab varname=ok textfield=name]",
       "5 key 37\n10 compose かな 2\n40 key 13\n45 text 仮名\n50 key 13\n", "1", "a仮名b"},
      // The mouse (the box is 240 x 80 in the middle of 800 x 600): a click
      // on OK inside the guard and one outside the box do nothing; Cancel
      // refuses, OK accepts.
      {"[dialog title=T message=m varname=ok]", "10 click 352 320\n40 click 100 100\n45 click 448 320\n", "0", ""},
      {"[dialog title=T message=m varname=ok]", "40 click 352 320\n", "1", ""},
      // A finger is the left button.
      {"[dialog title=T message=m varname=ok]", "40 touch down 5 448 320\n41 touch up 5\n", "0", ""},
  };
  for (const Case& c : cases) {
    test::TempDir game;
    test::writeFile(game.file("system.ini"), kIni);
    test::writeFile(game.file("main.iet"), std::string(c.tag) + "\n[var name=after data=1]\n");
    test::GameRun run = test::runGame(game.path(), 60, std::string("3 vars @OUT@/open.json\n") + c.timeline);
    EXPECT_EQ(test::parseFlatJson(test::readFile(run.scratchFile("open.json")))["after"], "") << c.tag;
    EXPECT_EQ(run.var("after"), "1") << c.tag;
    EXPECT_EQ(run.var("ok"), c.ok) << c.tag;
    EXPECT_EQ(run.var("name"), c.name) << c.tag;
  }
}

// The press, key or tap that answers the box is the box's own: a click
// wait right after it still waits, and the next click passes it.
TEST(DialogE2eTest, TheAnsweringPressDoesNotPassTheNextClickWait) {
  for (const char* answer : {"40 click 352 320\n", "40 key 13\n", "40 touch down 5 352 320\n41 touch up 5\n"}) {
    test::TempDir game;
    test::writeFile(game.file("system.ini"), kIni);
    test::writeFile(game.file("main.iet"),
                    "[dialog title=T message=m varname=ok]\n[var name=answered data=1]\n[@]\n[var name=after data=1]\n");
    test::GameRun run = test::runGame(game.path(), 130,
                                      std::string(answer) + "80 vars @OUT@/waiting.json\n100 click 10 10\n");
    const auto waiting = test::parseFlatJson(test::readFile(run.scratchFile("waiting.json")));
    EXPECT_EQ(waiting.count("answered") ? waiting.at("answered") : "", "1") << answer;
    EXPECT_EQ(waiting.count("after") ? waiting.at("after") : "", "") << answer;
    EXPECT_EQ(run.var("after"), "1") << answer;
  }
}

// The box with its input line: the text, the composition underlined at the
// caret and the caret, then the buttons, the focused one bracketed.
TEST(DialogE2eTest, PictureOfTheBoxWithAComposition) {
  test::TempDir game;
  test::writeFile(game.file("system.ini"), std::string(kIni) + "WIDTH=320\nHEIGHT=120\n");
  test::writeFile(game.file("main.iet"),
                  "[dialog title=Name message=名前 varname=ok textfield=name]\n[wait time=100000]\n");
  test::GameRun run = test::runGame(game.path(), 30, "5 text ab\n7 key 37\n10 compose かな 2\n20 shot @OUT@/dialog.png\n");
  test::expectMatchesGolden(run.scratchFile("dialog.png"), "text_input", "dialog", test::kTextPicture);
}

// The box is drawn over the stage while it is open and gone once answered.
TEST(DialogE2eTest, TheBoxIsDrawnWhileOpen) {
  test::TempDir game;
  test::writeFile(game.file("system.ini"), kIni);
  test::writeFile(game.file("main.iet"), "[dialog title=Question message=Continue? varname=ok]\n[wait time=100000]\n");
  test::GameRun run =
      test::runGame(game.path(), 50, "20 shot @OUT@/open.png\n40 key 13\n45 shot @OUT@/closed.png\n");
  EXPECT_EQ(run.var("ok"), "1");
  auto litPixels = [&](const char* name) {
    CSurface shot;
    EXPECT_FALSE(test::loadPngFile(run.scratchFile(name), shot)) << name;
    int lit = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) lit += (shot.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    }
    return lit;
  };
  EXPECT_GT(litPixels("open.png"), 0);
  EXPECT_EQ(litPixels("closed.png"), 0);
}

}  // namespace
}  // namespace velkora
