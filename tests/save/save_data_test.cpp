// Saving and loading inside one engine: the globals and when they are
// written, slots in every readable format, the self-repair of edited
// scripts, autosave modes, the Lua handlers, ini.NoSave, and hostile files
// that must leave the running game as it was.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/dynamic_variables.h"
#include "display/layer_history.h"
#include "engine/velkora.h"
#include "input/key_codes.h"
#include "platform/fs.h"
#include "render/stage.h"
#include "save/save_container.h"
#include "save/save_data.h"
#include "support/engine_test.h"
#include "text/backlog.h"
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

// The first save after boot writes both saveg.dat and system.dat; after they are removed, the
// checks below show which changes make save write them again.
TEST_F(SaveDataTest, SaveWithoutAFileWritesTheGlobalsOnlyWhenOneChanged) {
  boot("[stop]");
  run("save");
  ASSERT_TRUE(saved("saveg.dat"));
  ASSERT_TRUE(saved("system.dat"));
  forget("saveg.dat");
  forget("system.dat");
  // Nothing changed since the previous save, so the two files just removed must stay absent.
  run("save");
  EXPECT_FALSE(saved("saveg.dat"));
  EXPECT_FALSE(saved("system.dat"));
  // Play-through and temporary variables are not globals.
  run("var", {{"name", "plain"}, {"data", "1"}});
  run("var", {{"name", "t.temp"}, {"data", "1"}});
  run("save");
  EXPECT_FALSE(saved("saveg.dat"));
  // A g. name and an s. name each count as a change to the globals, and either one makes save
  // write both files; they are removed again so the next name starts from an empty directory.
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
  // Only the g. and s. values are expected in the second engine; plain is a play-through variable
  // and must come back empty.
  boot("[var name=g.seen data=3][var name=s.volume data=700][var name=plain data=1][stop]");
  // The window-destroyed path runs before the first engine is dropped, and the second boot reads
  // from the same save directory.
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
  // With the changed flag cleared, 10 exists only in memory; loading saveg.dat by name must put
  // back the 9 written by the save above.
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
  // true puts the backlog into the slot payload; the backlog test below uses slotPayload(false)
  // for the payload without it.
  const std::string payload = engine_->saveData().slotPayload(true);
  std::string directoryLess = payload;
  {
    const size_t n = payload.size();
    // The last four bytes are the little-endian offset of the directory; the top byte is widened
    // to uint32_t before the shift so that a byte of 0x80 or more is not shifted into an int's
    // sign bit.
    const uint32_t directory = static_cast<uint8_t>(payload[n - 4]) | static_cast<uint8_t>(payload[n - 3]) << 8 |
                               static_cast<uint8_t>(payload[n - 2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(payload[n - 1])) << 24;
    // Cutting at that offset drops the directory and its trailing offset, which leaves the
    // values-only layout that format 1000 reads in write order.
    directoryLess.resize(directory);
  }
  for (int32_t format : {1000, 1001, 1002}) {
    std::string bytes;
    // buildSaveFile returns false on success; only format 1000 gets the directory-less payload,
    // while 1001 and 1002 get the full one.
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
    // run returns the text the tag logged; the self-repair message must be absent because the
    // script is unchanged and the saved position still matches.
    ASSERT_EQ(run("load", {{"file", "slot.dat"}}).find("自己修復"), std::string::npos);
    EXPECT_EQ(engine_->saveData().lastFormat(), format);
    EXPECT_EQ(var("kept"), "1") << format;
    EXPECT_EQ(var("t.gone"), "") << format;
    ASSERT_NE(layer("bg"), nullptr) << format;
    EXPECT_EQ(layer("bg")->getLeft(), 5.0f) << format;
    // macro.iet stays first and more.iet, removed above, comes back second.
    EXPECT_EQ(engine_->macroFiles(), (std::vector<std::string>{"macro.iet", "more.iet"})) << format;
    // Role 0 must hold {90} again, not the {13} set just before loading.
    EXPECT_EQ(engine_->keyConfig().roles().at(0), std::set<int32_t>{90}) << format;
    EXPECT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT)) << format;
    // The one step added by scetween under the empty layer id survives, and the default size 18
    // and the current size 22 stay distinct.
    EXPECT_EQ(engine_->textState().inSteps[""].size(), 1u) << format;
    EXPECT_EQ(engine_->textState().defaults.size, 18) << format;
    EXPECT_EQ(engine_->currentMessageLayer().getProperty().size, 22) << format;
    // The second record on the default page holds the text printed before the click wait.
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
  // The second boot runs the load as its first block, so the saved position lands one block later
  // than where it was saved.
  const std::string log = logged();
  EXPECT_NE(log.find("ロードデータを自己修復しました file:main.iet index:2->3"), std::string::npos) << log;
  // var b runs, so execution resumed at the moved block and went on to [stop].
  EXPECT_EQ(var("b"), "2");
  EXPECT_TRUE(engine_->isStatus(STATUS::STOP));
  engine_.reset();
  // Without the block the position stays where it was.
  boot("[load file=s.dat]\n[var name=c data=1]\n[stop]\n");
  // The failed repair is logged and the index is left at 2 rather than moved.
  EXPECT_NE(logged().find("ロードデータの自己修復に失敗しました file:main.iet index:2"), std::string::npos);
}

TEST_F(SaveDataTest, AutosaveModesWriteAtClickWaitsOrOnlyAtExit) {
  // Each case gives whether autosave.dat must exist at the first click wait and whether it must
  // exist after the window is destroyed; allow=7 is expected to write nothing at either point.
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
    // Each case starts without a leftover file, so a file written by an earlier case cannot pass
    // for this one.
    forget("autosave.dat");
    boot(c.script);
    // In the skip case the engine may be skipping instead of waiting, which the second operand
    // accepts.
    EXPECT_TRUE(engine_->isStatus(STATUS::CLICK_WAIT) || engine_->isSkipping()) << c.script;
    EXPECT_EQ(saved("autosave.dat"), c.atClickWait) << c.script;
    // Destroying the window is the exit point at which allow=1 and allow=2 write their autosave.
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
  // The page's blocks are copied before the engine is dropped, for comparison with what the load
  // restores.
  const std::vector<CScriptBlock> shown = engine_->records().pages["small"];
  engine_.reset();
  // The same script with a load in front; after the load the small layer must show exactly the
  // saved page.
  boot(std::string("[load file=autosave.dat]\n") + script);
  EXPECT_EQ(engine_->records().pages["small"], shown);
  // The click goes on with the page end and the rest.
  input_->setKey(kVkReturn, true);
  frame();
  input_->setKey(kVkReturn, false);
  // Several frames let the page end and the remaining characters print before the checks.
  for (int i = 0; i < 3; ++i) frame();
  // The text shown before the wait goes in front of what the new page printed; together they must
  // form the full line, so the restore neither lost nor repeated a character.
  std::string printed;
  for (const CScriptBlock& block : engine_->records().pages["small"]) printed += block.get("data");
  for (const CScriptBlock& block : shown) printed = block.get("data") + printed;
  EXPECT_EQ(printed, "あいうえおかきくけこ");
  EXPECT_EQ(var("done"), "1");
}

TEST_F(SaveDataTest, NoSaveWritesNothing) {
  // It is set before boot so that the script's autosave, its global change and its [save] are
  // covered along with the explicit save and the exit path.
  CDynamicVariables::instance().setBool("ini.NoSave", true);
  boot("[autosave allow=2][var name=g.x data=1]Text@[save file=slot.dat][stop]");
  run("save", {{"file", "slot.dat"}});
  engine_->onWindowDestroyed();
  // Not even the globals files may appear.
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
  // Naming functions that do not exist makes each later handler call fail.
  engine_->setLuaHandler(CVelkora::kOnSave, "nosuch");
  engine_->setLuaHandler(CVelkora::kOnLoad, "nosuch");
  forget("a.dat");
  // The error is logged with the event and the function name, the save still writes the file, and
  // the failing handler is cleared to an empty name.
  EXPECT_NE(run("save", {{"file", "a.dat"}}).find("[Lua] onSave nosuch: "), std::string::npos);
  EXPECT_TRUE(saved("a.dat"));
  EXPECT_EQ(engine_->luaHandler(CVelkora::kOnSave), "");
  // Loading reports its handler error in the same way and clears onLoad.
  EXPECT_NE(run("load", {{"file", "a.dat"}}).find("[Lua] onLoad nosuch: "), std::string::npos);
  EXPECT_EQ(engine_->luaHandler(CVelkora::kOnLoad), "");
}

TEST_F(SaveDataTest, HostileFilesLeaveTheGameAsItWas) {
  writePng("red.png", 4, 4, 0xFFFF0000u);
  boot("[var name=kept data=1][lyc id=bg file=red.png][flip][stop]");
  std::string good;
  // A valid slot file of the running scene, whose bytes the cases below cut or alter.
  ASSERT_FALSE(buildSaveFile(SaveKind::Slot, engine_->saveData().slotPayload(true), good));
  // Little-endian four-byte encoding, the same order the payload uses for its numbers.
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
  // The damage sits at different depths, in the magic, the format, the declared size, the
  // compressed stream and inside the payload, so refusal is checked at each stage of loading.
  const std::string cases[] = {
      "BOXS" + good.substr(4),
      "BOWS" + u32(1100) + good.substr(8),
      "BOWS" + u32(1002) + u32(0x80000000u) + good.substr(12),
      good.substr(0, good.size() / 2),
      badDirectoryFile,
      hugeCountFile,
  };
  // kept changes after the good file was built, so a partial restore from any case would show up
  // as a different value.
  run("var", {{"name", "kept"}, {"data", "2"}});
  for (const std::string& bytes : cases) {
    test::writeFile(saveFile("bad.dat"), bytes);
    // The type and time ask for a transition, which must not start when the load is refused.
    run("load", {{"file", "bad.dat"}, {"type", "1"}, {"time", "500"}});
    EXPECT_EQ(var("kept"), "2");
    EXPECT_NE(layer("bg"), nullptr);
    EXPECT_TRUE(engine_->isStatus(STATUS::STOP));
    EXPECT_FALSE(engine_->stage().isTransitionRunning());
  }
  // A file that does not exist is refused the same way.
  run("load", {{"file", "missing.dat"}});
  EXPECT_EQ(var("kept"), "2");
}

// The payload's directory: table key -> (field -> offset).
std::map<uint32_t, std::map<uint32_t, uint32_t>> directoryOf(const std::string& payload) {
  // at reads a little-endian u32; the directory starts at the offset stored in the last four bytes
  // with a table count, and each table is its key, an entry count and that many field/offset pairs
  // of 8 bytes each.
  auto at = [&](size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(payload[offset + static_cast<size_t>(i)]);
    return v;
  };
  std::map<uint32_t, std::map<uint32_t, uint32_t>> tables;
  size_t pos = at(payload.size() - 4);
  const uint32_t count = at(pos);
  pos += 4;
  for (uint32_t t = 0; t < count; ++t) {
    // For the records looked up below, a table's key is the offset where its record starts, and
    // the root is under 0.
    std::map<uint32_t, uint32_t>& table = tables[at(pos)];
    const uint32_t entries = at(pos + 4);
    pos += 8;
    for (uint32_t e = 0; e < entries; ++e, pos += 8) table[at(pos)] = at(pos + 4);
  }
  return tables;
}

// The same cut as in the slot test above: it reads the trailing directory offset and keeps only
// the values before it, giving a format 1000 payload.
std::string withoutDirectory(const std::string& payload) {
  uint32_t directory = 0;
  for (int i = 3; i >= 0; --i) directory = (directory << 8) | static_cast<uint8_t>(payload[payload.size() - 4 + static_cast<size_t>(i)]);
  return payload.substr(0, directory);
}

// Overwrites four bytes at offset in little-endian order; the offset must leave four bytes inside
// the string.
void putU32(std::string& bytes, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The scene makes three backlog pages, the second with a font change and the third with the
// annotation from s.backlog.annotation; layer=frame is kept as a companion of the current message
// layer msg.
const char kBacklogScene[] =
    "[chgmsg id=msg][font left=0 top=0 width=60 height=40 size=10 rubysize=6]"
    "[scetween mode=add type=backlog_down_in param=alpha diff=-255 time=100]"
    "[scetween mode=add type=backlog_up_out param=top diff=20 time=50]"
    "[ruby text=ふり]振[/ruby]一[rp][font size=14 color=0xFF0000]二[/font][rp]"
    "[var name=s.backlog.annotation data=note][voice id=v file=none.wav color=0x00FF00]三[/voice]と[rp]"
    "[backlog allow=1 includefont=0 hide=a,b layer=frame messagelayer=log]"
    "[voice id=w file=none.wav]四[/voice][stop]";

TEST_F(SaveDataTest, TheBacklogAndItsSettingsComeBackFromASlot) {
  boot(kBacklogScene);
  const CBackLog& backlog = engine_->backlog();
  ASSERT_EQ(backlog.pageCount(), 3u);
  std::vector<CBackLog::Blocks> blocks;
  std::vector<CBackLog::FontStack> fonts;
  std::vector<std::string> annotations;
  // Pages, font stacks and annotations are copied before the payload is taken, for comparison
  // after each load.
  for (size_t i = 0; i < 3; ++i) {
    blocks.push_back(backlog.pageBlocks(i));
    fonts.push_back(backlog.pageFonts(i));
    annotations.push_back(backlog.page(i).annotation);
  }
  ASSERT_FALSE(fonts[1].empty());
  EXPECT_EQ(annotations[2], "note");
  const CBackLog::CPage newest = backlog.page(2);
  const CBackLog::TweenList downIn = backlog.stepList(CBackLog::DOWN_IN);
  ASSERT_EQ(downIn.size(), 1u);
  const std::string payload = engine_->saveData().slotPayload(true);
  for (int32_t format : {1000, 1002}) {
    std::string bytes;
    ASSERT_FALSE(buildSaveFile(SaveKind::Slot, format == 1000 ? withoutDirectory(payload) : payload, bytes, format));
    test::writeFile(saveFile("slot.dat"), bytes);
    // Clearing and changing every backlog setting makes each restored value observable.
    run("backlog", {{"clear", "1"}, {"allow", "0"}, {"includefont", "1"}, {"hide", ""}, {"layer", ""}});
    run("backlog", {{"messagelayer", "other"}});
    // The down-in step list is emptied by hand, so it can match again only if the load restores
    // it.
    engine_->backlog().stepList(CBackLog::DOWN_IN).clear();
    ASSERT_EQ(engine_->backlog().pageCount(), 0u);

    // Loading speaks no voice: nothing is sounded, so the missing voice
    // file of the newest page is not even looked for.
    const std::string log = run("load", {{"file", "slot.dat"}});
    EXPECT_EQ(log.find("指定されたファイル"), std::string::npos) << log;
    ASSERT_EQ(engine_->backlog().pageCount(), 3u) << format;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(engine_->backlog().pageBlocks(i), blocks[i]) << format << " page " << i;
      EXPECT_EQ(engine_->backlog().pageFonts(i), fonts[i]) << format << " page " << i;
      EXPECT_EQ(engine_->backlog().page(i).annotation, annotations[i]) << format;
    }
    // The edges of the newest page must match the saved page as well.
    const CBackLog::CPage& page = engine_->backlog().page(2);
    EXPECT_EQ(page.left, newest.left);
    EXPECT_EQ(page.right, newest.right);
    EXPECT_EQ(page.bottom, newest.bottom);
    EXPECT_EQ(engine_->backlog().stepList(CBackLog::DOWN_IN), downIn) << format;
    EXPECT_EQ(engine_->backlog().stepList(CBackLog::UP_OUT).size(), 1u);
    const CBackLogSettings& settings = engine_->textState().backlog;
    EXPECT_TRUE(settings.allow);
    EXPECT_FALSE(settings.includeFont);
    EXPECT_EQ(settings.id, "log");
    EXPECT_EQ(settings.hide, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(settings.companions, (std::map<std::string, std::string>{{"msg", "frame"}}));
  }
  // A slot saved without the backlog leaves the pages as they are.
  const std::string without = engine_->saveData().slotPayload(false);
  run("backlog", {{"clear", "1"}});
  ASSERT_FALSE(engine_->saveData().restoreSlot(without, 1002));
  EXPECT_EQ(engine_->backlog().pageCount(), 0u);
}

TEST_F(SaveDataTest, ADamagedBacklogRecordIsRefusedAndChangesNothing) {
  boot(kBacklogScene);
  const std::string payload = engine_->saveData().slotPayload(true);
  // Field 31 of the root table gives the backlog record's offset; that record's table gives fields
  // 1 to 3, and the page count is stored at the record's start.
  const auto tables = directoryOf(payload);
  const uint32_t record = tables.at(0).at(31);
  const std::map<uint32_t, uint32_t>& fields = tables.at(record);
  // The first page's record follows the page count.
  const uint32_t firstPage = record + 4;
  struct Damage {
    const char* what;
    uint32_t offset;
    uint32_t value;
  };
  // Each case overwrites one count or length so that it disagrees with the page count or exceeds
  // the payload; 0x40000000 steps, for example, cannot fit in a payload of this size.
  const Damage cases[] = {
      {"page count beyond the payload", record, 0x7FFFFFF0u},
      {"more block lists than pages", fields.at(1), 4},
      {"fewer font stacks than pages", fields.at(2), 2},
      {"a step list count beyond the payload", fields.at(3), 0x40000000u},
      {"an annotation longer than the payload", tables.at(firstPage).at(4), 0x7FFFFFFFu},
      {"a font stack count beyond the payload", fields.at(2) + 4, 0x7FFFFFFFu},
  };
  // A distinct live state: kept=2, and the backlog cleared with allow off and one new page holding
  // 今; every refused load must leave all of it.
  run("var", {{"name", "kept"}, {"data", "2"}});
  run("rp");
  run("backlog", {{"clear", "1"}, {"allow", "0"}});
  run("print", {{"data", "今"}});
  run("rp");
  ASSERT_EQ(engine_->backlog().pageCount(), 1u);
  const CBackLog::Blocks page = engine_->backlog().pageBlocks(0);
  for (const Damage& damage : cases) {
    std::string damaged = payload;
    putU32(damaged, damage.offset, damage.value);
    std::string bytes;
    // Only the payload is damaged and the container around it is valid, so the refusal has to come
    // from the payload reader.
    ASSERT_FALSE(buildSaveFile(SaveKind::Slot, damaged, bytes));
    test::writeFile(saveFile("bad.dat"), bytes);
    run("load", {{"file", "bad.dat"}});
    EXPECT_EQ(var("kept"), "2") << damage.what;
    ASSERT_EQ(engine_->backlog().pageCount(), 1u) << damage.what;
    EXPECT_EQ(engine_->backlog().pageBlocks(0), page) << damage.what;
    EXPECT_FALSE(engine_->textState().backlog.allow) << damage.what;
  }
  // The undamaged payload is accepted.
  ASSERT_FALSE(engine_->saveData().restoreSlot(payload, 1002));
  EXPECT_EQ(engine_->backlog().pageCount(), 3u);
}

TEST_F(SaveDataTest, AGroupMadeByItsChildrenGetsItsOwnPropertiesBack) {
  writePng("red.png", 4, 4, 0xFFFF0000u);
  // The group "win" is made by its first child and has no block that
  // makes it; its properties are set between its children. The group
  // "pop" outlives the child that made it; its child now is an animation,
  // which is made after the group's properties on load.
  boot("[lyc id=win.a file=red.png][lyprop id=win left=40 top=30 alpha=128][lyc id=win.b file=red.png]"
       "[lyc id=pop.x file=red.png][lyprop id=pop left=7][lydel id=pop.x]"
       "[anime id=pop.a mode=init file=red.png][lyprop id=pop top=9][flip][save file=slot.dat][stop]");
  ASSERT_NE(layer("win"), nullptr);
  ASSERT_NE(layer("pop.a"), nullptr);
  // Moving both groups back to defaults means each saved property is visible only if the load
  // restores it.
  run("lyprop", {{"id", "win"}, {"left", "0"}, {"top", "0"}, {"alpha", "255"}});
  run("lyprop", {{"id", "pop"}, {"left", "0"}, {"top", "0"}});
  run("flip");
  run("load", {{"file", "slot.dat"}});
  ASSERT_NE(layer("win"), nullptr);
  EXPECT_EQ(layer("win")->getLeft(), 40.0f);
  EXPECT_EQ(layer("win")->getTop(), 30.0f);
  EXPECT_NEAR(layer("win")->getAlpha(), 128.0f / 255.0f, 0.01f);
  EXPECT_NE(layer("win.a"), nullptr);
  EXPECT_NE(layer("win.b"), nullptr);
  ASSERT_NE(layer("pop"), nullptr);
  EXPECT_EQ(layer("pop")->getLeft(), 7.0f);
  EXPECT_EQ(layer("pop")->getTop(), 9.0f);
  EXPECT_NE(layer("pop.a"), nullptr);
  EXPECT_EQ(layer("pop.x"), nullptr);
  // The history loaded is the saved one: a second save and load agree.
  run("save", {{"file", "again.dat"}});
  run("load", {{"file", "again.dat"}});
  ASSERT_NE(layer("win"), nullptr);
  EXPECT_EQ(layer("win")->getLeft(), 40.0f);
}

TEST_F(SaveDataTest, LoadWithATypeRunsTheTransitionAfterASuccessfulLoad) {
  writePng("red.png", 4, 4, 0xFFFF0000u);
  boot("[lyc id=bg file=red.png][flip][save file=slot.dat][stop]");
  // Unlike the hostile cases, this load succeeds, so the transition asked for by type and time
  // starts.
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
  // The skipped lyc must still yield a layer with a loaded surface once the skip ends at block 3.
  EXPECT_NE(layer("a")->getSurface(), nullptr);
  EXPECT_TRUE(engine_->isStatus(STATUS::STOP));
}

}  // namespace
}  // namespace velkora
