// CSaveData: the engine's save-data component. It writes and reads the three
// kinds of save file - a save slot with the whole game (any name the
// scenario chooses, and "autosave.dat"), "saveg.dat" (the already-read
// table and the "g." variables) and "system.dat" (the "s." variables) - and
// rebuilds the scene of a loaded slot.
//
//   CSaveData& data = engine.saveData();
//   data.save(false, true, "");          // flush changed globals
//   data.save(true, true, "slot1.dat");  // a slot, then the globals
//   if (data.load(true, "slot1.dat")) ...  // true: refused, nothing changed
//
// A slot holds the engine's scenario state field by field (save/slot_state.h
// lists the fields) plus the restoration records: copies of the tags that
// built the scene (message-layer pages, layer histories, looping sound),
// which loading replays through the tag handlers with the restoring flag
// on. Every script position carries a copy of the block at its index, so a
// script edited since the save is repaired by searching for that block.
//
// Files are named relative to the save folder and are never half-written:
// each write goes through a temporary file that is synced and renamed over
// the old one. A file that does not open or is not accepted changes
// nothing: a slot is read completely before the engine is touched.
//
// With ini.NoSave set every write is skipped (and counts as done).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "save/slot_state.h"

namespace velkora {

class CArchiveWriter;
class CArchiveReader;
class CVelkora;

class CSaveData {
 public:
  explicit CSaveData(CVelkora& engine);
  ~CSaveData();
  CSaveData(const CSaveData&) = delete;
  CSaveData& operator=(const CSaveData&) = delete;

  // With a file name: calls Lua's onSave handler, writes the slot (the
  // backlog only with includeBacklog); then, with alsoGlobals, writes
  // saveg.dat and system.dat when a "g." or "s." variable changed since
  // the last write. Without a file name only the globals part runs.
  void save(bool includeBacklog, bool alsoGlobals, const std::string& file);
  // Flushes the globals first when asked, then reads the file and applies
  // it by its kind (a slot is restored), then calls Lua's onLoad handler.
  // Returns true when the file does not open or is not accepted (nothing
  // changed then). showAtOnce: the restored scene replaces the shown one at
  // once; otherwise it waits in the back page for a transition.
  bool load(bool flushFirst, const std::string& file, bool showAtOnce = true);
  // Engine start: saveg.dat and system.dat, when they exist.
  void loadGlobals();

  // The slot payload of the current state (also what save writes).
  std::string slotPayload(bool includeBacklog);
  // Restores a slot payload of a format (1000 has no directory). Returns
  // true when the payload is damaged; the engine is then unchanged.
  bool restoreSlot(const std::string& payload, int32_t format, bool showAtOnce = true);

  // Stores the current state in memory and restores it: the scene is
  // rebuilt from the restoration records (the end of a debug skip).
  void rebuildScene();

  bool noSave() const { return noSave_ != 0; }
  // The format number of the last file read (0 before any).
  int32_t lastFormat() const { return lastFormat_; }

 private:
  // Writes bytes as file (kind and header added). Returns true on failure.
  bool writeFile(const std::string& file, char kind, const std::string& payload, uint32_t& hint);
  bool readGlobal(const std::string& payload, int32_t format);
  bool readSystem(const std::string& payload, int32_t format);
  void callLuaHandler(int which, const char* messageFormat, const std::string& file);

  // The engine's state as slot fields (save/slot_state.cpp).
  void capture(SSlotState& state);
  // The restore proper (save/slot_restore.cpp).
  void apply(SSlotState& state, bool showAtOnce);
  void repairPosition(CCaret& caret, const CScriptBlock& copy);
  void replayPages(const SSlotState& state);
  void replayLayerHistories(const SSlotState& state);

  CVelkora& engine_;
  // The auto-mode indicator layers: the engine shows no indicator yet, so
  // they are kept from the last load and written again by the next save.
  std::map<std::string, CIconInfo> autoIndicators_;
  int noSave_ = 0;
  // Buffer-size hints in bytes; doubled after a write until they hold it.
  uint32_t slotHint_ = 20480;
  uint32_t globalHint_ = 2048;
  uint32_t systemHint_ = 10240;
  int32_t lastFormat_ = 0;
};

}  // namespace velkora
