// Boot: command line, game folder and pack choice, configuration, save
// folder, single instance, screen saver, and the boot-failure report.
#include <gtest/gtest.h>

#include "app/boot.h"
#include "app/command_line.h"
#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "file/pack_file.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::TempDir;
using test::writeFile;

// The cases show single-dash names keyed without the dash and taking the next non-dash word as
// value, double-dash names keeping one dash, bare words numbered from "0", and a lone "-" treated
// as a bare word.
TEST(CommandLineTest, OptionsValuesAndBareWords) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::vector<std::string> words;
    Map expected;
  } cases[] = {
      {{"-s"}, {{"s", ""}}},
      {{"-p", "1234"}, {{"p", "1234"}}},
      {{"one", "two"}, {{"0", "one"}, {"1", "two"}}},
      {{"-x", "-y", "v"}, {{"x", ""}, {"y", "v"}}},
      {{"--headless", "game"}, {{"-headless", ""}, {"0", "game"}}},  // flags take no value
      {{"--frames", "60", "--fixed-clock", "/abs/game"},
       {{"-frames", "60"}, {"-fixed-clock", ""}, {"0", "/abs/game"}}},
      {{"-fsr", "game"}, {{"fsr", ""}, {"0", "game"}}},
      {{"-a", "1", "-a", "2"}, {{"a", "2"}}},  // later replaces earlier
      {{"-"}, {{"0", "-"}}},
  };
  // Each case compares the whole map, so an extra key fails it too.
  for (const Case& c : cases) {
    EXPECT_EQ(parseCommandLine(c.words), c.expected);
  }
}

// Each test boots against a fresh temporary game folder with a fake executable in it; path case is
// resolved so it compares equal to paths the boot code reports.
class BootTest : public ::testing::Test {
 protected:
  // The current directory is saved because bootConfiguration changes it.
  BootTest() : previousDir_(platform::currentDirectory()) {
    CDynamicVariables::destroy();
    CPackFile::clearCaches();
    game_ = platform::resolvePathCase(dir_.path());
    exe_ = game_ + "/velkora";
    writeFile(exe_, "\x7f" "ELF not really");
  }
  // Restores every global the boot touches, so later tests start from defaults.
  ~BootTest() override {
    platform::setCurrentDirectory(previousDir_);
    CDynamicVariables::destroy();
    CPackFile::clearCaches();
    setPackPath("");
    setEngineCharset(kCharsetUtf8);
  }
  CDynamicVariables& vars() { return CDynamicVariables::instance(); }

  TempDir dir_;
  std::string previousDir_;
  std::string game_;
  std::string exe_;
};

// With no system.ini, the defaults apply and the game folder serves as data, save and working
// folder.
TEST_F(BootTest, NoConfigurationGivesDefaults) {
  ASSERT_EQ(bootConfiguration({}, exe_), BootOutcome::Continue);
  EXPECT_EQ(vars().getInt("ini.Width"), 800);
  EXPECT_EQ(vars().getInt("ini.Height"), 600);
  EXPECT_EQ(vars().getString("ini.Boot"), "main.iet");
  EXPECT_EQ(engineCharset(), kCharsetShiftJis);
  EXPECT_EQ(vars().getString("GameDataPath"), game_);
  EXPECT_EQ(vars().getString("SaveDataPath"), game_);
  EXPECT_EQ(vars().getString("ApplicationPath"), exe_);
  EXPECT_EQ(platform::currentDirectory(), game_);
  EXPECT_EQ(packPath(), exe_);  // look for an archive appended to the executable
}

// Only the exact spelling UTF-8 switches the charset; lowercase leaves Shift JIS.
TEST_F(BootTest, CharsetNeedsExactUtf8) {
  writeFile(game_ + "/system.ini", "[WINDOWS]\nCHARSET=utf-8\n");
  bootConfiguration({}, exe_);
  EXPECT_EQ(engineCharset(), kCharsetShiftJis);

  // Variables are destroyed between boots so each boot starts from an empty store.
  CDynamicVariables::destroy();
  writeFile(game_ + "/system.ini", "[WINDOWS]\nCHARSET=UTF-8\n");
  bootConfiguration({}, exe_);
  EXPECT_EQ(engineCharset(), kCharsetUtf8);
}

// The archive is built with the pack tool from a folder holding only system.ini, and the
// executable path does not exist, so settings can come only from the archive.
TEST_F(BootTest, PackChoiceAndConfigurationFromThePack) {
  // A bare word naming an archive makes its folder the game.
  TempDir other;
  std::string stage = other.file("stage");
  writeFile(stage + "/system.ini", "[WINDOWS]\nWIDTH=1280\nBOOT=start.iet\n");
  std::string packTool = std::string(VELKORA_PACK_EXE);
  ASSERT_EQ(test::runCommand(test::shellQuote(packTool) + " create " + test::shellQuote(game_ + "/data.pfs") + " " +
                             test::shellQuote(stage) + " 2>/dev/null"),
            0);
  ASSERT_EQ(bootConfiguration({game_ + "/data.pfs"}, "/nonexistent/velkora"), BootOutcome::Continue);
  // The pack path is reported relative to the game folder.
  EXPECT_EQ(packPath(), "data.pfs");
  EXPECT_EQ(vars().getInt("ini.Width"), 1280);
  EXPECT_EQ(vars().getString("ini.Boot"), "start.iet");

  // Named after the executable beats root.pfs.
  CDynamicVariables::destroy();
  // The pack cache is cleared so the renamed archive is opened afresh.
  CPackFile::clearCaches();
  ASSERT_EQ(std::rename((game_ + "/data.pfs").c_str(), (game_ + "/velkora.pfs").c_str()), 0);
  // A stub root.pfs is present only to lose to the archive named after the executable.
  writeFile(game_ + "/root.pfs", "pf0\0\0\0\0");
  bootConfiguration({}, exe_);
  EXPECT_EQ(packPath(), "velkora.pfs");
  EXPECT_EQ(vars().getInt("ini.Width"), 1280);

  CDynamicVariables::destroy();
  std::remove((game_ + "/velkora.pfs").c_str());
  // With the executable's archive gone, boot falls back to root.pfs.
  bootConfiguration({}, exe_);
  EXPECT_EQ(packPath(), "root.pfs");
}

TEST_F(BootTest, SaveFolderInsideTheGameOrAUserFolder) {
  // A backslash in SAVEPATH gives nested folders, created empty.
  writeFile(game_ + "/system.ini", "[WINDOWS]\nSAVEPATH=saves\\slot\n");
  bootConfiguration({}, exe_);
  EXPECT_TRUE(platform::isDirectory(game_ + "/saves/slot"));
  EXPECT_FALSE(platform::pathExists(game_ + "/saves/slot/dummy"));

  CDynamicVariables::destroy();
  // NO_SAVE keeps the save folder from being created.
  writeFile(game_ + "/system.ini", "[WINDOWS]\nSAVEPATH=nosave\nNO_SAVE=1\n");
  bootConfiguration({}, exe_);
  EXPECT_FALSE(platform::pathExists(game_ + "/nosave"));

  CDynamicVariables::destroy();
  TempDir data;
  // The variable is set only around the boot and unset right after, so no other test sees it.
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  writeFile(game_ + "/system.ini", "[WINDOWS]\nSAVEPATH=mygame\nSAVEPATH_CSIDL=26\n");
  bootConfiguration({}, exe_);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(vars().getString("SaveDataPath"), data.path() + "/mygame");
  EXPECT_TRUE(platform::isDirectory(data.path() + "/mygame"));
}

TEST_F(BootTest, SecondInstanceEndsQuietly) {
  // The process ID in the name keeps parallel test runs from sharing the lock.
  const std::string name = "boot-test-" + std::to_string(::getpid());
  writeFile(game_ + "/system.ini", "[WINDOWS]\nPREVENT_MULTIPLE_PROCESS=" + name + "\n");
  EXPECT_EQ(bootConfiguration({}, exe_), BootOutcome::Continue);
  CDynamicVariables::destroy();
  // The first boot still holds the name, so a second boot in the same process exits.
  EXPECT_EQ(bootConfiguration({}, exe_), BootOutcome::Exit);
}

TEST_F(BootTest, ScreenSaverRequests) {
  writeFile(game_ + "/system.ini", "[WINDOWS]\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=Settings\n");
  // Headless is set only for these cases and cleared at the end of the test.
  platform::setHeadless(true);
  struct Case {
    std::vector<std::string> words;
    BootOutcome outcome;
  } cases[] = {
      {{"-P"}, BootOutcome::Exit},
      {{"-p", "1234"}, BootOutcome::Exit},
      {{"-s"}, BootOutcome::Continue},
      {{"-c"}, BootOutcome::Exit},  // shows the settings box
      {{}, BootOutcome::Exit},
  };
  for (const Case& c : cases) {
    CDynamicVariables::destroy();
    EXPECT_EQ(bootConfiguration(c.words, exe_), c.outcome);
  }
  // Without the screen-saver key the options are merely stored.
  CDynamicVariables::destroy();
  // An empty system.ini drops the screen-saver key.
  writeFile(game_ + "/system.ini", "");
  EXPECT_EQ(bootConfiguration({"-P"}, exe_), BootOutcome::Continue);
  EXPECT_EQ(vars().getStringMap("ApplicationArguments").count("P"), 1u);
  platform::setHeadless(false);
}

TEST_F(BootTest, FailureReportListsPatches) {
  // Patch files .000 and .002 appear in the report as "0 2", with no entry for the gap.
  writeFile(game_ + "/root.pfs", "pf0\0\0\0\0");
  writeFile(game_ + "/root.pfs.000", "");
  writeFile(game_ + "/root.pfs.002", "");
  bootConfiguration({}, exe_);
  const std::string expected =
      "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: root.pfs <OK>\nパッチファイル状況: 0 2 \n"
      "ホームディレクトリ: " + game_ + "\nセーブディレクトリ: " + game_ + "\n起動スクリプトパス: main.iet\n";
  EXPECT_EQ(bootFailureReport(), expected);
}

// The executable end to end: a runnable game starts its boot script (named
// without ".iet"), a game without one shows the failure report (on standard
// error when headless).
TEST(EngineExecutableTest, HeadlessBoot) {
  // Runs the engine binary on a game whose script sets a variable and exits; --dump-vars writes
  // the variables out so the run can be checked.
  TempDir game;
  writeFile(game.file("system.ini"), "[WINDOWS]\nBOOT=first\nCHARSET=UTF-8\n");
  writeFile(game.file("first.iet"), "[var name=started data=yes]\n[exit]\n");
  std::string exe = test::shellQuote(VELKORA_ENGINE_EXE);
  std::string out;
  const std::string vars = game.file("vars.json");
  EXPECT_EQ(test::runCommand(exe + " --headless --frames 10 --dump-vars " + test::shellQuote(vars) + " " +
                                 test::shellQuote(game.path()),
                             &out, true),
            0);
  // A successful boot prints no failure report.
  EXPECT_EQ(out.find("起動エラー"), std::string::npos) << out;
  EXPECT_NE(test::readFile(vars).find("\"started\":\"yes\""), std::string::npos);

  // Removing the boot script makes the same game fail, and the report names the script as written
  // in BOOT, without an extension.
  std::remove(game.file("first.iet").c_str());
  out.clear();
  // A game that cannot start ends with a non-zero status.
  EXPECT_EQ(test::runCommand(exe + " --headless --frames 10 " + test::shellQuote(game.path()), &out, true), 1);
  EXPECT_NE(out.find("起動エラー"), std::string::npos) << out;
  EXPECT_NE(out.find("起動スクリプトパス: first\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace velkora
