// Input driving the engine end to end: clicks, keys, roles and modes played
// from an input timeline.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/surface.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/gpu_support.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

std::string varAt(const GameRun& run, int frame, const char* name) {
  return test::parseFlatJson(test::readFile(run.scratchFile(std::to_string(frame) + ".json")))[name];
}

std::string varsAt(std::initializer_list<int> frames) {
  std::string out;
  for (int frame : frames) out += std::to_string(frame) + " vars @OUT@/" + std::to_string(frame) + ".json\n";
  return out;
}

TEST(InputEngineTest, ClicksHideShowKeyEventsAndReload) {
  GameRun run = runGame(gameFixture("keys"), 40,
                        "5 click 100 100\n"
                        "10 key 32\n"
                        "15 key 32\n"
                        "20 key 75\n"
                        "25 click 100 100\n"
                        "30 key 116\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.var("phase"), "3");
  EXPECT_EQ(run.var("hidein"), "0");
  EXPECT_EQ(run.var("hideout"), "1");
  EXPECT_EQ(run.var("kpressed"), "2");
  EXPECT_NE(run.output.find("[デバッグ]"), std::string::npos) << run.output;  // F5 in debug mode
}

TEST(InputEngineTest, AutomaticModeAdvancesAndAClickStopsIt) {
  GameRun run = runGame(gameFixture("automode"), 50,
                        "5 key 65\n" + varsAt({17, 18, 30}) + "31 click 10 10\n" + varsAt({32, 39}) +
                            "40 click 10 10\n" + varsAt({41}));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Started at frame 5 (10083 ms): the first wait ends 200 ms later at frame
  // 17, the next one 200 ms after frame 18 at frame 30.
  EXPECT_EQ(varAt(run, 17, "phase"), "1");
  EXPECT_EQ(varAt(run, 18, "phase"), "2");
  EXPECT_EQ(varAt(run, 30, "phase"), "2");
  EXPECT_EQ(varAt(run, 32, "phase"), "3");
  EXPECT_EQ(varAt(run, 32, "s.status.automode"), "0");  // the click stopped it...
  EXPECT_EQ(varAt(run, 39, "phase"), "3");               // ...and the wait is a click wait again
  EXPECT_EQ(varAt(run, 41, "phase"), "4");
}

TEST(InputEngineTest, CommandSkipAndControlSkip) {
  GameRun run = runGame(gameFixture("skipping"), 50,
                        "5 key 16\n" + varsAt({20}) + "20 click 10 10\n" + varsAt({21}) +
                            "30 keydown 17\n" + varsAt({35}) + "40 keyup 17\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // One click wait per frame from frame 5 to 19; the click at 20 stops it.
  EXPECT_EQ(varAt(run, 20, "n"), "15");
  EXPECT_EQ(varAt(run, 21, "n"), "15");
  EXPECT_EQ(varAt(run, 35, "s.status.controlskip"), "1");
  // Ctrl held for frames 30 to 39.
  EXPECT_EQ(run.var("n"), "25");
  EXPECT_EQ(run.var("s.status.commandskip"), "0");
  EXPECT_EQ(run.var("s.status.controlskip"), "0");
}

TEST(InputEngineTest, RightButtonOpensAndClosesTheMenu) {
  GameRun run = runGame(gameFixture("rclickmouse"), 30,
                        "5 down 2\n6 up 2\n" + varsAt({8}) + "10 down 2\n11 up 2\n15 click 10 10\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(varAt(run, 8, "menu"), "open");
  EXPECT_EQ(run.var("menu"), "left");
  EXPECT_EQ(run.var("notreached"), "");
  EXPECT_EQ(run.var("phase"), "2");
}

// The arrow keys at a stop among two buttons (a at 20,20 and b at 20,100,
// both 100 x 40, on black): the focused one gets a 2-pixel frame just
// outside it, white outside and black inside; a mouse motion hides it, the
// keys bring it back, and Enter clicks (the background turns yellow) and
// ends it. With both renderers and in a window of twice the game's size
// (the frame is in game pixels, scaled like the game).
TEST(InputEngineTest, ArrowKeysDrawAFocusFrameThatTheMouseHides) {
  std::vector<std::pair<std::string, int>> runs = {{"software", 1}, {"software", 2}};
  if (test::gpuAvailable()) runs.push_back({"gpu", 1});
  for (const auto& [renderer, scale] : runs) {
    SCOPED_TRACE(renderer + " x" + std::to_string(scale));
    std::vector<std::string> args = {"--renderer", renderer};
    if (scale != 1) args.insert(args.end(), {"--window", std::to_string(256 * scale) + "x" + std::to_string(192 * scale)});
    GameRun run = runGame(gameFixture("choice_keys"), 24,
                          "3 shot @OUT@/none.png\n"
                          "4 key 40\n"
                          "6 shot @OUT@/a.png\n"
                          "7 key 40\n"
                          "9 shot @OUT@/b.png\n"
                          "10 move 200 180\n"
                          "12 shot @OUT@/moved.png\n"
                          "13 key 38\n"
                          "15 shot @OUT@/back.png\n"
                          "16 key 13\n"
                          "20 shot @OUT@/clicked.png\n",
                          args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Game pixels and the colour each shot shows there (0xRRGGBB).
    struct SCheck {
      const char* shot;
      int x, y;
      uint32_t rgb;
    };
    const SCheck checks[] = {
        {"none", 18, 40, 0x000000},    {"none", 19, 40, 0x000000},   {"a", 18, 40, 0xFFFFFF},
        {"a", 19, 40, 0x000000},       {"a", 20, 40, 0xFF0000},      {"a", 121, 40, 0xFFFFFF},
        {"a", 120, 40, 0x000000},      {"a", 70, 18, 0xFFFFFF},      {"a", 70, 61, 0xFFFFFF},
        {"a", 18, 120, 0x000000},      {"b", 18, 120, 0xFFFFFF},     {"b", 70, 98, 0xFFFFFF},
        {"b", 70, 141, 0xFFFFFF},      {"b", 20, 120, 0x0000FF},     {"b", 18, 40, 0x000000},
        {"moved", 18, 120, 0x000000},  {"moved", 70, 98, 0x000000},  {"back", 18, 40, 0xFFFFFF},
        {"back", 18, 120, 0x000000},   {"clicked", 150, 150, 0xFFFF00}, {"clicked", 18, 40, 0xFFFF00},
    };
    for (const SCheck& check : checks) {
      CSurface shot;
      ASSERT_FALSE(test::loadPngFile(run.scratchFile(std::string(check.shot) + ".png"), shot)) << check.shot;
      // Scaled, a pixel near the game pixel's centre: filtering mixes in
      // at most a quarter of a neighbour.
      const uint32_t shown =
          static_cast<uint32_t>(shot.pixel(check.x * scale + scale / 2, check.y * scale + scale / 2)) & 0xFFFFFF;
      bool near = true;
      for (int shift : {0, 8, 16}) {
        near = near && std::abs(static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((check.rgb >> shift) & 0xFF)) <= 0x50;
      }
      EXPECT_TRUE(near) << check.shot << " (" << check.x << ", " << check.y << "): " << std::hex << shown << " for "
                        << check.rgb;
    }
  }
}

}  // namespace
}  // namespace velkora
