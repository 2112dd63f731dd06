// The text tags on a live engine: message layers and their selection, font
// stacks, ruby, transition steps, the click-wait glyph settings, overflow,
// the page records and the var tag's message-layer queries. Text is drawn
// with the default face (IPAGothic stands for it), 24 pixels: full-width
// characters are 24 wide, blocks 32 high with the ruby band.
#include <gtest/gtest.h>

#include "app/dynamic_variables.h"
#include "display/tween_registry.h"
#include "display/velkora_layer.h"
#include "encoding/charset.h"
#include "engine/velkora.h"
#include "lua/lua_state.h"
#include "render/stage.h"
#include "support/engine_test.h"
#include "support/test_support.h"
#include "text/backlog.h"
#include "text/glyph_cache.h"
#include "text/glyph_holder.h"
#include "text/linkable_text_layer.h"

namespace velkora {
namespace {

// Each test gets an engine made by createEngine(3) over a one-block main.iet. Tests then call run
// with a tag name and its attributes, and search the text it returns for the engine's messages.
class TextTagsTest : public test::CEngineTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, and main.iet is written before createEngine, so the script file
    // is in place when the engine is made.
    CEngineTest::SetUp();
    test::writeFile(dir_.file("main.iet"), "*top\n[var name=jumped data=1]\n");
    createEngine(3);
  }

  static bool has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }
  // Follows the current selection, so after a chgmsg it names the newly selected layer, not the
  // default one.
  CLinkableTextLayer& layer() { return engine_->currentMessageLayer(); }
  // Names of the blocks recorded on the current page of one message layer, in order; the empty
  // name is the default layer.
  std::vector<std::string> record(const std::string& layer = "") {
    std::vector<std::string> names;
    for (const CScriptBlock& b : engine_->records().pages[layer]) names.push_back(b.name());
    return names;
  }
  const CScriptBlock& recordAt(size_t i, const std::string& layer = "") { return engine_->records().pages[layer].at(i); }
};

// A new engine has the default layer "" and the "backlog" layer. The default layer has one
// font-stack entry and is not a layered (tree) layer.
TEST_F(TextTagsTest, TheEngineStartsWithTheDefaultAndBacklogLayers) {
  EXPECT_EQ("", engine_->currentMessageLayerName());
  EXPECT_NE(nullptr, engine_->messageLayer(""));
  EXPECT_NE(nullptr, engine_->messageLayer("backlog"));
  EXPECT_EQ(1u, engine_->textState().fontStacks[""].size());
  EXPECT_FALSE(engine_->stage().namedLayer("")->layered);
}

TEST_F(TextTagsTest, PrintRecordsWhatItPrinted) {
  run("print", {{"data", "あいう"}});
  run("rt", {});
  run("print", {{"data", "え"}});
  // rt breaks the line, so the two prints end up on two lines.
  EXPECT_EQ(2u, layer().lines().size());
  EXPECT_EQ((std::vector<std::string>{"print", "rt", "print"}), record());
  EXPECT_EQ("あいう", recordAt(0).get("data"));
  // Replays do their work without recording again.
  run("print", {{"data", "お"}}, true);
  EXPECT_EQ(3u, record().size());
  EXPECT_EQ(5, layer().characterCounter());
}

TEST_F(TextTagsTest, ABlockTooWideIsDroppedAndTheRestStillPrinted) {
  // Sixty pixels holds two 24-pixel characters. The Latin run forms one block wider than a whole
  // line, so it is dropped; the recorded print keeps only あい, at index 1 after the font tag.
  run("font", {{"width", "60"}});
  const std::string log = run("print", {{"data", "あAbcdefgい"}});
  EXPECT_TRUE(has(log, "このシナリオブロックは単体で一行に収まらないため無視されます。(Abcdefgい)")) << log;
  EXPECT_EQ(2, layer().characterCounter());
  EXPECT_EQ("あい", recordAt(1).get("data"));  // after the font block
}

TEST_F(TextTagsTest, OverflowQueuesAClickWaitAPageClearAndTheRest) {
  // Width 48 and height 32 give one line of two characters, so あい fill the page and $x overflows.
  run("font", {{"width", "48"}, {"height", "32"}});  // two characters, one line
  const std::string log = run("print", {{"data", "あい$x"}});
  EXPECT_TRUE(has(log, "メッセージレイヤーがあふれました。($x)")) << log;
  EXPECT_EQ("1", var("s.overflowed"));
  // The print is recorded with only the part that fit; index 0 is the font tag.
  EXPECT_EQ("あい", recordAt(1).get("data"));
  // The queued blocks run next: the wait first, then the page clear and the
  // rest, which is not taken for a variable this time.
  engine_->update(1000);
  ASSERT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT));
  // Setting the status back to RUN ends the click wait without a click; the next update then runs
  // the queued page clear and the remaining text.
  engine_->setStatusRaw(static_cast<int>(STATUS::RUN));
  engine_->update(1017);
  // The new page holds only "$x", printed as two characters, and its record starts over with that
  // print.
  EXPECT_EQ(2, layer().characterCounter());
  ASSERT_EQ((std::vector<std::string>{"print"}), record());
  EXPECT_EQ("$x", recordAt(0).get("data"));
}

TEST_F(TextTagsTest, FontStacksPushPopAndReplace) {
  const CFontProperty before = layer().getProperty();
  run("font", {{"size", "30"}});
  EXPECT_EQ(30, layer().getProperty().size);
  EXPECT_EQ(2u, engine_->textState().fontStacks[""].size());
  run("/font", {});
  EXPECT_EQ(before, layer().getProperty());
  EXPECT_TRUE(has(run("/font", {}), "対になるfontタグが見つかりません。"));
  EXPECT_EQ(before, layer().getProperty());

  // stack=0 changes the top entry in place.
  run("font", {{"color", "0xFF0000"}});
  // stack=0 replaces the pushed red entry with green, so the /font that follows pops straight back
  // to the original colour.
  run("font", {{"color", "0x00FF00"}, {"stack", "0"}});
  run("/font", {});
  EXPECT_EQ(before.color, layer().getProperty().color);
  // Here the stack holds only its base entry, so stack=0 rewrites the base itself. The next /font
  // finds nothing to pop, warns, and blue stays.
  run("font", {{"color", "0x0000FF"}, {"stack", "0"}});
  EXPECT_EQ(0x0000FFu, layer().getProperty().color);
  EXPECT_TRUE(has(run("/font", {}), "対になるfontタグが見つかりません。"));
  EXPECT_EQ(0x0000FFu, layer().getProperty().color);
}

TEST_F(TextTagsTest, FontDefaultAndFontInit) {
  // fontdefault changes only the default record, so the current size stays at 24 until fontinit.
  run("fontdefault", {{"size", "16"}});
  EXPECT_EQ(24, layer().getProperty().size);
  run("font", {{"color", "0xFF0000"}});
  // fontinit rebuilds the stack as a single entry from the default record. This drops the red
  // colour and gives size 16 with white.
  run("fontinit", {});
  EXPECT_EQ(16, layer().getProperty().size);
  EXPECT_EQ(0xFFFFFFu, layer().getProperty().color);
  EXPECT_EQ(1u, engine_->textState().fontStacks[""].size());
  // A layer selected for the first time starts from the default record.
  run("chgmsg", {{"id", "other"}});
  EXPECT_EQ(16, layer().getProperty().size);
  // fontdefault is not recorded on the page; it is kept in defaultsBlock instead.
  EXPECT_EQ((std::vector<std::string>{"font", "fontinit"}), record(""));
  EXPECT_EQ("16", engine_->textState().defaultsBlock.get("size"));
}

TEST_F(TextTagsTest, RubyCollectsPrintsIntoOneBlock) {
  run("ruby", {{"text", "かんじ"}});
  run("print", {{"data", "漢"}});
  run("print", {{"data", "字"}});
  // Prints inside ruby are collected, not drawn, until /ruby closes the group.
  EXPECT_EQ(0, layer().characterCounter());
  run("/ruby", {});
  // The two prints become one block holding both base characters, with the three ruby characters
  // above them.
  ASSERT_EQ(1u, layer().lines()[0]->blocks.size());
  const auto& block = *layer().lines()[0]->blocks[0];
  EXPECT_EQ(2u, block.base.size());
  EXPECT_EQ(3u, block.ruby.size());
  EXPECT_EQ((std::vector<std::string>{"ruby", "print", "print", "/ruby"}), record());

  // A refused tag is not recorded. The unpaired /ruby and the nested ruby b add nothing, so 4 +
  // ruby a + /ruby makes 6.
  EXPECT_TRUE(has(run("/ruby", {}), "対になるrubyタグが見つかりません。"));
  run("ruby", {{"text", "a"}});
  EXPECT_TRUE(has(run("ruby", {{"text", "b"}}), "rubyタグは二重にできません。"));
  run("/ruby", {});
  EXPECT_EQ(5u + 1, record().size());
}

TEST_F(TextTagsTest, RubyOnAFullPageWaitsAndPrintsTheWholeGroupOnTheNext) {
  run("font", {{"width", "48"}, {"height", "32"}});
  run("print", {{"data", "あい"}});
  run("ruby", {{"text", "かん"}});
  run("print", {{"data", "漢"}});
  // The full page cannot take the group, so /ruby reports overflow and leaves the group open to be
  // run again after the page clear.
  EXPECT_TRUE(has(run("/ruby", {}), "メッセージレイヤーがあふれました。(漢)"));
  EXPECT_TRUE(engine_->textState().rubyOpen);
  // The wait, the page clear and /ruby again.
  engine_->update(1000);
  ASSERT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT));
  engine_->setStatusRaw(static_cast<int>(STATUS::RUN));
  engine_->update(1017);
  EXPECT_FALSE(engine_->textState().rubyOpen);
  // The new page counts three characters: 漢 and its two ruby characters.
  EXPECT_EQ(3, layer().characterCounter());
  // The whole group is recorded again on the new page.
  EXPECT_EQ((std::vector<std::string>{"ruby", "print", "/ruby"}), record());
  EXPECT_EQ("かん", recordAt(0).get("text"));
  EXPECT_EQ("漢", recordAt(1).get("data"));
}

TEST_F(TextTagsTest, RpClearsThePageAndItsRecord) {
  run("font", {{"size", "20"}});
  run("prohibit", {{"head", "あ"}});
  run("indent", {{"pair", "「」"}});
  run("wordparts", {{"parts", "12"}});
  run("print", {{"data", "あい"}});
  // rp empties the page's blocks and its record but keeps what the next page needs to start from.
  run("rp", {});
  EXPECT_TRUE(layer().lines()[0]->blocks.empty());
  EXPECT_TRUE(record().empty());
  CRestorationRecords& records = engine_->records();
  // Two start fonts, the base entry and the size-20 entry on top.
  ASSERT_EQ(2u, records.pageStartFonts[""].size());
  EXPECT_EQ(20, records.pageStartFonts[""].back().size);
  EXPECT_EQ("prohibit", records.prohibitAtStart[""].name());
  // indent and wordparts share one start slot, so it holds whichever came last.
  EXPECT_EQ("wordparts", records.indentAtStart[""].name());  // the later of the two
  EXPECT_EQ(0u, records.prohibitCurrent.count(""));
  EXPECT_EQ(0u, records.indentCurrent.count(""));
}

TEST_F(TextTagsTest, ProhibitIndentAndWordPartsReachTheLayer) {
  // An empty foot gives a list of ten characters, not an empty one.
  run("prohibit", {{"head", "あい"}, {"foot", ""}});
  EXPECT_EQ(2u, layer().headProhibited().size());
  EXPECT_EQ(10u, layer().footProhibited().size());
  run("indent", {{"pair", "「」『』（"}, {"range", "1"}});
  run("font", {{"width", "72"}});
  run("print", {{"data", "「あいう"}});
  // Width 72 holds three characters, so 「あいう wraps. The wrapped line starts one character (24
  // pixels) in, under the opening bracket.
  EXPECT_EQ(24, layer().indentPosition());
  run("wordparts", {{"parts", "abc"}});
  // With abc as word parts, "cab" stays one block; the line also holds a spacer block before it.
  run("print", {{"data", "cab"}});
  EXPECT_EQ(1u, layer().lines().back()->blocks.size() - 1);  // the spacer and "cab"
}

TEST_F(TextTagsTest, ScetweenBuildsStepLists) {
  // diff -255 on alpha is stored as -1.0, time becomes the duration, randomdelay turns on random
  // order, and easeout_quad maps to ease 2.
  run("scetween", {{"mode", "add"}, {"type", "in"}, {"param", "alpha"}, {"diff", "-255"}, {"time", "300"},
                   {"delay", "30"}, {"randomdelay", "1"}, {"ease", "easeout_quad"}});
  // The entire prefix sets entire, msec sets the duration like time, and diff 50 on a scale is
  // stored as 0.5. With no ease given, ease 31 is used.
  run("scetween", {{"mode", "add"}, {"type", "out"}, {"param", "entirexscale"}, {"diff", "50"}, {"msec", "200"}});
  // backlog_up_in steps go to the backlog's own list, not the text state.
  run("scetween", {{"mode", "add"}, {"type", "backlog_up_in"}, {"param", "top"}, {"diff", "5"}});
  // An unknown type adds no step anywhere; the in and out lists keep one entry each.
  run("scetween", {{"mode", "add"}, {"type", "sideways"}, {"param", "top"}});
  // An unknown param gives property -1, and an unknown ease name gives ease 31.
  run("scetween", {{"mode", "add"}, {"type", "show"}, {"param", "spin"}, {"ease", "twirl"}});
  CTextState& text = engine_->textState();
  ASSERT_EQ(1u, text.inSteps[""].size());
  const CTextLayer::CTweenInfo& in = text.inSteps[""][0];
  EXPECT_EQ(CTextLayer::CTweenInfo::ALPHA, in.property);
  EXPECT_FALSE(in.entire);
  EXPECT_FLOAT_EQ(-1.0f, in.difference);
  EXPECT_EQ(300, in.duration);
  EXPECT_EQ(30, in.delay);
  EXPECT_TRUE(in.randomOrder);
  EXPECT_FALSE(in.isOut);
  EXPECT_EQ(2, in.ease);
  const CTextLayer::CTweenInfo& out = text.outSteps[""][0];
  EXPECT_TRUE(out.entire);
  EXPECT_EQ(CTextLayer::CTweenInfo::XSCALE, out.property);
  EXPECT_FLOAT_EQ(0.5f, out.difference);
  EXPECT_EQ(200, out.duration);
  EXPECT_TRUE(out.isOut);
  EXPECT_EQ(31, out.ease);
  EXPECT_FALSE(engine_->backlog().stepList(CBackLog::UP_IN).at(0).isOut);
  EXPECT_EQ(-1, text.showSteps[""][0].property);
  EXPECT_EQ(31, text.showSteps[""][0].ease);
  // init clears only the list named by type; the out steps stay.
  run("scetween", {{"mode", "init"}, {"type", "in"}});
  EXPECT_TRUE(text.inSteps[""].empty());
  EXPECT_EQ(1u, text.outSteps[""].size());
}

TEST_F(TextTagsTest, ChgmsgSelectsAndReturns) {
  std::string log = run("chgmsg", {{"id", "msg"}});
  EXPECT_TRUE(has(log, "メッセージレイヤーが msg に変更されました。")) << log;
  EXPECT_EQ("msg", var("s.current_message_layer"));
  // With no id, the layer gets a random decimal name below 65536. stack=0 means the layer it
  // leaves is not pushed.
  run("chgmsg", {{"stack", "0"}});
  const std::string random = engine_->currentMessageLayerName();
  EXPECT_FALSE(random.empty());
  EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_LT(std::stoi(random), 65536);
  run("/chgmsg", {});
  // Only the first chgmsg pushed its previous layer, so /chgmsg returns to "" rather than to msg.
  EXPECT_EQ("", engine_->currentMessageLayerName());  // the second chgmsg did not stack
  log = run("/chgmsg", {});
  // With nothing left to pop, the message names the current layer, here the empty name.
  EXPECT_TRUE(has(log, "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは  です。")) << log;
}

TEST_F(TextTagsTest, TextStateIsKeptPerLayer) {
  run("chgmsg", {{"id", "a"}});
  run("font", {{"size", "30"}});
  run("print", {{"data", "あ"}});
  run("chgmsg", {{"id", "b"}});
  // A layer first selected starts with the default 24-pixel font, not the size 30 set on layer a.
  EXPECT_EQ(24, layer().getProperty().size);
  run("print", {{"data", "い"}});
  run("/chgmsg", {});
  EXPECT_EQ("a", engine_->currentMessageLayerName());
  EXPECT_EQ(30, layer().getProperty().size);
  EXPECT_EQ((std::vector<std::string>{"font", "print"}), record("a"));
  EXPECT_EQ((std::vector<std::string>{"print"}), record("b"));
}

TEST_F(TextTagsTest, LayeredMessageLayersLiveInTheTree) {
  run("chgmsg", {{"id", "msg"}, {"layered", "1"}});
  // A layered message layer appears in the stage tree as a layer set under its id, with the
  // message layer as its fore page.
  auto* set = dynamic_cast<CLayerSet*>(engine_->stage().root()->find("msg").get());
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(engine_->messageLayer("msg"), set->forePage());
  EXPECT_TRUE(engine_->stage().namedLayer("msg")->layered);
  // Layer tags reach it under its name at once.
  run("lyprop", {{"id", "msg"}, {"left", "7"}});
  EXPECT_EQ(7, engine_->messageLayer("msg")->getLeft());
  run("chgmsg", {{"id", "msg"}});
  EXPECT_NE(nullptr, engine_->stage().root()->find("msg"));
  // Selecting it again without layered keeps it in the tree; only layered=0 removes it.
  run("chgmsg", {{"id", "msg"}, {"layered", "0"}});
  EXPECT_EQ(nullptr, engine_->stage().root()->find("msg"));
  EXPECT_FALSE(engine_->stage().namedLayer("msg")->layered);
}

TEST_F(TextTagsTest, ALayeredMessageLayerTakenOutByLydelComesBackWithChgmsg) {
  run("chgmsg", {{"id", "msg"}, {"layered", "1"}});
  // lydel and flip take the set out of the tree and clear the layered flag. chgmsg with layered=1
  // builds it again.
  run("lydel", {{"id", "msg"}});
  run("flip");
  EXPECT_EQ(nullptr, engine_->stage().root()->find("msg"));
  EXPECT_FALSE(engine_->stage().namedLayer("msg")->layered);
  run("chgmsg", {{"id", "msg"}, {"layered", "1"}});
  auto* set = dynamic_cast<CLayerSet*>(engine_->stage().root()->find("msg").get());
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(engine_->messageLayer("msg"), set->forePage());
  EXPECT_TRUE(engine_->stage().namedLayer("msg")->layered);
}

TEST_F(TextTagsTest, GlyphSettings) {
  run("glyph", {{"layer", "g"}, {"left", "3"}, {"top", "4"}, {"homing", "1"}});
  CGlyphInfo g = engine_->textState().glyphs[""];
  EXPECT_TRUE(g.hasGlyph && g.hasPageGlyph && g.homing);
  EXPECT_EQ("g", g.pageGlyphLayer);
  EXPECT_EQ(TPoint<int>(3, 4), g.pageGlyphPosition);
  // Settings merge with the previous glyph tag. rplayer replaces the page glyph layer, rpleft only
  // its left (top stays 4), and homing stays on.
  run("glyph", {{"layer", "g"}, {"rplayer", "p"}, {"rpleft", "9"}});
  g = engine_->textState().glyphs[""];
  EXPECT_EQ("p", g.pageGlyphLayer);
  EXPECT_EQ(TPoint<int>(9, 4), g.pageGlyphPosition);
  EXPECT_TRUE(g.homing);
  // A glyph tag with no attributes turns off both the click-wait and the page glyph.
  run("glyph", {});
  g = engine_->textState().glyphs[""];
  EXPECT_FALSE(g.hasGlyph);
  EXPECT_FALSE(g.hasPageGlyph);
}

TEST_F(TextTagsTest, TheGlyphShowsDuringTheWaitAndHomingCarriesIt) {
  run("lyc", {{"id", "g"}, {"width", "8"}, {"height", "8"}, {"color", "FFFFFF"}});
  run("lyprop", {{"id", "g"}, {"visible", "0"}});
  run("flip", {});
  run("glyph", {{"layer", "g"}, {"left", "2"}, {"top", "3"}});
  run("print", {{"data", "あ"}});
  run("@", {});
  EXPECT_TRUE(engine_->stage().root()->find("g")->getVisible());
  engine_->setStatusRaw(static_cast<int>(STATUS::RUN));
  // The next block ends the wait and hides the glyph again.
  engine_->update(1000);  // the next block ends the wait
  EXPECT_FALSE(engine_->stage().root()->find("g")->getVisible());

  run("glyph", {{"layer", "g"}, {"homing", "1"}});
  run("@", {});
  // With homing, the glyph leaves the stage tree for the holder, which attaches to the first text
  // block and keeps the glyph's offsets 2 and 3.
  std::shared_ptr<ILayer> glyph = engine_->textState().holder->content();
  ASSERT_NE(nullptr, glyph);
  EXPECT_EQ(nullptr, engine_->stage().root()->find("g"));
  EXPECT_EQ(engine_->textState().holder, layer().lines()[0]->blocks[0]->attached);
  EXPECT_EQ(2, glyph->getLeft());
  EXPECT_EQ(3, glyph->getTop());
  engine_->setStatusRaw(static_cast<int>(STATUS::RUN));
  engine_->update(1017);
  // After the wait, the same glyph is back in the tree, hidden, and the block no longer holds it.
  EXPECT_EQ(glyph, engine_->stage().root()->find("g"));
  EXPECT_FALSE(glyph->getVisible());
  EXPECT_EQ(nullptr, layer().lines()[0]->blocks[0]->attached);
}

TEST_F(TextTagsTest, ClickWaitPlaysTheInStepsOnNewText) {
  run("scetween", {{"mode", "add"}, {"type", "in"}, {"param", "alpha"}, {"diff", "-255"}, {"time", "300"}});
  run("print", {{"data", "あ"}});
  run("@", {});
  // The in steps start from full transparency and are still playing right after the wait begins.
  EXPECT_FALSE(layer().isShowDone());
  EXPECT_EQ(0.0f, layer().lines()[0]->blocks[0]->base[0]->getAlpha());
  // While skipping the text appears at once.
  run("print", {{"data", "い"}});
  run("exec", {{"command", "skip"}, {"mode", "1"}});
  run("@", {});
  // While command skip is on, new text skips its in steps and shows at full alpha at once.
  EXPECT_EQ(1.0f, layer().lines()[0]->blocks[1]->base[0]->getAlpha());
}

TEST_F(TextTagsTest, MessageLayerQueries) {
  run("print", {{"data", "あい"}});
  run("rt", {});
  run("print", {{"data", "う"}});
  run("var", {{"system", "get_message_layer_width"}, {"name", "w"}});
  run("var", {{"system", "get_message_layer_height"}, {"name", "h"}});
  // Width 48 is the widest line (あい, two characters); height 64 is two lines of 32-pixel blocks.
  EXPECT_EQ("48", var("w"));
  EXPECT_EQ("64", var("h"));

  run("font", {{"size", "20"}});
  run("var", {{"system", "get_message_tags"}, {"id", ""}, {"name", "t"}});
  // The four recorded blocks are print, rt, print and font. Each is stored as its name followed by
  // its attribute pairs, joined with commas.
  EXPECT_EQ("4", var("t.size"));
  EXPECT_EQ("print,data,あい", var("t.0"));
  EXPECT_EQ("rt", var("t.1"));
  // allfont adds a leading font block that holds the whole font state, giving five entries.
  run("var", {{"system", "get_message_tags"}, {"id", ""}, {"name", "f"}, {"allfont", "1"}});
  EXPECT_EQ("5", var("f.size"));
  EXPECT_EQ(0u, var("f.0").find("font,left,0,top,0,width,640,height,480,entirealpha,255"));
  run("var", {{"system", "get_message_tags"}, {"id", "nothing"}, {"name", "n"}});
  // An unknown layer id leaves the size variable unset.
  EXPECT_EQ("", var("n.size"));
}

TEST_F(TextTagsTest, RestoreFontCacheReadsADumpBackFromLua) {
  run("print", {{"data", "あい"}});
  const size_t made = CGlyphCache::instance().size();
  // Each new character adds one glyph-cache entry, so あい make two.
  ASSERT_EQ(2u, made);
  // These calls return false when they succeed, as the ASSERT_FALSE checks show.
  ASSERT_FALSE(dumpFontCache("cache/"));
  clearFontCache();
  ASSERT_EQ(0u, CGlyphCache::instance().size());
  ASSERT_FALSE(engine_->lua().runCode("function restore(e) e:restoreFontCache('cache/') end\n"
                                      "function wrong(e) e:restoreFontCache(1) end\n"));
  // Emptying the log first means the later check sees only restore's own output.
  engine_->logger().takeDebuggerText();
  ASSERT_FALSE(engine_->lua().callFunction("restore", {}));
  EXPECT_EQ(made, CGlyphCache::instance().size());
  EXPECT_FALSE(has(engine_->logger().takeDebuggerText(), "loadFontCacheの引数が不正です"));
  // A number instead of a path makes the call log its argument error.
  engine_->lua().callFunction("wrong", {});
  EXPECT_TRUE(has(engine_->logger().takeDebuggerText(), "loadFontCacheの引数が不正です"));
}

TEST_F(TextTagsTest, HideHidesEveryMessageLayer) {
  run("chgmsg", {{"id", "msg"}});
  // The HIDE status hides every message layer, not only the current one, and leaveSpecialStatus
  // shows them again.
  engine_->setStatus(STATUS::HIDE);
  EXPECT_TRUE(engine_->messageLayer("msg")->hiddenByEngine());
  EXPECT_TRUE(engine_->messageLayer("")->hiddenByEngine());
  engine_->leaveSpecialStatus();
  EXPECT_FALSE(engine_->messageLayer("msg")->hiddenByEngine());
}

}  // namespace
}  // namespace velkora
