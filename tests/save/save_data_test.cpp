// Saving and loading inside one engine: the globals and when they are
// written, slots in every readable format, the self-repair of edited
// scripts, autosave modes, the Lua handlers, ini.NoSave, and hostile files
// that must leave the running game as it was.
#include <gtest/gtest.h>

#include <string>

#include "app/dynamic_variables.h"
#include "display/layer_history.h"
#include "engine/velkora.h"
#include "input/key_codes.h"
#include "platform/fs.h"
#include "render/stage.h"
#include "save/save_container.h"
#include "save/save_data.h"
#include "support/engine_test.h"
#include "text/linkable_text_layer.h"

namespace velkora {
namespace {

class SaveDataTest : public test::CEngineTest {
 protected:
  void SetUp() override {
    CEngineTest::SetUp();
    platform::makeDirectory(dir_.file("save"));
    CDynamicVariables::instance().setBool("ini.NoSave", false);
  }
  void TearDown() override {
    CDynamicVariables::instance().setBool("ini.NoSave", false);
    CEngineTest::TearDown();
  }
  std::string saveFile(const std::string& name) { return dir_.file("save/" + name); }
  bool saved(const std::string& name) { return platform::pathExists(saveFile(name)); }
  void forget(const std::string& name) { platform::removeFile(saveFile(name)); }
  // Starts main.iet with logging up to the warnings.
  void boot(const std::string& script) {
    test::writeFile(dir_.file("main.iet"), script);
    startEngine(64, 48, 2);
  }
  std::string logged() { return engine_->logger().takeDebuggerText(); }
};

TEST_F(SaveDataTest, SaveWithoutAFileWritesTheGlobalsOnlyWhenOneChanged) {
  boot("[stop]");
  run("save");
  ASSERT_TRUE(saved("saveg.dat"));
  ASSERT_TRUE(saved("system.dat"));
  forget("saveg.dat");
  forget("system.dat");
  run("save");
  EXPECT_FALSE(saved("saveg.dat"));
  EXPECT_FALSE(saved("system.dat"));
  // Play-through and temporary variables are not globals.
  run("var", {{"name", "plain"}, {"data", "1"}});
  run("var", {{"name", "t.temp"}, {"data", "1"}});
  run("save");
  EXPECT_FALSE(saved("saveg.dat"));
  for (const char* name : {"g.flag", "s.option"}) {
    run("var", {{"name", name}, {"data", "5"}});
    run("save");
    EXPECT_TRUE(saved("saveg.dat")) << name;
    EXPECT_TRUE(saved("system.dat")) << name;
    forget("saveg.dat");
    forget("system.dat");
  }
}

TEST_F(SaveDataTest, GlobalsComeBackInTheNextEngineAndLoadingThemWorks) {
  boot("[var name=g.seen data=3][var name=s.volume data=700][var name=plain data=1][stop]");
  engine_->onWindowDestroyed();
  engine_.reset();
  boot("[stop]");
  EXPECT_EQ(var("g.seen"), "3");
  EXPECT_EQ(var("s.volume"), "700");
  EXPECT_EQ(var("plain"), "");
  // Reading a globals file again by name puts its values back.
  run("var", {{"name", "g.seen"}, {"data", "9"}});
  run("save");
  run("var", {{"name", "g.seen"}, {"data", "10"}});
  engine_->variables().setGameVariablesChanged(false);
  run("load", {{"file", "saveg.dat"}});
  EXPECT_EQ(var("g.seen"), "9");
}

TEST_F(SaveDataTest, ASlotOfEveryReadableFormatRestoresTheGame) {
  writePng("red.png", 4, 4, 0xFFFF0000u);
  boot(
      "[var name=kept data=1][macroadd file=more.iet][keyconfig role=0 keys=90][autosave allow=1]"
      "[lyc id=bg file=red.png][lyprop id=bg left=5][flip]"
      "[scetween mode=add type=in param=alpha diff=-255 time=100]"
      "[fontdefault size=18][font size=22]Text@[stop]");
  const std::string payload = engine_->saveData().slotPayload(true);
  std::string directoryLess = payload;
  {
    const size_t n = payload.size();
    const uint32_t directory = static_cast<uint8_t>(payload[n - 4]) | static_cast<uint8_t>(payload[n - 3]) << 8 |
                               static_cast<uint8_t>(payload[n - 2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(payload[n - 1])) << 24;
    directoryLess.resize(directory);
  }
  for (int32_t format : {1000, 1001, 1002}) {
    std::string bytes;
    ASSERT_FALSE(buildSaveFile(SaveKind::Slot, format == 1000 ? directoryLess : payload, bytes, format));
    test::writeFile(saveFile("slot.dat"), bytes);
    // Leave the scene and the state.
    run("var", {{"name", "kept"}, {"data", "changed"}});
    run("var", {{"name", "t.gone"}, {"data", "1"}});
    run("lydel", {{"id", "bg"}});
    run("flip");
    run("macrodel", {{"file", "more.iet"}});
    run("keyconfig", {{"role", "0"}, {"keys", "13"}});
    run("autosave", {{"allow", "0"}});
    ASSERT_EQ(run("load", {{"file", "slot.dat"}}).find("自己修復"), std::string::npos);
    EXPECT_EQ(engine_->saveData().lastFormat(), format);
    EXPECT_EQ(var("kept"), "1") << format;
    EXPECT_EQ(var("t.gone"), "") << format;
    ASSERT_NE(layer("bg"), nullptr) << format;
    EXPECT_EQ(layer("bg")->getLeft(), 5.0f) << format;
    EXPECT_EQ(engine_->macroFiles(), (std::vector<std::string>{"macro.iet", "more.iet"})) << format;
    EXPECT_EQ(engine_->keyConfig().roles().at(0), std::set<int32_t>{90}) << format;
    EXPECT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT)) << format;
    EXPECT_EQ(engine_->textState().inSteps[""].size(), 1u) << format;
    EXPECT_EQ(engine_->textState().defaults.size, 18) << format;
    EXPECT_EQ(engine_->currentMessageLayer().getProperty().size, 22) << format;
    ASSERT_EQ(engine_->records().pages[""].size(), 2u) << format;
    EXPECT_EQ(engine_->records().pages[""][1].get("data"), "Text") << format;
  }
  // The restored key configuration and status drive the game on.
  input_->setKey(90, true);
  frame();
  input_->setKey(90, false);
  frame();
  EXPECT_TRUE(engine_->isStatus(STATUS::STOP));
}

TEST_F(SaveDataTest, AnEditedScriptIsRepairedByTheSavedBlock) {
  boot("[var name=a data=1]\n[save file=s.dat]\n[var name=b data=2]\n[stop]\n");
  ASSERT_TRUE(saved("s.dat"));
  engine_.reset();
  // A line inserted above moves the saved position's block from 2 to 3.
  boot("[load file=s.dat]\n[var name=a data=1]\n[save file=s.dat]\n[var name=b data=2]\n[stop]\n");
  const std::string log = logged();
  EXPECT_NE(log.find("ロードデータを自己修復しました file:main.iet index:2->3"), std::string::npos) << log;
  EXPECT_EQ(var("b"), "2");
  EXPECT_TRUE(engine_->isStatus(STATUS::STOP));
  engine_.reset();
  // Without the block the position stays where it was.
  boot("[load file=s.dat]\n[var name=c data=1]\n[stop]\n");
  EXPECT_NE(logged().find("ロードデータの自己修復に失敗しました file:main.iet index:2"), std::string::npos);
}

TEST_F(SaveDataTest, AutosaveModesWriteAtClickWaitsOrOnlyAtExit) {
  struct Case {
    const char* script;
    bool atClickWait;
    bool atExit;
  } cases[] = {
      {"[autosave allow=0]Text@[stop]", false, false},
      {"[autosave allow=1]Text@[stop]", false, true},
      {"[autosave allow=2]Text@[stop]", true, true},
      // No autosave while skipping.
      {"[autosave allow=2][skip unread=1][exec command=skip mode=1]Text@[stop]", false, true},
      {"[autosave allow=7]Text@[stop]", false, false},
  };
  for (const Case& c : cases) {
    forget("autosave.dat");
    boot(c.script);
    EXPECT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT) || engine_->isSkipping()) << c.script;
    EXPECT_EQ(saved("autosave.dat"), c.atClickWait) << c.script;
    engine_->onWindowDestroyed();
    EXPECT_EQ(saved("autosave.dat"), c.atExit) << c.script;
    engine_.reset();
  }
}

TEST_F(SaveDataTest, AnAutosaveAtAnOverflowKeepsTheRestOfTheText) {
  const char* script =
      "[autosave allow=2][fontdefault size=16 width=100 height=30][chgmsg id=small]"
      "あいうえおかきくけこ\n[var name=done data=1][stop]\n";
  boot(script);
  // The text overflowed: the wait before the new page wrote the autosave.
  ASSERT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT));
  ASSERT_TRUE(saved("autosave.dat"));
  const std::vector<CScriptBlock> shown = engine_->records().pages["small"];
  engine_.reset();
  boot(std::string("[load file=autosave.dat]\n") + script);
  EXPECT_EQ(engine_->records().pages["small"], shown);
  // The click goes on with the page end and the rest.
  input_->setKey(kVkReturn, true);
  frame();
  input_->setKey(kVkReturn, false);
  for (int i = 0; i < 3; ++i) frame();
  std::string printed;
  for (const CScriptBlock& block : engine_->records().pages["small"]) printed += block.get("data");
  for (const CScriptBlock& block : shown) printed = block.get("data") + printed;
  EXPECT_EQ(printed, "あいうえおかきくけこ");
  EXPECT_EQ(var("done"), "1");
}

TEST_F(SaveDataTest, NoSaveWritesNothing) {
  CDynamicVariables::instance().setBool("ini.NoSave", true);
  boot("[autosave allow=2][var name=g.x data=1]Text@[save file=slot.dat][stop]");
  run("save", {{"file", "slot.dat"}});
  engine_->onWindowDestroyed();
  EXPECT_TRUE(platform::listDirectory(dir_.file("save")).empty());
}

TEST_F(SaveDataTest, LuaHandlersSeeTheFileAndTheirErrorsAreReported) {
  boot(
      "[lua]\n"
      "function saved(e, t) e:tag{\"var\", name=\"savedfile\", data=t.file} end\n"
      "function loaded(e, t) e:tag{\"var\", name=\"loadedfile\", data=t.file} end\n"
      "function start(e) e:setEventHandler{onSave=\"saved\", onLoad=\"loaded\"} end\n"
      "[/lua]\n[calllua function=start][stop]");
  run("save", {{"file", "a.dat"}});
  EXPECT_EQ(var("savedfile"), "a.dat");
  run("load", {{"file", "a.dat"}});
  EXPECT_EQ(var("loadedfile"), "a.dat");
  engine_->setLuaHandler(CVelkora::kOnSave, "nosuch");
  engine_->setLuaHandler(CVelkora::kOnLoad, "nosuch");
  forget("a.dat");
  EXPECT_NE(run("save", {{"file", "a.dat"}}).find("[Lua] onSave nosuch: "), std::string::npos);
  EXPECT_TRUE(saved("a.dat"));
  EXPECT_EQ(engine_->luaHandler(CVelkora::kOnSave), "");
  EXPECT_NE(run("load", {{"file", "a.dat"}}).find("[Lua] onLoad nosuch: "), std::string::npos);
  EXPECT_EQ(engine_->luaHandler(CVelkora::kOnLoad), "");
}

TEST_F(SaveDataTest, HostileFilesLeaveTheGameAsItWas) {
  writePng("red.png", 4, 4, 0xFFFF0000u);
  boot("[var name=kept data=1][lyc id=bg file=red.png][flip][stop]");
  std::string good;
  ASSERT_FALSE(buildSaveFile(SaveKind::Slot, engine_->saveData().slotPayload(true), good));
  auto u32 = [](uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  std::string badDirectory = "x" + u32(1000);  // a directory offset past the payload
  std::string badDirectoryFile;
  ASSERT_FALSE(buildSaveFile(SaveKind::Slot, badDirectory, badDirectoryFile));
  // A map count larger than the payload under field 24.
  std::string hugeCount = u32(0x7FFFFFFF) + u32(1) + u32(0) + u32(1) + u32(24) + u32(0) + u32(4);
  std::string hugeCountFile;
  ASSERT_FALSE(buildSaveFile(SaveKind::Slot, hugeCount, hugeCountFile, 1001));
  const std::string cases[] = {
      "BOXS" + good.substr(4),
      "BOWS" + u32(1100) + good.substr(8),
      "BOWS" + u32(1002) + u32(0x80000000u) + good.substr(12),
      good.substr(0, good.size() / 2),
      badDirectoryFile,
      hugeCountFile,
  };
  run("var", {{"name", "kept"}, {"data", "2"}});
  for (const std::string& bytes : cases) {
    test::writeFile(saveFile("bad.dat"), bytes);
    run("load", {{"file", "bad.dat"}, {"type", "1"}, {"time", "500"}});
    EXPECT_EQ(var("kept"), "2");
    EXPECT_NE(layer("bg"), nullptr);
    EXPECT_TRUE(engine_->isStatus(STATUS::STOP));
    EXPECT_FALSE(engine_->stage().isTransitionRunning());
  }
  run("load", {{"file", "missing.dat"}});
  EXPECT_EQ(var("kept"), "2");
}

TEST_F(SaveDataTest, LoadWithATypeRunsTheTransitionAfterASuccessfulLoad) {
  writePng("red.png", 4, 4, 0xFFFF0000u);
  boot("[lyc id=bg file=red.png][flip][save file=slot.dat][stop]");
  run("load", {{"file", "slot.dat"}, {"type", "1"}, {"time", "500"}});
  EXPECT_TRUE(engine_->stage().isTransitionRunning());
  EXPECT_NE(layer("bg"), nullptr);
}

TEST_F(SaveDataTest, TheEndOfADebugSkipBuildsTheSkippedScene) {
  writePng("red.png", 4, 4, 0xFFFF0000u);
  // Blocks: 0 lua, 1 calllua, 2 lyc (skipped: nothing loaded), 3 var (the
  // target: the skip ends and the scene is rebuilt).
  boot("[lua]\nfunction skip(e) e:debugSkip{index=3} end\n[/lua]\n[calllua function=skip]\n"
       "[lyc id=a file=red.png]\n[var name=x data=1]\n[stop]\n");
  EXPECT_EQ(var("x"), "1");
  EXPECT_FALSE(engine_->isDebugSkipping());
  ASSERT_NE(layer("a"), nullptr);
  EXPECT_NE(layer("a")->getSurface(), nullptr);
  EXPECT_TRUE(engine_->isStatus(STATUS::STOP));
}

}  // namespace
}  // namespace velkora
