// Script flow: loading scripts, goto/call/return, executing tags and
// macros, firing events, and the flow-control tags.
#include <optional>

#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "engine/tag_counter.h"
#include "engine/tag_table.h"
#include "engine/velkora.h"
#include "file/game_file.h"
#include "lua/lua_state.h"
#include "platform/process.h"
#include "variables/tag_text.h"

namespace velkora {

namespace {

const char kPlaceNotFound[] = "指定された場所は見つかりません。";
const char kBadParameter[] = "パラメータが不正です。";
const char kUnknownTag[] = "未知のタグ、または未定義のマクロです。";
const char kTagTooDeep[] = "タグの入れ子が深すぎるため、このタグは実行されません。";
const char kCallTooDeep[] = "呼び出しの入れ子が深すぎるため、これ以上呼び出せません。";

// Tags run from inside a tag (tag, Lua's tag, the filters) nest on the
// native stack: this bounds that nesting well below what the stack holds.
constexpr int kMaxTagNesting = 100;
// Calls, macros and event handlers: each frame costs a position record and
// a local frame. Deep enough for any real recursion.
constexpr size_t kMaxCallDepth = 10000;

}  // namespace

// ---------------------------------------------------------------------------
// Scripts

std::shared_ptr<const CParsedScript> CVelkora::loadScript(const std::string& name) {
  auto cached = scripts_.find(name);
  if (cached != scripts_.end()) return cached->second;

  // Macro files are looked for at every unknown tag: a missing one is
  // remembered like any name that failed to open.
  if (isRememberedMissing(name)) return nullptr;
  std::string bytes;
  if (readGameFile(name, bytes) && readGameFile(name + ".iet", bytes)) {
    rememberMissing(name);
    return nullptr;
  }

  if (!tagIni_) {
    std::string text;
    if (!readGameFile("tag.ini", text)) {
      tagIni_ = std::make_unique<CIni>();
      tagIni_->parseDetected(text);
    }
  }
  auto script = std::make_shared<CParsedScript>();
  parseScriptData(bytes, engineCharset(), tagIni_.get(), *script);
  // The file is cached before its Lua sections run, so that code in them
  // which loads the same file does not recurse.
  scripts_[name] = script;
  for (CScriptBlock& block : script->blocks) {
    if (block.name() != "lua") continue;
    if (lua_->runCode(block.get("script"))) {
      log(1, "%s(%d): [Lua] %s", name.c_str(), block.line(), lua_->lastError().c_str());
    }
    block.set("script", "");
  }
  for (const std::string& warning : script->warnings) log(1, "%s%s", name.c_str(), warning.c_str());
  return script;
}

void CVelkora::reloadScripts(bool notice) {
  scripts_.clear();
  current_.reset();
  for (const CCaret& frame : callStack_) loadScript(frame.file);
  syncCurrentScript();
  if (!notice) return;
  static const char kMessage[] =
      "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\nスクリプトを編集した場合は、\n"
      "実行位置がずれることによって、\n異常な動作になることがあります。";
  if (window_) {
    window_->messageBox("デバッグ", kMessage);
  } else {
    platform::showMessageBox("デバッグ", kMessage, platform::MessageIcon::Information);
  }
}

// ---------------------------------------------------------------------------
// goto, call, return

bool CVelkora::gotoLabel(const std::string& fileParam, const std::string& label) {
  const std::string file = fileParam.empty() ? caret_.file : fileParam;
  auto script = loadScript(file);
  if (!script) return true;
  int32_t index = 0;
  if (!label.empty()) {
    auto it = script->labels.find(label);
    if (it == script->labels.end()) return true;
    index = it->second;
  }
  caret_.file = file;
  caret_.index = index;
  caret_.clearWait();
  caret_.previousStatus = caret_.status;
  caret_.status = static_cast<int>(STATUS::RUN);
  current_ = script;
  currentFile_ = file;
  return false;
}

bool CVelkora::callStackFull() {
  if (callStack_.size() < kMaxCallDepth) return false;
  if (!callDepthReported_) {
    callDepthReported_ = true;
    tagMessage(1, caret_.currentBlock, kCallTooDeep);
  }
  return true;
}

bool CVelkora::callLabel(const std::string& file, const std::string& label) {
  if (callStackFull()) return true;
  callStack_.push_back(caret_);
  callStack_.back().glyphShown = isClickGlyphShown();
  if (gotoLabel(file, label)) {
    callStack_.pop_back();
    return true;
  }
  if (rclickMode_) ++rclickDepth_;
  variables_.pushFrame();
  return false;
}

bool CVelkora::returnCall() {
  if (callStack_.empty()) return true;
  callDepthReported_ = false;
  caret_ = std::move(callStack_.back());
  callStack_.pop_back();
  syncCurrentScript();
  if (caret_.glyphShown) {
    // Back in the wait that the call interrupted.
    caret_.glyphShown = false;
    beginClickGlyph();
  }
  if (rclickMode_) {
    if (rclickDepth_ > 0) {
      --rclickDepth_;
    } else {
      rclickMode_ = false;
      savePoint();
    }
  }
  variables_.popFrame();
  return false;
}

// ---------------------------------------------------------------------------
// Executing tags

void CVelkora::executeTag(CScriptBlock block, bool restoring) {
  if (tagNesting_ >= kMaxTagNesting) {
    tagMessage(1, block, kTagTooDeep);
    return;
  }
  ++tagNesting_;
  runTag(block, restoring);
  --tagNesting_;
}

void CVelkora::executeScriptBlock(const CScriptBlock& block) {
  if (tagNesting_ >= kMaxTagNesting) {
    tagMessage(1, block, kTagTooDeep);
    return;
  }
  if (stepBlocks_.size() <= static_cast<size_t>(tagNesting_)) stepBlocks_.resize(kMaxTagNesting);
  // Assigning over the level's earlier block reuses its nodes and strings.
  CScriptBlock& copy = stepBlocks_[static_cast<size_t>(tagNesting_)];
  copy = block;
  ++tagNesting_;
  runTag(copy, false);
  --tagNesting_;
}

void CVelkora::runTag(CScriptBlock& block, bool restoring) {
  // Power saving 0 draws after any tag ran (see the frame loop).
  countExecutedTag();
  const bool trace = log_.debugMode() != 0 && !restoring && !(!block.name().empty() && block.name()[0] == '\v') &&
                     log_.enabled(3);
  // The trace shows the values as written beside their expansions.
  std::optional<CScriptBlock> original;
  if (trace) original = block;
  expandVariableReferences(block, variables_);

  if (trace) {
    std::string location;
    if (block.line() > 0) {
      location = caret_.file + "(" + std::to_string(block.line()) + "): ";
    } else if (block.line() < 0) {
      location = block.originFile() + "(" + std::to_string(-block.line()) + "): ";
    }
    log_.write(3, indentation() + location + traceText(*original, block));
  }

  if (!restoring && block.line() >= 0) {
    bool failed = false;
    const int result = lua_->callTagFilter(block, failed);
    if (failed) log(1, "[Lua] TagFilter %s: %s", block.name().c_str(), lua_->lastError().c_str());
    if (!failed && result != 0) return;
  }
  dispatch(block, restoring);
}

void CVelkora::dispatch(const CScriptBlock& block, bool restoring) {
  if (TagHandler handler = tagTable().find(block.name())) {
    (this->*handler)(block, restoring);
  } else {
    callMacro(block);
  }
}

void CVelkora::callMacro(const CScriptBlock& block) {
  if (callStackFull()) return;
  // A macro file added later hides a macro of the same name in an earlier one.
  for (auto file = macroFiles_.rbegin(); file != macroFiles_.rend(); ++file) {
    if (callLabel(*file, block.name())) continue;
    CVelkoraVariables* frame = variables_.topFrame();
    for (const auto& param : block.params()) frame->setString(param.first, param.second);
    return;
  }
  tagMessage(1, block, kUnknownTag);
}

// ---------------------------------------------------------------------------
// Events

bool CVelkora::fireEvent(const CScriptBlock& block) {
  if (block.name().empty()) return true;
  bool failed = false;
  const int filtered = lua_->callEventFilter(block, failed);
  if (failed) {
    log(1, "[Lua] EventFilter %s: %s", block.name().c_str(), lua_->lastError().c_str());
  } else if (filtered == 1) {
    return false;
  } else if (filtered == 2) {
    return true;
  }
  const bool hasHandler = block.has("handler");
  if (block.has("file") || block.has("label")) {
    const bool viaCall = block.has("call") && block.get("call") != "0";
    const bool jumpFailed =
        viaCall ? callLabel(block.get("file"), block.get("label")) : gotoLabel(block.get("file"), block.get("label"));
    if (jumpFailed) return true;
  } else if (hasHandler) {
    if (callStackFull()) return true;
    // The Lua handler runs in the place of a called script: it returns like
    // one.
    callStack_.push_back(caret_);
    callStack_.back().glyphShown = isClickGlyphShown();
    caret_.clearWait();
    caret_.previousStatus = caret_.status;
    caret_.status = static_cast<int>(STATUS::RUN);
    if (rclickMode_) ++rclickDepth_;
    variables_.pushFrame();
  }
  if (hasHandler) {
    CPendingLuaCall call;
    call.function = block.get("handler");
    call.params.insert(block.params().begin(), block.params().end());
    caret_.luaCalls.push_back(std::move(call));
  }
  return false;
}

// ---------------------------------------------------------------------------
// Flow-control tags

void CVelkora::tagGoto(const CScriptBlock& b, bool) { caret_.index = parseInt(b.get(kIndexParam)); }

void CVelkora::tagIf(const CScriptBlock& b, bool) {
  if (parseInt(b.get("estimate")) != 0) return;
  // A construct left open at the end of the file has no index: a false
  // condition goes back to block 0. A script that meets the same condition
  // again never waits; the frame's block budget keeps the window alive.
  caret_.index = b.has(kIndexParam) ? parseInt(b.get(kIndexParam)) : 0;
}

void CVelkora::tagJump(const CScriptBlock& b, bool) {
  if (gotoLabel(b.get("file"), b.get("label"))) tagMessage(1, b, kPlaceNotFound);
}

void CVelkora::tagCall(const CScriptBlock& b, bool) {
  if (callStackFull()) return;
  if (callLabel(b.get("file"), b.get("label"))) tagMessage(1, b, kPlaceNotFound);
}

void CVelkora::tagReturn(const CScriptBlock&, bool) {
  if (returnCall()) setStatus(STATUS::EXIT);
}

void CVelkora::tagExit(const CScriptBlock&, bool) { setStatus(STATUS::EXIT); }

void CVelkora::tagTag(const CScriptBlock& b, bool restoring) {
  std::vector<std::string> items = splitList(b.get("data"), ",", "\\", engineCharset());
  if (items.size() % 2 == 0) {
    tagMessage(1, b, kBadParameter);
    return;
  }
  CScriptBlock built(items[0], b.line());
  built.setOriginFile(b.originFile());
  for (size_t i = 1; i + 1 < items.size(); i += 2) built.set(items[i], items[i + 1]);
  executeTag(std::move(built), restoring);
}

void CVelkora::tagStop(const CScriptBlock&, bool) {
  beginClickWaitText();
  setStatus(STATUS::STOP);
  if (autoStopByStop_) setAutoMode(false);
}

void CVelkora::tagClickWait(const CScriptBlock&, bool) {
  beginClickWaitText();
  setStatus(STATUS::CLICK_WAIT);
}

void CVelkora::tagWait(const CScriptBlock& b, bool restoring) {
  const int input = parseInt(b.get("input"));
  if (input == 2 && (isSkipping() || isDebugSkipping())) return;
  if (b.has("se")) {
    // Without such a channel there is nothing to wait for.
    if (!beginSoundWait(b)) return;
  } else if (b.has("video")) {
    caret_.waitVideo = true;
    caret_.videoName = b.get("video");
  } else if (b.get("scenario") == "1") {
    caret_.waitTextShown = true;
  } else if (b.get("scenario") == "2") {
    caret_.waitTextSecond = true;
  } else {
    caret_.targetTime = now_ + static_cast<uint32_t>(parseInt(b.get("time")));
    if (caret_.targetTime == 0) caret_.targetTime = 1;
    // While skipping the glyph stands for the wait the player does not see.
    if (isSkipping() && !restoring) beginClickGlyph();
  }
  if (restoring) return;
  // Entering a wait status keeps the conditions just set.
  setStatus(input == 1 ? STATUS::CLICK_WAIT : STATUS::TIME_WAIT);
}

void CVelkora::tagReset(const CScriptBlock&, bool) {
  finalSave();
  // Scripts are parsed anew after a reset, so edited files take effect.
  scripts_.clear();
  current_.reset();
  start();
  variables_.clearPlayThrough();
}

void CVelkora::tagMacroAdd(const CScriptBlock& b, bool) {
  const std::string& file = b.get("file");
  for (const std::string& existing : macroFiles_) {
    if (existing == file) return;
  }
  macroFiles_.push_back(file);
}

void CVelkora::tagMacroDel(const CScriptBlock& b, bool) {
  for (auto it = macroFiles_.begin(); it != macroFiles_.end(); ++it) {
    if (*it == b.get("file")) {
      macroFiles_.erase(it);
      return;
    }
  }
}

}  // namespace velkora
