// The bundled demo game played headless from the title to the ending and
// back, with the same input timeline that tools/dev/demo.sh plays: the
// variables it sets, a screenshot of each key moment against golden images
// (tests/games/demo/golden/), and the packed copy (demo-packed/root.pfs,
// made by the build) drawing exactly the same frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::GameRun;
using test::runGame;

const std::string kDemoFolder = std::string(VELKORA_SOURCE_DIR) + "/examples/demo";
const std::string kDemoPacked = std::string(VELKORA_BINARY_DIR) + "/demo-packed";
constexpr int kFrames = 1440;

// The demo's own timeline, writing its shots into the run's scratch folder.
std::string demoTimeline() {
  std::string text = test::readFile(kDemoFolder + "/demo.timeline");
  for (size_t at; (at = text.find("@SHOTS@")) != std::string::npos;) text.replace(at, 7, "@OUT@");
  return text;
}

// The shot names of the timeline, in order ("01-title", ...).
std::vector<std::string> shotNames(const std::string& timeline) {
  std::vector<std::string> names;
  const std::regex shot(R"(shot @OUT@/([^\s]+)\.png)");
  for (std::sregex_iterator it(timeline.begin(), timeline.end(), shot), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// The demo ships without debug mode, so its log is empty: the copy played
// here has it on, to show script errors in the log.
std::string demoWithDebugMode(const test::TempDir& dir) {
  const std::string copy = dir.file("demo");
  std::filesystem::copy(kDemoFolder, copy, std::filesystem::copy_options::recursive);
  std::string ini = test::readFile(copy + "/system.ini");
  EXPECT_EQ(ini.find("DEBUG_MODE"), std::string::npos) << "the demo must not ship with debug mode on";
  ini.replace(ini.find("[WINDOWS]\n"), 10, "[WINDOWS]\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n");
  test::writeFile(copy + "/system.ini", ini);
  return copy;
}

// Engine messages of level 1 (errors) carry a script position "file(line)".
void expectNoScriptErrors(const GameRun& run) {
  for (const std::string& line : run.log) {
    EXPECT_EQ(line.find(".iet("), std::string::npos) << line;
  }
}

TEST(DemoEndToEndTest, TitleToEndingAndBackMatchesTheGoldenFrames) {
  const std::string timeline = demoTimeline();
  test::TempDir dir;
  GameRun run = runGame(demoWithDebugMode(dir), kFrames, timeline);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  expectNoScriptErrors(run);

  // At the ending: the stars were chosen and one play-through counted.
  const auto atEnding = test::parseFlatJson(test::readFile(run.scratchFile("ending-vars.json")));
  EXPECT_EQ(atEnding.at("route"), "stars");
  EXPECT_EQ(atEnding.at("ending_shown"), "1");
  EXPECT_EQ(atEnding.at("g.endings"), "1");
  EXPECT_EQ(atEnding.at("s.current_message_layer"), "msg");
  // The last click went back to the title, which waits for the next game.
  EXPECT_EQ(run.var("title_shown"), "1");

  const std::vector<std::string> shots = shotNames(timeline);
  ASSERT_EQ(shots.size(), 10u);
  for (const std::string& name : shots) {
    test::expectMatchesGolden(run.scratchFile(name + ".png"), "demo", name, test::kTextPicture);
  }

  // The packed game reads every file from root.pfs and draws the same frames.
  GameRun packed = runGame(kDemoPacked, kFrames, timeline);
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  EXPECT_TRUE(packed.log.empty()) << "the packed demo logs without debug mode";
  for (const std::string& name : shots) {
    EXPECT_EQ(test::readFile(packed.scratchFile(name + ".png")), test::readFile(run.scratchFile(name + ".png")))
        << name << " differs when the demo is packed";
  }
}

// The other branch of the choice: the library, its own ending, the counter.
TEST(DemoEndToEndTest, TheLibraryRoute) {
  const std::string timeline =
      "140 click 640 466\n"
      "420 click 640 600\n"
      "540 click 640 600\n"
      "680 click 640 600\n"
      "750 move 640 326\n"
      "780 click 640 326\n"
      "930 shot @OUT@/library.png\n"
      "950 click 640 600\n"
      "1100 click 640 600\n"
      "1260 vars @OUT@/ending.json\n";
  GameRun run = runGame(kDemoFolder, 1270, timeline);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  expectNoScriptErrors(run);
  const auto atEnding = test::parseFlatJson(test::readFile(run.scratchFile("ending.json")));
  EXPECT_EQ(atEnding.at("route"), "library");
  EXPECT_EQ(atEnding.at("ending_shown"), "1");
  test::expectMatchesGolden(run.scratchFile("library.png"), "demo", "library", test::kTextPicture);
}

}  // namespace
}  // namespace velkora
