// Text transitions: showing and clearing pages with steps, the delay
// indices per character, ruby and block, random order, and links with
// their hover pulse and click action.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/layer.h"
#include "display/tween_registry.h"
#include "text/glyph_cache.h"
#include "text/text_test_font.h"

namespace velkora {
namespace {

using test::CMetricLayer;
using Step = CTextLayer::CTweenInfo;

class TextTransitionsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CTweenRegistry::instance().clear();
    clearFontCache();
  }
  // Advances the tween registry to time (ms).
  void at(unsigned int time) { CTweenRegistry::instance().update(time); }

  static Step fadeIn(int time, int delay, bool random = false) {
    Step step;
    step.property = Step::ALPHA;
    step.difference = -1.0f;
    step.duration = time;
    step.delay = delay;
    step.randomOrder = random;
    return step;
  }
  static std::vector<float> alphas(CTextLayer& layer, bool previousPage = false) {
    std::vector<float> out;
    for (const auto& line : previousPage ? layer.previousLines() : layer.lines()) {
      for (const auto& block : line->blocks) {
        for (const auto& c : block->base) out.push_back(c->getAlpha());
      }
    }
    return out;
  }
};

TEST_F(TextTransitionsTest, DelayIndicesCountCharactersRubyAndBlocks) {
  CMetricLayer layer(300, 100);
  layer->printText("ab");
  layer->printBlock("漢字", "かんじか");  // two base, four ruby characters
  layer->printText("c");
  std::vector<float> chars, ruby, blocks;
  layer->collectDelayIndices(0, chars, ruby, blocks);
  EXPECT_EQ((std::vector<float>{0, 1, 2, 3, 4}), chars);
  EXPECT_EQ((std::vector<float>{2, 2.5f, 3, 3.5f}), ruby);
  EXPECT_EQ((std::vector<float>{0, 2, 4}), blocks);  // "ab", the ruby block, "c"
  // Only what came from serial 7 on ("c").
  layer->collectDelayIndices(7, chars, ruby, blocks);
  EXPECT_EQ((std::vector<float>{0}), chars);
  EXPECT_TRUE(ruby.empty());
  EXPECT_EQ((std::vector<float>{0}), blocks);
}

TEST_F(TextTransitionsTest, EachCharacterFadesInAfterItsDelay) {
  CMetricLayer layer(300, 100);
  layer->printText("あいうえ");
  layer->showText({fadeIn(300, 30)}, true);
  // In steps start at current + difference at once.
  EXPECT_EQ(std::vector<float>(4, 0.0f), alphas(*layer));
  EXPECT_FALSE(layer->isShowDone());
  at(1000);  // the tweens start: character i at 1000 + 30 i
  at(1210);
  const std::vector<float> expected = {0.7f, 0.6f, 0.5f, 0.4f};
  const std::vector<float> actual = alphas(*layer);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], actual[i], 1e-6) << i;
  at(1390);
  EXPECT_EQ(std::vector<float>(4, 1.0f), alphas(*layer));
  at(1391);  // a finished tween leaves the registry at the next update
  EXPECT_TRUE(layer->isShowDone());
}

TEST_F(TextTransitionsTest, FinishingTheShowJumpsToTheEnd) {
  CMetricLayer layer(300, 100);
  layer->printText("あいう");
  layer->showText({fadeIn(300, 100)}, true);
  at(1000);
  layer->finishShow();
  EXPECT_TRUE(layer->isShowDone());
  EXPECT_EQ(std::vector<float>(3, 1.0f), alphas(*layer));
}

TEST_F(TextTransitionsTest, OnlyNewTextTakesPartAfterAShow) {
  CMetricLayer layer(300, 100);
  layer->printText("あい");
  layer->showText({fadeIn(100, 0)}, true);
  layer->finishShow();
  layer->printText("う");
  layer->stopAndUnarrange();
  layer->showText({fadeIn(100, 0)}, true);
  EXPECT_EQ((std::vector<float>{1, 1, 0}), alphas(*layer));
  // Without only-new the whole page plays again.
  layer->stopAndUnarrange();
  layer->showText({fadeIn(100, 0)}, false);
  EXPECT_EQ((std::vector<float>{0, 0, 0}), alphas(*layer));
  // Unarranging puts everything back to its laid-out values.
  layer->stopAndUnarrange();
  layer->arrange();
  EXPECT_EQ((std::vector<float>{1, 1, 1}), alphas(*layer));
}

TEST_F(TextTransitionsTest, RandomOrderShufflesTheDelays) {
  CMetricLayer layer(300, 100);
  layer->printText("あいうえお");
  uint32_t sequence[] = {3, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  size_t next = 0;
  layer->setRandomSource([&] { return sequence[next++ % 13]; });
  layer->showText({fadeIn(100, 50, true)}, true);
  at(1000);
  // At 1000 + 50 k + 1 exactly k + 1 characters have begun.
  std::vector<int> order;
  for (int k = 0; k < 5; ++k) {
    at(1000 + 50 * k + 1);
    const std::vector<float> a = alphas(*layer);
    EXPECT_EQ(k + 1, std::count_if(a.begin(), a.end(), [](float v) { return v > 0; })) << k;
    for (int i = 0; i < 5; ++i) {
      if (a[i] > 0 && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }
  }
  EXPECT_NE((std::vector<int>{0, 1, 2, 3, 4}), order);
}

TEST_F(TextTransitionsTest, EntireStepsMoveBlocks) {
  CMetricLayer layer(300, 100);
  layer->printText("ABC def");
  Step step;
  step.property = Step::TOP;
  step.entire = true;
  step.difference = 10;
  step.duration = 100;
  step.delay = 10;
  layer->showText({step}, true);
  const auto& blocks = layer->lines()[0]->blocks;
  for (const auto& block : blocks) EXPECT_EQ(10, block->getTop());
  at(1000);
  at(1035);  // the blocks start at 0, 30 and 40 ms (characters before them)
  EXPECT_FLOAT_EQ(6.5f, blocks[0]->getTop());
  EXPECT_FLOAT_EQ(9.5f, blocks[1]->getTop());
  EXPECT_EQ(10.0f, blocks[2]->getTop());
}

TEST_F(TextTransitionsTest, AStepOnAnUnknownPropertyDoesNothing) {
  CMetricLayer layer(300, 100);
  layer->printText("あ");
  Step step = fadeIn(100, 0);
  step.property = -1;
  layer->showText({step}, true);
  EXPECT_TRUE(layer->isShowDone());
  EXPECT_EQ(std::vector<float>(1, 1.0f), alphas(*layer));
}

TEST_F(TextTransitionsTest, ClearingWithStepsKeepsThePreviousPageUntilTheNextClear) {
  CMetricLayer layer(300, 100);
  layer->printText("あい");
  Step out = fadeIn(200, 0);
  out.isOut = true;
  layer->clearPage({out});
  ASSERT_EQ(1u, layer->previousLines().size());
  EXPECT_EQ(0, layer->characterCounter());
  EXPECT_EQ(std::vector<std::string>({""}), test::pageLines(*layer));
  EXPECT_FALSE(layer->isClearDone());
  const auto& old = *layer->previousLines()[0]->blocks[0]->base[0];
  EXPECT_EQ(1.0f, old.getAlpha());  // out steps start where the page stands
  at(1000);
  at(1100);
  EXPECT_FLOAT_EQ(0.5f, old.getAlpha());
  at(1200);
  at(1201);
  EXPECT_TRUE(layer->isClearDone());
  layer->printText("う");
  layer->clearPageNow();
  EXPECT_TRUE(layer->previousLines().empty());
  EXPECT_TRUE(layer->lines()[0]->blocks.empty());
}

// A new page shown while the old one still fades out waits for it: the
// two pages never overlap, and a click finishes both at once.
TEST_F(TextTransitionsTest, ANewPageWaitsForTheOldOneToFadeOut) {
  CMetricLayer layer(300, 100);
  layer->printText("あい");
  Step out = fadeIn(100, 50);  // "い" fades from 1050 to 1150
  out.isOut = true;
  layer->clearPage({out});
  layer->printText("う");
  layer->showText({fadeIn(100, 0)}, true);
  at(1000);
  at(1140);
  EXPECT_GT(alphas(*layer, true).back(), 0.0f);
  EXPECT_EQ((std::vector<float>{0}), alphas(*layer));
  at(1200);
  EXPECT_FLOAT_EQ(0.5f, alphas(*layer)[0]);
  EXPECT_EQ((std::vector<float>{0, 0}), alphas(*layer, true));
  at(1300);
  // Again, finished by a click before the old page has gone.
  layer->clearPage({out});
  layer->printText("え");
  layer->showText({fadeIn(100, 0)}, true);
  at(2000);
  layer->finishShow();
  EXPECT_TRUE(layer->isClearDone());
  EXPECT_TRUE(layer->isShowDone());
  EXPECT_EQ((std::vector<float>{0}), alphas(*layer, true));
  EXPECT_EQ((std::vector<float>{1}), alphas(*layer));
}

// The glyph attached at a click wait shows only once the text has.
TEST_F(TextTransitionsTest, TheAttachedGlyphWaitsForTheTextToShow) {
  CMetricLayer layer(300, 100);
  layer->printText("あいう");
  auto glyph = std::make_shared<CDisplayObject>();
  layer->attachGlyph(glyph);
  layer->showText({fadeIn(300, 100)}, true);
  layer->update(CMatrix2D(), 1.0f);
  EXPECT_FALSE(glyph->getVisible());
  at(1000);
  at(1450);  // the last character is still fading in
  layer->update(CMatrix2D(), 1.0f);
  EXPECT_FALSE(glyph->getVisible());
  at(1500);
  at(1501);
  layer->update(CMatrix2D(), 1.0f);
  EXPECT_TRUE(glyph->getVisible());
  // Shown at once when a click finishes the text.
  layer->printText("え");
  layer->stopAndUnarrange();
  layer->showText({fadeIn(300, 100)}, true);
  layer->update(CMatrix2D(), 1.0f);
  EXPECT_FALSE(glyph->getVisible());
  layer->finishShow();
  layer->update(CMatrix2D(), 1.0f);
  EXPECT_TRUE(glyph->getVisible());
}

TEST_F(TextTransitionsTest, AnOpenIndentCarriesOverToTheNextPage) {
  CMetricLayer layer(100, 300);
  layer->setIndent({{"「", "」"}}, 0, false);
  layer->printText("「あ");
  layer->clearPageNow();
  layer->printText("い");
  EXPECT_EQ(std::vector<std::string>({"_|い"}), test::pageLines(*layer));
}

// ---------------------------------------------------------------------------
// Links

using LinkChar = CLinkableTextLayer::CLinkableOneChar;

LinkChar& charAt(CLinkableTextLayer& layer, size_t block) {
  return static_cast<LinkChar&>(*layer.lines()[0]->blocks[block]->base[0]);
}

TEST_F(TextTransitionsTest, CharactersPrintedInsideALinkBelongToIt) {
  CMetricLayer layer(300, 100);
  int runs = 0;
  layer->printText("あ");
  layer->beginLink([&] { ++runs; });
  layer->printText("いう");
  layer->endLink();
  layer->printText("え");
  ASSERT_EQ(1u, layer->links().size());
  const auto& link = *layer->links()[0];
  EXPECT_EQ(2u, link.chars.size());
  EXPECT_EQ(&charAt(*layer, 1), link.chars[0]);
  EXPECT_EQ(nullptr, charAt(*layer, 0).link);

  // Enabled links take the three pointer events on their glyph layers.
  auto glyph = charAt(*layer, 1).glyphLayer();
  EXPECT_FALSE(glyph->getHandler(kLayerEventClick));
  layer->enableLinks();
  EXPECT_TRUE(glyph->getHandler(kLayerEventClick));
  EXPECT_TRUE(glyph->getHandler(kLayerEventRollover));
  EXPECT_TRUE(glyph->getHandler(kLayerEventRollout));
  EXPECT_FALSE(charAt(*layer, 3).glyphLayer()->getHandler(kLayerEventClick));

  // A click runs the action once and disables every link.
  glyph->getHandler(kLayerEventClick)();
  layer->updateLinks();
  EXPECT_EQ(1, runs);
  EXPECT_FALSE(glyph->getHandler(kLayerEventClick));
  layer->updateLinks();
  EXPECT_EQ(1, runs);
}

TEST_F(TextTransitionsTest, HoveringALinkPulsesItsCharacters) {
  CMetricLayer layer(300, 100);
  layer->beginLink([] {});
  layer->printText("いう");
  layer->endLink();
  layer->enableLinks();
  LinkChar& first = charAt(*layer, 0);
  LinkChar& second = charAt(*layer, 1);
  first.glyphLayer()->getHandler(kLayerEventRollover)();
  layer->updateLinks();
  EXPECT_TRUE(layer->links()[0]->hovered);
  ASSERT_GE(second.hoverTween(), 0);  // the whole link pulses
  at(1000);
  at(1250);
  EXPECT_FLOAT_EQ(0.25f, second.highlightAlpha());
  EXPECT_FLOAT_EQ(0.75f, second.glyphAlpha(1.0f));
  at(1500);
  at(1750);  // and back down
  EXPECT_FLOAT_EQ(0.25f, second.highlightAlpha());
  at(2100);  // up again: the pulse repeats
  EXPECT_FLOAT_EQ(0.1f, second.highlightAlpha());

  // Leaving: the pulse runs out where it began.
  first.glyphLayer()->getHandler(kLayerEventRollout)();
  layer->updateLinks();
  EXPECT_FALSE(layer->links()[0]->hovered);
  at(2500);
  at(3000);
  EXPECT_EQ(0.0f, second.highlightAlpha());
  at(3001);
  EXPECT_EQ(-1, second.hoverTween());
}

TEST_F(TextTransitionsTest, DisablingLinksStopsThePulse) {
  CMetricLayer layer(300, 100);
  layer->beginLink([] {});
  layer->printText("い");
  layer->enableLinks();
  charAt(*layer, 0).glyphLayer()->getHandler(kLayerEventRollover)();
  layer->updateLinks();
  at(1000);
  at(1200);
  layer->disableLinks();
  EXPECT_EQ(0.0f, charAt(*layer, 0).highlightAlpha());
  EXPECT_EQ(-1, charAt(*layer, 0).hoverTween());
  EXPECT_FALSE(charAt(*layer, 0).glyphLayer()->getHandler(kLayerEventRollover));
}

TEST_F(TextTransitionsTest, ClearingThePageDropsTheLinks) {
  CMetricLayer layer(300, 100);
  layer->beginLink([] {});
  layer->printText("い");
  layer->clearPageNow();
  EXPECT_TRUE(layer->links().empty());
  EXPECT_FALSE(layer->isLinkOpen());
}

TEST_F(TextTransitionsTest, ArrangingClosesAnOpenLink) {
  CMetricLayer layer(300, 100);
  layer->beginLink([] {});
  layer->printText("い");
  layer->arrange();
  layer->printText("う");
  EXPECT_EQ(1u, layer->links()[0]->chars.size());
}

TEST_F(TextTransitionsTest, RefusedBlocksLeaveTheirLink) {
  CMetricLayer layer(30, 30);
  layer->beginLink([] {});
  EXPECT_EQ(-1, layer->printText("ABCD"));  // 40 wide
  EXPECT_EQ(-2, layer->printText("あいう"));  // the page holds one line
  layer->endLink();
  ASSERT_EQ(1u, layer->links().size());
  EXPECT_EQ(1u, layer->links()[0]->chars.size());  // あ
  layer->enableLinks();
  layer->updateLinks();
}

}  // namespace
}  // namespace velkora
