// The engine as a command-line program: exit statuses and their messages on
// standard error, paths taken from the folder the engine was started in,
// and nothing written anywhere when the game cannot start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;

struct SRun {
  int status = -1;
  std::string output;  // standard output and error
};

// Runs the engine with args (already quoted) from folder, without a display.
SRun runEngine(const std::string& folder, const std::string& args) {
  SRun run;
  run.status = test::runCommand("cd " + test::shellQuote(folder) +
                                    " && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy XDG_DATA_HOME=" +
                                    test::shellQuote(folder + "/data") + " " + VELKORA_ENGINE_EXE + " " + args,
                                &run.output, true);
  return run;
}

// The names in folder (recursively), sorted.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game());
    test::writeFile(game() + "/system.ini", "[WINDOWS]\nWIDTH=64\nHEIGHT=48\nCHARSET=UTF-8\nDEBUG_MODE=1\nNO_SAVE=1\n");
    test::writeFile(game() + "/main.iet", "[var name=ran data=1]\n[lyc id=bg width=64 height=48 color=FF336699]\n[flip]\n[stop]\n");
    fs::create_directories(start());
  }
  std::string game() const { return dir_.file("game"); }
  std::string start() const { return dir_.file("start"); }
  test::TempDir dir_;
};

TEST_F(CommandLineTest, ExitStatusesAndTheirMessages) {
  test::writeFile(start() + "/bad.timeline", "5 jump 1 2\n");
  const std::string noBoot = dir_.file("noboot");
  fs::create_directories(noBoot);
  test::writeFile(noBoot + "/system.ini", "[WINDOWS]\nBOOT=missing.iet\n");
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> messages;
  } cases[] = {
      {"--headless --frames 3 ../game", 0, {}},
      {"--headless --frames 3 ../nowhere", 1, {"no game folder or archive at ../nowhere"}},
      {"--headless --frames 3 ../noboot",
       1,
       {"the boot script could not be loaded", "起動スクリプトの読み込みに失敗しました。", "起動スクリプトパス: missing.iet"}},
      // No display: the window cannot be made.
      {"--frames 3 ../game", 1, {"no display", "ウィンドウの生成に失敗しました。"}},
      {"--headless --frames many ../game", 2, {"--frames needs a number of frames"}},
      {"--headless --fullscren ../game", 2, {"unknown option --fullscren"}},
      {"--headless --renderer opengl ../game", 2, {"--renderer needs gpu or software"}},
      {"--headless --frames 3 --renderer software ../game", 0, {}},
      {"--headless --input missing.timeline ../game", 2, {"cannot read the input timeline"}},
      {"--headless --input bad.timeline ../game", 2, {"bad.timeline"}},
      // The game runs, but what was asked for cannot be written.
      {"--headless --frames 3 --dump-vars nodir/vars.json ../game", 3, {"cannot write"}},
  };
  for (const Case& c : cases) {
    SRun run = runEngine(start(), c.args);
    EXPECT_EQ(c.status, run.status) << c.args << "\n" << run.output;
    for (const std::string& message : c.messages) {
      EXPECT_NE(run.output.find(message), std::string::npos) << c.args << ": no \"" << message << "\" in\n"
                                                              << run.output;
    }
  }
  // Failed starts wrote nothing: not into the start folder, not into the
  // game folders (no probe file), not into the save folder's parent.
  EXPECT_EQ(listing(start()), (std::vector<std::string>{"bad.timeline"}));
  EXPECT_EQ(listing(noBoot), (std::vector<std::string>{"system.ini"}));
}

TEST_F(CommandLineTest, PathsAreTakenFromTheStartFolder) {
  // The timeline's shot and vars paths too, relative and absolute.
  const std::string absoluteShot = dir_.file("elsewhere.png");
  test::writeFile(start() + "/run.timeline", "2 shot shots/one.png\n2 vars vars-at-2.json\n3 shot " + absoluteShot + "\n");
  fs::create_directories(start() + "/shots");
  SRun run = runEngine(start(),
                       "--headless --fixed-clock --frames 5 --input run.timeline --log run.log --dump-vars vars.json "
                       "--save-dir saves ../game");
  ASSERT_EQ(0, run.status) << run.output;
  for (const char* name : {"shots/one.png", "vars-at-2.json", "run.log", "vars.json"}) {
    EXPECT_TRUE(fs::is_regular_file(start() + "/" + name)) << name << " is not in the start folder";
  }
  EXPECT_TRUE(fs::is_directory(start() + "/saves"));
  EXPECT_TRUE(fs::is_regular_file(absoluteShot));
  EXPECT_NE(test::readFile(start() + "/vars.json").find("\"ran\":\"1\""), std::string::npos);
  // The game folder got none of them.
  EXPECT_EQ(listing(game()), (std::vector<std::string>{"main.iet", "system.ini"}));
}

TEST_F(CommandLineTest, TheDemoScriptWritesItsShotsFromAnotherFolder) {
  // tools/dev/demo.sh builds first; its headless part is what runs here,
  // from a folder that is neither the repository nor the demo, with a
  // relative shots folder.
  const std::string script = std::string(VELKORA_SOURCE_DIR) + "/tools/dev/demo.sh";
  std::string output;
  const int status = test::runCommand("cd " + test::shellQuote(start()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                          "VELKORA_DEMO_ENGINE=" + VELKORA_ENGINE_EXE + " VELKORA_DEMO_FRAMES=120 " +
                                          test::shellQuote(script) + " shots",
                                      &output, true);
  ASSERT_EQ(0, status) << output;
  EXPECT_TRUE(fs::is_regular_file(start() + "/shots/01-opening-movie.png")) << output;
  // The log traces what the demo ran, though the demo ships without debug
  // mode (the shipped folder keeps its own system.ini).
  EXPECT_NE(test::readFile(start() + "/shots/demo.log").find("main.iet("), std::string::npos) << output;
  EXPECT_EQ(test::readFile(std::string(VELKORA_SOURCE_DIR) + "/examples/demo/system.ini").find("DEBUG_MODE"),
            std::string::npos);
}

}  // namespace
}  // namespace velkora
