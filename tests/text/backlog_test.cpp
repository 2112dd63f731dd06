// CBackLog on its own: the window of pages, what a page keeps of its fonts
// and blocks, replay into a text layer (fonts, ruby, voice links), page
// mode's flipping, and the scrolling view's layout and the pages it gives
// a text layer. Text uses the metric font (text_test_font.h): at size 20 a
// full-width character is 20 pixels wide.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "display/layer.h"
#include "encoding/charset.h"
#include "text/backlog.h"
#include "text/glyph_cache.h"
#include "text/text_test_font.h"

namespace velkora {
namespace {

using test::blockText;
using test::CMetricLayer;
using test::pageLines;
using test::rubyText;
using Lines = std::vector<std::string>;
using Params = CScriptBlock::Params;

// Exercises the back log through a fixture that owns one CBackLog and two metric text layers.
// write() clears the source layer, shows each print block in it, starts a new line for each rt
// block, then passes the source's current font record, the blocks and the layer to writePage.
// Tests read pages back through pageBlocks, pageFonts and page, replay them into the target layer
// and compare its lines and block widths, or drive page mode and the scrolling view over that
// target. The view tests give the back log a 200 by 100 screen and margins of 5, 2 and 3, then run
// frames of update, draw and clearHandledFlags.
CScriptBlock block(const std::string& name, Params params = {}) { return CScriptBlock(name, std::move(params), 1); }
CScriptBlock print(const std::string& text) { return block("print", {{"data", text}}); }

// Lists block names in order, so a test can compare which blocks a page kept without comparing
// their parameters.
std::vector<std::string> names(const CBackLog::Blocks& blocks) {
  std::vector<std::string> out;
  for (const CScriptBlock& b : blocks) out.push_back(b.name());
  return out;
}

// Flattens every line's blocks into one list of widths; with the metric font a width tells the
// size a block was drawn at, e.g. one full-width character at size 30 gives 30.
std::vector<float> widths(const CTextLayer& layer) {
  std::vector<float> out;
  for (const auto& line : layer.lines()) {
    for (const auto& b : line->blocks) out.push_back(b->width);
  }
  return out;
}

class BackLogTest : public ::testing::Test {
 protected:
  BackLogTest() : backlog_(kCharsetUtf8), source_(400, 300), target_(400, 300) {}
  // Glyphs from one test stay in the shared font cache, so each test empties it to keep the next
  // one independent.
  void TearDown() override { clearFontCache(); }

  // Shows blocks in the source layer as the text tags would, and writes
  // them as a page that started with the source's record.
  bool write(const CBackLog::Blocks& blocks, bool includeFont = true, const std::string& annotation = "") {
    // Clearing first makes the area writePage records cover only these blocks, not text left from
    // an earlier write.
    source_->clearPageNow();
    for (const CScriptBlock& b : blocks) {
      if (b.name() == "print") source_->printText(b.get("data"));
      // Only print and rt change the source layer; font, ruby, link and voice tags are stored in
      // the page but not shown here.
      if (b.name() == "rt") source_->newLine(false);
    }
    // The start stack holds just the source's current property; writePage returns true when it
    // writes nothing, as for a page without printed text.
    return backlog_.writePage({source_->getProperty()}, blocks, includeFont, annotation, *source_);
  }

  CBackLog backlog_;
  CMetricLayer source_;
  CMetricLayer target_;
};

TEST_F(BackLogTest, TheWindowKeeps101PagesAndDropsTheOldest) {
  // 105 writes into a 101-page window drop p0 to p3, so index 0 holds p4 and index 100 holds p104.
  for (int i = 0; i < 105; ++i) ASSERT_FALSE(write({print("p" + std::to_string(i))}));
  ASSERT_EQ(101u, backlog_.pageCount());
  EXPECT_EQ("p4", backlog_.pageBlocks(0).at(0).get("data"));
  EXPECT_EQ("p104", backlog_.pageBlocks(100).at(0).get("data"));
  // The held byte count must exceed 101 bare CScriptBlock objects, one per kept page.
  EXPECT_GT(backlog_.heldBytes(), 101 * sizeof(CScriptBlock));
  backlog_.clearPages();
  EXPECT_EQ(0u, backlog_.pageCount());
}

TEST_F(BackLogTest, APageWithoutPrintedTextIsNotWritten) {
  EXPECT_TRUE(write({}));
  // Neither a line break nor a font tag counts as printed text, so this page is skipped too and
  // the count stays zero.
  EXPECT_TRUE(write({block("rt"), block("font", {{"size", "30"}})}));
  EXPECT_EQ(0u, backlog_.pageCount());
}

// What a page keeps of the font stack it started with and of its blocks.
TEST_F(BackLogTest, IncludeFontKeepsTheFontsThePageReachesInto) {
  CFontProperty a(kCharsetUtf8), b(kCharsetUtf8), c(kCharsetUtf8);
  a.size = 10;
  b.size = 11;
  c.size = 12;
  // Sizes 10, 11 and 12, with 12 on top.
  const CBackLog::FontStack start{a, b, c};
  struct Case {
    const char* what;
    CBackLog::Blocks blocks;
    bool includeFont;
    std::vector<int> sizes;  // kept stack, bottom first
    std::vector<std::string> names;
  } cases[] = {
      {"no font tag", {print("x")}, true, {12}, {"print"}},
      {"push and pop", {block("font", {{"size", "30"}}), print("x"), block("/font")}, true, {12}, {"font", "print", "/font"}},
      {"pops two below the start", {block("/font"), block("/font"), print("x")}, true, {10, 11, 12}, {"/font", "/font", "print"}},
      {"replacing the top pushes nothing", {block("font", {{"stack", "0"}}), block("/font"), print("x")}, true, {11, 12},
       {"font", "/font", "print"}},
      {"fontinit starts over", {block("fontinit"), block("font"), block("/font"), print("x")}, true, {12},
       {"fontinit", "font", "/font", "print"}},
      {"include-font off", {block("fontinit"), block("font"), print("x"), block("/font"), block("rt")}, false, {},
       {"print", "rt"}},
  };
  // Each case writes a new page from the same start stack. The kept stack reaches as deep as the
  // page's /font tags go: a push then a pop keeps only 12, two bare pops keep 10, 11 and 12, a
  // stack 0 font replaces the top so its pop keeps 11 and 12, and after fontinit only 12 is kept.
  // With include-font off no stack is kept and every font, fontinit and /font block is dropped.
  for (const Case& c : cases) {
    ASSERT_FALSE(backlog_.writePage(start, c.blocks, c.includeFont, "", *source_)) << c.what;
    // Pages are appended, so the case's page is the last one.
    const size_t last = backlog_.pageCount() - 1;
    std::vector<int> sizes;
    for (const CFontProperty& prop : backlog_.pageFonts(last)) sizes.push_back(prop.size);
    EXPECT_EQ(c.sizes, sizes) << c.what;
    EXPECT_EQ(c.names, names(backlog_.pageBlocks(last))) << c.what;
  }
}

TEST_F(BackLogTest, TheAnnotationGoesOnThePageAndItsPrintBlocks) {
  // Only print blocks get the annotation; the rt between them gets none, and a later page with an
  // empty annotation adds none.
  write({print("a"), block("rt"), print("b")}, true, "ch1");
  EXPECT_EQ("ch1", backlog_.page(0).annotation);
  const CBackLog::Blocks& blocks = backlog_.pageBlocks(0);
  EXPECT_EQ("ch1", blocks[0].get("annotation"));
  EXPECT_FALSE(blocks[1].has("annotation"));
  EXPECT_EQ("ch1", blocks[2].get("annotation"));
  write({print("c")});
  EXPECT_FALSE(backlog_.pageBlocks(1)[0].has("annotation"));
}

TEST_F(BackLogTest, ThePageAreaIsWhatTheMessageLayerShowed) {
  // Moving the source to 30,40 moves the recorded area with it.
  source_.apply({{"left", "30"}, {"top", "40"}});
  write({print("あい"), block("rt"), print("う")});
  const CBackLog::CPage& page = backlog_.page(0);
  EXPECT_EQ(30, page.left);
  // right is inclusive and comes from the wider first line: 30 + 2 * 20 - 1 = 69.
  EXPECT_EQ(69, page.right);  // two characters of 20
  EXPECT_LT(page.top, page.bottom);
  EXPECT_GE(page.top, 40);
}

// The fonts a replay shows, as block widths (20 at size 20).
TEST_F(BackLogTest, ReplayShowsThePageInItsFontsOrTheLayersOwn) {
  // The size 40 font is marked exclude_backlog, so う replays at 30 rather than 40, and え returns
  // to the page's starting 20.
  const CBackLog::Blocks blocks{print("あ"), block("font", {{"size", "30"}}), print("い"),
                                block("font", {{"size", "40"}, {"exclude_backlog", "1"}}), print("う"),
                                block("/font"), block("/font"), print("え")};
  struct Case {
    bool includeFont;
    std::vector<float> widths;
  } cases[] = {{true, {20, 30, 30, 20}}, {false, {16, 16, 16, 16}}};
  for (const Case& c : cases) {
    // The target is set to size 16 each run, so with include-font off every character comes out at
    // the layer's own 16; the split into four blocks is the same either way.
    target_.apply({{"size", "16"}});
    // Clearing makes the case's page index 0 for replayPage.
    backlog_.clearPages();
    write(blocks, c.includeFont);
    backlog_.replayPage(0, *target_);
    EXPECT_EQ(c.widths, widths(*target_)) << c.includeFont;
    EXPECT_EQ(Lines({"あ|い|う|え"}), pageLines(*target_));
  }
}

TEST_F(BackLogTest, ReplayPrintsRubyGroupsAndLineBreaks) {
  // The ruby group's two characters form one block carrying the ruby text, rt starts the second
  // line, and the linked 選 joins that line as plain text.
  write({block("ruby", {{"text", "かんじ"}}), print("漢"), print("字"), block("/ruby"), block("rt"), print("です"),
         block("link", {{"label", "x"}}), print("選"), block("/link")});
  backlog_.replayPage(0, *target_);
  ASSERT_EQ(Lines({"漢字", "で|す|選"}), pageLines(*target_));
  EXPECT_EQ("かんじ", rubyText(*target_->lines()[0]->blocks[0]));
  // A scenario link is shown as its text: the backlog never jumps.
  EXPECT_TRUE(target_->links().empty());
}

TEST_F(BackLogTest, TextBetweenVoiceAndVoiceEndIsALinkThatPlaysTheVoice) {
  std::vector<std::string> played;
  // The player is called with the voice block itself, so the test records its file parameter.
  backlog_.setVoicePlayer([&](const CScriptBlock& voice) { played.push_back(voice.get("file")); });
  write({print("「"), block("voice", {{"id", "v"}, {"file", "hello.ogg"}, {"size", "30"}}), print("こんにちは"),
         block("/voice"), print("」")});
  backlog_.replayPage(0, *target_);
  // The voice tag's size 30 covers the five characters up to /voice; the brackets stay at the
  // page's 20.
  EXPECT_EQ((std::vector<float>{20, 30, 30, 30, 30, 30, 20}), widths(*target_));
  ASSERT_EQ(1u, target_->links().size());
  const auto& link = target_->links()[0];
  // One link spans the five characters between voice and /voice and neither bracket.
  ASSERT_EQ(5u, link->chars.size());
  // A click: the layer disables its links and runs the action, which plays
  // the voice and lets the links be clicked again.
  link->chars[2]->clicked = true;
  target_->updateLinks();
  target_->updateLinks();
  EXPECT_EQ((std::vector<std::string>{"hello.ogg"}), played);
  EXPECT_NE(nullptr, link->chars[0]->glyphLayer()->getHandler(kLayerEventClick));
}

TEST_F(BackLogTest, PageModeFlipsBetweenTheOldestAndTheNewest) {
  // With no pages, entering is refused with true and page mode stays off.
  EXPECT_TRUE(backlog_.enterPageMode(target_.layer));  // no pages
  EXPECT_FALSE(backlog_.isPageMode());
  for (const char* text : {"一", "二", "三"}) write({print(text)});
  // Saved before entering so the test can check that leaving restores the layer's own font.
  const CFontProperty own = target_->getProperty();
  ASSERT_FALSE(backlog_.enterPageMode(target_.layer));
  // Entering shows the newest page, index 2 of three.
  EXPECT_EQ(2, backlog_.currentPage());
  EXPECT_EQ(Lines({"三"}), pageLines(*target_));
  // true flips toward older pages; two flips reach index 0.
  EXPECT_FALSE(backlog_.flipPage(true));
  EXPECT_FALSE(backlog_.flipPage(true));
  EXPECT_EQ(0, backlog_.currentPage());
  EXPECT_EQ(Lines({"一"}), pageLines(*target_));
  // Older at the oldest does nothing.
  EXPECT_FALSE(backlog_.flipPage(true));
  EXPECT_EQ(0, backlog_.currentPage());
  EXPECT_FALSE(backlog_.flipPage(false));
  EXPECT_FALSE(backlog_.flipPage(false));
  EXPECT_EQ(Lines({"三"}), pageLines(*target_));
  // Newer at the newest asks to leave.
  EXPECT_TRUE(backlog_.flipPage(false));
  backlog_.leavePageMode();
  EXPECT_FALSE(backlog_.isPageMode());
  EXPECT_EQ(own, target_->getProperty());
  // Leaving also clears the text, leaving one empty line.
  EXPECT_EQ(Lines({""}), pageLines(*target_));
}

TEST_F(BackLogTest, PageModePlaysTheOutStepsOfThePageItLeaves) {
  for (const char* text : {"一", "二"}) write({print(text)});
  CTextLayer::CTweenInfo fade;
  fade.property = CTextLayer::CTweenInfo::ALPHA;
  fade.difference = -1.0f;
  fade.duration = 300;
  fade.isOut = true;
  // The down-out list is played on the page being left when flipping to an older one.
  backlog_.stepList("backlog_down_out")->push_back(fade);
  // Names the back log does not know give null rather than a new list.
  EXPECT_EQ(nullptr, backlog_.stepList("backlog_sideways"));
  backlog_.enterPageMode(target_.layer);
  backlog_.flipPage(true);
  // The newer page fades out while the older one shows.
  EXPECT_EQ(1u, target_->previousLines().size());
  // The fade has not run, so clearing the newer page is not finished.
  EXPECT_FALSE(target_->isClearDone());
  EXPECT_EQ(Lines({"一"}), pageLines(*target_));
  backlog_.leavePageMode();
}

class BackLogViewTest : public BackLogTest {
 protected:
  void SetUp() override {
    // A 200 by 100 screen, so 100 pixels of pages are visible at once.
    backlog_.setScreenArea([] { return TRect<float>::fromSize(0, 0, 200, 100); });
    // Page views are made from this template, a copy of the target layer.
    backlog_.setTemplate(std::dynamic_pointer_cast<CLinkableTextLayer>(target_->clone(false)));
    backlog_.setMarginTop(5);
    backlog_.setMarginMiddle(2);
    backlog_.setMarginBottom(3);
  }
  void frame() {
    // update runs before draw so the layout and views the checks read exist after each frame.
    backlog_.update(CMatrix2D(), 1.0f);
    backlog_.draw(CMatrix2D(), 1.0f);
    backlog_.clearHandledFlags();
  }
};

TEST_F(BackLogViewTest, TheViewStartsAtTheNewestPageAndShowsOnlyWhatIsVisible) {
  for (int i = 0; i < 10; ++i) write({print("頁")});
  // All ten pages hold one character, so each has the same height h.
  const float h = backlog_.page(0).height();
  ASSERT_GT(h, 0);
  frame();
  // Offsets from the top: margin top, then each page and margin middle.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(5 + i * (h + 2), backlog_.page(static_cast<size_t>(i)).offset) << i;
  // Top margin, ten pages, nine gaps of 2 and bottom margin; with h = 20 as an example, 5 + 200 +
  // 18 + 3 = 226 and scrollMax is 100 - 226 = -126.
  const float extent = 5 + 10 * h + 9 * 2 + 3;
  EXPECT_EQ(100 - extent, backlog_.scrollMax());
  // The view starts at scrollMax, with the newest page at the bottom of the screen.
  EXPECT_EQ(backlog_.scrollMax(), backlog_.getTop());
  EXPECT_EQ(extent, backlog_.getHeight());
  // The visible 100 pixels from the bottom of the pages.
  auto meets = [&](int i, float top) {
    const float y = 5 + i * (h + 2);
    return y < top + 100 && y + h > top;
  };
  // Checks that exactly the visible pages have views and that displayedMin, displayedMax and
  // shownViewCount match the first, last and number of them.
  auto expectShown = [&](float top) {
    int first = -1, last = -1, count = 0;
    for (int i = 0; i < 10; ++i) {
      const bool shown = backlog_.page(static_cast<size_t>(i)).view != nullptr;
      EXPECT_EQ(meets(i, top), shown) << "page " << i << " at scroll " << top;
      if (shown) {
        if (first < 0) first = i;
        last = i;
        ++count;
      }
    }
    EXPECT_EQ(first, backlog_.displayedMin());
    EXPECT_EQ(last, backlog_.displayedMax());
    EXPECT_EQ(static_cast<size_t>(count), backlog_.shownViewCount());
  };
  // getTop is negative here, so the window's top in page coordinates is -scrollMax.
  expectShown(-backlog_.scrollMax());
  EXPECT_EQ(9, backlog_.displayedMax());
  // Scrolled to the top: the oldest pages, and the others freed.
  backlog_.setTop(0);
  frame();
  expectShown(0);
  EXPECT_EQ(0, backlog_.displayedMin());
  // A page's text starts at its offset.
  const auto& view = backlog_.page(1).view;
  TRect<float> bounds;
  // extendBounds grows bounds around the view's text, whose top must equal the page's offset.
  view->extendBounds(bounds, CMatrix2D(), false);
  EXPECT_FLOAT_EQ(backlog_.page(1).offset, bounds.top());
  EXPECT_EQ(Lines({"頁"}), pageLines(*view));
}

TEST_F(BackLogViewTest, FewPagesSitAtTheBottomAndLeavingTheViewReleasesThem) {
  write({print("一")});
  frame();
  // One page is shorter than the screen, so scrollMax is positive and the page sits at the bottom.
  EXPECT_GT(backlog_.scrollMax(), 0);
  EXPECT_EQ(0, backlog_.displayedMin());
  EXPECT_EQ(1u, backlog_.shownViewCount());
  // Leaving frees every page view and resets the layout, so the scroll range returns to 0.
  backlog_.leaveView();
  EXPECT_EQ(-1, backlog_.displayedMin());
  EXPECT_EQ(0, backlog_.scrollMax());
  EXPECT_EQ(nullptr, backlog_.page(0).view);
  // A new page while the view shows lays it out again at the newest.
  frame();
  // Writing while shown clears the displayed range until the next frame lays the pages out again.
  write({print("二")});
  EXPECT_EQ(-1, backlog_.displayedMin());
  frame();
  EXPECT_EQ(1, backlog_.displayedMax());
}

TEST_F(BackLogViewTest, NothingIsShownWithoutPagesOrWhenScrolledAway) {
  frame();
  EXPECT_EQ(-1, backlog_.displayedMin());
  for (int i = 0; i < 3; ++i) write({print("頁")});
  frame();
  // A top of 1000 scrolls the window past every page, so no view is kept.
  backlog_.setTop(1000);
  frame();
  EXPECT_EQ(0u, backlog_.shownViewCount());
}

TEST_F(BackLogTest, PageRecordsRoundTrip) {
  // Keeps only the last value per field and drops one-byte fields.
  struct Writer : CFontProperty::IRecordWriter {
    void write4(int field, uint32_t value) override { fours[field] = value; }
    void write1(int, uint8_t) override {}
    void writeString(int field, const std::string& value) override { strings[field] = value; }
    std::map<int, uint32_t> fours;
    std::map<int, std::string> strings;
  } out;
  struct Reader : CFontProperty::IRecordReader {
    explicit Reader(const Writer& w) : w_(w) {}
    // Returns true when the field is absent, leaving value unchanged, and false once read.
    bool read4(int field, uint32_t& value) override {
      auto it = w_.fours.find(field);
      if (it == w_.fours.end()) return true;
      value = it->second;
      return false;
    }
    // One-byte fields always read as absent, matching the writer that drops them.
    bool read1(int, uint8_t&) override { return true; }
    bool readString(int field, std::string& value) override {
      auto it = w_.strings.find(field);
      if (it == w_.strings.end()) return true;
      value = it->second;
      return false;
    }
    const Writer& w_;
  };
  write({print("あ")}, true, "note");
  backlog_.page(0).writeRecord(out);
  // A page record writes four four-byte fields.
  EXPECT_EQ(4u, out.fours.size());
  CBackLog::CPage page;
  Reader in(out);
  page.readRecord(in);
  EXPECT_EQ(backlog_.page(0).bottom, page.bottom);
  EXPECT_EQ("note", page.annotation);
  // Restored pages replay like written ones.
  backlog_.restorePage(page, backlog_.pageBlocks(0), backlog_.pageFonts(0));
  ASSERT_EQ(2u, backlog_.pageCount());
  backlog_.replayPage(1, *target_);
  EXPECT_EQ(Lines({"あ"}), pageLines(*target_));
}

}  // namespace
}  // namespace velkora
