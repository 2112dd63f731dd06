// The backlog on a live engine: pages written at rp, the backlog,
// backloglayer and writebacklog tags, page mode entered and left through
// the player's keys (the BACKLOG status), the scrolling view bound into the
// layer tree, and the var tag's backlog and engine-state queries.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "display/velkora_layer.h"
#include "engine/velkora.h"
#include "render/stage.h"
#include "support/engine_test.h"
#include "support/test_support.h"
#include "text/backlog.h"
#include "text/linkable_text_layer.h"

namespace velkora {
namespace {

// SetUp gives every test a main.iet that only stops, so createEngine and startEngine have a script
// that does nothing. Tests then drive the engine by running tags directly.
class BacklogTagsTest : public test::CEngineTest {
 protected:
  void SetUp() override {
    CEngineTest::SetUp();
    test::writeFile(dir_.file("main.iet"), "[stop]\n");
  }
  // print puts the text into the current page, and rp closes the page and stores it while writing
  // is on. Extra parameters, such as backlog=0, go only to that rp.
  void page(const std::string& text, CScriptBlock::Params rp = {}) {
    run("print", {{"data", text}});
    run("rp", std::move(rp));
  }
  CBackLog& backlog() { return engine_->backlog(); }
  std::string pageText(size_t i) { return backlog().pageBlocks(i).at(0).get("data"); }
  // The names of every variable under prefix + ".".
  std::set<std::string> varsUnder(const std::string& prefix) {
    std::set<std::string> out;
    for (const auto& entry : engine_->variables().entries()) {
      // Comparing prefix.size()+1 characters against prefix + "." matches only names that start
      // with the prefix and a dot, so "t" picks up neither "t" itself nor "tt.0".
      if (entry.first.compare(0, prefix.size() + 1, prefix + ".") == 0) out.insert(entry.first);
    }
    return out;
  }
  // One frame with a key held, then one with it released.
  void press(int vk) {
    // Key down for one frame and up for the next, so each call gives the engine one press edge;
    // two calls step twice.
    input_->setKey(vk, true);
    frame();
    input_->setKey(vk, false);
    frame();
  }
  void wheel(bool forward) {
    input_->wheel(forward, *engine_);
    frame();
  }
  bool inBacklog() { return engine_->isStatus(STATUS::BACKLOG); }
};

// Trace: 一 is written; the bare rp adds no page; 二's rp has backlog=0 and is skipped; writebacklog
// mode=0 turns writing off, so 三 is skipped; backlog=1 on 四's rp writes that page anyway;
// backloglayer write=1 turns writing back on for 五. That gives three pages.
TEST_F(BacklogTagsTest, RpWritesPagesAndWritingCanBeTurnedOff) {
  createEngine();
  page("一");
  run("rp", {});  // a second rp: no empty page
  page("二", {{"backlog", "0"}});
  run("writebacklog", {{"mode", "0"}});
  page("三");
  page("四", {{"backlog", "1"}});
  run("backloglayer", {{"write", "1"}});
  page("五");
  ASSERT_EQ(3u, backlog().pageCount());
  EXPECT_EQ("一", pageText(0));
  EXPECT_EQ("四", pageText(1));
  EXPECT_EQ("五", pageText(2));
}

// Page 0 holds the font tag and then the print tag, each stored as "name,key,value". With
// allfont=1 the page gives three tags, the first a full font tag starting "font,left,0,". Pages -1
// and 2 (equal to the count) are out of range and write no variables.
TEST_F(BacklogTagsTest, TheBacklogQueries) {
  createEngine();
  run("font", {{"size", "30"}});
  page("一");
  page("二");
  run("var", {{"system", "get_backlog_size"}, {"name", "n"}});
  EXPECT_EQ("2", var("n"));
  run("var", {{"system", "get_backlog_tags"}, {"page", "0"}, {"name", "t"}});
  EXPECT_EQ((std::set<std::string>{"t.0", "t.1", "t.size"}), varsUnder("t"));
  EXPECT_EQ("font,size,30", var("t.0"));
  EXPECT_EQ("print,data,一", var("t.1"));
  run("var", {{"system", "get_backlog_tags"}, {"page", "0"}, {"name", "f"}, {"allfont", "1"}});
  EXPECT_EQ("3", var("f.size"));  // the page keeps the entry its font tag pushed onto
  EXPECT_EQ(0u, var("f.0").find("font,left,0,"));
  for (const char* bad : {"-1", "2"}) {
    run("var", {{"system", "get_backlog_tags"}, {"page", bad}, {"name", "bad"}});
    EXPECT_TRUE(varsUnder("bad").empty()) << bad;
  }
}

// With includefont=0 only the print block is stored and the page has no fonts. backloglayer's
// includefont sets the same setting that the backlog tag does.
TEST_F(BacklogTagsTest, IncludeFontOffLeavesTheFontTagsOut) {
  createEngine();
  run("backlog", {{"includefont", "0"}});
  run("font", {{"size", "30"}});
  page("一");
  ASSERT_EQ(1u, backlog().pageCount());
  EXPECT_EQ(1u, backlog().pageBlocks(0).size());
  EXPECT_TRUE(backlog().pageFonts(0).empty());
  run("backloglayer", {{"includefont", "1"}});
  EXPECT_TRUE(engine_->textState().backlog.includeFont);
}

// The value of s.backlog.annotation when the page is written is kept on the page's first block.
// Page 1 does not exist, so its annotation reads back as "".
TEST_F(BacklogTagsTest, TheAnnotationIsReadBackByPage) {
  createEngine();
  run("var", {{"name", "s.backlog.annotation"}, {"data", "第一章"}});
  page("一");
  EXPECT_EQ("第一章", backlog().pageBlocks(0).at(0).get("annotation"));
  run("backloglayer", {{"page", "0"}, {"get_page_annotation", "a"}, {"get_page_offset", "o"}});
  EXPECT_EQ("第一章", var("a"));
  EXPECT_EQ("0", var("o"));
  run("backloglayer", {{"page", "1"}, {"get_page_annotation", "b"}});
  EXPECT_EQ("", var("b"));
}

// allow with an empty value counts as on. hide splits on commas, and "\," keeps a comma inside a
// name. messagelayer creates "log" without making it current. layer records the companion under
// the key "", and layer="" removes it. clear=0 keeps the pages.
TEST_F(BacklogTagsTest, BacklogTagSettings) {
  createEngine();
  run("backlog", {{"allow", ""}, {"messagelayer", "log"}, {"hide", "a,b\\,c"}, {"layer", "frame"}});
  const CBackLogSettings& s = engine_->textState().backlog;
  EXPECT_TRUE(s.allow);
  EXPECT_EQ("log", s.id);
  EXPECT_NE(nullptr, engine_->messageLayer("log"));
  EXPECT_EQ("", engine_->currentMessageLayerName());
  EXPECT_EQ((std::set<std::string>{"a", "b,c"}), s.hide);
  EXPECT_EQ("frame", s.companions.at(""));
  run("backlog", {{"allow", "0"}, {"layer", ""}});
  EXPECT_FALSE(s.allow);
  EXPECT_TRUE(s.companions.empty());
  page("一");
  run("backlog", {{"clear", "0"}});
  EXPECT_EQ(1u, backlog().pageCount());
  run("backlog", {{"clear", "1"}});
  EXPECT_EQ(0u, backlog().pageCount());
}

// Page mode: the backlog key (Up) or the wheel opens it on the newest
// page; Up and Down flip; Down past the newest, or Esc, closes it.
TEST_F(BacklogTagsTest, PageModeThroughTheKeysAndTheWheel) {
  // Three pages are closed by rp, and 四@ leaves the engine in a click wait, so page mode opens on
  // page 2. bg is hidden while in the backlog, frame is the companion, and *bin runs as a call on
  // entry.
  test::writeFile(dir_.file("main.iet"),
                  "[backlog allow=1 hide=bg layer=frame]\n"
                  "[setonbacklogin label=bin call=1]\n"
                  "[lyc id=bg width=8 height=8 color=FF0000][lyc id=frame width=8 height=8 color=00FF00][flip]\n"
                  "一[rp]\n二[rp]\n三[rp]\n四@\n[var name=done data=1]\n[stop]\n"
                  "*bin\n[var name=bin data=1]\n[return]\n");
  startEngine(640, 480);
  frame();
  ASSERT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT));
  auto backlogLayer = engine_->messageLayer("backlog");

  // Key 38 (Up) opens the backlog, two more presses reach page 0, and a fourth Up at the oldest
  // page does nothing. Key 40 (Down) steps back, and one Down past page 2 closes it. The click
  // wait is restored, so done stays unset.
  press(38);
  ASSERT_TRUE(inBacklog());
  EXPECT_EQ(2, backlog().currentPage());
  EXPECT_FALSE(layer("bg")->getVisible());
  frame();  // the backlog-in handler runs as a call and comes back
  EXPECT_EQ("1", var("bin"));
  EXPECT_TRUE(inBacklog());
  press(38);
  press(38);
  EXPECT_EQ(0, backlog().currentPage());
  press(38);  // at the oldest: nothing
  EXPECT_EQ(0, backlog().currentPage());
  press(40);
  press(40);
  EXPECT_EQ(2, backlog().currentPage());
  press(40);  // past the newest: closed
  EXPECT_FALSE(inBacklog());
  EXPECT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT));
  EXPECT_TRUE(layer("bg")->getVisible());
  EXPECT_FALSE(layer("frame")->getVisible());  // the companion is hidden at the end
  EXPECT_EQ("", var("done"));

  engine_->variables().erase("bin");
  // A forward wheel opens the backlog like Up, and a second forward wheel steps one page older (2
  // to 1). Esc (27) closes it and leaves page mode.
  wheel(true);
  frame();  // the backlog-in handler
  ASSERT_TRUE(inBacklog());
  wheel(true);
  EXPECT_EQ(1, backlog().currentPage());
  press(27);
  EXPECT_FALSE(inBacklog());
  EXPECT_FALSE(backlog().isPageMode());
  EXPECT_EQ("1", var("bin"));
}

// Up does nothing at first: allow is off and no page exists. Button 1 passes the first @, rp
// writes a page, and exec command=backlog opens the backlog regardless of allow. After Esc the
// next frame is back in the click wait at 二@.
TEST_F(BacklogTagsTest, TheKeyNeedsAllowAndPagesButARequestOnlyPages) {
  test::writeFile(dir_.file("main.iet"), "一@\n[rp]\n[exec command=backlog]\n二@\n[stop]\n");
  startEngine(640, 480);
  frame();
  press(38);  // not allowed, and no page yet
  EXPECT_FALSE(inBacklog());
  input_->setButton(1, true);
  frame();
  input_->setButton(1, false);
  frame();
  frame();
  // exec backlog asked for it with backlog allow off.
  EXPECT_TRUE(inBacklog());
  press(27);
  EXPECT_FALSE(inBacklog());
  frame();
  EXPECT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT));
}

// Twenty pages in a 100-pixel-high view: the newest page (19) is displayed, and the scroll maximum
// lies below -100 with the layer's top set to it, so the list is aligned to its newest end. Page
// 1's offset lies past the 4-pixel top margin.
TEST_F(BacklogTagsTest, TheScrollingViewIsBoundScrolledAndUnbound) {
  startEngine(200, 100);
  for (int i = 0; i < 20; ++i) page("頁" + std::to_string(i));
  run("backloglayer", {{"set_margin_top", "4"}, {"bind", "1"}});
  auto view = layer("backlog");
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(engine_->backlogView(), view);
  frame();
  run("backloglayer", {{"get_page_size", "n"},
                       {"get_displayed_page_min", "lo"},
                       {"get_displayed_page_max", "hi"},
                       {"get_scroll_max", "max"},
                       {"page", "1"},
                       {"get_page_offset", "off"}});
  EXPECT_EQ("20", var("n"));
  EXPECT_EQ("19", var("hi"));
  EXPECT_LT(std::stoi(var("lo")), 19);
  EXPECT_LT(std::stof(var("max")), -100.0f);
  EXPECT_FLOAT_EQ(view->getTop(), std::stof(var("max")));
  EXPECT_GT(std::stof(var("off")), 4.0f);
  // Scripts scroll by moving the layer.
  run("lyprop", {{"id", "backlog"}, {"top", "0"}});
  frame();
  EXPECT_EQ(0, backlog().displayedMin());
  // Clearing waits until nothing is displayed.
  run("backloglayer", {{"clear", "1"}});
  EXPECT_EQ(20u, backlog().pageCount());
  run("backloglayer", {{"bind", "0"}});
  EXPECT_EQ(nullptr, layer("backlog"));
  EXPECT_EQ(-1, backlog().displayedMin());
  EXPECT_EQ(0u, backlog().shownViewCount());
  run("backloglayer", {{"clear", "1"}});
  EXPECT_EQ(0u, backlog().pageCount());
  // A view that lyrename moved is still the one bind=0 takes away.
  run("backloglayer", {{"bind", "1"}});
  run("lyrename", {{"id", "backlog"}, {"to", "log"}});
  ASSERT_EQ(engine_->backlogView(), layer("log"));
  run("backloglayer", {{"bind", "0"}});
  EXPECT_EQ(nullptr, layer("log"));
}

TEST_F(BacklogTagsTest, ChgmsgLayeredOffDropsTheBinding) {
  startEngine(200, 100);
  page("一");
  run("backloglayer", {{"bind", "1"}});
  frame();
  ASSERT_EQ(0, backlog().displayedMin());
  // chgmsg layered=0 drops the binding only when its id is the view's own, "backlog"; another id
  // leaves the view in place.
  run("chgmsg", {{"id", "other"}, {"layered", "0"}});
  EXPECT_NE(nullptr, layer("backlog"));
  run("chgmsg", {{"id", "backlog"}, {"layered", "0"}});
  EXPECT_EQ(nullptr, layer("backlog"));
  EXPECT_EQ(nullptr, engine_->backlogView());
  EXPECT_EQ(-1, backlog().displayedMin());
}

TEST_F(BacklogTagsTest, ResetEndsTheViewButKeepsThePages) {
  startEngine(200, 100);
  page("一");
  run("backloglayer", {{"bind", "1"}});
  frame();
  ASSERT_EQ(1u, backlog().shownViewCount());
  // start() restarts the script. It ends the view and its binding but keeps the stored page, so
  // rebinding shows that single page as displayedMax 0.
  engine_->start();
  EXPECT_EQ(nullptr, engine_->backlogView());
  EXPECT_EQ(-1, backlog().displayedMin());
  EXPECT_EQ(0u, backlog().shownViewCount());
  EXPECT_EQ(1u, backlog().pageCount());
  run("backloglayer", {{"bind", "1"}});
  frame();
  EXPECT_EQ(0, backlog().displayedMax());
}

// The two engine-state queries write exactly these variables.
TEST_F(BacklogTagsTest, LayerAndSoundInfoWriteExactlyTheirKeys) {
  createEngine();
  // A dotted id, so the map style lists both g and g.a.
  run("lyc", {{"id", "g.a"}, {"width", "4"}, {"height", "4"}, {"color", "FF0000"}});
  run("flip", {});
  const std::vector<std::string> fields{"left",      "top",      "width",     "height",        "alpha",
                                        "xscale",    "yscale",   "rotate",    "layermode",     "negative",
                                        "grayscale", "colormultiply", "visible"};
  auto keys = [&](const std::string& prefix, bool withId) {
    std::set<std::string> out;
    for (const std::string& f : fields) out.insert(prefix + "." + f);
    if (withId) out.insert(prefix + ".id");
    return out;
  };
  // With one id the query writes the thirteen fields and no id key. An empty id writes nothing.
  run("var", {{"system", "get_layer_info"}, {"name", "one"}, {"id", "g.a"}});
  EXPECT_EQ(keys("one", false), varsUnder("one"));
  run("var", {{"system", "get_layer_info"}, {"name", "empty"}, {"id", ""}});
  EXPECT_TRUE(varsUnder("empty").empty());
  // The map style keys each entry by its layer name, adds an id key to each, and adds map.size.
  // "Map" does not match "map" and gives the numbered form: two entries of fourteen keys plus
  // size, 29 names in all.
  run("var", {{"system", "get_layer_info"}, {"name", "map"}, {"style", "map"}});
  std::set<std::string> expected = keys("map.g", true);
  for (const std::string& k : keys("map.g.a", true)) expected.insert(k);
  expected.insert("map.size");
  EXPECT_EQ(expected, varsUnder("map"));
  run("var", {{"system", "get_layer_info"}, {"name", "list"}, {"style", "Map"}});
  EXPECT_EQ("2", var("list.size"));
  EXPECT_TRUE(varsUnder("list").count("list.1.visible"));
  EXPECT_EQ(2u * (fields.size() + 1) + 1, varsUnder("list").size());

  // An unknown sound id writes only playing. With no id the query writes playing, gain, pan and
  // size, and size is 0 because nothing is playing.
  run("var", {{"system", "get_sound_info"}, {"name", "none"}, {"id", "nosuch"}});
  EXPECT_EQ((std::set<std::string>{"none.playing"}), varsUnder("none"));
  run("var", {{"system", "get_sound_info"}, {"name", "all"}});
  EXPECT_EQ((std::set<std::string>{"all.playing", "all.gain", "all.pan", "all.size"}), varsUnder("all"));
  EXPECT_EQ("0", var("all.size"));
}

}  // namespace
}  // namespace velkora
