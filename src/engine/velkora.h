// CVelkora: the engine core. Owns every subsystem of a running game and runs
// the scenario.
//
// Once per frame the frame loop calls update(now); the update advances
// tweens, reads input, updates the stage and sound, runs deferred calls and
// Lua's per-frame handler, handles the skip/auto/avoid keys and finally runs
// the script state machine, which executes blocks until one makes the script
// wait.
//
// Every scenario tag is a member function registered in the tag table under
// its name (engine/tag_table.cpp). Handlers receive a copy of the block
// (parameters already "$"-expanded) and the restoring flag (true only while
// save data are replayed), report problems through tagMessage() and return;
// they make the script wait only through setStatus() and the wait fields of
// the current position record.
//
// The engine runs on one thread at a time and holds no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/ini.h"
#include "engine/caret.h"
#include "engine/engine_log.h"
#include "engine/event_slots.h"
#include "engine/restoration_records.h"
#include "engine/text_state.h"
#include "input/mouse_cursor.h"
#include "input/velkora_input.h"
#include "input/velkora_key_config.h"
#include "platform/input_source.h"
#include "script/parsed_script.h"
#include "script/script_block.h"
#include "variables/random_generator.h"
#include "variables/var_tag.h"
#include "variables/velkora_variables.h"

namespace velkora {

class CBackLog;
class CEngineSound;
class CLayerEvents;
class CLayerHistory;
class CLinkableTextLayer;
class CLua;
class CSaveData;
class CStage;
class CTagTable;
class CTweenSet;
class CVarTag;
class CVelkoraLayer;
class CVelkoraTouch;
class CVideo;
class CVelkoraHttp;
class CDialog;
class CIme;
class CTextField;
class IDisplayObject;
class IRenderWindow;

// What the engine needs from the window it runs in. Headless runs use a
// window that is never minimised or full screen.
class IEngineWindow {
 public:
  virtual ~IEngineWindow() = default;
  virtual bool isFullscreen() = 0;
  virtual bool isMinimized() = 0;
  virtual void toggleFullscreen() = 0;
  virtual void toggleMinimized() = 0;
  // Title text in UTF-8.
  virtual void setTitle(const std::string& utf8) = 0;
  // Shows a message box (UTF-8 texts) and waits for OK.
  virtual void messageBox(const std::string& caption, const std::string& text) = 0;
  // What the renderer draws into (null: a headless screen of the game's
  // size).
  virtual IRenderWindow* renderWindow() { return nullptr; }
};

class CVelkora : public IVarTagHost, public IInputEventSink {
 public:
  using CCaret = velkora::CCaret;
  using CGlyphInfo = velkora::CGlyphInfo;
  using STATUS = velkora::STATUS;
  using TagHandler = void (CVelkora::*)(const CScriptBlock& block, bool restoring);

  // The window may be null (no window: nothing is minimised or full
  // screen). input is where keys, buttons and the pointer are read; null
  // gives an input source with nothing pressed (the game's size as client).
  explicit CVelkora(IEngineWindow* window = nullptr, std::shared_ptr<IInputSource> input = nullptr);
  ~CVelkora() override;
  CVelkora(const CVelkora&) = delete;
  CVelkora& operator=(const CVelkora&) = delete;

  // ---- lifecycle -----------------------------------------------------
  // Engine start: resets the script state, sets the system variables (the
  // first time) and loads the boot script. Returns true on failure (the
  // boot script cannot be loaded).
  bool start();
  // The frame update with the frame clock in milliseconds.
  void update(uint32_t now);
  // The exit save when the window goes away without the script having
  // ended (the status is not EXIT).
  void onWindowDestroyed();
  // Window buttons (0 close, 1 maximise/full screen, 2 minimise). Returns
  // true when the script took the button over.
  bool windowButton(int button);

  // ---- status ---------------------------------------------------------
  int status() const { return caret_.status; }
  bool isStatus(STATUS s) const { return caret_.status == static_cast<int>(s); }
  // Changes the status with its side effects (refused while LOADING).
  void setStatus(STATUS s);
  // Changes the status without side effects (Lua's setScriptStatus).
  void setStatusRaw(int s);
  void leaveSpecialStatus();
  bool isExiting() const { return isStatus(STATUS::EXIT); }

  // ---- flow -----------------------------------------------------------
  // Empty file: the current file; empty label: block 0. Return true on
  // failure (nothing changes).
  bool gotoLabel(const std::string& file, const std::string& label);
  bool callLabel(const std::string& file, const std::string& label);
  // Returns true when there was nothing to return to.
  bool returnCall();
  // Expansion, trace, the Lua tag filter, dispatch (or macro call).
  void executeTag(CScriptBlock block, bool restoring);
  // Runs an event slot's block. Returns whether the caller may go on with
  // its own processing this frame.
  bool fireEvent(const CScriptBlock& block);
  // Events that arrive while a special status lasts wait here.
  void queueEvent(const CScriptBlock& block) { eventQueue_.push_back(block); }
  // Blocks injected by Lua's enqueueTag, run one at a time while RUN.
  void enqueueTag(CScriptBlock block) { injected_.push_back(std::move(block)); }
  // Loads (or takes from the cache) a scenario file: name, then name +
  // ".iet". Returns null on failure.
  std::shared_ptr<const CParsedScript> loadScript(const std::string& name);
  // Empties the script cache and loads every file on the call stack and the
  // current file again (F5 and debugreload); notice shows the box that warns
  // about positions in edited files.
  void reloadScripts(bool notice);
  void defer(std::function<void()> call) { deferred_.push_back(std::move(call)); }

  // ---- log ------------------------------------------------------------
  // format is UTF-8 (converted to the engine charset before formatting);
  // arguments are engine-charset text. Indented by the call-stack depth.
  void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // A message about a tag: file(line): [tag ...] message.
  void tagMessage(int level, const CScriptBlock& block, const std::string& utf8Message);
  CEngineLog& logger() { return log_; }
  // Two spaces per call-stack entry.
  std::string indentation() const { return std::string(callStack_.size() * 2, ' '); }

  // ---- state for other subsystems and Lua -----------------------------
  uint32_t now() const { return now_; }
  CVelkoraVariables& variables() { return variables_; }
  CRandomGenerator& random() { return random_; }
  CLua& lua() { return *lua_; }
  CCaret& caret() { return caret_; }
  std::deque<CCaret>& callStack() { return callStack_; }
  const std::vector<std::string>& macroFiles() const { return macroFiles_; }
  const std::vector<std::string>& tagNames() const;
  bool hasTag(const std::string& name) const;
  CVelkoraInput& input() { return *input_; }
  CMouseCursor& cursor() { return *cursor_; }
  CVelkoraKeyConfig& keyConfig() { return *keys_; }
  // Sound output, managers and channels (engine/velkora_sound.cpp).
  CEngineSound& sound() { return *sound_; }
  // Also writes the mixed sound output to path (16-bit stereo WAV, complete
  // once the engine is destroyed). Returns true on failure.
  bool startAudioCapture(const std::string& path);
  // The tag copies that a saved game replays.
  CRestorationRecords& records() { return records_; }
  // Save slots, saveg.dat and system.dat (save/save_data.h).
  CSaveData& saveData() { return *saveData_; }
  // Appends block to the page record of the current message layer.
  void appendPageRecord(const CScriptBlock& block);

  // ---- text (engine/velkora_text.cpp) -----------------------------------
  CTextState& textState() { return *text_; }
  const std::string& currentMessageLayerName() const { return text_->current; }
  // The message layer of that name, or null.
  std::shared_ptr<CLinkableTextLayer> messageLayer(const std::string& name) const;
  // The current message layer, made (with the default record) when the
  // stage has none of that name.
  CLinkableTextLayer& currentMessageLayer();
  // Selects a message layer as chgmsg does, making it when needed; layered
  // -1 leaves its layered flag, 0 turns it off, 1 on.
  void selectMessageLayer(const std::string& name, int layered);

  // ---- backlog (engine/velkora_backlog.cpp) ------------------------------
  CBackLog& backlog() { return *backlog_; }
  // The layer the scrolling view is bound to in the tree (null: unbound).
  const std::shared_ptr<CVelkoraLayer>& backlogView() const { return backlogView_; }

  // ---- display (engine/velkora_layers.cpp) -----------------------------
  CStage& stage() { return *stage_; }
  CLayerHistory& layerHistory() { return *layerHistory_; }
  // The pointer events of layers: this frame's pointer, handler rules.
  CLayerEvents& layerEvents() { return *layerEvents_; }
  // Draws the frame; the frame loop calls it after update() unless it
  // drops the frame.
  void draw();
  // The operation of lydel: removes the layer at path (with its subtree)
  // from the back page and, unless restoring, forgets the recorded history
  // of every removed path. Returns true when there was nothing to remove.
  bool removeLayer(const std::string& path, bool restoring);
  // What a layer tag's id names: "!" the root layer, "~name" the named
  // (message) layer, anything else a path in the tree. Null when absent.
  std::shared_ptr<IDisplayObject> findDisplayTarget(const std::string& id);

  // ---- IInputEventSink: what the window hears between frames -------------
  void onMouseWheel(int32_t delta) override { input_->onMouseWheel(delta); }
  void onMouseMove() override;
  // Fingers, from the window or the headless runner's timeline.
  void onTouch(int kind, int32_t id, int32_t x, int32_t y) override;
  CVelkoraTouch& touch() { return *touch_; }

  // Lua handler names (empty = unset).
  enum LuaHandler { kOnEnterFrame, kOnClickWaitIn, kOnClickWaitOut, kOnSave, kOnLoad, kOnDebugSkipOut, kLuaHandlerCount };
  void setLuaHandler(LuaHandler which, std::string function) { luaHandlers_[which] = std::move(function); }
  const std::string& luaHandler(LuaHandler which) const { return luaHandlers_[which]; }

  // Debug skip: target block index in the current file (0 = none).
  void setDebugSkipTarget(int32_t index) { debugSkipTarget_ = index; }
  int32_t debugSkipTarget() const { return debugSkipTarget_; }
  bool isDebugSkipping() const { return debugSkipTarget_ != 0; }

  // Skip and auto state.
  bool isCommandSkip() const { return commandSkip_; }
  bool isControlSkip() const { return controlSkip_; }
  // Command skip skips even when skipping is not allowed (exec turns it on
  // regardless); control skip is only on while it is allowed.
  bool isSkipping() const { return commandSkip_ || controlSkip_; }
  bool isAutoMode() const { return autoMode_; }
  bool isRightClickMode() const { return rclickMode_; }
  int rightClickDepth() const { return rclickDepth_; }

  // ---- IVarTagHost ------------------------------------------------------
  void tagMessage(const CScriptBlock& block, const std::string& utf8Message) override {
    tagMessage(1, block, utf8Message);
  }
  bool isFullscreen() override;
  bool isMinimized() override;
  bool queryEngineState(const std::string& system, const CScriptBlock& block) override;

  // ---- tag handlers (registered in engine/tag_table.cpp) ------------------
  // Flow (engine/velkora_flow.cpp).
  void tagGoto(const CScriptBlock& b, bool restoring);
  void tagTag(const CScriptBlock& b, bool restoring);
  void tagStop(const CScriptBlock& b, bool restoring);
  void tagJump(const CScriptBlock& b, bool restoring);
  void tagCall(const CScriptBlock& b, bool restoring);
  void tagReturn(const CScriptBlock& b, bool restoring);
  void tagExit(const CScriptBlock& b, bool restoring);
  void tagReset(const CScriptBlock& b, bool restoring);
  void tagClickWait(const CScriptBlock& b, bool restoring);
  void tagWait(const CScriptBlock& b, bool restoring);
  void tagIf(const CScriptBlock& b, bool restoring);
  void tagMacroAdd(const CScriptBlock& b, bool restoring);
  void tagMacroDel(const CScriptBlock& b, bool restoring);
  // Modes and settings (engine/velkora_modes.cpp).
  void tagAutoMode(const CScriptBlock& b, bool restoring);
  void tagSkip(const CScriptBlock& b, bool restoring);
  void tagAlreadyRead(const CScriptBlock& b, bool restoring);
  void tagHide(const CScriptBlock& b, bool restoring);
  void tagRClick(const CScriptBlock& b, bool restoring);
  void tagAvoid(const CScriptBlock& b, bool restoring);
  void tagExec(const CScriptBlock& b, bool restoring);
  void tagSetOnEngineEvent(const CScriptBlock& b, bool restoring);
  void tagDelOnEngineEvent(const CScriptBlock& b, bool restoring);
  // System (engine/velkora_system.cpp).
  void tagLua(const CScriptBlock& b, bool restoring);
  void tagCallLua(const CScriptBlock& b, bool restoring);
  void tagCallNative(const CScriptBlock& b, bool restoring);
  void tagDebug(const CScriptBlock& b, bool restoring);
  void tagDebugPrint(const CScriptBlock& b, bool restoring);
  void tagAutoSave(const CScriptBlock& b, bool restoring);
  void tagSave(const CScriptBlock& b, bool restoring);
  void tagLoad(const CScriptBlock& b, bool restoring);
  void tagDebugReload(const CScriptBlock& b, bool restoring);
  void tagCaption(const CScriptBlock& b, bool restoring);
  void tagOpenBrowser(const CScriptBlock& b, bool restoring);
  void tagFile(const CScriptBlock& b, bool restoring);
  void tagVar(const CScriptBlock& b, bool restoring);
  void tagNothing(const CScriptBlock& b, bool restoring);
  // Input (engine/velkora_system.cpp).
  void tagKeyConfig(const CScriptBlock& b, bool restoring);
  void tagMouse(const CScriptBlock& b, bool restoring);
  // Sound (engine/velkora_sound.cpp).
  void tagSPlay(const CScriptBlock& b, bool restoring);
  void tagSStop(const CScriptBlock& b, bool restoring);
  void tagSXFade(const CScriptBlock& b, bool restoring);
  void tagSFade(const CScriptBlock& b, bool restoring);
  void tagSPan(const CScriptBlock& b, bool restoring);
  void tagSePlay(const CScriptBlock& b, bool restoring);
  void tagSeStop(const CScriptBlock& b, bool restoring);
  void tagSeFade(const CScriptBlock& b, bool restoring);
  void tagSePan(const CScriptBlock& b, bool restoring);
  void tagVoice(const CScriptBlock& b, bool restoring);
  void tagVoiceEnd(const CScriptBlock& b, bool restoring);
  void tagSetOnSoundFinish(const CScriptBlock& b, bool restoring);
  void tagDelOnSoundFinish(const CScriptBlock& b, bool restoring);
  // Layers (engine/velkora_layers.cpp).
  void tagLyc(const CScriptBlock& b, bool restoring);
  void tagLydel(const CScriptBlock& b, bool restoring);
  void tagLyprop(const CScriptBlock& b, bool restoring);
  void tagFlip(const CScriptBlock& b, bool restoring);
  // Layer events, drag and rename (engine/velkora_layer_events.cpp).
  void tagLyrename(const CScriptBlock& b, bool restoring);
  void tagLyevent(const CScriptBlock& b, bool restoring);
  void tagLydrag(const CScriptBlock& b, bool restoring);
  void tagSetOnLayerEvent(const CScriptBlock& b, bool restoring);
  void tagDelOnLayerEvent(const CScriptBlock& b, bool restoring);
  // Layer pixels (engine/velkora_layer_pixels.cpp).
  void tagLyedit(const CScriptBlock& b, bool restoring);
  void tagLysave(const CScriptBlock& b, bool restoring);
  // Animations (engine/velkora_anime.cpp); animedel is lydel.
  void tagAnime(const CScriptBlock& b, bool restoring);
  // Video (engine/velkora_video.cpp).
  void tagVideo(const CScriptBlock& b, bool restoring);
  void tagSetOnVideoFinish(const CScriptBlock& b, bool restoring);
  void tagDelOnVideoFinish(const CScriptBlock& b, bool restoring);
  // VIDEO_WAIT: plays the full-screen movie; input ends it when allowed.
  void serveVideoWait();
  void serveDialog(uint32_t now);
  void drawDialog();
  // The open ime input takes this frame's keys and text; Enter ends the
  // wait.
  void serveTextInput(uint32_t now);
  void closeTextInput();
  void endFullScreenVideo();
  // Whether the video layer at path has ended (or is not there).
  bool videoEnded(const std::string& path) const;
  // UI widgets (engine/velkora_ui.cpp).
  void tagSlider(const CScriptBlock& b, bool restoring);
  void tagUidel(const CScriptBlock& b, bool restoring);
  // Stage (engine/velkora_stage.cpp).
  void tagTrans(const CScriptBlock& b, bool restoring);
  void tagTakess(const CScriptBlock& b, bool restoring);
  void tagSavess(const CScriptBlock& b, bool restoring);
  // Tweens (engine/velkora_tweens.cpp).
  void tagLytween(const CScriptBlock& b, bool restoring);
  void tagLytweendel(const CScriptBlock& b, bool restoring);
  void tagTweenSet(const CScriptBlock& b, bool restoring);
  void tagTweenSetEnd(const CScriptBlock& b, bool restoring);
  // Text (engine/velkora_text.cpp).
  void tagPrint(const CScriptBlock& b, bool restoring);
  void tagRt(const CScriptBlock& b, bool restoring);
  void tagRp(const CScriptBlock& b, bool restoring);
  void tagScein(const CScriptBlock& b, bool restoring);
  void tagScetween(const CScriptBlock& b, bool restoring);
  void tagFontDefault(const CScriptBlock& b, bool restoring);
  void tagFontInit(const CScriptBlock& b, bool restoring);
  void tagFont(const CScriptBlock& b, bool restoring);
  void tagFontEnd(const CScriptBlock& b, bool restoring);
  void tagProhibit(const CScriptBlock& b, bool restoring);
  void tagIndent(const CScriptBlock& b, bool restoring);
  void tagWordParts(const CScriptBlock& b, bool restoring);
  void tagRuby(const CScriptBlock& b, bool restoring);
  void tagRubyEnd(const CScriptBlock& b, bool restoring);
  void tagLink(const CScriptBlock& b, bool restoring);
  void tagLinkEnd(const CScriptBlock& b, bool restoring);
  void tagLinkEnable(const CScriptBlock& b, bool restoring);
  void tagLinkDisable(const CScriptBlock& b, bool restoring);
  void tagChgmsg(const CScriptBlock& b, bool restoring);
  void tagChgmsgEnd(const CScriptBlock& b, bool restoring);
  void tagGlyph(const CScriptBlock& b, bool restoring);
  void tagWriteBacklog(const CScriptBlock& b, bool restoring);
  // Network (engine/velkora_http.cpp): httpget and httppost share one.
  void tagHttp(const CScriptBlock& b, bool restoring);
  void tagUnison(const CScriptBlock& b, bool restoring);
  // Backlog (engine/velkora_backlog.cpp).
  void tagBacklog(const CScriptBlock& b, bool restoring);
  void tagBacklogLayer(const CScriptBlock& b, bool restoring);
  // Dialogs (engine/velkora_dialog.cpp).
  void tagDialog(const CScriptBlock& b, bool restoring);
  // Text input (engine/velkora_ime.cpp).
  void tagIme(const CScriptBlock& b, bool restoring);
  // Whether an ime input (a text field or typing into the message layer)
  // is open: the script waits for it and the keyboard is its own.
  bool isTextInputOpen() const;
  // The open text field (null when none), for tests and tools.
  const std::shared_ptr<CTextField>& textField() const { return textField_; }

 private:
  friend class CTagTable;
  // Saving reads and loading rebuilds the whole scenario state.
  friend class CSaveData;

  void resetScriptState();
  // Makes current_ the script of the position's file.
  void syncCurrentScript();
  void setSystemVariables();
  void runStateMachine(uint32_t now);
  // Executes the next block while RUN. Returns false at the end of the
  // scenario (status EXIT).
  void stepRun();
  // CLICK_WAIT, STOP and TIME_WAIT. Returns true when the update must end.
  bool serveWait(uint32_t now);
  // The keys served while the script waits. Returns true when the update
  // must end.
  bool serveWaitKeys();
  bool serveKeyEvents();
  // TRANSITION_WAIT: a click or an active skip finishes the transition.
  // Returns true when the update must end.
  bool serveTransitionWait();
  bool skipAndAutoControls();
  void enterRightClickMode();
  void leaveRightClickMode();
  bool displayFinished() const;
  void finishDisplay();
  // The message layer's second completion state: its page clear has run.
  bool clearFinished() const;
  void savePoint();
  void finalSave();
  void runLuaHandler(LuaHandler which, const char* messageFormat);
  void runPendingLuaCall();
  void endDebugSkip();
  // executeTag's work, inside the nesting bound, on the block in place.
  void runTag(CScriptBlock& block, bool restoring);
  // executeTag on a copy of a block of the current script, made in storage
  // kept for the nesting level (so a step allocates nothing new).
  void executeScriptBlock(const CScriptBlock& block);
  void dispatch(const CScriptBlock& block, bool restoring);
  void callMacro(const CScriptBlock& block);
  // Whether one more call frame would pass the call-stack limit (reported
  // once until a call returns).
  bool callStackFull();
  std::string traceText(const CScriptBlock& original, const CScriptBlock& expanded) const;
  std::string blockLocation(const CScriptBlock& block) const;

  // get_layer_info of the var tag (engine/velkora_layers.cpp).
  void queryLayerInfo(const CScriptBlock& block);
  // Binds a tween to what a layer tag's id names (engine/velkora_tweens.cpp).
  void bindTweenToTarget(const std::string& id, int tweenId);
  // The completion of a sync tween: the script waiting for it goes on.
  void resumeSyncTween(uint64_t serial);
  // Whether the current position waits for a sync tween that completed
  // (consumes the completion).
  bool takeFinishedSyncTween();

  void setAutoMode(bool on);
  void setCommandSkip(bool on);
  void setControlSkip(bool on);
  void markAlreadyRead(const CScriptBlock& block);
  void setAvoidMode(bool on);

  // Sound (engine/velkora_sound.cpp).
  // Frame step 6: the output, then the music and effect players.
  void updateSound(uint32_t now);
  // Frame step 10 and engine start: the volume variables and the channel
  // table's clean-up; also mutes while the avoid state lasts.
  void applySoundVolumes();
  // wait se=...: sets the wait fields; false when the id has no channel.
  bool beginSoundWait(const CScriptBlock& b);
  // The effect on channel id has stopped, or the channel is gone.
  bool soundEffectEnded(const std::string& id) const;
  // Auto mode waits while an effect of its syncse list plays once.
  bool autoModeHeldBySound() const;
  void querySoundInfo(const CScriptBlock& b);

  // Text (engine/velkora_text.cpp).
  // Engine start: empty text state, the message layers "" and "backlog".
  void resetText();
  std::shared_ptr<CLinkableTextLayer> ensureMessageLayer(const std::string& name);
  void setMessageLayerLayered(const std::string& name, bool layered);
  // What a click wait shows: the "in" steps on the text printed since the
  // last wait (nothing while skipping) and the glyph.
  void beginClickWaitText();
  void beginClickGlyph();
  // The wait is over: the glyph is hidden (and a homing glyph goes back
  // into the layer tree).
  void endClickGlyph();
  bool isClickGlyphShown() const;
  // The hide state hides every message layer.
  void setMessageLayersHidden(bool hidden);
  // Runs blocks next, before anything queued (overflow handling).
  void queueNext(const std::vector<CScriptBlock>& blocks);
  // The page record of the current layer ends at rp.
  void endPageRecord(const std::string& layer);
  // Writes a backlog page from the page record (the backlog's part).
  void writeBacklogPage(const std::string& layer);
  // get_message_layer_width / height, get_message_tags, get_backlog_size
  // and get_backlog_tags.
  bool queryMessageLayer(const std::string& system, const CScriptBlock& b);
  // name.0 ... as tag texts: the font stack first when allfont is on, then
  // the blocks; name.size the count.
  void writeTagList(const std::string& name, const std::vector<CFontProperty>& fonts,
                    const std::vector<CScriptBlock>& blocks, bool allfont);
  // A sound or video finish event: fired now, queued while a special
  // status holds the script, dropped while exiting or loading.
  void fireFinishEvent(const CScriptBlock& event);

  // Backlog (engine/velkora_backlog.cpp).
  void createBacklog();
  // Engine start: page mode and the view end; the pages stay.
  void resetBacklog();
  // While the script waits: the backlog key or a request opens page mode.
  // Returns true when it opened.
  bool serveBacklogKey();
  bool openBacklog();
  // The BACKLOG status: flipping and closing.
  void serveBacklog();
  void closeBacklog();
  // bind: the view goes into the tree under the backlog id (if it is not
  // there yet); unbind: it leaves the tree and releases its pages.
  void bindBacklogView(bool bind);
  // chgmsg layered=0 on the name the view is bound under unbinds it.
  void dropBacklogBinding(const std::string& name);
  std::string backlogViewPath() const;
  // A name of the hide set: a layer of the tree, else a message layer.
  std::shared_ptr<IDisplayObject> backlogHideTarget(const std::string& name);

  IEngineWindow* window_;
  // Input comes first: everything after it may ask for keys.
  std::unique_ptr<CVelkoraInput> input_;
  std::unique_ptr<CVelkoraTouch> touch_;
  std::unique_ptr<CMouseCursor> cursor_;
  // The stage comes after input; it is destroyed before the rest (its
  // layers stop their tweens and give their surfaces back).
  std::unique_ptr<CStage> stage_;
  std::unique_ptr<CLayerHistory> layerHistory_;
  std::unique_ptr<CLayerEvents> layerEvents_;
  std::unique_ptr<CTweenSet> tweenSet_;
  // Sync tweens are numbered from 1; a completed one stays listed until the
  // position record waiting for it (maybe one on the call stack) sees it.
  uint64_t syncTweenSerial_ = 0;
  std::set<uint64_t> finishedSyncTweens_;
  std::unique_ptr<CVelkoraKeyConfig> keys_;
  CEngineLog log_;
  CVelkoraVariables variables_;
  CRandomGenerator random_;
  std::unique_ptr<CVarTag> varTag_;
  std::unique_ptr<CLua> lua_;
  std::unique_ptr<CEngineSound> sound_;
  std::unique_ptr<CVelkoraHttp> http_;
  // The open dialog and where its answer goes (names empty when not asked).
  std::unique_ptr<CDialog> dialog_;
  std::shared_ptr<CLinkableTextLayer> dialogLayer_;  // its drawing, over the stage
  std::string dialogVarName_;
  std::string dialogTextField_;
  int32_t dialogTextSize_ = 0;
  // The ime input: a field over the game or the message layer, and the
  // variable its text goes to.
  std::shared_ptr<CTextField> textField_;
  std::unique_ptr<CIme> ime_;
  std::string imeVarName_;
  CRestorationRecords records_;
  std::unique_ptr<CTextState> text_;
  std::shared_ptr<CBackLog> backlog_;
  std::shared_ptr<CVelkoraLayer> backlogView_;
  std::string backlogViewName_;
  // What page mode hid, to show again when it ends.
  std::vector<std::shared_ptr<IDisplayObject>> backlogHidden_;
  std::unique_ptr<CVideo> video_;  // the full-screen movie while one plays
  int videoSkip_ = 1;              // 0: input cannot end a full-screen movie
  std::unique_ptr<CSaveData> saveData_;

  // Scripts.
  std::unordered_map<std::string, std::shared_ptr<const CParsedScript>> scripts_;
  std::unique_ptr<CIni> tagIni_;  // "tag.ini", or null when the game has none
  std::shared_ptr<const CParsedScript> current_;  // the script of currentFile_
  std::string currentFile_;
  std::map<std::string, std::set<int32_t>> alreadyRead_;  // file -> read block indexes

  // Position and call stack.
  CCaret caret_;
  std::deque<CCaret> callStack_;
  std::deque<CScriptBlock> injected_;
  std::deque<CScriptBlock> eventQueue_;
  std::vector<std::function<void()>> deferred_;
  std::vector<std::string> macroFiles_;

  // Events.
  CEventSlots events_;

  // Modes.
  bool autoAllowed_ = true;
  bool autoMode_ = false;
  bool autoStopByClick_ = true;
  bool autoStopByStop_ = true;
  std::vector<std::string> autoSyncSe_;
  bool skipAllowed_ = true;
  bool commandSkip_ = false;
  bool controlSkip_ = false;
  bool skipUnread_ = false;
  bool alreadyReadTracking_ = true;
  bool hideAllowed_ = true;
  std::vector<std::string> hideLayers_;
  bool rclickAllowed_ = true;
  std::string rclickFile_;
  bool rclickMode_ = false;
  int rclickDepth_ = 0;
  bool rclickRequest_ = false;
  bool hideRequest_ = false;
  bool backlogRequest_ = false;
  bool avoidMode_ = false;
  std::string avoidFile_;
  int avoidWindowButton_ = 1;
  int autosaveMode_ = 0;
  int32_t debugSkipTarget_ = 0;
  std::string luaHandlers_[kLuaHandlerCount];

  uint32_t now_ = 0;
  bool started_ = false;

  // Bounds for scripts that never wait or that nest without end.
  // executeTag re-entered from a handler (tag, Lua's tag, filters).
  int tagNesting_ = 0;
  // One reusable block per nesting level for executeScriptBlock.
  std::vector<CScriptBlock> stepBlocks_;
  // The already-read sets as bitmaps, so that a step tests its block in
  // constant time. Keyed by the set; an entry is rebuilt whenever the set's
  // size is not the one it was built for (the set changed elsewhere).
  struct CReadBits {
    std::vector<bool> bits;
    size_t count = 0;
  };
  std::unordered_map<const std::set<int32_t>*, CReadBits> readBits_;
  // The call-stack limit was reported and nothing has returned since.
  bool callDepthReported_ = false;
  // The block budget of one frame ran out and the script has not waited
  // since.
  bool runawayWarned_ = false;
};

}  // namespace velkora
