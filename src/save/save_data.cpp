// Save files: writing and reading the three kinds, the save and load
// operations with their Lua handlers, and the globals at start.
#include "save/save_data.h"

#include <cstdio>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "engine/velkora.h"
#include "file/file_helpers.h"
#include "file/os_path.h"
#include "lua/lua_state.h"
#include "platform/atomic_file.h"
#include "platform/fs.h"
#include "save/archive.h"
#include "save/save_container.h"

namespace velkora {

namespace {

// A save file larger than this is not read at all (the container refuses
// payloads past its own limit anyway).
constexpr long kMaxSaveFileBytes = 256L << 20;

const char kWriteFailed[] = "セーブデータの書き込みに失敗しました file:%s";

// Whether the save folder exists. Without it nothing is read or written:
// the relative names would otherwise land in the game folder.
bool haveSaveFolder() {
  const std::string folder = CDynamicVariables::instance().getString(kSaveDataPathOs);
  return !folder.empty() && platform::isDirectory(folder);
}

// The whole file from the save folder. Returns true on failure.
bool readSaveBytes(const std::string& file, std::string& out) {
  if (!haveSaveFolder()) return true;
  // Full paths: the process's current folder never changes while other
  // threads may open files.
  std::FILE* f = platform::openFile(saveFolderPath(file), "rb", false);
  if (!f) return true;
  bool failed = std::fseek(f, 0, SEEK_END) != 0;
  const long size = failed ? -1 : std::ftell(f);
  failed = failed || size < 0 || size > kMaxSaveFileBytes || std::fseek(f, 0, SEEK_SET) != 0;
  if (!failed) {
    out.resize(static_cast<size_t>(size));
    failed = size > 0 && std::fread(&out[0], 1, out.size(), f) != out.size();
  }
  std::fclose(f);
  return failed;
}

}  // namespace

CSaveData::CSaveData(CVelkora& engine) : engine_(engine) {
  noSave_ = CDynamicVariables::instance().getBool("ini.NoSave") ? 1 : 0;
}

CSaveData::~CSaveData() = default;

bool CSaveData::writeFile(const std::string& file, char kind, const std::string& payload, uint32_t& hint) {
  if (noSave()) return false;
  // An engine without a save folder (tools, tests) has nowhere to write.
  if (CDynamicVariables::instance().getString(kSaveDataPathOs).empty()) return true;
  std::string bytes;
  if (buildSaveFile(static_cast<SaveKind>(kind), payload, bytes)) return true;
  bool failed = !haveSaveFolder();
  if (!failed) {
    failed = writeFileCreatingFolders(saveFolderPath(file), bytes.data(), bytes.size());
  }
  while (hint < payload.size() && hint < 0x80000000u) hint *= 2;
  if (failed) engine_.log(1, kWriteFailed, file.c_str());
  return failed;
}

void CSaveData::callLuaHandler(int which, const char* messageFormat, const std::string& file) {
  std::string& function = engine_.luaHandlers_[which];
  if (function.empty()) return;
  if (engine_.lua_->callFunction(function, {{"file", file}})) {
    const std::string name = function;
    function.clear();
    engine_.log(1, messageFormat, name.c_str(), engine_.lua_->lastError().c_str());
  }
}

std::string CSaveData::slotPayload(bool includeBacklog) {
  SSlotState state;
  capture(state);
  CArchiveWriter out(slotHint_);
  writeSlotState(out, state, includeBacklog ? &engine_.backlog() : nullptr, engine_.now_);
  return out.finish();
}

void CSaveData::save(bool includeBacklog, bool alsoGlobals, const std::string& file) {
  if (!file.empty()) {
    callLuaHandler(CVelkora::kOnSave, "[Lua] onSave %s: %s", file);
    writeFile(file, static_cast<char>(SaveKind::Slot), slotPayload(includeBacklog), slotHint_);
  }
  if (!alsoGlobals) return;
  CVelkoraVariables& variables = engine_.variables_;
  if (!variables.gameVariablesChanged() && !variables.systemVariablesChanged()) return;

  CArchiveWriter global(globalHint_);
  global.writeCount(1, engine_.alreadyRead_.size());
  for (const auto& entry : engine_.alreadyRead_) {
    global.writeString(0, entry.first);
    global.writeCount(0, entry.second.size());
    for (int32_t index : entry.second) global.writeInt(0, index);
  }
  writeTextMap(global, 2, variables.textsWithPrefix("g."));
  // A failed write keeps the change marks, so the next save tries again.
  if (writeFile("saveg.dat", static_cast<char>(SaveKind::Global), global.finish(), globalHint_)) return;
  variables.setGameVariablesChanged(false);

  CArchiveWriter system(systemHint_);
  writeTextMap(system, 1, variables.textsWithPrefix("s."));
  if (writeFile("system.dat", static_cast<char>(SaveKind::System), system.finish(), systemHint_)) return;
  variables.setSystemVariablesChanged(false);
}

bool CSaveData::readGlobal(const std::string& payload, int32_t format) {
  CArchiveReader in(payload, format);
  std::map<std::string, std::set<int32_t>> read;
  uint32_t files = 0;
  if (in.readCount(1, files, 8)) {
    for (uint32_t i = 0; i < files && !in.failed(); ++i) {
      std::string name;
      uint32_t marks = 0;
      if (!in.readString(0, name) || !in.readCount(0, marks, 4)) break;
      std::set<int32_t>& set = read[name];
      for (uint32_t k = 0; k < marks; ++k) {
        int32_t index = 0;
        if (!in.readInt(0, index)) break;
        set.insert(index);
      }
    }
  }
  std::map<std::string, std::string> texts;
  readTextMap(in, 2, texts);
  if (in.failed()) return true;
  for (auto& entry : read) engine_.alreadyRead_[entry.first].insert(entry.second.begin(), entry.second.end());
  // Only "g." names belong here, whatever the file says.
  for (auto it = texts.begin(); it != texts.end();) {
    it = hasNamePrefix(it->first, "g.") ? std::next(it) : texts.erase(it);
  }
  engine_.variables_.restoreTexts(texts);
  return false;
}

bool CSaveData::readSystem(const std::string& payload, int32_t format) {
  CArchiveReader in(payload, format);
  std::map<std::string, std::string> texts;
  readTextMap(in, 1, texts);
  if (in.failed()) return true;
  for (auto it = texts.begin(); it != texts.end();) {
    it = hasNamePrefix(it->first, "s.") ? std::next(it) : texts.erase(it);
  }
  engine_.variables_.restoreTexts(texts);
  return false;
}

bool CSaveData::load(bool flushFirst, const std::string& file, bool showAtOnce) {
  if (flushFirst) save(false, true, "");
  std::string bytes;
  SSaveFileContents contents;
  if (readSaveBytes(file, bytes) || parseSaveFile(bytes, contents)) return true;
  bool failed = false;
  switch (contents.kind) {
    case SaveKind::Global:
      failed = readGlobal(contents.payload, contents.format);
      break;
    case SaveKind::System:
      failed = readSystem(contents.payload, contents.format);
      break;
    case SaveKind::Slot:
      failed = restoreSlot(contents.payload, contents.format, showAtOnce);
      break;
  }
  if (failed) return true;
  lastFormat_ = contents.format;
  callLuaHandler(CVelkora::kOnLoad, "[Lua] onLoad %s: %s", file);
  return false;
}

void CSaveData::loadGlobals() {
  // A missing or damaged file leaves the defaults; the Lua handler has not
  // been set this early, and nothing is flushed first.
  for (const char* name : {"saveg.dat", "system.dat"}) {
    std::string bytes;
    SSaveFileContents contents;
    if (readSaveBytes(name, bytes) || parseSaveFile(bytes, contents)) continue;
    if (contents.kind == SaveKind::Global) {
      if (!readGlobal(contents.payload, contents.format)) lastFormat_ = contents.format;
    } else if (contents.kind == SaveKind::System) {
      if (!readSystem(contents.payload, contents.format)) lastFormat_ = contents.format;
    }
  }
}

void CSaveData::rebuildScene() { restoreSlot(slotPayload(false), kSaveFormatWritten); }

bool CSaveData::restoreSlot(const std::string& payload, int32_t format, bool showAtOnce) {
  SSlotState state;
  state.current.caret.file = CDynamicVariables::instance().getString("ini.Boot");
  state.debugMode = engine_.log_.debugMode();
  state.debugLevel = engine_.log_.debugLevel();
  CArchiveReader in(payload, format);
  if (readSlotState(in, state, engine_.now_)) return true;
  apply(state, showAtOnce);
  return false;
}

}  // namespace velkora
