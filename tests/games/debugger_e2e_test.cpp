// velkora-debugger against a game running headless: the link carries the
// game's log and "EXIT", and the debugger steers a debug skip to a label
// through the game's debug server. The link's objects get names of this
// run only (VELKORA_DEBUG_LINK).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "render/surface.h"
#include "support/audio_capture.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;

// The fixture with its port filled in, and the sound it plays.
void prepareGame(const test::TempDir& dir, const std::string& fixture, int port) {
  fs::create_directories(dir.file("game"));
  std::string script = test::readFile(test::gameFixture(fixture) + "/main.iet");
  for (size_t at; (at = script.find("@PORT@")) != std::string::npos;) script.replace(at, 6, std::to_string(port));
  test::writeFile(dir.file("game/main.iet"), script);
  fs::copy_file(test::gameFixture(fixture) + "/system.ini", dir.file("game/system.ini"));
  fs::copy_file(test::testDataPath("sound/dc_right.wav"), dir.file("game/ding.wav"));
  fs::create_directories(dir.file("save"));
}

TEST(DebuggerEndToEndTest, ReceivesTheLogAndExitAndDrivesASkipToALabel) {
  test::TempDir dir;
  const int port = test::freeLoopbackPort();
  ASSERT_GT(port, 0);
  prepareGame(dir, "debugger", port);
  const std::string base = "/velkora-test-debugger-" + std::to_string(getpid());
  setenv("VELKORA_DEBUG_LINK", base.c_str(), 1);

  // velkora-debugger is built beside the engine.
  test::CChildProcess debugger(
      {std::string(VELKORA_BINARY_DIR) + "/velkora-debugger", "--port", std::to_string(port), "--skip-label", "target", "--timeout", "120"});
  ASSERT_TRUE(debugger.started());
  std::string line;
  ASSERT_TRUE(debugger.readLine(&line, 30000));
  ASSERT_EQ(line, "ready " + base);

  // The game would wait at its first click wait for ever: only the
  // debugger's skip lets it end (the frame limit is a last resort).
  test::CChildProcess game({VELKORA_ENGINE_EXE, "--headless", "--fixed-clock", "--frames", "100000000", "--save-dir",
                            dir.file("save"), "--audio-out", dir.file("out.wav"), dir.file("game")},
                           dir.file("game.out"));
  const std::string output = debugger.drain(120000);
  EXPECT_EQ(debugger.wait(5000), 0) << output;
  EXPECT_EQ(game.wait(30000), 0) << test::readFile(dir.file("game.out"));
  unsetenv("VELKORA_DEBUG_LINK");

  // The log came through the link: the debugprint line and trace lines of
  // the tags, then the skip was accepted, and the last message was EXIT.
  EXPECT_NE(output.find("main.iet(10): waiting for the debugger"), std::string::npos) << output;
  EXPECT_NE(output.find("id=\"green\""), std::string::npos) << output;
  EXPECT_NE(output.find("\nskip: \n"), std::string::npos) << output;
  EXPECT_EQ(output.substr(output.size() - 5), "EXIT\n") << output;

  // The scene at the first wait after the label, built by the skipped tags.
  CSurface shot;
  ASSERT_FALSE(test::loadPngFile(dir.file("save/scene.png"), shot));
  EXPECT_EQ(shot.pixel(20, 20) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(shot.pixel(50, 20) & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(shot.pixel(80, 90) & 0xFFFFFFu, 0x203050u);

  // The effect before the label was never heard.
  const test::Capture wav = test::readCapture(dir.file("out.wav"));
  ASSERT_FALSE(wav.left.empty());
  EXPECT_EQ(test::capturePeak(wav, 0, wav.left.size()), 0);

  // The link's objects went with the debugger.
  EXPECT_FALSE(fs::exists("/dev/shm" + base + "_map"));
  EXPECT_FALSE(fs::exists("/dev/shm/sem." + base.substr(1) + "_server"));
}

}  // namespace
}  // namespace velkora
