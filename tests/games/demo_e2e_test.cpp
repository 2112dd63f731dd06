// The bundled demo game played headless with the same input timeline that
// tools/dev/demo.sh plays: the opening movie, the title, the system menu, a
// save to the first slot, a moved slider, the choice and the scrolled
// backlog; then a fresh run that loads the slot from the title and uses the
// quick save and load keys. Checked: the variables, a screenshot of each
// key moment against golden images (tests/games/demo/golden/), the files of
// the save folder, and the packed copy (demo-packed/root.pfs, made by the
// build) drawing the same frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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
constexpr int kFrames = 2150;
// The save screens show the date of a save: fixed for the pictures.
constexpr const char* kSaveTime = "1797206400";  // 2026/12/14 00:00 UTC
constexpr const char* kFirstPage = "ミナ「ねえ、ハルトくん。少しだけ寄り道していかない？今夜は流星群が見えるんだって。」";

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

// Plays the game headless and checks that it ended normally without a
// script error.
GameRun playDemo(const std::string& game, int frames, const std::string& timeline,
                 const std::vector<std::string>& extraArgs = {}) {
  GameRun run = runGame(game, frames, timeline, extraArgs);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  expectNoScriptErrors(run);
  return run;
}

// The variables a timeline's "vars" command wrote into the scratch folder.
std::map<std::string, std::string> varsAt(const GameRun& run, const std::string& file) {
  return test::parseFlatJson(test::readFile(run.scratchFile(file)));
}

TEST(DemoEndToEndTest, SaveSettingsAndBacklogThenLoadInAFreshRun) {
  setenv("SOURCE_DATE_EPOCH", kSaveTime, 1);
  const std::string timeline = demoTimeline();
  test::TempDir dir;
  const std::string saves = dir.file("saves");
  std::filesystem::create_directories(saves);
  const std::string game = demoWithDebugMode(dir);
  GameRun run = playDemo(game, kFrames, timeline, {"--save-dir", saves});

  // In the backlog, after the wheel: the view moved off its newest page.
  const auto inBacklog = varsAt(run, "backlog-vars.json");
  EXPECT_EQ(inBacklog.at("route"), "stars");
  EXPECT_LT(std::stoi(inBacklog.at("t.logmax")), 0) << "the pages are taller than the view";
  EXPECT_EQ(inBacklog.at("t.logtop"), std::to_string(-std::stoi(inBacklog.at("t.logmax"))))
      << "four notches of the wheel reach the oldest page";
  // The slot and its description; the slider moved the music volume.
  const auto atEnd = varsAt(run, "end-vars.json");
  EXPECT_EQ(atEnd.at("g.slot1.date"), "2026/12/14 00:00");
  EXPECT_EQ(atEnd.at("g.slot1.text"), "ミナ「ねえ、ハルトくん。少しだけ寄り道してい…");
  const int music = std::stoi(atEnd.at("s.bgmvol"));
  EXPECT_GT(music, 0);
  EXPECT_LT(music, 1000);
  for (const char* file : {"slot1.dat", "thumb1.png", "system.dat", "saveg.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(saves + "/" + file)) << file;
  }

  const std::vector<std::string> shots = shotNames(timeline);
  ASSERT_EQ(shots.size(), 13u);
  for (const std::string& name : shots) {
    test::expectMatchesGolden(run.scratchFile(name + ".png"), "demo", name, test::kTextPicture);
  }

  // A fresh run: the title's "つづきから" shows the slot, a click loads it;
  // the settings came back from system.dat. Then S saves to the quick
  // slot, a click reads on, L loads it again.
  const std::string again =
      "100 click 640 360\n"
      "240 click 640 480\n"
      "300 shot @OUT@/14-load-screen.png\n"
      "310 click 350 186\n"
      "400 shot @OUT@/15-loaded-scene.png\n"
      "410 vars @OUT@/loaded.json\n"
      "420 key 83\n"
      "440 click 640 600\n"
      "550 vars @OUT@/read-on.json\n"
      "560 key 76\n"
      "640 vars @OUT@/quick-loaded.json\n";
  GameRun second = playDemo(game, 650, again, {"--save-dir", saves});
  const auto loaded = varsAt(second, "loaded.json");
  EXPECT_EQ(loaded.at("pagetext"), kFirstPage);
  EXPECT_EQ(loaded.at("name"), "ハルト");
  EXPECT_EQ(loaded.at("route"), "");
  EXPECT_EQ(loaded.at("s.bgmvol"), std::to_string(music)) << "settings are kept across runs";
  EXPECT_NE(varsAt(second, "read-on.json").at("pagetext"), kFirstPage);
  EXPECT_EQ(varsAt(second, "quick-loaded.json").at("pagetext"), kFirstPage);
  EXPECT_TRUE(std::filesystem::exists(saves + "/quick.dat"));
  for (const char* name : {"14-load-screen", "15-loaded-scene"}) {
    test::expectMatchesGolden(second.scratchFile(std::string(name) + ".png"), "demo", name, test::kTextPicture);
  }

  // The packed game reads every file from root.pfs and draws the same
  // frames, up to the save screen.
  GameRun packed = runGame(kDemoPacked, 870, timeline);
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  EXPECT_TRUE(packed.log.empty()) << "the packed demo logs without debug mode";
  for (const std::string& name : {std::string("01-opening-movie"), std::string("05-rooftop-voiced-text"),
                                  std::string("07-save-screen-thumbnail")}) {
    EXPECT_EQ(test::readFile(packed.scratchFile(name + ".png")), test::readFile(run.scratchFile(name + ".png")))
        << name << " differs when the demo is packed";
  }
}

// The other branch of the choice: the library, its own ending, the counter.
// Then a second play: the read page is marked, and "次の選択肢へ" in the
// menu skips the read pages up to the choice.
TEST(DemoEndToEndTest, TheLibraryRouteThenASecondPlaySkipsWhatWasRead) {
  const std::string timeline =
      "100 click 640 360\n"
      "240 click 640 400\n"
      // A name typed over the default one.
      "330 key 8\n"
      "332 key 8\n"
      "334 key 8\n"
      "336 text ソラ\n"
      "350 key 13\n"
      "650 click 640 600\n"
      "770 click 640 600\n"
      "890 click 640 600\n"
      "1010 click 640 600\n"
      "1070 move 440 336\n"
      "1090 click 440 336\n"
      "1230 shot @OUT@/library.png\n"
      "1250 click 640 600\n"
      "1370 click 640 600\n"
      "1490 click 640 600\n"
      "1610 vars @OUT@/ending.json\n"
      "1630 click 640 360\n"
      "1790 click 640 400\n"
      "1900 key 13\n"
      "2170 shot @OUT@/replay-read-mark.png\n"
      "2200 down 2\n"
      "2201 up 2\n"
      "2260 click 640 398\n"
      "2390 vars @OUT@/skipped.json\n";
  GameRun run = playDemo(kDemoFolder, 2400, timeline);
  const auto atEnding = varsAt(run, "ending.json");
  EXPECT_EQ(atEnding.at("route"), "library");
  EXPECT_EQ(atEnding.at("name"), "ソラ");
  EXPECT_EQ(atEnding.at("ending_shown"), "1");
  EXPECT_EQ(atEnding.at("g.endings"), "1");
  EXPECT_EQ(atEnding.at("s.current_message_layer"), "msg");
  test::expectMatchesGolden(run.scratchFile("library.png"), "demo", "library", test::kTextPicture);
  test::expectMatchesGolden(run.scratchFile("replay-read-mark.png"), "demo", "replay-read-mark", test::kTextPicture);
  // The skip ran through the read pages and stopped at the choice.
  const auto skipped = varsAt(run, "skipped.json");
  EXPECT_EQ(skipped.at("pagetext"), "ミナ「それとも、図書室で雨宿りならぬ『星宿り』にする？どっちでもいいよ、きみが選んで。」");
  EXPECT_EQ(skipped.at("s.status.commandskip"), "0");
  EXPECT_EQ(skipped.at("route"), "");
}

// By touch alone: taps skip the movie and start the game, two fingers
// open the system menu (the same picture as with the right button), a tap
// closes it and the next tap reads on.
TEST(DemoEndToEndTest, TouchOpensAndClosesTheMenu) {
  const std::string timeline =
      "100 touch down 1 640 360\n"
      "101 touch up 1\n"
      "240 touch down 1 640 400\n"
      "241 touch up 1\n"
      // The name entry takes Enter from the on-screen keyboard.
      "350 key 13\n"
      "630 touch down 1 600 400\n"
      "630 touch down 2 700 400\n"
      "636 touch up 1\n"
      "636 touch up 2\n"
      "710 shot @OUT@/menu.png\n"
      "720 touch down 1 640 632\n"
      "721 touch up 1\n"
      "750 touch down 1 640 600\n"
      "751 touch up 1\n"
      "870 vars @OUT@/read-on.json\n";
  GameRun run = playDemo(kDemoFolder, 880, timeline);
  test::expectMatchesGolden(run.scratchFile("menu.png"), "demo", "06-system-menu", test::kTextPicture);
  const auto readOn = varsAt(run, "read-on.json");
  EXPECT_EQ(readOn.at("pagetext"), "夕焼けの残りが、フェンスの向こうでゆっくりと藍色に溶けていく。風はまだ少しだけ、昼間の熱を覚えていた。");
}

}  // namespace
}  // namespace velkora
