// A save slot's fields: capturing the engine, writing and reading the
// archive. The restore is in save/slot_restore.cpp.
#include <memory>
#include <set>

#include "display/layer_history.h"
#include "engine/velkora.h"
#include "render/stage.h"
#include "save/archive.h"
#include "save/save_data.h"
#include "save/slot_state.h"

namespace velkora {

namespace {

// The ten engine events of fields 40..49, in the order of the slots.
constexpr int kEventFields = 10;
constexpr int kFirstEventField = 40;
// Field numbers of the six Lua handler names, indexed like SSlotState::luaHandlers. writeSlotState
// and readSlotState walk both arrays in step, so handler 0 goes to field 34 and handler 5 goes to
// field 80.
constexpr int kLuaHandlerFields[6] = {34, 38, 50, 69, 70, 80};

// A block at index of the script, or an empty one past its end.
CScriptBlock blockAt(const std::shared_ptr<const CParsedScript>& script, int32_t index) {
  // Any out-of-range request yields a default block rather than failing: a null script, a negative
  // index, or an index at or past the end. A script of 3 blocks gives an empty block for index 3.
  if (!script || index < 0 || index >= static_cast<int32_t>(script->blocks.size())) return CScriptBlock();
  return script->blocks[static_cast<size_t>(index)];
}

// Writes the count under the given field, then each name and icon record under field 0, in the
// map's key order. readIconMap expects exactly this layout.
void writeIconMap(CArchiveWriter& out, int field, const std::map<std::string, CIconInfo>& icons) {
  out.writeCount(field, icons.size());
  for (const auto& entry : icons) {
    out.writeString(0, entry.first);
    out.writeObject(0, CIconInfoRecord(entry.second));
  }
}

bool readIconMap(CArchiveReader& in, int field, std::map<std::string, CIconInfo>& icons) {
  uint32_t count = 0;
  if (!in.readCount(field, count, 5)) return false;
  // Entries go into a local map, so icons is replaced only after every entry has been read. A
  // failure partway leaves the caller's map as it was.
  std::map<std::string, CIconInfo> read;
  for (uint32_t i = 0; i < count; ++i) {
    std::string key;
    if (!in.readString(0, key)) return false;
    CIconInfo info;
    CIconInfoRecord into(info);
    if (!in.readObject(0, into)) return false;
    read[key] = info;
  }
  icons = std::move(read);
  return true;
}

void writeStepMap(CArchiveWriter& out, int field, const SSlotState::StepMap& steps) {
  out.writeCount(field, steps.size());
  for (const auto& entry : steps) {
    out.writeString(0, entry.first);
    out.writeCount(0, entry.second.size());
    for (const CTextLayer::CTweenInfo& step : entry.second) out.writeAny(0, step);
  }
}

bool readStepMap(CArchiveReader& in, int field, SSlotState::StepMap& steps) {
  uint32_t count = 0;
  if (!in.readCount(field, count, 8)) return false;
  SSlotState::StepMap read;
  for (uint32_t i = 0; i < count; ++i) {
    std::string key;
    uint32_t size = 0;
    if (!in.readString(0, key) || !in.readCount(0, size, 1)) return false;
    CTextState::TweenList& list = read[key];
    for (uint32_t k = 0; k < size; ++k) {
      std::any value;
      if (!in.readAny(0, value)) return false;
      // A stored value that is not a tween step is consumed but dropped, so a list can come back
      // shorter than its written size. The key's list is still created, even if it ends up empty.
      if (const auto* step = std::any_cast<CTextLayer::CTweenInfo>(&value)) list.push_back(*step);
    }
  }
  steps = std::move(read);
  return true;
}

void writeIntBlockMap(CArchiveWriter& out, int field, const std::map<int32_t, CScriptBlock>& blocks) {
  out.writeCount(field, blocks.size());
  for (const auto& entry : blocks) {
    out.writeInt(0, entry.first);
    out.writeObject(0, CBlockRecord(entry.second));
  }
}

bool readIntBlockMap(CArchiveReader& in, int field, std::map<int32_t, CScriptBlock>& blocks) {
  uint32_t count = 0;
  if (!in.readCount(field, count, 5)) return false;
  std::map<int32_t, CScriptBlock> read;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t key = 0;
    CScriptBlock block;
    CBlockRecord record(block);
    // Key and record are read as a pair. Either one failing abandons the whole map, and blocks
    // keeps its old contents.
    if (!in.readInt(0, key) || !in.readObject(0, record)) return false;
    read[key] = std::move(block);
  }
  blocks = std::move(read);
  return true;
}

void readBlock(CArchiveReader& in, int field, CScriptBlock& block) {
  CScriptBlock read;
  CBlockRecord record(read);
  // Without a readable record the block keeps its current value, which in a fresh SSlotState is
  // the reset default. Nothing is reported back to the caller.
  if (in.readObject(field, record)) block = std::move(read);
}

void writePosition(CArchiveWriter& out, int field, const SSlotState::Position& position, uint32_t now) {
  out.writeObject(field, CCaretRecord(position.caret, now, position.atIndex));
}

bool readPosition(CArchiveReader& in, int field, SSlotState::Position& position, uint32_t now) {
  // Starts from a copy of the given position, so anything the record does not fill keeps its
  // value. waitedForTween is taken from the record after reading, and position changes only on
  // success.
  SSlotState::Position read = position;
  CCaretRecord record(read.caret, now, read.atIndex);
  if (!in.readObject(field, record)) return false;
  read.waitedForTween = record.waitedForTween();
  position = std::move(read);
  return true;
}

}  // namespace

void CSaveData::capture(SSlotState& s) {
  CVelkora& e = engine_;
  s.autoAllowed = e.autoAllowed_;
  s.autoMode = e.autoMode_;
  s.autoIndicators = autoIndicators_;
  s.skipAllowed = e.skipAllowed_;
  s.commandSkip = e.commandSkip_;
  s.controlSkip = e.controlSkip_;
  s.macroFiles = e.macroFiles_;
  s.alreadyReadTracking = e.alreadyReadTracking_;
  // Each position takes a fresh copy of the block at its index, so that the
  // copies describe the scripts as they are now.
  s.current.caret = e.caret_;
  s.current.atIndex = blockAt(e.loadScript(e.caret_.file), e.caret_.index);
  // Cleared first so that capturing into a reused state does not append to an old call stack. Each
  // frame gets its own block copy, as the current position does.
  s.callStack.clear();
  for (const CCaret& frame : e.callStack_) {
    SSlotState::Position position;
    position.caret = frame;
    position.atIndex = blockAt(e.loadScript(frame.file), frame.index);
    s.callStack.push_back(std::move(position));
  }
  s.rclickAllowed = e.rclickAllowed_;
  s.rclickFile = e.rclickFile_;
  s.rclickMode = e.rclickMode_;
  s.rclickDepth = e.rclickDepth_;
  s.autosaveMode = e.autosaveMode_;
  s.debugMode = e.log_.debugMode();
  s.debugLevel = e.log_.debugLevel();
  s.autoStopByClick = e.autoStopByClick_;
  s.autoStopByStop = e.autoStopByStop_;
  s.autoSyncSe = e.autoSyncSe_;
  s.skipUnread = e.skipUnread_;
  s.avoidFile = e.avoidFile_;
  s.avoidWindowButton = e.avoidWindowButton_;
  const CTextState& text = *e.text_;
  s.currentMessageLayer = text.current;
  s.chgmsgStack = text.chgmsgStack;
  s.fontDefaults = text.defaultsBlock;
  s.inSteps = text.inSteps;
  s.outSteps = text.outSteps;
  s.showSteps = text.showSteps;
  s.hideSteps = text.hideSteps;
  s.hideAllowed = e.hideAllowed_;
  s.hideLayers = e.hideLayers_;
  s.backlogWriteByDefault = text.writeBacklog;
  s.backlog = text.backlog;
  s.glyphs = text.glyphs;
  s.cursorAutoHide = e.cursor_->getAutoHideTime();
  s.keyEvents = e.events_.keyEvents;
  s.keyEventsRepeat = e.events_.keyEventsRepeat;
  // The ten engine-event blocks are copied slot by slot. The direction-change block below is taken
  // from the same array at kEventDirectionChange and stored in its own field.
  for (int i = 0; i < kEventFields; ++i) s.engineEvents[i] = e.events_.engine[i];
  s.windowButtons = e.events_.windowButtons;
  s.windowButtonDefault = e.events_.windowButtonDefault;
  s.directionChange = e.events_.engine[kEventDirectionChange];
  for (int i = 0; i < CVelkora::kLuaHandlerCount; ++i) s.luaHandlers[i] = e.luaHandlers_[i];
  const CRestorationRecords& r = e.records_;
  s.pages = r.pages;
  // Rebuilt from scratch. Each recorded font property is turned into a script block using the
  // engine's charset, keeping the order of each page's list.
  s.pageStartFonts.clear();
  for (const auto& entry : r.pageStartFonts) {
    std::vector<CScriptBlock>& fonts = s.pageStartFonts[entry.first];
    for (const CFontProperty& prop : entry.second) fonts.push_back(fontPropertyBlock(prop, engineCharset()));
  }
  s.prohibitAtStart = r.prohibitAtStart;
  s.prohibitCurrent = r.prohibitCurrent;
  s.indentAtStart = r.indentAtStart;
  s.indentCurrent = r.indentCurrent;
  s.layerHistories = e.layerHistory_->entries();
  s.loopingSe.clear();
  // A one-shot effect leaves an empty record: nothing to restart.
  for (const auto& entry : r.loopingSe) {
    if (!entry.second.name().empty()) s.loopingSe[entry.first] = entry.second;
  }
  s.bgmRecorded = r.bgmRecorded;
  s.bgm = r.bgm;
  s.keys = SKeyConfigData::of(*e.keys_);
  s.variables = SVariablesRecordData::of(e.variables_);
  // Only named stage layers whose layered flag is set are listed, by name.
  s.layeredMessageLayers.clear();
  for (const auto& entry : e.stage_->namedLayers()) {
    if (entry.second.layered) s.layeredMessageLayers.push_back(entry.first);
  }
  // The injected queue is copied into a vector in its iteration order.
  s.queued.assign(e.injected_.begin(), e.injected_.end());
  s.pendingRest = text.pendingRest;
}

// Writes every field of the root record in the order the header lists, and readSlotState reads
// them back in the same order. Only fields 29 and 31 are conditional.
void writeSlotState(CArchiveWriter& out, const SSlotState& s, const CBackLog* backlog, uint32_t now) {
  out.writeBool(1, s.autoAllowed);
  out.writeBool(72, s.autoMode);
  writeIconMap(out, 19, s.autoIndicators);
  out.writeBool(2, s.skipAllowed);
  out.writeBool(73, s.commandSkip);
  out.writeBool(74, s.controlSkip);
  out.writeStringList(36, s.macroFiles);
  out.writeBool(71, s.alreadyReadTracking);
  writePosition(out, 3, s.current, now);
  // The call stack is a count in field 4, followed by one caret record per frame under field 0, in
  // vector order.
  out.writeCount(4, s.callStack.size());
  for (const SSlotState::Position& frame : s.callStack) writePosition(out, 0, frame, now);
  out.writeBool(6, s.rclickAllowed);
  out.writeString(51, s.rclickFile);
  out.writeBool(7, s.rclickMode);
  out.writeInt(8, s.rclickDepth);
  out.writeInt(5, s.autosaveMode);
  out.writeInt(9, s.debugMode);
  out.writeInt(39, s.debugLevel);
  out.writeBool(57, s.autoStopByClick);
  out.writeBool(58, s.autoStopByStop);
  out.writeStringList(35, s.autoSyncSe);
  out.writeBool(68, s.skipUnread);
  out.writeString(81, s.avoidFile);
  out.writeInt(82, s.avoidWindowButton);
  out.writeString(11, s.currentMessageLayer);
  out.writeStringList(12, s.chgmsgStack);
  out.writeObject(63, CBlockRecord(s.fontDefaults));
  writeStepMap(out, 13, s.inSteps);
  writeStepMap(out, 14, s.outSteps);
  writeStepMap(out, 59, s.showSteps);
  writeStepMap(out, 60, s.hideSteps);
  out.writeBool(15, s.hideAllowed);
  out.writeStringList(16, s.hideLayers);
  out.writeString(62, s.backlog.id);
  out.writeBool(52, s.backlogWriteByDefault);
  out.writeBool(61, s.backlog.includeFont);
  out.writeBool(17, s.backlog.allow);
  // The hidden set is written as a list, so it comes out in sorted order without duplicates.
  out.writeStringList(37, std::vector<std::string>(s.backlog.hide.begin(), s.backlog.hide.end()));
  std::map<std::string, CIconInfo> companions;
  // Companions are stored as icon records with hasLayer set. readSlotState keeps only entries
  // whose hasLayer is true, so every written companion survives the round trip.
  for (const auto& entry : s.backlog.companions) companions[entry.first] = CIconInfo{true, entry.second};
  writeIconMap(out, 20, companions);
  out.writeCount(18, s.glyphs.size());
  for (const auto& entry : s.glyphs) {
    out.writeString(0, entry.first);
    out.writeObject(0, CGlyphInfoRecord(entry.second));
  }
  out.writeInt(79, s.cursorAutoHide);
  writeIntBlockMap(out, 56, s.keyEvents);
  writeIntBlockMap(out, 78, s.keyEventsRepeat);
  // Engine event i goes to field kFirstEventField + i, so event 0 is field 40 and event 9 is field
  // 49.
  for (int i = 0; i < kEventFields; ++i) out.writeObject(kFirstEventField + i, CBlockRecord(s.engineEvents[i]));
  writeIntBlockMap(out, 83, s.windowButtons);
  out.writeObject(77, CBlockRecord(s.windowButtonDefault));
  out.writeObject(33, CBlockRecord(s.directionChange));
  for (int i = 0; i < 6; ++i) out.writeString(kLuaHandlerFields[i], s.luaHandlers[i]);
  // Each page record is a record holding its list of blocks.
  out.writeCount(24, s.pages.size());
  for (const auto& entry : s.pages) {
    out.writeString(0, entry.first);
    out.beginRecord(0);
    writeBlockList(out, 1, entry.second);
    out.endRecord();
  }
  writeBlockListMap(out, 25, s.pageStartFonts);
  writeBlockMap(out, 66, s.prohibitAtStart);
  writeBlockMap(out, 67, s.prohibitCurrent);
  writeBlockMap(out, 75, s.indentAtStart);
  writeBlockMap(out, 76, s.indentCurrent);
  writeBlockListMap(out, 26, s.layerHistories);
  writeBlockMap(out, 53, s.loopingSe);
  out.writeBool(28, s.bgmRecorded);
  // The BGM block is written only when one was recorded. The reader checks field 28 before reading
  // field 29, so the two must stay paired.
  if (s.bgmRecorded) out.writeObject(29, CBlockRecord(s.bgm));
  out.writeObject(65, CKeyConfigRecord(s.keys));
  out.writeObject(30, CVariablesRecord(s.variables));
  out.writeStringList(64, s.layeredMessageLayers);
  writeBlockList(out, 84, s.queued);
  out.writeString(85, s.pendingRest);
  // With no backlog given, field 31 is simply absent. The reader then skips it, leaving
  // backlogPages at its defaults.
  if (backlog) {
    out.beginRecord(31);
    writeBacklogRecord(out, *backlog);
    out.endRecord();
  }
}

// Reads the fields in the writer's order into the given state. Most reads ignore their own result,
// so a missing or unreadable field leaves the state's value, and a default-constructed state reads
// as reset. Damage is judged only at the end.
bool readSlotState(CArchiveReader& in, SSlotState& s, uint32_t now) {
  in.readBool(1, s.autoAllowed);
  in.readBool(72, s.autoMode);
  readIconMap(in, 19, s.autoIndicators);
  in.readBool(2, s.skipAllowed);
  in.readBool(73, s.commandSkip);
  in.readBool(74, s.controlSkip);
  in.readStringList(36, s.macroFiles);
  in.readBool(71, s.alreadyReadTracking);
  readPosition(in, 3, s.current, now);
  uint32_t frames = 0;
  // The stack is replaced only if its count can be read. The loop stops at the first unreadable
  // frame or archive failure, keeping the frames read so far.
  if (in.readCount(4, frames, 1)) {
    s.callStack.clear();
    for (uint32_t i = 0; i < frames && !in.failed(); ++i) {
      SSlotState::Position frame;
      if (!readPosition(in, 0, frame, now)) break;
      s.callStack.push_back(std::move(frame));
    }
  }
  in.readBool(6, s.rclickAllowed);
  in.readString(51, s.rclickFile);
  in.readBool(7, s.rclickMode);
  in.readInt(8, s.rclickDepth);
  in.readInt(5, s.autosaveMode);
  in.readInt(9, s.debugMode);
  in.readInt(39, s.debugLevel);
  in.readBool(57, s.autoStopByClick);
  in.readBool(58, s.autoStopByStop);
  in.readStringList(35, s.autoSyncSe);
  in.readBool(68, s.skipUnread);
  in.readString(81, s.avoidFile);
  in.readInt(82, s.avoidWindowButton);
  in.readString(11, s.currentMessageLayer);
  in.readStringList(12, s.chgmsgStack);
  readBlock(in, 63, s.fontDefaults);
  readStepMap(in, 13, s.inSteps);
  readStepMap(in, 14, s.outSteps);
  readStepMap(in, 59, s.showSteps);
  readStepMap(in, 60, s.hideSteps);
  in.readBool(15, s.hideAllowed);
  in.readStringList(16, s.hideLayers);
  in.readString(62, s.backlog.id);
  in.readBool(52, s.backlogWriteByDefault);
  in.readBool(61, s.backlog.includeFont);
  in.readBool(17, s.backlog.allow);
  std::vector<std::string> hidden;
  // Converted back to a set, so duplicates in the stored list collapse to one entry.
  if (in.readStringList(37, hidden)) s.backlog.hide = std::set<std::string>(hidden.begin(), hidden.end());
  std::map<std::string, CIconInfo> companions;
  // Only icon records with hasLayer true become companions. The old companions are cleared only
  // once the whole map has been read.
  if (readIconMap(in, 20, companions)) {
    s.backlog.companions.clear();
    for (const auto& entry : companions) {
      if (entry.second.hasLayer) s.backlog.companions[entry.first] = entry.second.layer;
    }
  }
  uint32_t glyphs = 0;
  // Same pattern as the call stack: the map is cleared only after the count reads, and reading
  // stops at the first bad name or record, keeping earlier glyphs.
  if (in.readCount(18, glyphs, 5)) {
    s.glyphs.clear();
    for (uint32_t i = 0; i < glyphs && !in.failed(); ++i) {
      std::string key;
      CGlyphInfo info;
      CGlyphInfoRecord record(info);
      if (!in.readString(0, key) || !in.readObject(0, record)) break;
      s.glyphs[key] = info;
    }
  }
  in.readInt(79, s.cursorAutoHide);
  readIntBlockMap(in, 56, s.keyEvents);
  readIntBlockMap(in, 78, s.keyEventsRepeat);
  for (int i = 0; i < kEventFields; ++i) readBlock(in, kFirstEventField + i, s.engineEvents[i]);
  readIntBlockMap(in, 83, s.windowButtons);
  readBlock(in, 77, s.windowButtonDefault);
  readBlock(in, 33, s.directionChange);
  for (int i = 0; i < 6; ++i) in.readString(kLuaHandlerFields[i], s.luaHandlers[i]);
  uint32_t pages = 0;
  if (in.readCount(24, pages, 8)) {
    s.pages.clear();
    for (uint32_t i = 0; i < pages && !in.failed(); ++i) {
      std::string key;
      // The page's key is inserted into s.pages before its block list is read, so a page stays
      // present even when the read of its list stops early.
      if (!in.readString(0, key) || !in.beginRecord(0)) break;
      readBlockList(in, 1, s.pages[key]);
      in.endRecord();
    }
  }
  readBlockListMap(in, 25, s.pageStartFonts);
  readBlockMap(in, 66, s.prohibitAtStart);
  readBlockMap(in, 67, s.prohibitCurrent);
  readBlockMap(in, 75, s.indentAtStart);
  readBlockMap(in, 76, s.indentCurrent);
  readBlockListMap(in, 26, s.layerHistories);
  readBlockMap(in, 53, s.loopingSe);
  in.readBool(28, s.bgmRecorded);
  // Field 29 is read only when the flag, as just read or as it stood before, is true. This mirrors
  // the conditional write.
  if (s.bgmRecorded) readBlock(in, 29, s.bgm);
  CKeyConfigRecord keys(s.keys);
  in.readObject(65, keys);
  CVariablesRecord variables(s.variables);
  in.readObject(30, variables);
  in.readStringList(64, s.layeredMessageLayers);
  readBlockList(in, 84, s.queued);
  in.readString(85, s.pendingRest);
  bool backlogDamaged = false;
  if (in.beginRecord(31)) {
    backlogDamaged = readBacklogRecord(in, s.backlogPages);
    in.endRecord();
  }
  // True means damage from either source: the archive failed at any point, or the backlog's own
  // record was inconsistent.
  return in.failed() || backlogDamaged;
}

}  // namespace velkora
