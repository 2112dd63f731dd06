// Restoring a save slot: the reset, the fields, the self-repair of script
// positions and the replay of the restoration records.
#include <set>

#include "display/layer_history.h"
#include "display/velkora_layer.h"
#include "encoding/charset.h"
#include "engine/engine_sound.h"
#include "engine/velkora.h"
#include "input/mouse_cursor.h"
#include "render/stage.h"
#include "save/save_data.h"
#include "save/slot_state.h"
#include "sound/sound_manager.h"
#include "text/backlog.h"
#include "text/linkable_text_layer.h"

namespace velkora {

namespace {

const char kRepaired[] = "ロードデータを自己修復しました file:%s index:%d->%lu";
const char kRepairFailed[] = "ロードデータの自己修復に失敗しました file:%s index:%d";

// The saved copy matches a block of the script: same name (text blocks
// carry their text as a parameter), as many parameters, each with the same
// value. Lines do not count: an edit above moves them.
bool sameBlock(const CScriptBlock& copy, const CScriptBlock& block) {
  if (copy.name() != block.name() || copy.params().size() != block.params().size()) return false;
  for (const auto& param : copy.params()) {
    auto it = block.params().find(param.first);
    if (it == block.params().end() || it->second != param.second) return false;
  }
  return true;
}

// The statuses a restored position can stay in. Waits for things that were
// not saved (a tween, a transition, a video, a request, a dialog) end at
// once.
int restoredStatus(int status, bool waitedForTween) {
  switch (static_cast<STATUS>(status)) {
    case STATUS::RUN:
    case STATUS::CLICK_WAIT:
    case STATUS::STOP:
    case STATUS::EXIT:
    case STATUS::HELD_10:
    case STATUS::HELD_11:
    case STATUS::HELD_12:
      return status;
    case STATUS::TIME_WAIT:
      return waitedForTween ? static_cast<int>(STATUS::RUN) : status;
    default:
      return static_cast<int>(STATUS::RUN);
  }
}

bool isAnimationBlock(const CScriptBlock& block) { return block.name() == "anime" || block.name() == "video"; }

// A group is made by the first layer put below it, so its own list has no
// block that makes it, only what was done to the group itself. Its children
// may be made after that list runs (an animation or a video child runs in
// the second pass), so the group is made here, empty, first; children made
// later go into it as they did when the game ran.
void ensureGroup(CVelkora& e, const std::string& path) {
  if (path.empty() || path == "!" || path[0] == '~' || e.findDisplayTarget(path)) return;
  CStage& stage = e.stage();
  stage.root()->setChildAtPath(path, std::make_shared<CVelkoraLayer>(stage.rendererPtr(), stage.surfacesPtr(),
                                                                     CLayerSet::KIND_GROUP, nullptr, &e));
}

}  // namespace

void CSaveData::repairPosition(CCaret& caret, const CScriptBlock& copy) {
  if (copy.name().empty()) return;
  std::shared_ptr<const CParsedScript> script = engine_.loadScript(caret.file);
  const int32_t index = caret.index;
  if (script) {
    const auto& blocks = script->blocks;
    if (index >= 0 && index < static_cast<int32_t>(blocks.size()) && sameBlock(copy, blocks[static_cast<size_t>(index)])) {
      return;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (!sameBlock(copy, blocks[i])) continue;
      engine_.log(2, kRepaired, caret.file.c_str(), index, static_cast<unsigned long>(i));
      caret.index = static_cast<int32_t>(i);
      return;
    }
  }
  engine_.log(1, kRepairFailed, caret.file.c_str(), index);
}

void CSaveData::replayPages(const SSlotState& s) {
  CVelkora& e = engine_;
  std::set<std::string> names;
  for (const auto& entry : s.pageStartFonts) names.insert(entry.first);
  for (const auto& entry : s.pages) names.insert(entry.first);
  const int charset = engineCharset();
  for (const std::string& name : names) {
    e.text_->current = name;
    std::shared_ptr<CLinkableTextLayer> layer = e.ensureMessageLayer(name);
    // The page starts with the fonts and layout settings it began with.
    CTextState::FontStack stack;
    auto fonts = s.pageStartFonts.find(name);
    if (fonts != s.pageStartFonts.end()) {
      for (const CScriptBlock& block : fonts->second) stack.push_back(fontPropertyFromBlock(block, charset));
    }
    if (stack.empty()) stack.push_back(e.text_->defaults);
    e.text_->fontStacks[name] = stack;
    layer->setProperty(stack.back());
    for (const auto* start : {&s.prohibitAtStart, &s.indentAtStart}) {
      auto block = start->find(name);
      if (block != start->end()) e.dispatch(block->second, true);
    }
    auto page = s.pages.find(name);
    if (page != s.pages.end()) {
      // scein and sceout are part of the page and run in the same pass.
      for (const CScriptBlock& block : page->second) e.dispatch(block, true);
    }
    // The rebuilt page counts as shown.
    layer->showText(CTextState::TweenList(), true);
    layer->finishShow();
  }
}

void CSaveData::replayLayerHistories(const SSlotState& s) {
  CVelkora& e = engine_;
  // Paths in order, so parents come before their children. Animation and
  // video blocks need the layers they act on: they run in a second pass,
  // and so do whole lists whose layer an animation itself makes.
  for (const auto& entry : s.layerHistories) {
    if (entry.second.empty() || isAnimationBlock(entry.second.front())) continue;
    if (entry.second.front().name() != "lyc") ensureGroup(e, entry.first);
    for (const CScriptBlock& block : entry.second) {
      if (!isAnimationBlock(block)) e.dispatch(block, true);
    }
  }
  for (const auto& entry : s.layerHistories) {
    if (entry.second.empty()) continue;
    const bool whole = isAnimationBlock(entry.second.front());
    for (const CScriptBlock& block : entry.second) {
      if (whole || isAnimationBlock(block)) e.dispatch(block, true);
    }
  }
}

void CSaveData::apply(SSlotState& s, bool showAtOnce) {
  CVelkora& e = engine_;
  const int charset = engineCharset();

  // The sounds of the scene being left stop at once.
  CEngineSound& sound = *e.sound_;
  for (int handle : {sound.bgmHandle, sound.bgmPreviousHandle}) {
    if (handle) sound.bgm->stop(handle, 0);
  }
  for (const auto& channel : sound.seChannels) sound.se->stop(channel.second, 0);
  sound.seChannels.clear();
  sound.bgmHandle = sound.bgmPreviousHandle = 0;

  e.resetScriptState();
  e.records_ = CRestorationRecords();
  // The saved debug settings apply to the messages of the restore itself.
  e.log_.setDebug(s.debugMode, s.debugLevel);

  // Positions first (link blocks of the pages take the current file), in
  // the restoring state that refuses status changes.
  for (SSlotState::Position& frame : s.callStack) {
    repairPosition(frame.caret, frame.atIndex);
    frame.caret.status = restoredStatus(frame.caret.status, frame.waitedForTween);
  }
  repairPosition(s.current.caret, s.current.atIndex);
  e.callStack_.clear();
  for (const SSlotState::Position& frame : s.callStack) e.callStack_.push_back(frame.caret);
  e.caret_ = s.current.caret;
  e.caret_.status = static_cast<int>(STATUS::LOADING);
  e.syncCurrentScript();

  e.autoAllowed_ = s.autoAllowed;
  e.autoMode_ = s.autoMode;
  autoIndicators_ = s.autoIndicators;
  e.skipAllowed_ = s.skipAllowed;
  e.commandSkip_ = s.commandSkip;
  e.controlSkip_ = s.controlSkip;
  e.macroFiles_ = s.macroFiles;
  e.alreadyReadTracking_ = s.alreadyReadTracking;
  e.rclickAllowed_ = s.rclickAllowed;
  e.rclickFile_ = s.rclickFile;
  e.rclickMode_ = s.rclickMode;
  e.rclickDepth_ = s.rclickDepth;
  e.autosaveMode_ = s.autosaveMode;
  e.autoStopByClick_ = s.autoStopByClick;
  e.autoStopByStop_ = s.autoStopByStop;
  e.autoSyncSe_ = s.autoSyncSe;
  e.skipUnread_ = s.skipUnread;
  e.avoidFile_ = s.avoidFile;
  e.avoidWindowButton_ = s.avoidWindowButton;
  CTextState& text = *e.text_;
  text.chgmsgStack = s.chgmsgStack;
  text.defaultsBlock = s.fontDefaults;
  text.defaults = CFontProperty(charset);
  text.defaults.apply(s.fontDefaults.params());
  text.inSteps = s.inSteps;
  text.outSteps = s.outSteps;
  text.showSteps = s.showSteps;
  text.hideSteps = s.hideSteps;
  text.glyphs = s.glyphs;
  text.writeBacklog = s.backlogWriteByDefault;
  e.hideAllowed_ = s.hideAllowed;
  e.hideLayers_ = s.hideLayers;
  text.backlog = s.backlog;
  if (s.backlogPages.present) {
    // The slot was accepted: its pages replace the backlog's. Nothing of
    // them is shown or sounded here; a page is replayed only when the
    // player opens the backlog.
    CBackLog& backlog = e.backlog();
    backlog.clearPages();
    SBacklogData& pages = s.backlogPages;
    for (size_t i = 0; i < pages.pages.size(); ++i) {
      backlog.restorePage(pages.pages[i], std::move(pages.blocks[i]), std::move(pages.fonts[i]));
    }
    for (int i = 0; i < CBackLog::kStepListCount; ++i) {
      backlog.stepList(static_cast<CBackLog::StepList>(i)) = pages.steps[static_cast<size_t>(i)];
    }
  }
  e.cursor_->setAutoHide(s.cursorAutoHide, e.now_);
  e.events_.keyEvents = s.keyEvents;
  e.events_.keyEventsRepeat = s.keyEventsRepeat;
  for (int i = 0; i < 10; ++i) e.events_.engine[i] = s.engineEvents[i];
  e.events_.windowButtons = s.windowButtons;
  e.events_.windowButtonDefault = s.windowButtonDefault;
  e.events_.engine[kEventDirectionChange] = s.directionChange;
  for (int i = 0; i < CVelkora::kLuaHandlerCount; ++i) e.luaHandlers_[i] = s.luaHandlers[i];
  if (s.keys.present) e.keys_->assign(s.keys.roles, s.keys.wheelForward, s.keys.wheelBackward);
  s.variables.applyTo(e.variables_);
  e.variables_.setInteger("s.status.automode", s.autoMode ? 1 : 0);
  e.variables_.setInteger("s.status.commandskip", s.commandSkip ? 1 : 0);
  e.variables_.setInteger("s.status.controlskip", s.controlSkip ? 1 : 0);

  // The scene: layered message layers, the pages, the layers, then sound.
  for (const std::string& name : s.layeredMessageLayers) {
    e.ensureMessageLayer(name);
    e.setMessageLayerLayered(name, true);
  }
  replayPages(s);
  replayLayerHistories(s);
  if (showAtOnce) e.stage_->flip();
  text.current = s.currentMessageLayer;
  e.ensureMessageLayer(text.current);
  if (text.fontStacks.count(text.current) == 0) text.fontStacks[text.current] = CTextState::FontStack{text.defaults};
  e.variables_.setString("s.current_message_layer", text.current);

  // The records are the saved ones, whatever the replay touched.
  CRestorationRecords& r = e.records_;
  r.pages = s.pages;
  r.pageStartFonts.clear();
  for (const auto& entry : s.pageStartFonts) {
    std::vector<CFontProperty>& fonts = r.pageStartFonts[entry.first];
    for (const CScriptBlock& block : entry.second) fonts.push_back(fontPropertyFromBlock(block, charset));
  }
  for (const auto& entry : text.fontStacks) {
    if (r.pageStartFonts.count(entry.first) == 0) r.pageStartFonts[entry.first] = {text.defaults};
  }
  r.prohibitAtStart = s.prohibitAtStart;
  r.prohibitCurrent = s.prohibitCurrent;
  r.indentAtStart = s.indentAtStart;
  r.indentCurrent = s.indentCurrent;
  e.layerHistory_->setEntries(s.layerHistories);
  r.bgmRecorded = s.bgmRecorded;
  r.bgm = s.bgm;
  r.loopingSe = s.loopingSe;
  if (s.bgmRecorded) e.dispatch(s.bgm, true);
  for (const auto& entry : s.loopingSe) e.dispatch(entry.second, true);

  // What an overflowed text still had to do (its wait, the page end, the
  // rest of the text) runs next, as it would have.
  e.injected_.assign(s.queued.begin(), s.queued.end());
  text.pendingRest = s.pendingRest;

  // Out of the restoring state.
  e.caret_.status = restoredStatus(s.current.caret.status, s.current.waitedForTween);
  const STATUS status = static_cast<STATUS>(e.caret_.status);
  if (status == STATUS::CLICK_WAIT || status == STATUS::STOP) e.beginClickGlyph();
}

}  // namespace velkora
