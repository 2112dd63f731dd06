// The stage: screen fitting, the power-saving redraw rule, and the trans
// tag's statuses on a live engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "display/tween_registry.h"
#include "display/velkora_layer.h"
#include "encoding/charset.h"
#include "engine/velkora.h"
#include "image/png.h"
#include "platform/input_source_scripted.h"
#include "render/gdi_renderer.h"
#include "render/screen_fitting.h"
#include "render/stage.h"
#include "render/stage_transition.h"
#include "support/engine_test.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// Each case fits an 800 x 600 game into a window, and the expectations are traced numbers. At 1600
// x 600 without side cut the scale stays 1, the smaller of the ratios 2 and 1, and centring gives
// offsetX (1600 - 800) / 2 = 400. With side cut the larger ratio 2 is used, the image becomes 1600
// x 1200, and offsetY is (600 - 1200) / 2 = -300.
TEST(ScreenFittingTest, ScaleOffsetsAndBars) {
  using Bar = CScreenFitting::SBar;
  // window holds width then height. first and second are only read when bars is true.
  struct Case {
    const char* what;
    int window[2];
    bool sideCut;
    float scale, offsetX, offsetY;
    bool bars;
    Bar first, second;
  } cases[] = {
      {"the game's size: identity", {800, 600}, false, 1.0f, 0.0f, 0.0f, false, {}, {}},
      {"twice as wide: bars of 400 left and right",
       {1600, 600}, false, 1.0f, 400.0f, 0.0f, true, {0, 0, 400, 600}, {1200, 0, 400, 600}},
      {"twice as wide with side cut: scale 2, 300 rows cut above and below",
       {1600, 600}, true, 2.0f, 0.0f, -300.0f, false, {}, {}},
      {"twice as tall: bars of 300 above and below",
       {800, 1200}, false, 1.0f, 0.0f, 300.0f, true, {0, 0, 800, 300}, {0, 900, 800, 300}},
      {"twice the size both ways: scale 2, no bars", {1600, 1200}, false, 2.0f, 0.0f, 0.0f, false, {}, {}},
      {"a third wider: scale 1, bars of 133.5 rounded where the image edge lies",
       {1067, 600}, false, 1.0f, 133.5f, 0.0f, true, {0, 0, 134, 600}, {934, 0, 133, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The arguments are the game's width and height, then the window's width and height, then the
    // side-cut switch.
    const CScreenFitting fit = CScreenFitting::compute(800, 600, c.window[0], c.window[1], c.sideCut);
    EXPECT_FLOAT_EQ(c.scale, fit.scale());
    EXPECT_FLOAT_EQ(c.offsetX, fit.offsetX());
    EXPECT_FLOAT_EQ(c.offsetY, fit.offsetY());
    EXPECT_EQ(c.bars, fit.barsShown());
    // Only a window exactly the game's size is identity. The 1600 x 1200 case has no offsets and
    // no bars but scale 2, so it is not.
    EXPECT_EQ(c.window[0] == 800 && c.window[1] == 600, fit.isIdentity());
    // Cases without bars leave first and second default-constructed and skip the bar checks.
    if (!c.bars) continue;
    for (int i = 0; i < 2; ++i) {
      // Bar 0 is the left or top bar and bar 1 the right or bottom one. In the 1067 case the image
      // spans 133.5..933.5. The left bar is 134 wide and the right bar starts at 934, leaving 1067
      // - 934 = 133 columns.
      const Bar& want = i == 0 ? c.first : c.second;
      EXPECT_EQ(want.left, fit.bar(i).left) << i;
      EXPECT_EQ(want.top, fit.bar(i).top) << i;
      EXPECT_EQ(want.width, fit.bar(i).width) << i;
      EXPECT_EQ(want.height, fit.bar(i).height) << i;
    }
  }
}

// An engine on a 64 x 48 headless stage whose boot script stops at once;
// tags are run directly.
class StageEngineTest : public test::CEngineTest {
 protected:
  // grey.png and colour.png hold the same 8 x 6 grey value but differ in pixel format. The trans
  // tests rely on the one-channel PIXEL_A8 file being accepted as a rule and the X8R8G8B8 one
  // being refused.
  void SetUp() override {
    CEngineTest::SetUp();
    writePng("grey.png", 8, 6, 0xFF808080u, ISurface::PIXEL_A8);
    writePng("colour.png", 8, 6, 0xFF808080u, ISurface::PIXEL_X8R8G8B8);
    test::writeFile(dir_.file("main.iet"), "[stop]\n");
    // The setting is stored before startEngine, so the value a subclass returns from powerSaving()
    // is in place when the engine starts.
    CDynamicVariables::instance().setInt("ini.PowerSaving", powerSaving());
    startEngine(64, 48);
  }
  void TearDown() override {
    CEngineTest::TearDown();
    // CDynamicVariables is a process-wide instance. The setting is put back to 0 so that tests run
    // later start from the default.
    CDynamicVariables::instance().setInt("ini.PowerSaving", 0);
  }
  virtual int powerSaving() const { return 0; }

  // A layer on the back page, so that a flip shows it.
  void prepareBackPage() {
    // lyc builds on the back page, so the layer is not among the fore page's children until a flip
    // or transition.
    run("lyc", {{"id", "bg"}, {"width", "64"}, {"height", "48"}, {"color", "FF0000"}});
    ASSERT_FALSE(shown("bg"));
  }
  // A layer counts as shown when its id is a child of the stage root's fore page.
  bool shown(const std::string& id) { return engine_->stage().root()->foreChildren().count(id) != 0; }
};

using STATUS = CVelkora::STATUS;

// Type 0 flips the pages inside the tag and leaves no transition running. The time still starts an
// ordinary time wait.
TEST_F(StageEngineTest, TransTypeZeroFlipsAtOnceAndWaitsItsTime) {
  prepareBackPage();
  // The status is set to RUN first, so that the wait the tag sets is what the checks see.
  engine_->setStatus(STATUS::RUN);
  run("trans", {{"type", "0"}, {"time", "50"}});
  EXPECT_TRUE(shown("bg"));
  EXPECT_TRUE(engine_->isStatus(STATUS::TIME_WAIT));
  EXPECT_EQ(0, engine_->stage().transitionState());
}

// Without skipping, an absent input or input 1 waits for the transition to end, while 0 and 2 wait
// only for the time. The type number becomes the stage's transitionState.
TEST_F(StageEngineTest, TransInputChoosesTheWait) {
  struct Case {
    const char* type;
    const char* input;  // null: absent
    STATUS wait;
  } cases[] = {
      {"1", nullptr, STATUS::TRANSITION_WAIT}, {"1", "1", STATUS::TRANSITION_WAIT},
      {"1", "0", STATUS::TIME_WAIT},           {"1", "2", STATUS::TIME_WAIT},
      {"2", nullptr, STATUS::TRANSITION_WAIT}, {"2", "0", STATUS::TIME_WAIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + c.type + " input " + (c.input ? c.input : "absent"));
    prepareBackPage();
    engine_->setStatus(STATUS::RUN);
    // Every case passes the grey rule image and a vague value, type 1 included.
    CScriptBlock::Params params{{"type", c.type}, {"time", "1000"}, {"rule", "grey.png"}, {"vague", "16"}};
    if (c.input) params["input"] = c.input;
    // An empty result means the tag reported no error.
    EXPECT_EQ("", run("trans", params));
    EXPECT_TRUE(engine_->isStatus(c.wait)) << engine_->status();
    EXPECT_EQ(std::atoi(c.type), engine_->stage().transitionState());
    EXPECT_FALSE(shown("bg")) << "the pages flip at the end";
    // The end of the transition flips the pages and ends the wait.
    engine_->stage().finishTransition();
    // The flip is applied during this frame, not by finishTransition itself, and it also ends the
    // wait status.
    frame();
    EXPECT_TRUE(shown("bg"));
    EXPECT_EQ(0, engine_->stage().transitionState());
    EXPECT_FALSE(engine_->isStatus(c.wait)) << engine_->status();
    // Deleting bg and flipping clears it from the fore page, so the next case's prepareBackPage
    // again finds it not shown.
    run("lydel", {{"id", "bg"}});
    engine_->stage().flip();
  }
}

// skip with unread=1 followed by exec command=skip turns skipping on. Unlike the table's type 1
// with input 2, which waits only for the time, here the status is TRANSITION_WAIT.
TEST_F(StageEngineTest, TransInputTwoWaitsForInputWhileSkipping) {
  run("skip", {{"unread", "1"}});
  run("exec", {{"command", "skip"}});
  ASSERT_TRUE(engine_->isSkipping());
  prepareBackPage();
  engine_->setStatus(STATUS::RUN);
  run("trans", {{"type", "1"}, {"time", "1000"}, {"input", "2"}});
  EXPECT_TRUE(engine_->isStatus(STATUS::TRANSITION_WAIT)) << engine_->status();
  // Skipping ends the wait at the next frame: the pages flip.
  frame();
  EXPECT_TRUE(shown("bg"));
  EXPECT_EQ(0, engine_->stage().transitionState());
}

TEST_F(StageEngineTest, TransRefusesRuleImagesThatAreNotGreyAndChangesNothing) {
  prepareBackPage();
  engine_->setStatus(STATUS::RUN);
  // A rule image that is not PIXEL_A8 is refused with kMsgRuleNotGrayscale.
  EXPECT_NE(std::string::npos,
            run("trans", {{"type", "2"}, {"time", "100"}, {"rule", "colour.png"}})
                .find(kMsgRuleNotGrayscale));
  // A file that cannot be loaded gives the other message, kMsgRuleNotLoaded.
  EXPECT_NE(std::string::npos,
            run("trans", {{"type", "2"}, {"time", "100"}, {"rule", "missing.png"}}).find(kMsgRuleNotLoaded));
  // After both refusals no transition started, the status is still RUN and the back page was not
  // flipped.
  EXPECT_EQ(0, engine_->stage().transitionState());
  EXPECT_TRUE(engine_->isStatus(STATUS::RUN));
  EXPECT_FALSE(shown("bg"));
}

TEST_F(StageEngineTest, TransAndFlipDoNothingWhileDebugSkipping) {
  prepareBackPage();
  engine_->setStatus(STATUS::RUN);
  // A debug skip target above zero makes trans of either type and flip do nothing. It is set back
  // to 0 so that the fixture's teardown sees normal running.
  engine_->setDebugSkipTarget(1000);
  run("trans", {{"type", "1"}, {"time", "100"}});
  run("trans", {{"type", "0"}});
  run("flip", {});
  EXPECT_FALSE(shown("bg"));
  EXPECT_EQ(0, engine_->stage().transitionState());
  EXPECT_TRUE(engine_->isStatus(STATUS::RUN));
  engine_->setDebugSkipTarget(0);
}

TEST_F(StageEngineTest, TransitionWaitEndsOnADecideClick) {
  prepareBackPage();
  engine_->setStatus(STATUS::RUN);
  run("trans", {{"type", "1"}, {"time", "100000"}});
  ASSERT_TRUE(engine_->isStatus(STATUS::TRANSITION_WAIT));
  // Button 1 is pressed for one frame and released in the next. The pages are flipped at once
  // although the 100000 time is far from over.
  input_->setButton(1, true);
  frame();
  input_->setButton(1, false);
  frame();
  EXPECT_TRUE(shown("bg"));
  EXPECT_EQ(0, engine_->stage().transitionState());
  EXPECT_FALSE(engine_->isStatus(STATUS::TRANSITION_WAIT));
}

// Frames that only tweens change redraw only what changed: a child moving
// in a group redraws its old and new place, exactly as a whole redraw
// would draw them; a tween on a hidden layer draws nothing.
TEST_F(StageEngineTest, TweensRedrawOnlyWhatTheyChange) {
  CStage& stage = engine_->stage();
  // The headless stage's renderer is expected to be a CGdiRenderer, whose bitmap the partial draws
  // are compared against.
  auto* software = dynamic_cast<CGdiRenderer*>(&stage.renderer());
  ASSERT_NE(nullptr, software);
  run("lyc", {{"id", "bg"}, {"width", "64"}, {"height", "48"}, {"color", "203040"}});
  run("lyc", {{"id", "ui.a"}, {"width", "6"}, {"height", "6"}, {"color", "00FF00"}});
  run("lyprop", {{"id", "ui.a"}, {"left", "2"}, {"top", "2"}});
  run("lyc", {{"id", "ui.b"}, {"width", "6"}, {"height", "6"}, {"color", "0000FF"}});
  run("lyprop", {{"id", "ui.b"}, {"left", "50"}, {"top", "36"}});
  run("lyc", {{"id", "hid"}, {"width", "10"}, {"height", "10"}, {"color", "FF0000"}});
  run("lyprop", {{"id", "hid"}, {"visible", "0"}});
  run("flip", {});
  frame();
  stage.draw();
  // Frames in which tags ran redraw the whole 64-pixel width.
  EXPECT_EQ(64, stage.lastDrawnArea().width) << "tags ran: the whole screen";

  // ui.a slides from left 2 to 12. hid is invisible, so its alpha fade must not cause drawing.
  run("lytween", {{"id", "ui.a"}, {"param", "left"}, {"from", "2"}, {"to", "12"}, {"time", "170"}});
  run("lytween", {{"id", "hid"}, {"param", "alpha"}, {"from", "0"}, {"to", "255"}, {"time", "1000"}});
  // The first frame after the tweens start is drawn but not checked.
  frame();
  stage.draw();
  for (int i = 0; i < 4; ++i) {
    frame();
    stage.draw();
    const SBlendRect drawn = stage.lastDrawnArea();
    EXPECT_FALSE(drawn.isEmpty()) << i;
    // The drawn area must be under half the 64 x 48 screen.
    EXPECT_LT(drawn.width * drawn.height, 64 * 48 / 2) << i;
    // ui.a reaches row 2 + 6 = 8, and 9 rows of slack give 17. ui.b starts at row 36, so it lies
    // outside the drawn area.
    EXPECT_LE(drawn.top + drawn.height, 2 + 6 + 9) << i << ": not down to ui.b";
    // The copy covers pitch * 48 bytes from row 0, the whole bitmap after the partial draw.
    const std::vector<uint8_t> partial(software->bitmap().scanline(0),
                                       software->bitmap().scanline(0) + software->bitmap().pitch() * 48);
    // requestRedraw forces the next draw to cover the whole screen. Equal bytes show the partial
    // redraw drew exactly what a whole redraw draws.
    stage.requestRedraw();
    stage.draw();
    ASSERT_EQ(64, stage.lastDrawnArea().width);
    const std::vector<uint8_t> whole(software->bitmap().scanline(0),
                                     software->bitmap().scanline(0) + software->bitmap().pitch() * 48);
    EXPECT_TRUE(partial == whole) << i;
  }
  // The move is over; the hidden layer's fade goes on and shows nothing.
  for (int i = 0; i < 12; ++i) frame();
  // These draws use up any redraw still pending from the move's last frames. The last frame then
  // changes only the hidden layer and draws nothing.
  stage.draw();
  stage.draw();
  frame();
  stage.draw();
  EXPECT_TRUE(stage.lastDrawnArea().isEmpty());
}

class StagePowerSavingTest : public StageEngineTest {
 protected:
  // A subclass that returns 1 makes the fixture's SetUp store ini.PowerSaving 1 before the engine
  // starts.
  int powerSaving() const override { return 1; }
};

TEST_F(StagePowerSavingTest, DrawsOnlyWhatChangedOrWasAskedFor) {
  CStage& stage = engine_->stage();
  // draw returns false when it drew the frame and true when it skipped it.
  EXPECT_FALSE(stage.draw()) << "the start asks for one drawing";
  ASSERT_EQ(1, stage.powerSaving());
  EXPECT_TRUE(stage.draw()) << "nothing changed: the frame is skipped";
  // One requested redraw gives exactly one drawn frame, then skipping resumes.
  stage.requestRedraw();  // for example the window was exposed
  EXPECT_FALSE(stage.draw());
  EXPECT_TRUE(stage.draw());

  run("lyc", {{"id", "box"}, {"width", "8"}, {"height", "8"}, {"color", "00FF00"}});
  run("flip", {});
  frame();
  EXPECT_FALSE(stage.draw()) << "a new layer is a change";
  EXPECT_TRUE(stage.draw());
  run("lyprop", {{"id", "box"}, {"left", "10"}});
  run("flip", {});
  frame();
  EXPECT_FALSE(stage.draw()) << "a moved layer is a change";
  EXPECT_TRUE(stage.draw());

  // While a transition runs every frame is drawn.
  run("lyprop", {{"id", "box"}, {"left", "20"}});
  // A type 1 transition makes every following frame draw, although no tag ran in those frames.
  run("trans", {{"type", "1"}, {"time", "1000"}});
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_FALSE(stage.draw()) << i;
  }
}

}  // namespace
}  // namespace velkora
