// Layer events, drag, rename, animations and lysave on a live engine: what
// the tags build, when handlers run, and what is recorded in the layer
// history.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "display/animation_layer.h"
#include "display/layer_history.h"
#include "display/tween_registry.h"
#include "display/velkora_layer.h"
#include "encoding/charset.h"
#include "engine/layer_events.h"
#include "engine/velkora.h"
#include "image/png.h"
#include "platform/input_source_scripted.h"
#include "render/stage.h"
#include "render/surface_manager.h"
#include "support/engine_test.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// The boot script: it stops at once; the handlers are labels that log their
// name into the variable "log" and return.
const char kScript[] =
    "[lua]\n"
    "function note(e, p) e:tag{\"var\", name=\"log\", data=e:var(\"log\") .. p.n .. \";\"} end\n"
    "[/lua]\n"
    "[stop]\n"
    "*a\n[calllua function=note n=a]\n[return]\n"
    "*b\n[calllua function=note n=b]\n[return]\n";

// Fixture that boots the engine on kScript, so every test starts in the stop status with the
// labels a and b ready as handlers; each handler appends its name and a semicolon to the variable
// log.
class LayerEventsTest : public test::CEngineTest {
 protected:
  void SetUp() override {
    CEngineTest::SetUp();
    // Two 8x6 files and one 16x6 file: the frame tests tell which image shows by the layer's
    // width, and the mask matches the 8x6 images so it is accepted.
    writePng("img.png", 8, 6);
    writePng("wide.png", 16, 6);
    writePng("mask.png", 8, 6);
    test::writeFile(dir_.file("main.iet"), kScript);
    startEngine(640, 480);  // errors only, no trace; runs to the stop
  }
  // Flattens a layer's recorded blocks into tag names, adding ":" and the mode when a block has
  // one, so "lyevent:init" and "lyevent:disable" stay apart; a path with no entry gives an empty
  // list.
  std::vector<std::string> history(const std::string& path) {
    std::vector<std::string> out;
    if (const auto* blocks = engine_->layerHistory().find(path)) {
      for (const CScriptBlock& b : *blocks) out.push_back(b.name() + (b.has("mode") ? ":" + b.get("mode") : ""));
    }
    return out;
  }
  std::string log() { return engine_->variables().asString("log"); }
  // Clicks the primary button at (x, y) over two frames.
  void click(int x, int y) {
    input_->move(x, y, *engine_);
    input_->setButton(1, true);
    frame();
    input_->setButton(1, false);
    frame();
  }
};

const char kNotFound[] = "指定されたレイヤーが見つかりません。";
const char kFileMessage[] = "指定されたファイルは見つからないか、非対応形式です。";
const char kBadParameter[] = "パラメータが不正です。";

TEST_F(LayerEventsTest, OverlappingButtonsWithAndWithoutPenetration) {
  // low covers x 0..19 and up, moved by left=10, covers x 10..29, so x 15 hits both and x 5 hits
  // only low.
  run("lyc", {{"id", "low"}, {"width", "20"}, {"height", "20"}, {"color", "FF0000"}});
  run("lyc", {{"id", "up"}, {"width", "20"}, {"height", "20"}, {"color", "00FF00"}});
  run("lyprop", {{"id", "up"}, {"left", "10"}});
  run("setonclick", {{"id", "low"}, {"label", "a"}});
  run("setonclick", {{"id", "up"}, {"label", "b"}});
  run("flip", {});
  click(15, 5);  // both under the pointer: only the upper one
  EXPECT_EQ(log(), "b;");
  click(5, 5);  // only the lower one
  EXPECT_EQ(log(), "b;a;");
  // Setting the handler again with penetration replaces the earlier one, so the next click at x 15
  // reaches both layers; the log gains "a;b;", the lower layer's name first.
  run("setonclick", {{"id", "up"}, {"label", "b"}, {"penetration", "1"}});
  click(15, 5);  // the upper one lets the click through
  EXPECT_EQ(log(), "b;a;a;b;");
  // Both handlers have returned, leaving the engine back in its stop status.
  EXPECT_TRUE(engine_->isStatus(STATUS::STOP));
  run("delonclick", {{"id", "up"}});
  // With up's handler removed, the same point reaches only low.
  click(15, 5);
  EXPECT_EQ(log(), "b;a;a;b;a;");
}

TEST_F(LayerEventsTest, NonPenetratingHandlersTakeTheFrame) {
  run("lyc", {{"id", "x"}, {"width", "4"}, {"height", "4"}});
  CLayerEvents& events = engine_->layerEvents();
  const size_t depth = engine_->callStack().size();
  // One block serves all four handlers; each call of a handler that runs pushes one entry on the
  // call stack, so the depth counts the runs.
  CScriptBlock block("setonclick", {{"label", "a"}}, 1);
  LayerHandler plain = events.makeHandler(kLayerEventClick, block, false);
  LayerHandler through = events.makeHandler(kLayerEventClick, block, true);
  LayerHandler over = events.makeHandler(kLayerEventRollover, block, false);
  LayerHandler out = events.makeHandler(kLayerEventRollout, block, false);
  plain();
  plain();    // taken
  through();  // penetrating: runs anyway
  over();     // rollover has its own mark
  over();
  out();  // rollout has none
  out();
  // Worked count: plain 1 + 0, through 1, over 1 + 0, out 1 + 1, which makes 5.
  EXPECT_EQ(engine_->callStack().size(), depth + 5);
  // Starting a frame clears the taken marks, so plain runs again.
  events.beginFrame();
  plain();
  EXPECT_EQ(engine_->callStack().size(), depth + 6);
}

TEST_F(LayerEventsTest, HandlersWaitForTheEndOfATransitionAndNeverRunWhileBlocked) {
  CScriptBlock block("setonclick", {{"label", "a"}}, 1);
  CLayerEvents& events = engine_->layerEvents();
  const size_t depth = engine_->callStack().size();

  // Set raw, so no status change logic runs; a handler fired now is held back instead of pushed.
  engine_->setStatusRaw(static_cast<int>(STATUS::TRANSITION_WAIT));
  events.makeHandler(kLayerEventClick, block, true)();
  EXPECT_EQ(engine_->callStack().size(), depth);  // queued
  // Leaving the transition status pushes the held handler and returns to run.
  engine_->leaveSpecialStatus();
  EXPECT_EQ(engine_->callStack().size(), depth + 1);
  EXPECT_EQ(engine_->caret().status, static_cast<int>(STATUS::RUN));

  const struct {
    STATUS status;
    bool runs;
  } cases[] = {{STATUS::RUN, true},     {STATUS::CLICK_WAIT, true}, {STATUS::STOP, true},
               {STATUS::TIME_WAIT, true}, {STATUS::HIDE, false},    {STATUS::BACKLOG, false},
               {STATUS::VIDEO_WAIT, false}, {STATUS::HTTP_WAIT, false}, {STATUS::DIALOG, false},
               {STATUS::HELD_10, false}, {STATUS::LOADING, false},  {STATUS::EXIT, false}};
  // Only run, click wait, stop and time wait let a handler start; every other listed status drops
  // it, and the dropped call is not queued for later.
  for (const auto& c : cases) {
    engine_->setStatusRaw(static_cast<int>(c.status));
    const size_t before = engine_->callStack().size();
    events.makeHandler(kLayerEventClick, block, true)();
    EXPECT_EQ(engine_->callStack().size(), before + (c.runs ? 1 : 0)) << static_cast<int>(c.status);
  }
  engine_->setStatusRaw(static_cast<int>(STATUS::STOP));
  // A pending debug skip drops handlers even in the stop status, where they otherwise run; the
  // target is cleared so later code sees no skip.
  engine_->setDebugSkipTarget(100);
  const size_t before = engine_->callStack().size();
  events.makeHandler(kLayerEventClick, block, true)();
  EXPECT_EQ(engine_->callStack().size(), before);
  engine_->setDebugSkipTarget(0);
}

TEST_F(LayerEventsTest, RolloverAndRolloutWhileThePointerMoves) {
  // The button covers x and y 100..109, so 109 is inside and 110 is outside.
  run("lyc", {{"id", "btn"}, {"width", "10"}, {"height", "10"}});
  run("lyprop", {{"id", "btn"}, {"left", "100"}, {"top", "100"}});
  run("setonrollover", {{"id", "btn"}, {"label", "a"}});
  run("setonrollout", {{"id", "btn"}, {"label", "b"}});
  run("flip", {});
  const struct {
    int x, y;
    const char* log;
  } path[] = {{0, 0, ""}, {105, 105, "a;"}, {109, 100, "a;"}, {110, 100, "a;b;"}, {50, 50, "a;b;"}, {100, 109, "a;b;a;"}};
  for (const auto& step : path) {
    input_->move(step.x, step.y, *engine_);
    frame();
    EXPECT_EQ(log(), step.log) << step.x << "," << step.y;
  }
}

TEST_F(LayerEventsTest, ALuaRolloverAndAClickInOneFrameBothReturn) {
  // The rollover and the click on one layer, then on two layers in either
  // update order.
  const struct {
    const char* over;
    const char* click;
  } cases[] = {{"btn", "btn"}, {"p1", "p2"}, {"p2", "p1"}};
  // The first case puts both handlers on one layer (btn is created twice, the second replacing the
  // first); the other two put them on two layers created in opposite orders.
  for (const auto& c : cases) {
    for (const char* id : {c.over, c.click}) run("lyc", {{"id", id}, {"width", "10"}, {"height", "10"}});
    // The rollover calls the Lua function note directly with n=r, while the click jumps to label
    // a.
    run("setonrollover", {{"id", c.over}, {"handler", "note"}, {"n", "r"}});
    run("setonclick", {{"id", c.click}, {"label", "a"}});
    run("flip", {});
    // Clears the log so each case counts only its own rounds.
    run("var", {{"name", "log"}, {"data", ""}});
    input_->move(50, 50, *engine_);
    frame();
    const size_t depth = engine_->callStack().size();
    for (int round = 0; round < 3; ++round) {
      // The pointer comes in and the button goes down in the same frame.
      input_->move(5, 5, *engine_);
      input_->setButton(1, true);
      frame();
      input_->setButton(1, false);
      frame();
      input_->move(50, 50, *engine_);
      frame();
      // An unchanged depth after each round means both the Lua rollover and the label click
      // returned, neither leaving a frame behind.
      EXPECT_EQ(engine_->callStack().size(), depth) << c.over << " " << round;
      EXPECT_TRUE(engine_->isStatus(STATUS::STOP)) << c.over << " " << round;
    }
    // Each round adds "r;" and "a;", 4 characters, so three rounds make 12.
    EXPECT_EQ(log().size(), 12u) << c.over << " " << log();
    for (const char* id : {c.over, c.click}) run("lydel", {{"id", id}});
  }
}

TEST_F(LayerEventsTest, LyeventInstallsRemovesAndSwitchesHandlersAndRecordsThat) {
  run("lyc", {{"id", "btn"}, {"width", "10"}, {"height", "10"}});
  run("flip", {});
  input_->move(300, 300, *engine_);  // away, so the first click also rolls over
  frame();
  run("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "init"}, {"label", "a"}});
  run("lyevent", {{"id", "btn"}, {"type", "rollover"}, {"mode", "init"}, {"label", "b"}});
  EXPECT_TRUE(layer("btn")->getHandler(kLayerEventClick));
  click(5, 5);
  // Coming from (300, 300), the first click also enters the layer, so the rollover's b is logged
  // before the click's a.
  EXPECT_EQ(log(), "b;a;");

  run("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "disable"}});
  // A second disable of the same type is folded into the first recorded block, which picks up the
  // extra parameter instead of adding a block.
  run("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "disable"}, {"extra", "1"}});
  EXPECT_FALSE(layer("btn")->isHandlerEnabled(kLayerEventClick));
  click(5, 5);
  EXPECT_EQ(log(), "b;a;");
  // Index 3 is the disable block, after lyc and the two inits.
  EXPECT_EQ(history("btn"), (std::vector<std::string>{"lyc", "lyevent:init", "lyevent:init", "lyevent:disable"}));
  EXPECT_EQ(historyAt("btn", 3).get("extra"), "1");  // merged into the one disable

  // Enabling removes the disable block rather than recording an enable.
  run("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "enable"}});
  EXPECT_EQ(history("btn"), (std::vector<std::string>{"lyc", "lyevent:init", "lyevent:init"}));
  click(5, 5);
  EXPECT_EQ(log(), "b;a;a;");

  // Reset removes the click handler and its init block and leaves the kind enabled; the remaining
  // init is the rollover one.
  run("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "reset"}});
  EXPECT_FALSE(layer("btn")->getHandler(kLayerEventClick));
  EXPECT_TRUE(layer("btn")->isHandlerEnabled(kLayerEventClick));
  EXPECT_EQ(history("btn"), (std::vector<std::string>{"lyc", "lyevent:init"}));
  EXPECT_EQ(historyAt("btn", 1).get("type"), "rollover");

  // A replay changes the layer but records nothing; unknown types and modes
  // do nothing at all.
  run("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "init"}, {"label", "a"}}, true);
  EXPECT_TRUE(layer("btn")->getHandler(kLayerEventClick));
  run("lyevent", {{"id", "btn"}, {"type", "tap"}, {"mode", "init"}, {"label", "a"}});
  run("lyevent", {{"id", "btn"}, {"type", "click"}, {"mode", "toggle"}});
  run("lyevent", {{"id", "nothing"}, {"type", "click"}, {"mode", "disable"}});
  EXPECT_EQ(history("btn"), (std::vector<std::string>{"lyc", "lyevent:init"}));
  // A missing layer gets no history entry at all.
  EXPECT_EQ(history("nothing"), std::vector<std::string>{});
}

TEST_F(LayerEventsTest, DisablingOnAGroupReachesTheSubtreeOnBothPages) {
  run("lyc", {{"id", "ui.a"}, {"width", "4"}, {"height", "4"}});
  run("lyc", {{"id", "ui.sub.b"}, {"width", "4"}, {"height", "4"}});
  run("flip", {});
  // Give the group a back child map of its own: c exists on the back page
  // only until the next flip.
  run("lyc", {{"id", "ui.c"}, {"width", "4"}, {"height", "4"}});
  auto ui = layer("ui");
  ASSERT_NE(&ui->foreChildren(), &ui->backChildren());
  ASSERT_EQ(ui->foreChildren().count("c"), 0u);

  // init and reset on a group change nothing; the set tags neither.
  run("lyevent", {{"id", "ui"}, {"type", "click"}, {"mode", "init"}, {"label", "a"}});
  run("setonclick", {{"id", "ui"}, {"label", "a"}});
  EXPECT_FALSE(ui->getHandler(kLayerEventClick));
  for (const char* path : {"ui.a", "ui.sub.b", "ui.c"}) {
    EXPECT_FALSE(layer(path)->getHandler(kLayerEventClick)) << path;
  }

  // Disabling on a group walks the fore and the back child maps and nested groups, so ui.c, ui.a
  // and ui.sub.b all lose rollover.
  run("lyevent", {{"id", "ui"}, {"type", "rollover"}, {"mode", "disable"}});
  const auto enabled = [&](const std::shared_ptr<ILayer>& l) { return l->isHandlerEnabled(kLayerEventRollover); };
  for (const auto& entry : ui->foreChildren()) EXPECT_FALSE(enabled(entry.second)) << "fore " << entry.first;
  for (const auto& entry : ui->backChildren()) EXPECT_FALSE(enabled(entry.second)) << "back " << entry.first;
  EXPECT_FALSE(enabled(layer("ui.sub.b")));
  EXPECT_TRUE(layer("ui.a")->isHandlerEnabled(kLayerEventClick));  // other kinds untouched
  // Recorded as given (the init replays as the same nothing).
  EXPECT_EQ(history("ui"), (std::vector<std::string>{"lyevent:init", "lyevent:disable"}));

  // Enabling clears the kind again on every layer under the group, including the back-only ui.c,
  // and removes the disable block.
  run("lyevent", {{"id", "ui"}, {"type", "rollover"}, {"mode", "enable"}});
  for (const char* path : {"ui.a", "ui.sub.b", "ui.c"}) EXPECT_TRUE(enabled(layer(path))) << path;
  EXPECT_EQ(history("ui"), std::vector<std::string>{"lyevent:init"});
}

TEST_F(LayerEventsTest, LydragStartsADragOnADraggableLayer) {
  // lydrag on an unknown id reports the not-found message.
  EXPECT_NE(run("lydrag", {{"id", "nothing"}}).find(kNotFound), std::string::npos);
  run("lyc", {{"id", "d"}, {"width", "10"}, {"height", "10"}});
  run("flip", {});
  // The pointer position when lydrag runs is the drag's starting point.
  input_->move(50, 60, *engine_);
  frame();
  EXPECT_EQ(run("lydrag", {{"id", "d"}}), "");
  // The flip swaps the pages, so the fore layer is fetched again after each flip.
  auto image = std::dynamic_pointer_cast<CLayer>(layer("d")->foreLayer());
  EXPECT_FALSE(image->isDragging());  // not draggable
  // The drag area bounds the layer's position to x 0..99 and y 0..49.
  run("lyprop", {{"id", "d"}, {"draggable", "1"}, {"dragarea", "0,0,99,49"}});
  run("flip", {});
  image = std::dynamic_pointer_cast<CLayer>(layer("d")->foreLayer());
  run("lydrag", {{"id", "d"}});
  ASSERT_TRUE(image->isDragging());
  // The layer follows while the button is down, bounded by its area.
  input_->setButton(1, true);
  input_->move(70, 200, *engine_);
  frame();
  // Worked numbers: the pointer moved from (50, 60) to (70, 200), a step of (20, 140) from the
  // layer's origin at (0, 0); left becomes 20 and top would be 140 but is held at 49 by the drag
  // area.
  EXPECT_EQ(layer("d")->getLeft(), 20);
  EXPECT_EQ(layer("d")->getTop(), 49);
  // Releasing the button ends the drag on the next frame.
  input_->setButton(1, false);
  frame();
  EXPECT_FALSE(image->isDragging());
}

TEST_F(LayerEventsTest, LyrenameMovesTheSubtreeAndWhatIsKeptUnderItsPaths) {
  run("lyc", {{"id", "ui.a"}, {"file", "img.png"}});
  run("lyprop", {{"id", "ui.a"}, {"left", "5"}});
  // The group-level disable is recorded under ui, so it must move to menu with the group.
  run("lyevent", {{"id", "ui"}, {"type", "click"}, {"mode", "disable"}});
  run("lyc", {{"id", "old"}, {"width", "2"}, {"height", "2"}});
  // old is a colour layer with a surface, so old.x is not created; this gives old a surface for
  // the later failing move into old.inner.
  run("lyc", {{"id", "old.x"}, {"width", "2"}, {"height", "2"}});  // below an image: nothing
  // Renaming moves the whole subtree and moves every history entry under the old prefix to the new
  // one.
  EXPECT_EQ(run("lyrename", {{"id", "ui"}, {"to", "menu"}}), "");
  EXPECT_EQ(layer("ui"), nullptr);
  ASSERT_NE(layer("menu.a"), nullptr);
  EXPECT_EQ(history("ui"), std::vector<std::string>{});
  EXPECT_EQ(history("ui.a"), std::vector<std::string>{});
  EXPECT_EQ(history("menu"), std::vector<std::string>{"lyevent:disable"});
  EXPECT_EQ(history("menu.a"), (std::vector<std::string>{"lyc", "lyprop"}));
  // The moved blocks name the new place, so a replay rebuilds it there.
  EXPECT_EQ(historyAt("menu.a", 0).get("id"), "menu.a");
  EXPECT_EQ(historyAt("menu.a", 1).get("id"), "menu.a");
  EXPECT_EQ(historyAt("menu", 0).get("id"), "menu");

  // Moving onto an existing layer replaces it and forgets its history.
  EXPECT_EQ(run("lyrename", {{"id", "menu.a"}, {"to", "old"}}), "");
  EXPECT_EQ(history("old"), (std::vector<std::string>{"lyc", "lyprop"}));
  EXPECT_EQ(layer("old")->getSurface()->width(), 8);
  EXPECT_EQ(bindings("img.png"), 1);

  // Failures leave the tree and the histories alone.
  EXPECT_NE(run("lyrename", {{"id", "nothing"}, {"to", "x"}}).find(kNotFound), std::string::npos);
  run("lyc", {{"id", "g.child"}, {"width", "2"}, {"height", "2"}});
  // A layer cannot move into its own subtree, under a layer with a surface, or to an empty path;
  // each reports the bad-parameter message and changes nothing.
  EXPECT_NE(run("lyrename", {{"id", "g"}, {"to", "g.child.inner"}}).find(kBadParameter), std::string::npos);
  EXPECT_NE(run("lyrename", {{"id", "g"}, {"to", "old.inner"}}).find(kBadParameter), std::string::npos);
  EXPECT_NE(run("lyrename", {{"id", "g"}, {"to", ""}}).find(kBadParameter), std::string::npos);
  EXPECT_NE(layer("g.child"), nullptr);
  EXPECT_EQ(history("g.child"), std::vector<std::string>{"lyc"});

  // Replayed: the tree moves, the histories stay.
  run("lyrename", {{"id", "g"}, {"to", "h"}}, true);
  EXPECT_NE(layer("h.child"), nullptr);
  EXPECT_EQ(history("g.child"), std::vector<std::string>{"lyc"});
}

TEST_F(LayerEventsTest, LyrenameCarriesAMessageLayersNamedEntry) {
  run("lyc", {{"id", "msg"}, {"width", "2"}, {"height", "2"}});
  auto object = engine_->stage().root()->find("msg");
  // Registers msg as a named layer whose entry is marked layered; side is an unrelated entry that
  // must survive the rename.
  engine_->stage().setNamedLayer("msg", object, true);
  engine_->stage().setNamedLayer("side", std::make_shared<CDisplayObject>(), false);
  // The page records under the new name hold a stale block, so the move must replace them rather
  // than append.
  engine_->records().pages["msg"].push_back(CScriptBlock("print", {{"text", "hello"}}, 1));
  engine_->records().pages["talk"].push_back(CScriptBlock("print", {{"text", "stale"}}, 1));
  // Renaming a layer that is a named entry also moves its entry and its page records to the new
  // name.
  run("lyrename", {{"id", "msg"}, {"to", "talk"}});
  EXPECT_EQ(engine_->records().pages.count("msg"), 0u);
  ASSERT_EQ(engine_->records().pages["talk"].size(), 1u);
  EXPECT_EQ(engine_->records().pages["talk"][0].get("text"), "hello");
  EXPECT_EQ(engine_->stage().namedLayer("msg"), nullptr);
  ASSERT_NE(engine_->stage().namedLayer("talk"), nullptr);
  EXPECT_EQ(engine_->stage().namedLayer("talk")->object, object);
  EXPECT_TRUE(engine_->stage().namedLayer("talk")->layered);
  EXPECT_NE(engine_->stage().namedLayer("side"), nullptr);
}

TEST_F(LayerEventsTest, AnimeBuildsAnimationsAndRecordsItsTags) {
  // init builds a layer set whose back page is an animation layer with the file as its frame at
  // time 0.
  EXPECT_EQ(run("anime", {{"id", "an"}, {"mode", "init"}, {"file", "img.png"}, {"loop", "2"}, {"left", "3"}}), "");
  auto set = layer("an");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->kind(), CLayerSet::KIND_CONTENT);
  auto anim = std::dynamic_pointer_cast<CAnimationLayer>(set->backPage());
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->loopCount(), 2);
  auto first = anim->frames().at(0);
  // Worked numbers: img.png is 8x6, so the frame's anchor is half of that, (4, 3); the tag's left
  // goes to the frame while the set itself stays at 0.
  EXPECT_EQ(first->getLeft(), 3);      // the tag's properties go to the frame
  EXPECT_EQ(first->getAnchorX(), 4);   // turning about its centre
  EXPECT_EQ(first->getAnchorY(), 3);
  EXPECT_EQ(set->getLeft(), 0);

  // Each add puts a frame at its time; end puts an empty slot at time 300.
  run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "wide.png"}, {"time", "100"}});
  run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "img.png"}, {"mask", "mask.png"}, {"time", "200"}});
  run("anime", {{"id", "an"}, {"mode", "end"}, {"time", "300"}});
  // An add after end is recorded but builds nothing, and the image it loaded is released at once.
  run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "img.png"}, {"time", "0"}});  // ignored
  // Frames at 0, 100, 200 and the empty slot at 300 make 4.
  EXPECT_EQ(anim->frames().size(), 4u);
  EXPECT_EQ(anim->frames().at(300), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<ILayer>(anim->frames().at(200))->getMaskSurface()->width(), 8);
  EXPECT_EQ(history("an"), (std::vector<std::string>{"anime:init", "anime:add", "anime:add", "anime:end", "anime:add"}));
  // img.png is bound by the frames at 0 and 200; mask.png by the frame at 200.
  EXPECT_EQ(bindings("img.png"), 2);  // the frame for time 0 went back at once
  EXPECT_EQ(bindings("mask.png"), 1);

  // Replacing a frame gives its images back.
  run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "img.png"}, {"time", "200"}});
  EXPECT_EQ(bindings("mask.png"), 0);
  EXPECT_EQ(bindings("img.png"), 2);

  // Messages.
  EXPECT_NE(run("anime", {{"id", "an"}, {"mode", "play"}}).find("modeパラメータが不正です。"), std::string::npos);
  EXPECT_NE(run("anime", {{"id", "nothing"}, {"mode", "end"}, {"time", "5"}}).find("指定されたアニメーションが見つかりません。"),
            std::string::npos);
  run("lyc", {{"id", "pic"}, {"width", "2"}, {"height", "2"}});
  // pic is a plain layer, not an animation, so add fails after loading its frame; that frame's
  // image is returned.
  EXPECT_NE(run("anime", {{"id", "pic"}, {"mode", "add"}, {"file", "img.png"}, {"time", "5"}})
                .find("指定されたアニメーションが見つかりません。"),
            std::string::npos);
  EXPECT_EQ(bindings("img.png"), 2);  // the frame built for nothing went back
  EXPECT_NE(run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "none.png"}, {"time", "5"}}).find(kFileMessage),
            std::string::npos);
  EXPECT_NE(run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "img.png"}, {"mask", "none.png"}, {"time", "5"}})
                .find(kFileMessage),
            std::string::npos);
  EXPECT_EQ(bindings("img.png"), 2);
  // Five blocks from above plus the replacing add make 6; none of the failing calls added one.
  EXPECT_EQ(history("an").size(), 6u);  // failures are not recorded

  // animedel is lydel: the layer, its history and its frames' images go.
  anim.reset();
  set.reset();
  run("animedel", {{"id", "an"}});
  run("flip", {});
  EXPECT_EQ(layer("an"), nullptr);
  EXPECT_EQ(history("an"), std::vector<std::string>{});
  EXPECT_EQ(bindings("img.png"), 0);
  EXPECT_EQ(bindings("wide.png"), 0);
}

TEST_F(LayerEventsTest, AnimeInitReplacesTheLayerAndShowsFramesOnTheFrameClock) {
  // The existing plain layer and its lyc block are replaced by the animation, as the history
  // shows.
  run("lyc", {{"id", "an"}, {"width", "2"}, {"height", "2"}});
  run("anime", {{"id", "an"}, {"mode", "init"}, {"file", "img.png"}, {"loop", "0"}});
  run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "wide.png"}, {"time", "100"}});
  EXPECT_EQ(history("an"), (std::vector<std::string>{"anime:init", "anime:add"}));
  run("flip", {});
  // Frame time is counted from this frame; with about 17 ms per frame, five more frames reach 85
  // ms and a sixth reaches 102 ms, past the frame at 100.
  frame();  // the animation starts here
  EXPECT_EQ(layer("an")->getWidth(), 8);
  for (int i = 0; i < 5; ++i) frame();  // 85 ms
  EXPECT_EQ(layer("an")->getWidth(), 8);
  frame();  // 102 ms
  EXPECT_EQ(layer("an")->getWidth(), 16);
}

TEST_F(LayerEventsTest, DebugSkippingAnimeLoadsNothingButKeepsItsTags) {
  // Under a debug skip the set is built with no images, as an image-kind layer, but both tags are
  // still recorded so a later replay can load them.
  engine_->setDebugSkipTarget(1000);
  run("anime", {{"id", "an"}, {"mode", "init"}, {"file", "img.png"}});
  run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "img.png"}, {"time", "100"}});
  engine_->setDebugSkipTarget(0);
  auto set = layer("an");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->kind(), CLayerSet::KIND_IMAGE);
  EXPECT_EQ(set->getSurface(), nullptr);
  EXPECT_EQ(bindings("img.png"), 0);
  EXPECT_EQ(history("an"), (std::vector<std::string>{"anime:init", "anime:add"}));
}

TEST_F(LayerEventsTest, LyeditChangesOnlyThisLayersPixels) {
  // a and b share the one loaded img.png surface, so it is bound twice.
  run("lyc", {{"id", "a"}, {"file", "img.png"}, {"mask", "mask.png"}});
  run("lyc", {{"id", "b"}, {"file", "img.png"}});
  EXPECT_EQ(bindings("img.png"), 2);
  // The edit leaves the shared surface to b and works on a copy for a; a's mask is released as
  // part of the edit.
  EXPECT_EQ(run("lyedit", {{"id", "a"}, {"mode", "negative"}}), "");
  // a got a private copy (and lost its mask); b still shows the file.
  EXPECT_NE(layer("a")->getSurface(), layer("b")->getSurface());
  // img.png's pixel is 0xFF00FF00, and its negative is 0xFF00FF00 inverted in red, green and blue,
  // giving 0xFFFF00FF.
  EXPECT_EQ(layer("a")->getSurface()->pixel(0, 0), 0xFFFF00FF);
  EXPECT_EQ(layer("b")->getSurface()->pixel(0, 0), 0xFF00FF00);
  EXPECT_EQ(layer("a")->getMaskSurface(), nullptr);
  EXPECT_EQ(bindings("img.png"), 1);
  EXPECT_EQ(bindings("mask.png"), 0);
  EXPECT_EQ(history("a"), (std::vector<std::string>{"lyc", "lyedit:negative"}));

  // The last user is changed in place; the file is loaded afresh next time.
  run("lyedit", {{"id", "b"}, {"mode", "add"}, {"color", "0x80FF0000"}});
  EXPECT_EQ(layer("b")->getSurface()->pixel(0, 0), 0xFFFFFF00);
  EXPECT_EQ(bindings("img.png"), 0);
  // A new lyc of the same file loads it again and shows the unedited pixel.
  run("lyc", {{"id", "c"}, {"file", "img.png"}});
  EXPECT_EQ(layer("c")->getSurface()->pixel(0, 0), 0xFF00FF00);

  // An unknown mode does nothing and reports nothing.
  EXPECT_EQ(run("lyedit", {{"id", "c"}, {"mode", "blur"}}), "");
  EXPECT_EQ(layer("c")->getSurface()->pixel(0, 0), 0xFF00FF00);

  // Failures are reported and not recorded.
  EXPECT_NE(run("lyedit", {{"id", "nothing"}, {"mode", "gray"}}).find(kNotFound), std::string::npos);
  run("lyc", {{"id", "g.x"}, {"width", "2"}, {"height", "2"}});
  // g exists only as the group above g.x and has no surface.
  EXPECT_NE(run("lyedit", {{"id", "g"}, {"mode", "gray"}}).find("このレイヤーにはサーフェイスがありません。"),
            std::string::npos);
  // blend with a missing file reports the file message.
  EXPECT_NE(run("lyedit", {{"id", "c"}, {"mode", "blend"}, {"file", "none.png"}}).find(kFileMessage),
            std::string::npos);
  EXPECT_EQ(history("g"), std::vector<std::string>{});
  EXPECT_EQ(history("c"), (std::vector<std::string>{"lyc", "lyedit:blur"}));
}

// Covers an edit that walks the frames in time order and stops at the first frame that has no
// surface.
TEST_F(LayerEventsTest, LyeditOnAnAnimationEditsFramesUntilOneHasNoSurface) {
  // other shares img.png with the frames at 0 and 200, so an edit on a shared frame must copy.
  run("lyc", {{"id", "other"}, {"file", "img.png"}});
  run("anime", {{"id", "an"}, {"mode", "init"}, {"file", "img.png"}});
  run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "wide.png"}, {"time", "100"}});
  run("anime", {{"id", "an"}, {"mode", "add"}, {"file", "img.png"}, {"time", "200"}});
  run("anime", {{"id", "an"}, {"mode", "end"}, {"time", "300"}});
  auto anim = std::dynamic_pointer_cast<CAnimationLayer>(layer("an")->forePage());
  ASSERT_NE(anim, nullptr);
  // An empty layer at 150 sits between the frames at 100 and 200, so the walk edits 0 and 100 and
  // stops there.
  anim->addFrame(std::make_shared<CLayer>(), 150);  // a frame without an image
  const auto pixel = [&](uint32_t time) {
    return std::dynamic_pointer_cast<ILayer>(anim->frames().at(time))->getSurface()->pixel(0, 0);
  };
  const std::string message = run("lyedit", {{"id", "an"}, {"mode", "gray"}});
  EXPECT_NE(message.find("このアニメーションレイヤーにはサーフェイスが含まれていないフレームがあります。"),
            std::string::npos);
  EXPECT_EQ(pixel(0), 0xFF959595);  // 0.586611 * 255
  EXPECT_EQ(pixel(100), 0xFF959595);
  // The frame at 200 comes after the stop and is untouched, as is other's surface.
  EXPECT_EQ(pixel(200), 0xFF00FF00);  // after the failing frame
  EXPECT_EQ(layer("other")->getSurface()->pixel(0, 0), 0xFF00FF00);
  // A failed edit is not recorded: the four anime blocks only.
  EXPECT_EQ(history("an").size(), 4u);  // not recorded
  // Frame 0 moved to a private copy, leaving img.png bound by other and the frame at 200.
  EXPECT_EQ(bindings("img.png"), 2);    // other and the frame at 200
  EXPECT_EQ(bindings("wide.png"), 0);   // changed in place, out of the cache

  // While a debug skip passes it, even the failed edit is kept.
  engine_->setDebugSkipTarget(1000);
  run("lyedit", {{"id", "an"}, {"mode", "gray"}});
  engine_->setDebugSkipTarget(0);
  // During the skip the edit is recorded even though it fails.
  EXPECT_EQ(history("an").size(), 5u);

  // The frames' bindings still balance when the animation goes.
  run("lydel", {{"id", "an"}});
  anim.reset();
  run("flip", {});
  EXPECT_EQ(bindings("img.png"), 1);
}

TEST_F(LayerEventsTest, LysaveWritesThePngIntoTheSaveFolder) {
  std::filesystem::create_directories(dir_.file("save"));
  run("lyc", {{"id", "pic"}, {"width", "3"}, {"height", "2"}, {"color", "80FF0000"}});
  // A name without an extension gets .png added, and a subfolder under save is created; a name
  // already ending in PNG in upper case is kept as given.
  EXPECT_EQ(run("lysave", {{"id", "pic"}, {"file", "shots/pic"}}), "");
  EXPECT_EQ(run("lysave", {{"id", "pic"}, {"file", "same.PNG"}}), "");
  for (const char* name : {"save/shots/pic.png", "save/same.PNG"}) {
    std::string bytes = test::readFile(dir_.file(name));
    ASSERT_FALSE(bytes.empty()) << name;
    // Each saved file is read back through the surface manager under one name, so the surface is
    // released and its cache entry dropped before the next file is copied over it.
    test::writeFile(dir_.file("copy.png"), bytes);
    auto loaded = engine_->stage().surfaces().get("copy.png");
    ASSERT_NE(loaded, nullptr) << name;
    EXPECT_EQ(loaded->width(), 3);
    // The saved PNG keeps the colour layer's alpha of 0x80.
    EXPECT_EQ(loaded->pixel(1, 1), 0x80FF0000);
    engine_->stage().surfaces().release(loaded);
    engine_->stage().surfaces().dropCache("copy.png");
  }
  EXPECT_NE(run("lysave", {{"id", "nothing"}, {"file", "x"}}).find(kNotFound), std::string::npos);
  run("lyc", {{"id", "group.child"}, {"width", "2"}, {"height", "2"}});
  // A group has no surface to save.
  EXPECT_NE(run("lysave", {{"id", "group"}, {"file", "x"}}).find("このレイヤーにはサーフェイスがありません。"),
            std::string::npos);
}

}  // namespace
}  // namespace velkora
