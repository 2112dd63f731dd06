// The display tree end to end: scenes built with the layer tags and tweens
// sampled on the fixed clock, read back through get_layer_info.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "display/easing.h"
#include "support/game_run.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

// Frame n of the fixed clock.
unsigned int frameTime(int n) { return static_cast<unsigned int>(10000 + n * 1000 / 60); }

// get_layer_info's integer for a tween of a pixel property at time t.
int tweenPixels(int ease, unsigned int start, unsigned int duration, double from, double to, unsigned int t) {
  if (t <= start) return static_cast<int>(std::trunc(static_cast<float>(from)));
  if (t >= start + duration) return static_cast<int>(std::trunc(static_cast<float>(to)));
  const float value = static_cast<float>(velkora::ease(ease, t - start, from, to - from, duration));
  return static_cast<int>(std::trunc(value));
}

// The sample "left,top,alpha" of a layer at frame n.
std::string sampleAt(const GameRun& run, const std::string& layer, int frame) {
  return run.var(layer + "@" + std::to_string(frameTime(frame)));
}
int sampleField(const GameRun& run, const std::string& layer, int frame, int field) {
  std::string text = sampleAt(run, layer, frame);
  for (int i = 0; i < field; ++i) text = text.substr(text.find(',') + 1);
  return std::stoi(text.substr(0, text.find(',')));
}

TEST(LayersEndToEndTest, SceneBuiltWithLayerTags) {
  GameRun run = runGame(gameFixture("layers"), 10);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Before flip the new layer shows its fore page: the lyprop is not there
  // yet.
  EXPECT_EQ(run.var("before.left"), "0");
  EXPECT_EQ(run.var("before.alpha"), "255");
  EXPECT_EQ(run.var("before.width"), "64");
  const struct {
    const char* name;
    const char* value;
  } after[] = {{"after.left", "10"},   {"after.top", "20"},    {"after.alpha", "127"}, {"after.xscale", "200"},
               {"after.yscale", "100"}, {"after.rotate", "10"}, {"after.width", "64"},  {"after.height", "32"},
               {"after.visible", "1"}};
  for (const auto& e : after) EXPECT_EQ(run.var(e.name), e.value) << e.name;

  EXPECT_EQ(run.var("list.size"), "5");
  for (const char* path : {"bg", "ui", "ui.ok", "ui.10", "ui.9"}) {
    EXPECT_EQ(run.var(std::string("list.") + path + ".id"), path);
  }
  EXPECT_EQ(run.var("list.ui.ok.width"), "8");
  EXPECT_EQ(run.var("list.ui.ok.height"), "6");
  EXPECT_EQ(run.var("list.ui.width"), "0");  // a group has no size
  EXPECT_EQ(run.var("list.bg.child.id"), "");  // nothing below an image layer
  EXPECT_EQ(run.var("gone.left"), "");
  EXPECT_EQ(run.var("final.size"), "1");
  EXPECT_EQ(run.var("final.0.id"), "bg");

  EXPECT_EQ(run.logCount("[lyprop id=\"nothing\" left=\"1\"] 指定されたレイヤーが見つかりません。"), 1);
  EXPECT_EQ(run.logCount("[lyc file=\"nosuch.png\" id=\"broken\"] 指定されたファイルは見つからないか、非対応形式です。"), 1);
  EXPECT_EQ(run.logCount("指定されたレイヤーが見つかりません。"), 1);  // "!" is the root

  // The surface functions of the engine object.
  EXPECT_EQ(run.var("title"), "OK button");
  EXPECT_EQ(run.var("author"), "velkora");
  EXPECT_EQ(run.var("missing"), "nil");
  EXPECT_EQ(run.var("loadingtype"), "boolean");
  for (const char* message : {"Lua: bindSurfaceの引数が不正です", "Lua: bindSurfaceAsyncの引数が不正です",
                              "Lua: unbindSurfaceの引数が不正です", "Lua: loadPngCommentsで対象のファイルが見つかりません",
                              "Lua: loadPngCommentsの引数が不正です"}) {
    EXPECT_EQ(run.logCount(message), 1) << message;
  }
}

TEST(LayersEndToEndTest, TweensFollowTheClockAndTheirCurves) {
  GameRun run = runGame(gameFixture("tweens"), 130);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const unsigned int start = frameTime(1);  // registered in frame 0

  // Outside a tweenset `from` applies at once; inside, nothing moves yet.
  EXPECT_EQ(run.var("atonce.left"), "0");
  EXPECT_EQ(run.var("inset.left"), "3");
  EXPECT_EQ(run.var("inset.top"), "7");

  for (int n = 1; n <= 70; ++n) {
    const unsigned int t = frameTime(n);
    EXPECT_EQ(sampleField(run, "lin", n, 0), tweenPixels(kEaseNone, start, 1000, 0, 100, t)) << "lin frame " << n;
    EXPECT_EQ(sampleField(run, "eas", n, 0), tweenPixels(kEaseOutQuad, start + 100, 600, 0, 200, t))
        << "eas frame " << n;
  }
  EXPECT_EQ(sampleField(run, "lin", 70, 0), 100);
  EXPECT_EQ(sampleField(run, "eas", 5, 0), 0);  // still in its delay

  // The queue plays left, then top from the frame the first one ended in.
  const int firstEnd = 19;  // the first frame at or past start + 300
  ASSERT_GE(frameTime(firstEnd), start + 300);
  ASSERT_LT(frameTime(firstEnd - 1), start + 300);
  for (int n = 1; n < firstEnd; ++n) {
    EXPECT_EQ(sampleField(run, "seq", n, 0), tweenPixels(kEaseNone, start, 300, 0, 100, frameTime(n))) << n;
    EXPECT_EQ(sampleField(run, "seq", n, 1), 7) << n;  // top untouched while left runs
  }
  for (int n = firstEnd; n <= 45; ++n) {
    EXPECT_EQ(sampleField(run, "seq", n, 0), 100) << n;
    EXPECT_EQ(sampleField(run, "seq", n, 1), tweenPixels(kEaseInCubic, frameTime(firstEnd), 300, 0, 50, frameTime(n)))
        << n;
  }

  // The fading layer is deleted in the frame its tween completes.
  EXPECT_EQ(sampleField(run, "fade", firstEnd - 1, 2), 13);
  EXPECT_EQ(sampleAt(run, "fade", firstEnd).substr(0, 2), "-,");

  // The sync tween (500 ms) holds the script until the frame it ends in,
  // even though a completion handler was called meanwhile.
  EXPECT_EQ(run.var("rotated"), std::to_string(frameTime(13)));
  EXPECT_EQ(run.var("resumed"), std::to_string(frameTime(31)));
  EXPECT_GE(frameTime(31), start + 500);
  EXPECT_LT(frameTime(30), start + 500);
  EXPECT_EQ(sampleField(run, "lin", 30, 1), tweenPixels(kEaseNone, start, 500, 0, 10, frameTime(30)));

  // yoyo 1: up in the first second, back down in the next; lytweendel in the
  // middle of the way back applies 0.
  EXPECT_EQ(sampleField(run, "yo", 60, 0), tweenPixels(kEaseNone, frameTime(32), 1000, 0, 100, frameTime(60)));
  EXPECT_GT(sampleField(run, "yo", 120, 0), 40);
  EXPECT_EQ(run.var("yodel.left"), "0");
  EXPECT_EQ(run.var("end"), std::to_string(frameTime(121)));
}

}  // namespace
}  // namespace velkora
