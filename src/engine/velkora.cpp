// Construction, start, the frame update and the script state machine.
#include "engine/velkora.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>

#include "app/dynamic_variables.h"
#include "display/layer_history.h"
#include "display/tween_registry.h"
#include "display/tween_set.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/debug_server_link.h"
#include "engine/engine_sound.h"
#include "engine/layer_events.h"
#include "engine/tag_table.h"
#include "file/game_file.h"
#include "lua/lua_state.h"
#include "net/velkora_http.h"
#include "input/key_codes.h"
#include "platform/input_source_scripted.h"
#include "platform/process.h"
#include "render/stage.h"
#include "input/multi_touch.h"
#include "platform/clock.h"
#include "video/video.h"
#include "save/save_data.h"
#include "ui/dialog.h"
#include "ui/ime.h"
#include "ui/text_field.h"

namespace velkora {

namespace {

// The engine's version numbers as scripts see them.
constexpr int kEngineVersion = 2576;
constexpr int kMinimumSupportVersion = 1103;
constexpr int kSaveDataVersion = 1002;

// Read at every step: made once (the name is too long to be stored inside
// a string).
const std::string kAlreadyReadVariable = "s.status.alreadyread";

// The most steps (blocks executed, waits served) the script state machine
// takes in one frame. Far above what real scripts do between two waits;
// at the engine's speed it costs a few tens of milliseconds.
constexpr int kMaxStepsPerFrame = 200000;

const char kCopyright[] =
    "Velkora engine. Uses SDL2 (zlib licence), Lua 5.1 and LuaSocket (MIT), zlib, libpng, libjpeg-turbo (IJG "
    "and BSD), libogg, libvorbis and libtheora (BSD), FreeType (FTL), fontconfig (MIT), OpenSSL (Apache 2.0).";

}  // namespace

CVelkora::CVelkora(IEngineWindow* window, std::shared_ptr<IInputSource> input)
    : window_(window), variables_(engineCharset()) {
  CDynamicVariables& settings = CDynamicVariables::instance();
  if (!input) {
    auto idle = std::make_shared<CScriptedInputSource>();
    idle->setClientSize(settings.getInt("ini.Width"), settings.getInt("ini.Height"));
    input = idle;
  }
  input_ = std::make_unique<CVelkoraInput>(input);
  touch_ = std::make_unique<CVelkoraTouch>(*input_);
  // While a finger is down the touch input owns code 1.
  input_->setTouchSource([this] { return touch_->getTouchCount() != 0; });
  cursor_ = std::make_unique<CMouseCursor>(input);
  stage_ = CStage::createFromSettings(this, window_ ? window_->renderWindow() : nullptr);
  createBacklog();
  resetText();
  layerHistory_ = std::make_unique<CLayerHistory>();
  layerEvents_ = std::make_unique<CLayerEvents>(*this);
  tweenSet_ = std::make_unique<CTweenSet>();
  keys_ = std::make_unique<CVelkoraKeyConfig>(input_.get());
  log_.setDebug(settings.getInt("ini.DebugMode"), settings.getInt("ini.DebugLevel"));
  varTag_ = std::make_unique<CVarTag>(variables_, random_, *this);
  saveData_ = std::make_unique<CSaveData>(*this);
  lua_ = std::make_unique<CLua>(*this);
  // Players time their starts by the frame clock, like every wait.
  sound_ = std::make_unique<CEngineSound>(platform::isHeadless() || !window_, [this] { return now_; });
  http_ = std::make_unique<CVelkoraHttp>(*this);
  log_.setFilter([this](const std::string& line) { return lua_->filterLogLine(line); });
}

CVelkora::~CVelkora() {
  // The server's connections refer to the engine: they close first.
  stopDebugServer(*this);
  closeDebuggerLink(*this);
  // The Lua state goes first: its objects may still refer to the engine.
  log_.setFilter(nullptr);
  lua_.reset();
  // The layers stop their tweens as they go; tweens bound to nothing that
  // still hold completions for this engine go with the registry's content.
  tweenSet_.reset();
  // The backlog's pages hold layers made by the stage's renderer.
  backlogView_.reset();
  backlog_.reset();
  stage_.reset();
  CTweenRegistry::instance().clear();
}

const std::vector<std::string>& CVelkora::tagNames() const { return tagTable().names(); }

bool CVelkora::hasTag(const std::string& name) const { return tagTable().find(name) != nullptr; }

// ---------------------------------------------------------------------------
// Start and reset

void CVelkora::resetScriptState() {
  CDynamicVariables& settings = CDynamicVariables::instance();
  deferred_.clear();
  macroFiles_ = {"macro.iet"};
  alreadyReadTracking_ = true;
  caret_ = CCaret();
  caret_.file = settings.getString("ini.Boot");
  current_.reset();
  callStack_.clear();
  injected_.clear();
  eventQueue_.clear();
  rclickFile_ = "rclick.iet";
  rclickAllowed_ = true;
  rclickMode_ = false;
  rclickDepth_ = 0;
  rclickRequest_ = hideRequest_ = backlogRequest_ = false;
  if (video_) endFullScreenVideo();
  closeTextInput();
  videoSkip_ = 1;
  autosaveMode_ = 0;
  debugSkipTarget_ = 0;
  log_.setDebug(settings.getInt("ini.DebugMode"), settings.getInt("ini.DebugLevel"));
  autoAllowed_ = true;
  autoMode_ = false;
  autoStopByClick_ = true;
  autoStopByStop_ = true;
  autoSyncSe_.clear();
  skipAllowed_ = true;
  commandSkip_ = controlSkip_ = false;
  skipUnread_ = false;
  hideAllowed_ = true;
  hideLayers_.clear();
  avoidMode_ = false;
  avoidFile_.clear();
  avoidWindowButton_ = 1;
  events_.clear();
  tweenSet_->discard();
  finishedSyncTweens_.clear();
  stage_->resetLayers();
  resetText();
  resetBacklog();
  layerHistory_->clear();
  keys_->setDefaults();
  cursor_->show();
}

void CVelkora::setSystemVariables() {
  CDynamicVariables& settings = CDynamicVariables::instance();
  variables_.setInteger("s.engineversion", kEngineVersion);
  variables_.setInteger("s.minimumsupportversion", kMinimumSupportVersion);
  variables_.setInteger("s.savedataversion", kSaveDataVersion);
  variables_.setString("s.datapath", settings.getString("GameDataPath"));
  variables_.setString("s.savepath", settings.getString("SaveDataPath"));
  variables_.setString("s.copyright", kCopyright);
  for (const char* name : {"s.status.automode", "s.status.commandskip", "s.status.controlskip", "s.status.alreadyread",
                           "s.status.avoid", "s.status.windowbutton"}) {
    variables_.setInteger(name, 0);
  }
  // The C library's date form: "Sun Dec 13 15:00:00 2026".
  std::tm built{};
  strptime(__DATE__ " " __TIME__, "%b %d %Y %H:%M:%S", &built);
  std::mktime(&built);
  char date[64];
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &built);
  variables_.setString("s.builddate", date);
  variables_.setString("s.windowsversion", platform::kernelVersion());
  variables_.setInteger("s.windowstouch", 0);
}

void CVelkora::syncCurrentScript() {
  current_ = loadScript(caret_.file);
  currentFile_ = caret_.file;
}

bool CVelkora::start() {
  resetScriptState();
  if (!started_) {
    for (const char* name : {"s.bgmvol", "s.sevol", "s.videovol", "s.automodewait"}) {
      variables_.setInteger(name, 1000);
    }
    saveData_->loadGlobals();
    setSystemVariables();
    started_ = true;
  }
  applySoundVolumes();
  syncCurrentScript();
  return current_ == nullptr;
}

void CVelkora::onWindowDestroyed() {
  if (!isExiting()) finalSave();
}

// ---------------------------------------------------------------------------
// Status

void CVelkora::setStatus(STATUS s) {
  if (isStatus(STATUS::LOADING)) return;
  const int previous = caret_.status;
  caret_.previousStatus = previous;
  caret_.status = static_cast<int>(s);
  switch (s) {
    case STATUS::RUN:
      if (previous == static_cast<int>(STATUS::CLICK_WAIT)) {
        runLuaHandler(kOnClickWaitOut, "[Lua] onClickWaitOut %s: %s");
      }
      caret_.targetTime = 0;
      caret_.autoAdvance = false;
      caret_.syncTween = 0;
      caret_.waitVideo = false;
      caret_.videoName.clear();
      caret_.waitTextShown = caret_.waitTextSecond = caret_.waitSound = false;
      caret_.seId.clear();
      break;
    case STATUS::CLICK_WAIT:
      runLuaHandler(kOnClickWaitIn, "[Lua] onClickWaitIn %s: %s");
      // Autosave mode 2 keeps a slot of every click wait outside skipping;
      // the globals wait for the next stop or the exit.
      if (!isSkipping() && !isDebugSkipping()) {
        saveData_->save(false, false, autosaveMode_ == 2 ? "autosave.dat" : "");
      }
      break;
    case STATUS::STOP:
      savePoint();
      break;
    case STATUS::HIDE:
      setMessageLayersHidden(true);
      fireEvent(events_.engine[kEventHideIn]);
      break;
    case STATUS::BACKLOG:
      fireEvent(events_.engine[kEventBacklogIn]);
      break;
    case STATUS::EXIT:
      finalSave();
      break;
    default:
      break;
  }
}

void CVelkora::setStatusRaw(int s) {
  caret_.previousStatus = caret_.status;
  caret_.status = s;
}

void CVelkora::leaveSpecialStatus() {
  const int leaving = caret_.status;
  caret_.status = caret_.previousStatus;
  // Events that arrived meanwhile run newest first.
  std::deque<CScriptBlock> queued;
  queued.swap(eventQueue_);
  for (auto it = queued.rbegin(); it != queued.rend(); ++it) fireEvent(*it);
  if (leaving == static_cast<int>(STATUS::HIDE)) {
    setMessageLayersHidden(false);
    fireEvent(events_.engine[kEventHideOut]);
  }
  if (leaving == static_cast<int>(STATUS::BACKLOG)) fireEvent(events_.engine[kEventBacklogOut]);
}

// The automatic saves (engine/velkora_save.cpp has the save tags): at a
// stop and when the right-click menu is left, changed globals are flushed.
void CVelkora::savePoint() {
  if (isSkipping() || isDebugSkipping()) return;
  saveData_->save(false, true, "");
}

void CVelkora::finalSave() {
  // The globals always reach the disk at exit.
  saveData_->save(true, true, autosaveMode_ == 1 || autosaveMode_ == 2 ? "autosave.dat" : "");
}

// ---------------------------------------------------------------------------
// Logging

void CVelkora::log(int level, const char* format, ...) {
  if (!log_.enabled(level)) return;
  const int charset = engineCharset();
  // Formats are UTF-8 in the source; a Shift_JIS game logs Shift_JIS.
  const std::string fmt = charset == kCharsetUtf8 ? std::string(format) : utf8ToCharset(format, charset);
  char buffer[10240];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt.c_str(), args);
  va_end(args);
  if (n < 0) return;
  log_.write(level, indentation() + std::string(buffer, std::min<size_t>(n, sizeof buffer - 1)));
}

std::string CVelkora::blockLocation(const CScriptBlock& block) const {
  if (block.line() < 0) return block.originFile() + "(" + std::to_string(-block.line()) + "): ";
  return caret_.file + "(" + std::to_string(block.line()) + "): ";
}

void CVelkora::tagMessage(int level, const CScriptBlock& block, const std::string& utf8Message) {
  if (!log_.enabled(level)) return;
  const int charset = engineCharset();
  std::string message = charset == kCharsetUtf8 ? utf8Message : utf8ToCharset(utf8Message, charset);
  log_.write(level, indentation() + blockLocation(block) + traceText(block, block) + " " + message);
}

std::string CVelkora::traceText(const CScriptBlock& original, const CScriptBlock& expanded) const {
  std::string text = "[" + expanded.name();
  for (const auto& param : original.params()) {
    if (!param.first.empty() && param.first[0] == '\v') continue;
    text += " " + param.first + "=\"" + param.second + "\"";
    const std::string& value = expanded.get(param.first);
    if (value != param.second) text += "(" + value + ")";
  }
  return text + "]";
}

// ---------------------------------------------------------------------------
// Lua handlers

void CVelkora::runLuaHandler(LuaHandler which, const char* messageFormat) {
  std::string& function = luaHandlers_[which];
  if (function.empty()) return;
  if (lua_->callFunction(function, {})) {
    const std::string name = function;
    function.clear();
    log(1, messageFormat, name.c_str(), lua_->lastError().c_str());
  }
}

// An event whose block names a Lua handler has pushed the position and
// queued the call; the handler runs here and then returns like a call, unless
// it moved the script itself.
void CVelkora::runPendingLuaCall() {
  CPendingLuaCall call = std::move(caret_.luaCalls.front());
  caret_.luaCalls.pop_front();
  const size_t depth = callStack_.size();
  const std::string file = caret_.file;
  const int32_t index = caret_.index;
  if (lua_->callFunction(call.function, call.params)) {
    log(1, "%s", lua_->lastError().c_str());
  }
  if (callStack_.size() == depth && caret_.file == file && caret_.index == index && caret_.luaCalls.empty() &&
      isStatus(STATUS::RUN) && depth > 0) {
    returnCall();
  }
}

// ---------------------------------------------------------------------------
// The frame update

void CVelkora::update(uint32_t now) {
  now_ = now;
  CTweenRegistry::instance().update(now);
  if (!isStatus(STATUS::DIALOG)) {
    touch_->update(now);
    input_->update(now);
  }
  layerEvents_->beginFrame();
  stage_->update();
  updateSound(now);
  pollDebugServer(*this);
  pollDebuggerLink(*this);

  std::vector<std::function<void()>> deferred;
  deferred.swap(deferred_);
  for (auto& call : deferred) call();

  if (!luaHandlers_[kOnEnterFrame].empty()) runLuaHandler(kOnEnterFrame, "[Lua] onEnterFrame %s: %s");
  applySoundVolumes();
  cursor_->update(now);

  // While the player types, the keys are the text's: no mode key acts.
  if (isTextInputOpen() || !skipAndAutoControls()) runStateMachine(now);
  // A wheel notch is for this frame's questions only; clearing it before the
  // script's keys are served would hide the wheel from every role.
  input_->clearWheel();
}

void CVelkora::onMouseMove() { cursor_->onMouseMove(now_); }

void CVelkora::onTouch(int kind, int32_t id, int32_t x, int32_t y) {
  // Finger reports arrive between frames: they carry the clock's time, on
  // which the frame update that follows recognises holds.
  const int64_t time = platform::clockMs();
  const TInputPoint<int32_t> point{x, y};
  if (kind == kTouchDown) {
    touch_->onDown(id, point, time);
  } else if (kind == kTouchMove) {
    touch_->onMove(id, point, time);
  } else {
    touch_->onUp(id, point, time);
  }
}

bool CVelkora::skipAndAutoControls() {
  using K = CVelkoraKeyConfig;
  if (autoMode_ && keys_->isRoleTriggered(autoStopByClick_ ? K::kRoleAutoStopByClick : K::kRoleAutoStop)) {
    setAutoMode(false);
    return true;
  }
  if (commandSkip_ && keys_->isRoleTriggered(K::kRoleSkipStop)) {
    setCommandSkip(false);
    return true;
  }
  if (skipAllowed_) {
    const bool held = keys_->isRoleDown(K::kRoleControlSkip);
    if (held != controlSkip_) setControlSkip(held);
  }
  if (!avoidFile_.empty()) {
    if (!avoidMode_ && keys_->isRoleTriggered(K::kRoleAvoidOn)) {
      setAvoidMode(true);
      return true;
    }
    if (avoidMode_ && keys_->isRoleTriggered(K::kRoleAvoidOff)) setAvoidMode(false);
    if (avoidMode_) return true;
  }
  return false;
}

void CVelkora::setAvoidMode(bool on) {
  avoidMode_ = on;
  variables_.setInteger("s.status.avoid", on ? 1 : 0);
  applySoundVolumes();
}

void CVelkora::setAutoMode(bool on) {
  if (autoMode_ == on) return;
  autoMode_ = on;
  // A click wait that automatic mode was about to end waits for a click
  // again.
  if (!on && caret_.autoAdvance) {
    caret_.targetTime = 0;
    caret_.autoAdvance = false;
  }
  variables_.setInteger("s.status.automode", on ? 1 : 0);
  fireEvent(events_.engine[on ? kEventAutoModeIn : kEventAutoModeOut]);
}

void CVelkora::setCommandSkip(bool on) {
  if (commandSkip_ == on) return;
  commandSkip_ = on;
  variables_.setInteger("s.status.commandskip", on ? 1 : 0);
  fireEvent(events_.engine[on ? kEventCommandSkipIn : kEventCommandSkipOut]);
}

void CVelkora::setControlSkip(bool on) {
  if (controlSkip_ == on) return;
  controlSkip_ = on;
  variables_.setInteger("s.status.controlskip", on ? 1 : 0);
  fireEvent(events_.engine[on ? kEventControlSkipIn : kEventControlSkipOut]);
}

// ---------------------------------------------------------------------------
// The script state machine

void CVelkora::runStateMachine(uint32_t now) {
  // Something else moved the script on (Lua, a load): the input it waited
  // for goes.
  if (isTextInputOpen() && !isStatus(STATUS::TIME_WAIT)) closeTextInput();
  for (int steps = 0;; ++steps) {
    if (steps == kMaxStepsPerFrame) {
      // A script that never waits (a jump to itself, a condition left open
      // at the end of its file) would hold the frame for ever: the frame
      // ends here and the script goes on at the next one, so the window
      // keeps drawing and can be closed.
      if (!runawayWarned_) {
        runawayWarned_ = true;
        log(2,
            "%s(%d): スクリプトが待たずに実行され続けているため、このフレームを終え、続きは次のフレームで実行します。",
            caret_.file.c_str(), caret_.currentBlock.line());
      }
      return;
    }
    const int s = caret_.status;
    switch (static_cast<STATUS>(s)) {
      case STATUS::EXIT:
        return;
      case STATUS::RUN:
        stepRun();
        if (isExiting()) return;
        // Any wait entered by the block ends this frame (a debug skip runs on).
        if (!isStatus(STATUS::RUN) && !isDebugSkipping()) {
          runawayWarned_ = false;
          return;
        }
        break;
      case STATUS::TIME_WAIT:
        if (isTextInputOpen()) {
          // Only Enter in the input ends this wait; no other key acts.
          serveTextInput(now);
          if (!isStatus(STATUS::RUN)) return;
          break;
        }
        [[fallthrough]];
      case STATUS::CLICK_WAIT:
      case STATUS::STOP:
        if (serveWait(now)) return;
        if (!isStatus(STATUS::RUN)) return;
        break;
      case STATUS::TRANSITION_WAIT:
        if (serveTransitionWait()) return;
        break;
      case STATUS::HIDE:
        if (keys_->isRoleTriggered(CVelkoraKeyConfig::kRoleShow)) leaveSpecialStatus();
        return;
      case STATUS::BACKLOG:
        serveBacklog();
        return;
      case STATUS::VIDEO_WAIT:
        serveVideoWait();
        return;
      case STATUS::HTTP_WAIT:
        http_->update();
        return;
      case STATUS::DIALOG:
        serveDialog(now);
        return;
      default:
        // Held statuses, LOADING.
        return;
    }
  }
}

void CVelkora::stepRun() {
  // Whatever ended the wait (a click, an event's jump, a return), the
  // click-wait glyph goes with it.
  endClickGlyph();
  if (!injected_.empty()) {
    CScriptBlock block = std::move(injected_.front());
    injected_.pop_front();
    executeTag(std::move(block), false);
    return;
  }
  if (!caret_.luaCalls.empty()) {
    runPendingLuaCall();
    return;
  }
  // Lua may move the position to another file directly.
  if (!current_ || currentFile_ != caret_.file) syncCurrentScript();
  if (current_ && caret_.index >= 0 && caret_.index < static_cast<int32_t>(current_->blocks.size())) {
    const CScriptBlock& block = current_->blocks[static_cast<size_t>(caret_.index)];
    markAlreadyRead(block);
    caret_.currentBlock = block;
    ++caret_.index;
    executeScriptBlock(block);
    return;
  }
  // Past the end of the file: return to the caller, or end the program.
  if (callStack_.empty()) {
    setStatus(STATUS::EXIT);
  } else {
    returnCall();
  }
}

void CVelkora::markAlreadyRead(const CScriptBlock& block) {
  if (!alreadyReadTracking_ || block.name() == "alreadyread") return;
  std::set<int32_t>& read = alreadyRead_[caret_.file];
  CReadBits& cache = readBits_[&read];
  if (cache.count != read.size()) {
    // Only indexes of the script as loaded matter (saved sets come from
    // outside and may hold anything).
    const size_t limit = current_ ? current_->blocks.size() : 0;
    cache.bits.assign(limit, false);
    for (int32_t index : read) {
      if (index >= 0 && static_cast<size_t>(index) < limit) cache.bits[static_cast<size_t>(index)] = true;
    }
    cache.count = read.size();
  }
  const int32_t index = caret_.index;
  const bool known = index >= 0 && static_cast<size_t>(index) < cache.bits.size() && cache.bits[static_cast<size_t>(index)];
  if (!known && read.insert(index).second) {
    if (index >= 0) {
      if (static_cast<size_t>(index) >= cache.bits.size()) cache.bits.resize(static_cast<size_t>(index) + 1, false);
      cache.bits[static_cast<size_t>(index)] = true;
    }
    cache.count = read.size();
    if (skipUnread_ == false && commandSkip_) setCommandSkip(false);
    if (variables_.asInteger(kAlreadyReadVariable) == 1) variables_.setInteger(kAlreadyReadVariable, 0);
  } else if (variables_.asInteger(kAlreadyReadVariable) == 0) {
    variables_.setInteger(kAlreadyReadVariable, 1);
  }
}

bool CVelkora::serveWait(uint32_t now) {
  const STATUS s = static_cast<STATUS>(caret_.status);
  if (isDebugSkipping()) {
    if (s == STATUS::STOP || debugSkipReached(caret_, callStack_, debugSkipFile(*this), debugSkipTarget_)) {
      endDebugSkip();
    } else if (s == STATUS::TIME_WAIT) {
      setStatus(STATUS::RUN);
      return false;
    }
  }
  if (serveWaitKeys()) return true;
  if (!isStatus(s)) return false;

  const bool skipping = isSkipping() || isDebugSkipping();
  if (s == STATUS::CLICK_WAIT) {
    const bool decided = keys_->isRoleTriggered(CVelkoraKeyConfig::kRoleDecide);
    if (decided || skipping) {
      if (displayFinished()) {
        const bool conditions = caret_.waitTextShown || caret_.waitTextSecond || caret_.waitSound || caret_.waitVideo ||
                                caret_.targetTime != 0;
        if (conditions) variables_.setInteger("s.clickskip", 1);
        setStatus(STATUS::RUN);
        return false;
      }
      finishDisplay();
      variables_.setInteger("s.clickskip", 1);
    }
    if (autoMode_ && displayFinished() && caret_.targetTime == 0 && !caret_.waitTextShown &&
        !caret_.waitTextSecond && !caret_.waitSound && !caret_.waitVideo) {
      caret_.targetTime = now + static_cast<uint32_t>(variables_.asInteger("s.automodewait"));
      if (caret_.targetTime == 0) caret_.targetTime = 1;
      caret_.autoAdvance = true;
    }
  }
  if (takeFinishedSyncTween()) {
    setStatus(STATUS::RUN);
    return false;
  }
  if (caret_.targetTime != 0) {
    if (static_cast<int32_t>(now - caret_.targetTime) >= 0 && !autoModeHeldBySound()) setStatus(STATUS::RUN);
    return false;
  }
  if ((caret_.waitTextShown && displayFinished()) || (caret_.waitTextSecond && clearFinished())) {
    setStatus(STATUS::RUN);
  } else if (caret_.waitSound && soundEffectEnded(caret_.seId)) {
    setStatus(STATUS::RUN);
  } else if (caret_.waitVideo && videoEnded(caret_.videoName)) {
    setStatus(STATUS::RUN);
  }
  return false;
}

bool CVelkora::serveWaitKeys() {
  using K = CVelkoraKeyConfig;
  if (!isStatus(STATUS::TIME_WAIT) && serveKeyEvents()) return true;
  if (rclickMode_) {
    if (rclickRequest_ || keys_->isRoleTriggered(K::kRoleRightClickCancel)) {
      rclickRequest_ = false;
      leaveRightClickMode();
      return true;
    }
  } else {
    if (rclickRequest_ || (rclickAllowed_ && keys_->isRoleTriggered(K::kRoleRightClick))) {
      rclickRequest_ = false;
      if (caret_.file != rclickFile_) {
        enterRightClickMode();
        return true;
      }
    }
    if (hideAllowed_ && (hideRequest_ || keys_->isRoleTriggered(K::kRoleHide))) {
      hideRequest_ = false;
      setStatus(STATUS::HIDE);
      return true;
    }
    hideRequest_ = false;
    if (serveBacklogKey()) return true;
    // The player's keys start a mode only while it is allowed; exec starts
    // it regardless.
    if (autoAllowed_ && keys_->isRoleTriggered(K::kRoleAutoStart)) setAutoMode(true);
    if (skipAllowed_ && keys_->isRoleTriggered(K::kRoleSkipStart)) setCommandSkip(true);
  }
  if (log_.debugMode() != 0 && input_->isDecide(kVkF5)) reloadScripts(true);
  return false;
}

bool CVelkora::serveKeyEvents() {
  for (const auto& event : events_.keyEvents) {
    if (input_->isDecide(event.first) && !fireEvent(event.second)) return true;
  }
  for (const auto& event : events_.keyEventsRepeat) {
    if (input_->isPush(event.first) && !fireEvent(event.second)) return true;
  }
  return false;
}

void CVelkora::enterRightClickMode() {
  if (callLabel(rclickFile_, "")) return;
  rclickMode_ = true;
  rclickDepth_ = 0;
}

void CVelkora::leaveRightClickMode() {
  while (rclickDepth_ > 0 && !callStack_.empty()) returnCall();
  gotoLabel(rclickFile_, "leave");
}

void CVelkora::endDebugSkip() {
  debugSkipTarget_ = 0;
  // The skipped tags only recorded what they would have shown: the scene is
  // rebuilt from the records, as a loaded game's is.
  saveData_->rebuildScene();
  runLuaHandler(kOnDebugSkipOut, "[Lua] luaOnDebugSkipOut %s: %s");
}

bool CVelkora::windowButton(int button) {
  if (avoidMode_) {
    if (avoidWindowButton_ == 0) return true;
    if (avoidWindowButton_ == 2) setAvoidMode(false);
  }
  variables_.setInteger("s.status.windowbutton", button);
  auto it = events_.windowButtons.find(button);
  const CScriptBlock& block = it != events_.windowButtons.end() ? it->second : events_.windowButtonDefault;
  if (block.name().empty()) return false;
  return !fireEvent(block);
}

bool CVelkora::isFullscreen() { return window_ && window_->isFullscreen(); }

bool CVelkora::isMinimized() { return window_ && window_->isMinimized(); }

bool CVelkora::queryEngineState(const std::string& system, const CScriptBlock& block) {
  if (system == "get_sound_info") {
    querySoundInfo(block);
    return true;
  }
  if (system == "get_layer_info") {
    queryLayerInfo(block);
    return true;
  }
  if (queryMessageLayer(system, block)) return true;
  return false;
}

}  // namespace velkora
