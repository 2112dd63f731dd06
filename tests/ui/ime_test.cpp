// Typing into the message layer with the input method's candidate list,
// which only a platform input method hands over (no timeline command makes
// one): the list is drawn on the line after the text, the selected
// candidate in square brackets, and the text input turns the platform's
// text entry on and off.
#include <gtest/gtest.h>

#include "render/graphics_renderer.h"
#include "render/screenshot.h"
#include "render/stage.h"
#include "support/engine_test.h"
#include "support/golden_image.h"
#include "text/linkable_text_layer.h"
#include "ui/text_field.h"

namespace velkora {
namespace {

class ImeTest : public test::CEngineTest {};

TEST_F(ImeTest, CandidatesFollowTheTextWithTheSelectedOneInBrackets) {
  test::writeFile(dir_.file("main.iet"),
                  "[lyc id=bg width=240 height=100 color=203050]\n[flip]\n"
                  "[font left=10 top=40 width=220 height=60 size=16]\n"
                  "[ime varname=name default=名前]\n[var name=after data=1]\n[wait time=100000]\n");
  startEngine(240, 100);
  EXPECT_TRUE(input_->isTextInputOn());
  input_->compose("へんかん", 4);
  input_->setCandidates({"変換", "返還", "偏官"}, 1);
  frame();
  engine_->draw();
  const std::string shot = dir_.file("candidates.png");
  ASSERT_FALSE(writeScreenPng(engine_->stage().renderer(), shot));
  test::expectMatchesGolden(shot, "text_input", "candidates", test::kTextPicture);
  // The layer holds the text and composition on its first line and the
  // three candidates, each followed by a space, on the second.
  const auto& lines = engine_->currentMessageLayer().lines();
  ASSERT_EQ(lines.size(), 2u);
  auto countBase = [](const CTextLayer::COneLine& line) {
    size_t n = 0;
    for (const auto& block : line.blocks) n += block->base.size();
    return n;
  };
  EXPECT_EQ(countBase(*lines[0]), 6u);                         // 名前へんかん
  EXPECT_EQ(countBase(*lines[1]), 3u * 2 + 3 + 2);             // three candidates, their spaces, "[" and "]"

  // Choosing commits: the candidates go, the text grows; Enter ends it.
  input_->typeText("返還");
  frame();
  EXPECT_EQ(var("name"), "名前返還");
  EXPECT_EQ(engine_->currentMessageLayer().lines().size(), 1u);
  for (int i = 0; i < 40; ++i) frame();
  input_->setKey(13, true);
  frame();
  input_->setKey(13, false);
  frame();
  EXPECT_EQ(var("after"), "1");
  EXPECT_FALSE(input_->isTextInputOn());
  EXPECT_FALSE(engine_->isTextInputOpen());
}

TEST_F(ImeTest, AFieldOpenedAgainMovesAndKeepsItsText) {
  test::writeFile(dir_.file("main.iet"),
                  "[ime type=field left=10 top=10 width=100 height=20 default=abc varname=name]\n"
                  "[var name=after data=1]\n[wait time=100000]\n");
  startEngine(240, 100);
  ASSERT_TRUE(engine_->textField());
  run("ime", {{"type", "field"}, {"left", "30"}, {"top", "40"}, {"width", "120"}, {"height", "30"}, {"default", "x"}});
  const auto& field = engine_->textField();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->getText(), "abc");
  EXPECT_EQ(field->left(), 30);
  EXPECT_EQ(field->height(), 30);
  // Typing into the message layer instead replaces the field.
  run("ime", {{"default", "d"}});
  EXPECT_FALSE(engine_->textField());
  EXPECT_TRUE(engine_->isTextInputOpen());
}

}  // namespace
}  // namespace velkora
