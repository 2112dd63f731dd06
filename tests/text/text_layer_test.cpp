// CTextLayer layout: splitting into blocks, line breaking with kinsoku and
// hanging punctuation, ruby placement, indents, alignment, vertical
// writing, overflow and the click-wait glyph's place. The font has known
// metrics (text_test_font.h): at size 20 a full-width character is 20
// pixels wide, an ASCII one 10; every block is 30 high (ruby band 10).
#include <gtest/gtest.h>

#include <functional>

#include "display/layer.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "text/glyph_cache.h"
#include "text/glyph_holder.h"
#include "text/text_test_font.h"

namespace velkora {
namespace {

using test::blockText;
using test::CMetricLayer;
using test::pageLines;
using test::rubyText;
using Lines = std::vector<std::string>;

class TextLayerTest : public ::testing::Test {
 protected:
  void TearDown() override { clearFontCache(); }
};

TEST_F(TextLayerTest, EmptyTextReturnsTheCounterAndAddsNothing) {
  CMetricLayer layer(100, 100);
  EXPECT_EQ(0, layer->printText(""));
  EXPECT_EQ(2, layer->printText("あい"));
  EXPECT_EQ(2, layer->printText(""));
  EXPECT_EQ(Lines({"あ|い"}), pageLines(*layer));
}

TEST_F(TextLayerTest, LatinWordsAreNeverSplit) {
  CMetricLayer layer(100, 200);
  // ABC (30), space (10), def (30), space (10): ghij (40) does not fit.
  EXPECT_EQ(12, layer->printText("ABC def ghij"));
  EXPECT_EQ(Lines({"ABC| |def| ", "ghij"}), pageLines(*layer));
  // Digits and punctuation break anywhere.
  layer->clearPageNow();
  layer->printText("12.5");
  EXPECT_EQ(Lines({"1|2|.|5"}), pageLines(*layer));
}

TEST_F(TextLayerTest, WordPartsJoinCharacters) {
  CMetricLayer layer(300, 100);
  layer->setWordParts({"1", "2", "3", "-"});
  layer->printText("ab12-3cd");
  EXPECT_EQ(Lines({"a|b|12-3|c|d"}), pageLines(*layer));
}

TEST_F(TextLayerTest, ClosingPunctuationHangsOrPullsTheLastBlockDown) {
  {
    CMetricLayer layer(100, 200);  // five full-width characters a line
    layer->printText("あいうえお。か");
    EXPECT_EQ(Lines({"あ|い|う|え|お|。", "か"}), pageLines(*layer));
    EXPECT_EQ(120, layer->lines()[0]->width);  // sticks out past the edge
  }
  {
    CMetricLayer layer(100, 200);
    layer.apply({{"hung", "0"}});
    layer->printText("あいうえお。か");
    EXPECT_EQ(Lines({"あ|い|う|え", "お|。|か"}), pageLines(*layer));
  }
}

TEST_F(TextLayerTest, OpeningBracketMovesDownWithWhatFollows) {
  CMetricLayer layer(100, 200);
  layer->printText("あいうえ「お」");
  EXPECT_EQ(Lines({"あ|い|う|え", "「|お|」"}), pageLines(*layer));
}

TEST_F(TextLayerTest, TheCharacterAfterAForcedBreakIsNeverProhibited) {
  CMetricLayer layer(100, 200);
  layer->printText("あいうえお\n。");
  EXPECT_EQ(Lines({"あ|い|う|え|お", "。"}), pageLines(*layer));
  EXPECT_EQ(0, layer->lines()[1]->blocks[0]->flags);
  // Only the first one: the next "。" is prohibited again.
  layer->printText("。");
  EXPECT_EQ(CTextLayer::COneBlock::HEAD_PROHIBITED, layer->lines()[1]->blocks[1]->flags);
}

TEST_F(TextLayerTest, RubyIsSpreadOverItsBaseAndTheBaseUnderWiderRuby) {
  CMetricLayer layer(300, 100);
  // Ruby (3 x 10) wider than the base (20): base centred with equal gaps.
  ASSERT_EQ(4, layer->printBlock("漢", "かんじ"));
  // Ruby (10) narrower than the base (2 x 20): spread with gaps of 15.
  ASSERT_EQ(7, layer->printBlock("漢字", "じ"));
  // Equal widths: both rows from 0.
  ASSERT_EQ(10, layer->printBlock("字", "かん"));
  const auto& blocks = layer->lines()[0]->blocks;
  ASSERT_EQ(3u, blocks.size());

  const auto& wide = *blocks[0];
  EXPECT_EQ("漢", blockText(wide));
  EXPECT_EQ("かんじ", rubyText(wide));
  EXPECT_EQ(30, wide.width);
  EXPECT_EQ(5, wide.base[0]->x);
  EXPECT_EQ((std::vector<float>{0, 10, 20}),
            (std::vector<float>{wide.ruby[0]->x, wide.ruby[1]->x, wide.ruby[2]->x}));

  const auto& narrow = *blocks[1];
  EXPECT_EQ(40, narrow.width);
  EXPECT_EQ(0, narrow.base[0]->x);
  EXPECT_EQ(20, narrow.base[1]->x);
  EXPECT_EQ(15, narrow.ruby[0]->x);

  const auto& equal = *blocks[2];
  EXPECT_EQ(20, equal.width);
  EXPECT_EQ(0, equal.ruby[0]->x);
  EXPECT_EQ(10, equal.ruby[1]->x);

  // The ruby band sits above the base; every block is ruby + base high.
  EXPECT_EQ(0, wide.ruby[0]->y);
  EXPECT_EQ(10, wide.base[0]->y);
  EXPECT_EQ(30, wide.height);
}

TEST_F(TextLayerTest, RubyGapsSeparateEveryBaseCharacter) {
  CMetricLayer layer(300, 100);
  // Two base characters (40) under eight ruby characters (80): gaps of
  // (80 - 40) / 3 before, between and after.
  layer->printBlock("漢字", "かんじかんじかん");
  const auto& block = *layer->lines()[0]->blocks[0];
  EXPECT_EQ(80, block.width);
  EXPECT_FLOAT_EQ(40.0f / 3, block.base[0]->x);
  EXPECT_FLOAT_EQ(40.0f / 3 * 2 + 20, block.base[1]->x);
}

TEST_F(TextLayerTest, VerticalPlacementHonoursSpacesShadowAndOutline) {
  CMetricLayer layer(300, 200);
  layer.apply({{"spacetop", "2"}, {"spacemiddle", "3"}, {"spacebottom", "4"}, {"style", "shadow,outline"}});
  layer->printBlock("漢", "か");
  const auto& block = *layer->lines()[0]->blocks[0];
  EXPECT_EQ(10 + 2 + 3 + 20 + 4 + 2 + 4, block.height);
  EXPECT_EQ(2, block.ruby[0]->y);
  EXPECT_EQ(10 + 2 + 3 + 1 + 2, block.base[0]->y);
  // The glyph image grows by 3 (shadow 1, outline 2), and so the advance.
  EXPECT_EQ(23, block.base[0]->advance);
}

TEST_F(TextLayerTest, AlignmentPlacesBlocks) {
  const struct {
    const char* align;
    float first;
    float second;
  } cases[] = {{"left", 0, 20}, {"center", 30, 50}, {"right", 60, 80}, {"equalize", 0, 80}};
  for (const auto& c : cases) {
    CMetricLayer layer(100, 100);
    layer.apply({{"align", c.align}});
    layer->printText("あい");
    layer->arrange();
    const auto& blocks = layer->lines()[0]->blocks;
    EXPECT_EQ(c.first, blocks[0]->getLeft()) << c.align;
    EXPECT_EQ(c.second, blocks[1]->getLeft()) << c.align;
  }
  // Equalize with one block behaves like left.
  CMetricLayer single(100, 100);
  single.apply({{"align", "equalize"}});
  single->printText("あ");
  single->arrange();
  EXPECT_EQ(0, single->lines()[0]->blocks[0]->getLeft());
}

TEST_F(TextLayerTest, EqualizeEndsTheLastBlockAtTheRightEdge) {
  CMetricLayer layer(110, 100);
  layer.apply({{"align", "equalize"}});
  layer->printText("ABC def");  // 30 + 10 + 30 = 70: gap 20
  layer->arrange();
  const auto& blocks = layer->lines()[0]->blocks;
  EXPECT_EQ(0, blocks[0]->getLeft());
  EXPECT_EQ(50, blocks[1]->getLeft());
  EXPECT_EQ(80, blocks[2]->getLeft());
  EXPECT_EQ(110, blocks[2]->getLeft() + blocks[2]->width);
}

TEST_F(TextLayerTest, IndentAfterAnOpenerHoldsUntilItsCloser) {
  CMetricLayer layer(100, 300);
  layer->setIndent({{"「", "」"}}, 0, false);
  layer->printText("あ「いうえおかきく」けこ");
  EXPECT_EQ(Lines({"あ|「|い|う|え", "_|お|か|き", "_|く|」|け", "こ"}), pageLines(*layer));
  EXPECT_EQ(40, layer->lines()[1]->blocks[0]->width);
  EXPECT_FALSE(layer->indentOpen());
}

TEST_F(TextLayerTest, IndentRangeLimitsWhereTheOpenerMayStand) {
  {
    CMetricLayer layer(100, 300);
    layer->setIndent({{"「", "」"}}, 1, false);
    layer->printText("あ「いうえおか");
    EXPECT_EQ(Lines({"あ|「|い|う|え", "お|か"}), pageLines(*layer));
  }
  {
    CMetricLayer layer(100, 300);
    layer->setIndent({{"「", "」"}}, 1, false);
    layer->printText("「あいうえおか");
    EXPECT_EQ(Lines({"「|あ|い|う|え", "_|お|か"}), pageLines(*layer));
  }
}

TEST_F(TextLayerTest, IndentsNestOnlyWhenAllowed) {
  for (bool nest : {false, true}) {
    CMetricLayer layer(100, 300);
    layer->setIndent({{"「", "」"}, {"『", "』"}}, 0, nest);
    layer->printText("「あ『いうえお");
    // Nested: the second indent starts after "『" (x 60).
    EXPECT_EQ(nest ? 60 : 20, layer->indentPosition()) << nest;
    EXPECT_EQ(nest ? 60 : 20, layer->lines()[1]->blocks[0]->width) << nest;
  }
}

TEST_F(TextLayerTest, IndentTooDeepForTheBlockIsCancelled) {
  CMetricLayer layer(100, 300);
  layer->setIndent({{"「", "」"}}, 0, false);
  layer->printText("あいう「え");
  ASSERT_EQ(80, layer->indentPosition());
  layer->printText("ABC");  // 30 wide: 80 + 30 > 100
  EXPECT_EQ(Lines({"あ|い|う|「|え", "ABC"}), pageLines(*layer));
  EXPECT_FALSE(layer->indentOpen());
}

TEST_F(TextLayerTest, NewLineOnAnEmptyLine) {
  CMetricLayer layer(100, 300);
  layer->newLine(true);
  EXPECT_EQ(1u, layer->lines().size());
  layer->newLine(false);
  ASSERT_EQ(2u, layer->lines().size());
  EXPECT_EQ(30, layer->lines()[0]->height);  // size + ruby size
  EXPECT_EQ(30, layer->getTextHeight());
  layer->printText("あ");
  EXPECT_EQ(60, layer->getTextHeight());
  EXPECT_EQ(20, layer->getTextWidth());
}

TEST_F(TextLayerTest, ABlockWiderThanTheAreaIsRefused) {
  CMetricLayer layer(15, 100);
  size_t rest = 99;
  EXPECT_EQ(-1, layer->printText("aあb", &rest));
  EXPECT_EQ(1u, rest);
  EXPECT_EQ(1, layer->characterCounter());
  EXPECT_EQ(Lines({"a"}), pageLines(*layer));
}

TEST_F(TextLayerTest, AFullPageRefusesTheBlockAndStaysAsItWas) {
  {
    CMetricLayer layer(100, 20);  // lower than one block
    EXPECT_EQ(-2, layer->printText("あ"));
    EXPECT_EQ(0, layer->characterCounter());
    EXPECT_EQ(Lines({""}), pageLines(*layer));
  }
  {
    CMetricLayer layer(100, 60);  // two lines
    size_t rest = 0;
    EXPECT_EQ(-2, layer->printText("あいうえおかきくけこさし", &rest));
    EXPECT_EQ(std::string("あいうえおかきくけこ").size(), rest);
    EXPECT_EQ(10, layer->characterCounter());
    EXPECT_EQ(Lines({"あ|い|う|え|お", "か|き|く|け|こ"}), pageLines(*layer));
  }
  {
    // An opening bracket never ends a full page: it leaves the page and the
    // rest (for the next page) starts with it.
    CMetricLayer layer(100, 30);
    size_t rest = 0;
    EXPECT_EQ(-2, layer->printText("あいうえ「お", &rest));
    EXPECT_EQ(Lines({"あ|い|う|え"}), pageLines(*layer));
    EXPECT_EQ(std::string("あいうえ").size(), rest);
    EXPECT_EQ(4, layer->characterCounter());
  }
  {
    // Two brackets go together; an indent the first one opened is closed
    // again, so the next page opens it afresh.
    CMetricLayer layer(100, 30);
    layer->setIndent({{"「", "」"}}, 0, true);
    size_t rest = 0;
    EXPECT_EQ(-2, layer->printText("あいう「「お", &rest));
    EXPECT_EQ(Lines({"あ|い|う"}), pageLines(*layer));
    EXPECT_EQ(std::string("あいう").size(), rest);
    EXPECT_FALSE(layer->indentOpen());
    layer->clearPageNow();
    EXPECT_EQ(layer->characterCounter(), layer->printText("「「お"));
    EXPECT_EQ(Lines({"「|「|お"}), pageLines(*layer));
  }
  {
    // A bracket printed by an earlier text stays where it is.
    CMetricLayer layer(100, 30);
    size_t rest = 0;
    EXPECT_EQ(5, layer->printText("あいうえ「"));
    EXPECT_EQ(-2, layer->printText("お", &rest));
    EXPECT_EQ(Lines({"あ|い|う|え|「"}), pageLines(*layer));
    EXPECT_EQ(0u, rest);
  }
}

TEST_F(TextLayerTest, AFontNoSourceHasGivesBlocksWithoutCharacters) {
  CMetricLayer layer(100, 100);
  layer.apply({{"face", "missing"}});
  EXPECT_EQ(0, layer->printText("あい"));
  ASSERT_EQ(2u, layer->lines()[0]->blocks.size());
  EXPECT_EQ(0, layer->lines()[0]->blocks[0]->width);
  layer.apply({{"face", "metric2"}});
  EXPECT_EQ(1, layer->printText("う"));
  EXPECT_EQ(20, layer->getTextWidth());
}

TEST_F(TextLayerTest, DefaultFaceFollowsTheCharset) {
  CMetricLayer fixture(100, 100);
  CLinkableTextLayer utf8(fixture.renderer, fixture.font, kCharsetUtf8);
  EXPECT_EQ("ＭＳ ゴシック", utf8.getProperty().face);
  EXPECT_EQ("ＭＳ ゴシック", utf8.getProperty().rubyFace);
  CLinkableTextLayer sjis(fixture.renderer, fixture.font, kCharsetShiftJis);
  EXPECT_EQ(utf8ToSjis("ＭＳ ゴシック"), sjis.getProperty().face);
}

TEST_F(TextLayerTest, DefaultProhibitionSetsPerCharset) {
  const auto head = CTextLayer::defaultHeadProhibited(kCharsetShiftJis);
  EXPECT_EQ(26u, head.size());
  EXPECT_EQ(1u, head.count(utf8ToSjis("。")));
  EXPECT_EQ(1u, head.count("%"));
  EXPECT_EQ(10u, CTextLayer::defaultHeadProhibited(kCharsetEucJp).size());
  const auto foot = CTextLayer::defaultFootProhibited(kCharsetUtf8);
  EXPECT_EQ(10u, foot.size());
  EXPECT_EQ(1u, foot.count("「"));
  EXPECT_EQ(3u, CTextLayer::defaultFootProhibited(kCharsetEucJp).size());

  // A given set replaces the default; an empty one brings it back.
  CMetricLayer layer(100, 100);
  layer->setProhibit({"あ"}, {});
  EXPECT_EQ(1u, layer->headProhibited().size());
  EXPECT_EQ(10u, layer->footProhibited().size());
  layer->setCharset(kCharsetUtf8);
  EXPECT_EQ(26u, layer->headProhibited().size());
}

TEST_F(TextLayerTest, VerticalLinesBecomeColumnsFromRightToLeft) {
  CMetricLayer layer(100, 200);
  layer.apply({{"vertical", "1"}});
  layer->printText("あいうえおか");
  layer->update(CMatrix2D(), 1.0f);
  // The page (100 x 60) turns a quarter clockwise about its centre
  // (50, 30): a point (x, y) goes to (80 - y, x - 20).
  const auto corner = [&](size_t line, size_t block) {
    const auto& c = *layer->lines()[line]->blocks[block]->base[0];
    return c.worldMatrix().transform(0, 0);
  };
  EXPECT_EQ(TPoint<float>(70, -20), corner(0, 0));  // あ at (0, 10)
  EXPECT_EQ(TPoint<float>(70, 0), corner(0, 1));    // い below it
  EXPECT_EQ(TPoint<float>(40, -20), corner(1, 0));  // か starts the next column, to the left
  EXPECT_EQ(90, layer->lines()[0]->getRotate());
}

TEST_F(TextLayerTest, EntireTransformsTurnAboutTheEntireAnchor) {
  CMetricLayer layer(100, 200);
  layer.apply({{"anchorcenter", "0"}, {"entireanchorx", "0"}, {"entireanchory", "0"}, {"entirexscale", "200"}});
  layer->printText("あい");
  layer->update(CMatrix2D(), 1.0f);
  // Each block doubles in width about x = 0 of the text area.
  const auto& blocks = layer->lines()[0]->blocks;
  EXPECT_EQ(TPoint<float>(0, 10), blocks[0]->base[0]->worldMatrix().transform(0, 0));
  EXPECT_EQ(TPoint<float>(40, 10), blocks[1]->base[0]->worldMatrix().transform(0, 0));
}

TEST_F(TextLayerTest, ThePageIsPlacedAtTheTextArea) {
  CMetricLayer layer(100, 200);
  layer.apply({{"left", "15"}, {"top", "25"}});
  layer->printText("あいうえおか");
  layer->update(CMatrix2D(), 1.0f);
  EXPECT_EQ(TPoint<float>(15, 35), layer->lines()[0]->blocks[0]->base[0]->worldMatrix().transform(0, 0));
  EXPECT_EQ(TPoint<float>(15, 65), layer->lines()[1]->blocks[0]->base[0]->worldMatrix().transform(0, 0));
  TRect<float> bounds;
  layer->extendBounds(bounds, CMatrix2D(), false);
  // The glyph images, not the ruby band above them.
  EXPECT_EQ(TRect<float>::fromEdges(15, 35, 114, 84), bounds);
}

// A click-wait glyph: a 16 x 16 image layer in a holder.
std::shared_ptr<CGlyphHolder> glyphOf(CMetricLayer& layer) {
  auto image = std::make_shared<CLayer>(layer.renderer.get());
  auto surface = layer.renderer->createSurface();
  surface->create(16, 16, ISurface::PIXEL_A8R8G8B8);
  image->setSurface(surface);
  auto holder = std::make_shared<CGlyphHolder>();
  holder->setContent(image);
  return holder;
}

TEST_F(TextLayerTest, ClickWaitGlyphFollowsTheText) {
  {
    CMetricLayer layer(100, 200);
    auto glyph = glyphOf(layer);
    layer->attachGlyph(glyph);
    EXPECT_EQ(glyph, layer->lines()[0]->attached);  // an empty line holds it at (0, 0)
  }
  {
    CMetricLayer layer(100, 200);
    layer.apply({{"hung", "0"}});
    auto glyph = glyphOf(layer);
    layer->printText("あい");
    layer->attachGlyph(glyph);
    EXPECT_EQ(glyph, layer->lines()[0]->blocks[1]->attached);
    EXPECT_EQ(20, glyph->getLeft());
    EXPECT_EQ(0, glyph->getTop());
    // Text up to the edge: the glyph would not fit and starts the next line.
    layer->printText("うえお");
    layer->attachGlyph(glyph);
    EXPECT_EQ(nullptr, layer->lines()[0]->blocks[1]->attached);
    EXPECT_EQ(glyph, layer->lines()[0]->blocks[0]->attached);
    EXPECT_EQ(30, glyph->getTop());
    layer->attachGlyph(nullptr);
    EXPECT_EQ(nullptr, layer->lines()[0]->blocks[0]->attached);
  }
  {
    // With hanging allowed the glyph may stick out too; after hanging
    // punctuation the text goes on at the start of the next line.
    CMetricLayer layer(100, 200);
    auto glyph = glyphOf(layer);
    layer->printText("あいうえお");
    layer->attachGlyph(glyph);
    EXPECT_EQ(glyph, layer->lines()[0]->blocks[4]->attached);
    EXPECT_EQ(20, glyph->getLeft());
    layer->printText("。");
    layer->attachGlyph(glyph);
    EXPECT_EQ(glyph, layer->lines()[1]->attached);
  }
}

// What a partial redraw learns from a message layer: a blinking click-wait
// glyph or a fading character changes only its own square; anything that
// moves, or the glyph about to appear, needs the whole text area.
TEST_F(TextLayerTest, PieceChangesTellWhatOnlyChangedItsLook) {
  CMetricLayer layer(100, 200);
  layer.apply({{"hung", "0"}});
  const std::shared_ptr<CGlyphHolder> holder = glyphOf(layer);
  const std::shared_ptr<ILayer>& image = holder->content();
  layer->printText("あい");
  layer->attachGlyph(holder);
  auto settle = [&] {
    TRect<float> bounds;
    layer->extendBounds(bounds, CMatrix2D(), false);
    layer->update(CMatrix2D(), 1.0f);
    layer->draw(CMatrix2D(), 1.0f);
    layer->clearHandledFlags();
  };
  settle();
  TRect<float> rect;
  EXPECT_EQ(CTextLayer::kPiecesSame, layer->pieceChanges(rect, CMatrix2D()));
  EXPECT_TRUE(rect.isEmpty());

  image->setAlpha(0.5f);
  EXPECT_EQ(CTextLayer::kPiecesInPlace, layer->pieceChanges(rect, CMatrix2D()));
  const TPoint<float> glyphAt = holder->worldMatrix().transform(0, 0);
  EXPECT_EQ(TRect<float>::fromEdges(glyphAt.x, glyphAt.y, glyphAt.x + 15, glyphAt.y + 15), rect);
  settle();

  CTextLayer::COneChar& first = *layer->lines()[0]->blocks[0]->base[0];
  first.setAlpha(0.5f);
  rect = TRect<float>();
  EXPECT_EQ(CTextLayer::kPiecesInPlace, layer->pieceChanges(rect, CMatrix2D()));
  TRect<float> firstBounds;
  first.extendBounds(firstBounds, first.parentMatrix(), false);
  EXPECT_EQ(firstBounds, rect);
  settle();

  const std::pair<const char*, std::function<void()>> moves[] = {
      {"a character moves", [&] { first.setTop(first.getTop() + 3); }},
      {"a block scales", [&] { layer->lines()[0]->blocks[1]->setXScale(2.0f); }},
      {"the glyph's image moves", [&] { image->setLeft(4); }},
      {"the glyph shows again", [&] { holder->setVisible(false); }},
  };
  for (const auto& [what, change] : moves) {
    change();
    rect = TRect<float>();
    EXPECT_EQ(CTextLayer::kPiecesMoved, layer->pieceChanges(rect, CMatrix2D())) << what;
    settle();
  }
}

TEST_F(TextLayerTest, PrintingInShiftJis) {
  CMetricLayer fixture(100, 200);
  CLinkableTextLayer layer(fixture.renderer, fixture.font, kCharsetShiftJis);
  fixture.font->setCharset(kCharsetShiftJis);
  CFontProperty prop = fixture.layer->getProperty();
  layer.setProperty(prop);
  // Half-width katakana are one byte each, and break anywhere.
  layer.printText(utf8ToSjis("あいうえお。ｱｲ"));
  ASSERT_EQ(2u, layer.lines().size());
  EXPECT_EQ(6u, layer.lines()[0]->blocks.size());  // "。" hangs
  EXPECT_EQ(0xB1u, layer.lines()[1]->blocks[0]->base[0]->code);
  fixture.font->setCharset(kCharsetUtf8);
}

TEST_F(TextLayerTest, ACloneKeepsTheSettingsButNotTheText) {
  CMetricLayer layer(100, 200);
  layer.apply({{"color", "0xFF0000"}});
  layer->setWordParts({"x"});
  layer->printText("あい");
  auto copy = std::dynamic_pointer_cast<CLinkableTextLayer>(layer->clone(true));
  ASSERT_TRUE(copy);
  EXPECT_EQ(layer->getProperty(), copy->getProperty());
  EXPECT_EQ(Lines({""}), pageLines(*copy));
  copy->printText("xxa");
  EXPECT_EQ(Lines({"xx|a"}), pageLines(*copy));
}

}  // namespace
}  // namespace velkora
