// The editing line of text fields and dialogs: caret moves, Shift
// selection, deleting, the clipboard and held keys repeating.
#include "ui/text_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clipboard.h"

namespace velkora {
namespace {

constexpr int kBack = 8, kShift = 16, kControl = 17, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kInsert = 45,
              kDelete = 46;

std::array<bool, 256> keys(std::initializer_list<int> down) {
  std::array<bool, 256> state{};
  for (int vk : down) state[vk] = true;
  return state;
}

// One step: the keys held (pressed this frame) and the text typed.
struct Step {
  std::vector<int> keys;
  std::string typed;
};

TEST(TextEditTest, KeysEditTheLine) {
  struct Case {
    const char* name;
    std::string initial;
    std::vector<Step> steps;
    std::string text;
    size_t caret, anchor;
  };
  const Case cases[] = {
      {"typing appends at the caret", "名", {{{}, "前ab"}}, "名前ab", 8, 8},
      {"Home then typing inserts in front", "abc", {{{kHome}, ""}, {{}, "X"}}, "Xabc", 1, 1},
      {"Left steps over a whole character", "aあ", {{{kLeft}, ""}, {{}, "b"}}, "abあ", 2, 2},
      {"Backspace removes the character before", "aあい", {{{kLeft}, ""}, {{kBack}, ""}}, "aい", 1, 1},
      {"Delete removes the character after", "aあい", {{{kHome}, ""}, {{kDelete}, ""}}, "あい", 0, 0},
      {"Shift+Right selects, typing replaces", "abcd",
       {{{kHome}, ""}, {{kRight}, ""}, {{kShift, kRight}, ""}, {{kShift}, ""}, {{kShift, kRight}, ""}, {{}, "Z"}},
       "aZd", 2, 2},
      {"Shift+End then Backspace deletes to the end", "abcd", {{{kHome}, ""}, {{kRight}, ""}, {{kShift, kEnd}, ""}, {{kBack}, ""}},
       "a", 1, 1},
      {"Shift+Home selects back to the start", "abc", {{{kShift, kHome}, ""}}, "abc", 0, 3},
      {"Right without Shift lands on the selection's end", "abc", {{{kShift, kHome}, ""}, {{kRight}, ""}}, "abc", 3, 3},
      {"Ctrl+A selects everything", "abc", {{{kControl, 'A'}, ""}}, "abc", 3, 0},
      {"control characters typed are dropped", "", {{{}, "a\r\nb\tc\x7f"}}, "abc", 3, 3},
      {"Delete at the end does nothing", "ab", {{{kDelete}, ""}}, "ab", 2, 2},
      {"Backspace at the start does nothing", "ab", {{{kHome}, ""}, {{kBack}, ""}}, "ab", 0, 0},
  };
  for (const Case& c : cases) {
    CTextEdit edit;
    edit.setText(c.initial);
    uint32_t now = 1000;
    for (const Step& step : c.steps) {
      std::array<bool, 256> down{};
      for (int vk : step.keys) down[vk] = true;
      edit.applyKeys(down, step.typed, now += 17);
      // Keys go up again between steps, except Shift, which the next step
      // may hold on.
      std::array<bool, 256> up{};
      up[kShift] = down[kShift];
      edit.applyKeys(up, "", now += 17);
    }
    EXPECT_EQ(edit.text(), c.text) << c.name;
    EXPECT_EQ(edit.caret(), c.caret) << c.name;
    EXPECT_EQ(edit.anchor(), c.anchor) << c.name;
  }
}

TEST(TextEditTest, ClipboardCutCopyAndPaste) {
  CTextEdit edit;
  edit.setText("hello");
  edit.applyKeys(keys({kShift, kHome}), "", 100);
  edit.applyKeys(keys({}), "", 110);
  edit.applyKeys(keys({kControl, 'C'}), "", 120);
  std::string clip;
  ASSERT_FALSE(platform::getClipboardText(clip));
  EXPECT_EQ(clip, "hello");
  edit.applyKeys(keys({}), "", 130);
  edit.applyKeys(keys({kEnd}), "", 140);
  edit.applyKeys(keys({kControl, 'V'}), "", 150);
  EXPECT_EQ(edit.text(), "hellohello");
  edit.applyKeys(keys({}), "", 160);
  // Shift+Insert pastes too; a clipboard of several lines gives its first.
  platform::setClipboardText("one\r\ntwo");
  EXPECT_TRUE(edit.applyKeys(keys({kShift, kInsert}), "", 170));
  EXPECT_EQ(edit.text(), "hellohelloone");
  edit.applyKeys(keys({}), "", 180);
  edit.applyKeys(keys({kControl, 'A'}), "", 190);
  edit.applyKeys(keys({kControl}), "", 200);
  edit.applyKeys(keys({kControl, 'X'}), "", 210);
  EXPECT_EQ(edit.text(), "");
  ASSERT_FALSE(platform::getClipboardText(clip));
  EXPECT_EQ(clip, "hellohelloone");
}

TEST(TextEditTest, HeldKeysRepeatAfterTheDelayAndHeldAtTheStartNever) {
  CTextEdit edit;
  edit.setText("abcdefghij");
  // Backspace held from 1000 to 1600: once at once, then at 1500 and 1550
  // (every 50 ms after the 500 ms delay) and at 1600.
  for (uint32_t now = 1000; now <= 1600; now += 10) edit.applyKeys(keys({kBack}), "", now);
  EXPECT_EQ(edit.text(), "abcdef");
  edit.applyKeys(keys({}), "", 1610);
  // A key already down when editing began acts only after a new press.
  edit.holdKeys(keys({kBack}));
  for (uint32_t now = 2000; now <= 3000; now += 10) edit.applyKeys(keys({kBack}), "", now);
  EXPECT_EQ(edit.text(), "abcdef");
  edit.applyKeys(keys({}), "", 3010);
  edit.applyKeys(keys({kBack}), "", 3020);
  EXPECT_EQ(edit.text(), "abcde");
}

}  // namespace
}  // namespace velkora
