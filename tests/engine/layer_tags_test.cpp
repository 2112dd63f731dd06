// The layer and tween tags on a live engine: what they build, the messages
// they report and what they record in the layer history.
#include <gtest/gtest.h>

#include "app/dynamic_variables.h"
#include "display/layer_history.h"
#include "display/tween.h"
#include "display/tween_registry.h"
#include "display/velkora_layer.h"
#include "encoding/charset.h"
#include "engine/velkora.h"
#include "image/png.h"
#include "render/stage.h"
#include "render/surface_manager.h"
#include "support/engine_test.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// Fixture that creates the engine without running a script; small.png is 2x2 so it can act as a
// mask of the wrong size.
class LayerTagsTest : public test::CEngineTest {
 protected:
  void SetUp() override {
    CEngineTest::SetUp();
    writePng("img.png", 8, 6);
    writePng("mask.png", 8, 6);
    writePng("small.png", 2, 2);
    createEngine();  // errors only, no trace
  }
  // Unlike the other history helper, this one lists tag names only, without modes.
  std::vector<std::string> history(const std::string& path) {
    std::vector<std::string> out;
    if (const auto* blocks = engine_->layerHistory().find(path)) {
      for (const CScriptBlock& b : *blocks) out.push_back(b.name());
    }
    return out;
  }
};

const char kNotFound[] = "指定されたレイヤーが見つかりません。";
const char kFileMessage[] = "指定されたファイルは見つからないか、非対応形式です。";

TEST_F(LayerTagsTest, LycColourRule) {
  const struct {
    const char* color;
    int format;
    int64_t pixel;
  } cases[] = {
      {"FF0000", ISurface::PIXEL_X8R8G8B8, 0xFFFF0000},   {"0x00ff00", ISurface::PIXEL_X8R8G8B8, 0xFF00FF00},
      {"0X0000FF", ISurface::PIXEL_X8R8G8B8, 0xFF0000FF}, {"80FF0000", ISurface::PIXEL_A8R8G8B8, 0x80FF0000},
      {"0x80FF0000", ISurface::PIXEL_A8R8G8B8, 0x80FF0000}, {"FF00GG", ISurface::PIXEL_A8R8G8B8, 0xFF00},
      {"", ISurface::PIXEL_A8R8G8B8, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("lyc", {{"id", "c"}, {"width", "4"}, {"height", "2"}, {"color", c.color}}), "") << c.color;
    auto surface = layer("c")->getSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->pixelBits(), c.format) << c.color;
    EXPECT_EQ(surface->pixel(3, 1), c.pixel) << c.color;
  }
  // A negative width is a bad parameter.
  EXPECT_NE(run("lyc", {{"id", "c"}, {"width", "-4"}, {"height", "2"}}).find("パラメータが不正です。"),
            std::string::npos);
}

TEST_F(LayerTagsTest, LycCentresTheAnchorAndReplacesTheOldLayerAndItsHistory) {
  run("lyc", {{"id", "g.a"}, {"file", "img.png"}});
  run("lyprop", {{"id", "g.a"}, {"left", "5"}});
  EXPECT_EQ(history("g.a"), (std::vector<std::string>{"lyc", "lyprop"}));
  auto a = layer("g.a");
  // The anchor is the image's centre: 8x6 gives (4, 3).
  EXPECT_EQ(a->getAnchorX(), 4.0f);
  EXPECT_EQ(a->getAnchorY(), 3.0f);
  EXPECT_EQ(bindings("img.png"), 1);

  // Creating g replaces the group that held g.a, so g.a and its history go, and g's new history
  // starts with this lyc.
  run("lyc", {{"id", "g"}, {"width", "2"}, {"height", "2"}});
  EXPECT_EQ(layer("g.a"), nullptr);
  EXPECT_TRUE(history("g.a").empty());
  EXPECT_EQ(history("g"), (std::vector<std::string>{"lyc"}));
  // The old subtree still sits on the fore page, so its binding is released only after the test's
  // reference is gone and a flip takes it off the page.
  a.reset();
  engine_->stage().flip();  // the old subtree leaves the fore page
  EXPECT_EQ(bindings("img.png"), 0);
}

TEST_F(LayerTagsTest, LycFailuresLeaveTheTreeAndTheBindingsAlone) {
  // A missing image or a missing mask fails the whole tag: no layer, no binding, no record.
  EXPECT_NE(run("lyc", {{"id", "x"}, {"file", "missing.png"}}).find(kFileMessage), std::string::npos);
  EXPECT_NE(run("lyc", {{"id", "x"}, {"file", "img.png"}, {"mask", "missing.png"}}).find(kFileMessage),
            std::string::npos);
  EXPECT_EQ(layer("x"), nullptr);
  EXPECT_EQ(bindings("img.png"), 0);
  EXPECT_TRUE(history("x").empty());

  // Below an image layer nothing is created, silently.
  run("lyc", {{"id", "img"}, {"file", "img.png"}});
  // Under an image layer nothing is built and no message is given.
  EXPECT_EQ(run("lyc", {{"id", "img.child"}, {"file", "img.png"}}), "");
  EXPECT_EQ(layer("img.child"), nullptr);
  EXPECT_EQ(bindings("img.png"), 1);
  EXPECT_TRUE(history("img.child").empty());

  // A mask of another size is refused and not kept bound.
  run("lyc", {{"id", "m"}, {"file", "img.png"}, {"mask", "small.png"}});
  EXPECT_EQ(layer("m")->getMaskSurface(), nullptr);
  EXPECT_EQ(bindings("small.png"), 0);
  run("lyc", {{"id", "m"}, {"file", "img.png"}, {"mask", "mask.png"}});
  EXPECT_NE(layer("m")->getMaskSurface(), nullptr);
}

TEST_F(LayerTagsTest, DebugSkippingLycLoadsNothing) {
  // Under a debug skip the file is not even opened, so a missing file gives no message; the layer
  // exists without a surface and the tag is recorded.
  engine_->setDebugSkipTarget(100);
  EXPECT_EQ(run("lyc", {{"id", "s"}, {"file", "missing.png"}}), "");
  ASSERT_NE(layer("s"), nullptr);
  EXPECT_EQ(layer("s")->getSurface(), nullptr);
  EXPECT_EQ(history("s"), (std::vector<std::string>{"lyc"}));
  // flip waits for the skip to end.
  run("flip", {});
  EXPECT_TRUE(engine_->stage().root()->foreChildren().empty());
  engine_->setDebugSkipTarget(0);
  run("flip", {});
  EXPECT_EQ(engine_->stage().root()->foreChildren().size(), 1u);
}

TEST_F(LayerTagsTest, LypropTargetsTheRootNamedLayersAndPaths) {
  // "!" names the root; alpha 51 of 255 is 0.2, applied at once since the root has a single page.
  run("lyprop", {{"id", "!"}, {"alpha", "51"}});
  EXPECT_FLOAT_EQ(engine_->stage().root()->getAlpha(), 0.2f);  // single page: at once
  auto message = std::make_shared<CDisplayObject>();
  engine_->stage().setNamedLayer("msg", message, false);
  // "~msg" names the named layer msg; an unknown name or path reports not-found and records
  // nothing.
  EXPECT_EQ(run("lyprop", {{"id", "~msg"}, {"left", "9"}}), "");
  EXPECT_EQ(message->getLeft(), 9);
  EXPECT_NE(run("lyprop", {{"id", "~other"}, {"left", "9"}}).find(kNotFound), std::string::npos);
  EXPECT_NE(run("lyprop", {{"id", "nothing"}, {"left", "9"}}).find(kNotFound), std::string::npos);
  EXPECT_TRUE(history("nothing").empty());

  run("lyc", {{"id", "bg"}, {"file", "img.png"}});
  run("lyprop", {{"id", "bg"}, {"left", "1"}, {"top", "2"}});
  // A second lyprop merges into the first block: left becomes 3 and top 2 is kept.
  run("lyprop", {{"id", "bg"}, {"left", "3"}});
  // A restoring call changes the layer but adds nothing to the block.
  run("lyprop", {{"id", "bg"}, {"alpha", "0"}}, /*restoring=*/true);
  EXPECT_EQ(history("bg"), (std::vector<std::string>{"lyc", "lyprop"}));
  EXPECT_EQ(historyAt("bg", 1).get("left"), "3");
  EXPECT_EQ(historyAt("bg", 1).get("top"), "2");
  EXPECT_FALSE(historyAt("bg", 1).has("alpha"));
  // The back page has the edits; the fore page shows them after flip.
  EXPECT_EQ(layer("bg")->getLeft(), 0);
  run("flip", {});
  EXPECT_EQ(layer("bg")->getLeft(), 3);
}

TEST_F(LayerTagsTest, LydelForgetsTheHistoryOfTheWholeSubtree) {
  run("lyc", {{"id", "a.b"}, {"file", "img.png"}});
  run("lyprop", {{"id", "a.b"}, {"left", "4"}});
  run("lyprop", {{"id", "a"}, {"top", "4"}});
  // Deleting a group drops the history of every path under it as well as its own.
  run("lydel", {{"id", "a"}});
  EXPECT_EQ(layer("a"), nullptr);
  EXPECT_TRUE(history("a.b").empty());
  EXPECT_TRUE(history("a").empty());
  EXPECT_EQ(run("lydel", {{"id", "a"}}), "");  // nothing there: silent
  // While restoring the history stays.
  run("lyc", {{"id", "k"}, {"file", "img.png"}});
  // Passing true runs the delete as a restore, which keeps the layer's history.
  run("lydel", {{"id", "k"}}, true);
  EXPECT_EQ(history("k"), (std::vector<std::string>{"lyc"}));
}

TEST_F(LayerTagsTest, LytweenRecordsEndStatesOrItselfAndSetsFromAtOnce) {
  run("lyc", {{"id", "t"}, {"file", "img.png"}});
  run("flip", {});
  run("lyprop", {{"id", "t"}, {"top", "1"}});
  // from is applied to both pages at once, so the layer starts at 30 before any frame runs.
  EXPECT_EQ(run("lytween", {{"id", "t"}, {"param", "left"}, {"from", "30"}, {"to", "60"}, {"time", "100"}}), "");
  EXPECT_EQ(layer("t")->getLeft(), 30);  // both pages, at once
  EXPECT_EQ(layer("t")->backPage()->getLeft(), 30);
  run("lytween", {{"id", "t"}, {"param", "alpha"}, {"from", "0"}, {"to", "255"}, {"yoyo", "3"}});
  run("lytween", {{"id", "t"}, {"param", "xscale"}, {"from", "50"}, {"to", "100"}, {"loop", "2"}, {"yoyo", "1"}});
  run("lytween", {{"id", "t"}, {"param", "rotate"}, {"to", "90"}, {"repeat", "-1"}});
  // Tweens with an end state are folded into the lyprop block as end values; the endless rotate,
  // with repeat -1, is kept as an lytween block of its own.
  EXPECT_EQ(history("t"), (std::vector<std::string>{"lyc", "lyprop", "lytween"}));
  const CScriptBlock& merged = historyAt("t", 1);
  EXPECT_EQ(merged.get("top"), "1");
  EXPECT_EQ(merged.get("left"), "60");
  // Three yoyo passes go from, to, from, so the alpha ends on 0; with a loop count the xscale ends
  // on to, 100.
  EXPECT_EQ(merged.get("alpha"), "0");      // odd yoyo count: ends on from
  EXPECT_EQ(merged.get("xscale"), "100");  // a loop count wins over the yoyo
  EXPECT_EQ(layer("t")->boundTweens().size(), 4u);
  // Finishing the tweens removes the lytween block, leaving the merged end values.
  run("lytweendel", {{"id", "t"}});
  EXPECT_EQ(history("t"), (std::vector<std::string>{"lyc", "lyprop"}));

  // A deleting tween records itself; finishing it deletes the layer, and
  // with it the layer's history.
  run("lyc", {{"id", "d"}, {"file", "img.png"}});
  // A tween that deletes its layer records itself; finishing it with lytweendel deletes d and its
  // history.
  run("lytween", {{"id", "d"}, {"param", "top"}, {"to", "90"}, {"time", "500"}, {"delete", "1"}});
  EXPECT_EQ(history("d"), (std::vector<std::string>{"lyc", "lytween"}));
  run("lytweendel", {{"id", "d"}});
  EXPECT_EQ(layer("d"), nullptr);
  EXPECT_TRUE(history("d").empty());
  // A tween on a missing layer reports the not-found message.
  EXPECT_NE(run("lytween", {{"id", "none"}, {"param", "left"}}).find(kNotFound), std::string::npos);
}

TEST_F(LayerTagsTest, LytweendelFinishesWithEndValues) {
  run("lyc", {{"id", "y"}, {"file", "img.png"}});
  run("flip", {});
  run("lytween", {{"id", "y"}, {"param", "left"}, {"from", "0"}, {"to", "100"}, {"time", "1000"}});
  run("lytween", {{"id", "y"}, {"param", "yscale"}, {"from", "100"}, {"to", "300"}, {"time", "1000"}});
  // Finishing sets the end values: left 100 and yscale 300 percent, which is 3.0.
  run("lytweendel", {{"id", "y"}});
  EXPECT_EQ(layer("y")->getLeft(), 100);
  EXPECT_FLOAT_EQ(layer("y")->getYScale(), 3.0f);
  EXPECT_TRUE(layer("y")->boundTweens().empty());
}

TEST_F(LayerTagsTest, TweensetBindsItsQueueToEveryTarget) {
  run("lyc", {{"id", "p"}, {"file", "img.png"}});
  run("lyc", {{"id", "q"}, {"file", "img.png"}});
  run("flip", {});
  run("lyprop", {{"id", "q"}, {"top", "7"}});
  run("flip", {});
  // Between tweenset and /tweenset the tweens go into one queue: from values are not applied and
  // nothing is bound.
  run("tweenset", {});
  run("lytween", {{"id", "p"}, {"param", "left"}, {"from", "5"}, {"to", "10"}, {"time", "100"}});
  run("lytween", {{"id", "q"}, {"param", "top"}, {"from", "0"}, {"to", "20"}, {"time", "100"}});
  EXPECT_EQ(layer("p")->getLeft(), 0);  // left alone until the queue plays it
  EXPECT_EQ(layer("q")->getTop(), 7);
  EXPECT_TRUE(layer("p")->boundTweens().empty());
  // Closing the set binds the one queue to p and to q.
  run("/tweenset", {});
  ASSERT_EQ(layer("p")->boundTweens().size(), 1u);
  EXPECT_EQ(layer("p")->boundTweens(), layer("q")->boundTweens());
  // Finishing through one target finishes the whole queue.
  run("lytweendel", {{"id", "q"}});
  EXPECT_EQ(layer("p")->getLeft(), 10);
  EXPECT_EQ(layer("q")->getTop(), 20);
  run("/tweenset", {});  // nothing open: nothing happens
}

TEST_F(LayerTagsTest, NamedLayersKeepTheirTweenIds) {
  auto message = std::make_shared<CDisplayObject>();
  engine_->stage().setNamedLayer("msg", message, false);
  // A named layer keeps its tween ids in its entry, and from is applied to the object at once.
  run("lytween", {{"id", "~msg"}, {"param", "alpha"}, {"from", "0"}, {"to", "255"}, {"time", "100"}});
  EXPECT_EQ(message->getAlpha(), 0.0f);
  ASSERT_EQ(engine_->stage().namedLayer("msg")->tweens.size(), 1u);
  const int id = *engine_->stage().namedLayer("msg")->tweens.begin();
  run("lytweendel", {{"id", "~msg"}});
  EXPECT_EQ(message->getAlpha(), 1.0f);
  // After lytweendel the tween is either gone from the registry or finished.
  EXPECT_FALSE(CTweenRegistry::instance().contains(id) &&
               !dynamic_cast<TTween<float>*>(CTweenRegistry::instance().find(id))->finished());
}

TEST_F(LayerTagsTest, LayerInfoByIdAndAsAListing) {
  run("lyc", {{"id", "bg"}, {"width", "64"}, {"height", "32"}, {"color", "FF0000"}});
  // Worked values: left 10.9 reads back as 10 and alpha 127.5 as 127; rotate -725 reads as -5,
  // that is -725 plus 720; colormultiply FF8000 is 16744448 in decimal.
  run("lyprop", {{"id", "bg"}, {"left", "10.9"}, {"alpha", "127.5"}, {"xscale", "200"}, {"rotate", "-725"},
                 {"layermode", "multiply"}, {"grayscale", "1"}, {"colormultiply", "FF8000"}, {"visible", "0"}});
  run("lyc", {{"id", "ui.ok"}, {"file", "img.png"}});
  run("flip", {});
  run("var", {{"system", "get_layer_info"}, {"name", "i"}, {"id", "bg"}});
  const struct {
    const char* key;
    const char* value;
  } expected[] = {{"i.left", "10"},     {"i.top", "0"},       {"i.width", "64"},       {"i.height", "32"},
                  {"i.alpha", "127"},   {"i.xscale", "200"},  {"i.yscale", "100"},     {"i.rotate", "-5"},
                  {"i.layermode", "2"}, {"i.negative", "0"},  {"i.grayscale", "1"},    {"i.colormultiply", "16744448"},
                  {"i.visible", "0"}};
  for (const auto& e : expected) EXPECT_EQ(var(e.key), e.value) << e.key;

  // An unknown id sets no variables, so the field reads as empty.
  run("var", {{"system", "get_layer_info"}, {"name", "none"}, {"id", "nothing"}});
  EXPECT_EQ(var("none.left"), "");

  // The map style counts three layers, bg, ui and ui.ok, and keys each by its path, the group ui
  // included.
  run("var", {{"system", "get_layer_info"}, {"name", "m"}, {"style", "map"}});
  EXPECT_EQ(var("m.size"), "3");
  EXPECT_EQ(var("m.ui.ok.id"), "ui.ok");
  EXPECT_EQ(var("m.ui.ok.width"), "8");
  EXPECT_EQ(var("m.ui.id"), "ui");
  // The list style numbers the layers from 0; their order is not fixed here, so only the set of
  // ids is checked.
  run("var", {{"system", "get_layer_info"}, {"name", "l"}});
  std::set<std::string> ids;
  for (int i = 0; i < 3; ++i) ids.insert(var("l." + std::to_string(i) + ".id"));
  EXPECT_EQ(ids, (std::set<std::string>{"bg", "ui", "ui.ok"}));
}

TEST_F(LayerTagsTest, ResetStartsWithAFreshTree) {
  run("lyc", {{"id", "bg"}, {"file", "img.png"}});
  auto old = engine_->stage().root();
  // Starting again builds a new root and empties the layer history.
  engine_->start();  // the reset path; the boot script is missing, which does not matter here
  EXPECT_NE(engine_->stage().root(), old);
  EXPECT_EQ(layer("bg"), nullptr);
  EXPECT_TRUE(engine_->layerHistory().entries().empty());
}

}  // namespace
}  // namespace velkora
