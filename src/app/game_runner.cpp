/*
 * Reads the engine's own command-line options into RunOptions and runs the game either in a window
 * or headless. The headless path drives the engine from an input timeline: for each frame it
 * applies the events scheduled for that frame, paces with CFps, updates, and draws unless pacing
 * drops drawing. It then writes any screenshots requested that frame. Output failures only set a
 * flag, which becomes kExitOutputFailed at the end; a bad timeline or a boot script that cannot
 * load returns at once.
 */
#include "app/game_runner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/application.h"
#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "app/fps.h"
#include "app/input_timeline.h"
#include "app/keyboard_focus.h"
#include "app/main_window.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/velkora.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input_source_scripted.h"
#include "platform/process.h"
#include "platform/quit_signal.h"
#include "render/graphics_renderer.h"
#include "render/screenshot.h"
#include "render/stage.h"
#include "script/json_text.h"

namespace velkora {

namespace {

// Accepts only a whole non-negative decimal: "12" passes, while "", "12x" and "-1" fail. out is
// untouched on failure.
bool parseCount(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || value < 0) return false;
  out = value;
  return true;
}

// The variables as one JSON object, name to string value, keys sorted.
std::string variablesJson(CVelkora& engine) {
  // Names and values are converted from the engine charset to UTF-8 so the JSON is UTF-8; the
  // std::map orders the converted names.
  const int charset = engineCharset();
  std::map<std::string, std::string> sorted;
  for (const auto& entry : engine.variables().entries()) {
    sorted[charsetToUtf8(entry.first, charset)] = charsetToUtf8(entry.second.asString(), charset);
  }
  std::string out = "{";
  bool first = true;
  for (const auto& entry : sorted) {
    if (!first) out += ",";
    first = false;
    appendJsonString(out, entry.first);
    out += ":";
    appendJsonString(out, entry.second);
  }
  return out + "}\n";
}

// Passes writeFileAtomically's result through; writeVariables treats false as success.
bool writeText(const std::string& path, const std::string& text) {
  return platform::writeFileAtomically(path, text.data(), text.size());
}

// --dump-vars and the timeline's vars command; a failure is reported (and
// returned: true) and the run goes on.
bool writeVariables(CVelkora& engine, const std::string& path) {
  if (!writeText(path, variablesJson(engine))) return false;
  std::fprintf(stderr, "velkora: cannot write %s\n", path.c_str());
  return true;
}

// A window that is not there: headless runs. Its client area is what the
// renderer draws into (--window, else the game's size).
class CHeadlessWindow : public IEngineWindow, public IRenderWindow {
 public:
  // Implements both interfaces on one object, so renderWindow returns this; only message boxes
  // reach the platform, and every other window request does nothing.
  CHeadlessWindow(int width, int height) : width_(width), height_(height) {}
  bool isFullscreen() override { return false; }
  bool isMinimized() override { return false; }
  void toggleFullscreen() override {}
  void toggleMinimized() override {}
  void setTitle(const std::string&) override {}
  void messageBox(const std::string& caption, const std::string& text) override {
    platform::showMessageBox(caption, text, platform::MessageIcon::Information);
  }
  IRenderWindow* renderWindow() override { return this; }

  int clientWidth() const override { return width_; }
  int clientHeight() const override { return height_; }
  bool isMinimized() const override { return false; }
  void restore() override {}
  void* nativeHandle() const override { return nullptr; }

 private:
  int width_;
  int height_;
};

}  // namespace

// Virtual milliseconds at 60 frames per second from a 10000 ms start. Frame 0 is 10000, frame 1 is
// 10016 and frame 3 is 10050; integer division makes the steps 16 or 17 ms. The clock never reads
// 0, which CFps treats as having no earlier frame.
uint32_t fixedClockTime(int64_t frame) { return static_cast<uint32_t>(10000 + frame * 1000 / 60); }

// Boot makes the game folder current, so relative paths are resolved against where the engine was
// started; absolute and empty paths pass unchanged.
std::string pathFromStart(const RunOptions& options, const std::string& path) {
  if (path.empty() || path[0] == '/' || options.startDirectory.empty()) return path;
  return options.startDirectory + "/" + path;
}

// Every key starting with '-' came from a "--" word and must be known, so "--fram 5" is an error.
// Single-dash options such as "-s" are stored as "s" and pass through to the game, and a bare "--"
// gives the key "-", which is skipped by the size check.
bool readRunOptions(const std::map<std::string, std::string>& arguments, RunOptions& options, std::string& error) {
  static const char* const kKnown[] = {"-headless", "-frames", "-fixed-clock", "-window",    "-audio-out",
                                       "-input",    "-log",    "-save-dir",    "-dump-vars", "-help",
                                       "-renderer"};
  for (const auto& entry : arguments) {
    // "--name" options are the engine's own: a misspelt one is an error,
    // not a setting for the game.
    if (entry.first.size() < 2 || entry.first[0] != '-') continue;
    if (std::find(std::begin(kKnown), std::end(kKnown), entry.first) == std::end(kKnown)) {
      error = "unknown option -" + entry.first;
      return true;
    }
  }
  auto get = [&](const char* key, std::string& out) {
    auto it = arguments.find(key);
    if (it == arguments.end()) return false;
    out = it->second;
    return true;
  };
  std::string value;
  options.headless = arguments.count("-headless") != 0;
  options.fixedClock = arguments.count("-fixed-clock") != 0;
  // A "--frames" with no value gives an empty string, which parseCount rejects.
  if (get("-frames", value) && !parseCount(value, options.frames)) {
    error = "--frames needs a number of frames";
    return true;
  }
  if (get("-window", value)) {
    int w = 0, h = 0;
    char x = 0;
    // Accepts "640x480" or "640X480"; a missing separator, a zero or a negative size fails.
    if (std::sscanf(value.c_str(), "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w <= 0 || h <= 0) {
      error = "--window needs WIDTHxHEIGHT";
      return true;
    }
    options.windowWidth = w;
    options.windowHeight = h;
  }
  if (get("-renderer", value) && value != "gpu" && value != "software") {
    error = "--renderer needs gpu or software";
    return true;
  }
  // Each path option needs a non-empty value, so "--log --headless" fails here: --headless is an
  // option, which leaves --log without a value.
  for (auto [key, target] : {std::pair<const char*, std::string*>{"-audio-out", &options.audioOut},
                             {"-input", &options.inputFile},
                             {"-log", &options.logFile},
                             {"-save-dir", &options.saveDir},
                             {"-dump-vars", &options.dumpVars}}) {
    if (get(key, value)) {
      if (value.empty()) {
        error = std::string("-") + key + " needs a file name";
        return true;
      }
      *target = pathFromStart(options, value);
    }
  }
  // Only openability is checked here, before anything runs; runGame reads and parses the file
  // later from the same resolved path.
  if (!options.inputFile.empty()) {
    std::ifstream in(options.inputFile, std::ios::binary);
    if (!in.is_open() || !platform::pathExists(options.inputFile) || platform::isDirectory(options.inputFile)) {
      error = "cannot read the input timeline " + options.inputFile;
      return true;
    }
  }
  return false;
}

int runGame(const RunOptions& options) {
  CDynamicVariables& settings = CDynamicVariables::instance();
  // --save-dir replaces the save folder boot chose, in both forms: the engine charset for scripts
  // and UTF-8 for the platform.
  if (!options.saveDir.empty()) {
    const std::string& dir = options.saveDir;
    platform::makeDirectories(dir);
    settings.setString("SaveDataPath", utf8ToCharset(dir, engineCharset()));
    settings.setString(kSaveDataPathOs, dir);
  }
  // In a window the player is the input; the log, the save folder, the
  // frame limit and the variables at exit still serve hand-played checks.
  if (!options.headless) {
    CMainWindow window;
    window.setFrameLimit(options.frames);
    window.setLogFile(options.logFile);
    // create returns true on failure.
    if (window.create()) return kExitCannotStart;
    window.run();
    bool failed = window.logFailed();
    // The variables are dumped even when the log failed; either failure gives kExitOutputFailed.
    if (!options.dumpVars.empty()) failed = writeVariables(window.engine(), options.dumpVars) || failed;
    return failed ? kExitOutputFailed : kExitNormal;
  }

  CInputTimeline timeline;
  if (!options.inputFile.empty()) {
    std::ifstream in(options.inputFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // A stream that is neither good nor at end of file is a read error; a file read to its end
    // passes.
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "velkora: cannot read %s\n", options.inputFile.c_str());
      return kExitBadCommandLine;
    }
    // parse returns true on error and fills error, which is printed after the file name.
    if (timeline.parse(text, error)) {
      std::fprintf(stderr, "velkora: %s: %s\n", options.inputFile.c_str(), error.c_str());
      return kExitBadCommandLine;
    }
  }
  bool outputFailed = false;

  // Platform time follows fixedClockTime's frame count rather than real time. It is set before the
  // engine is created, so the engine's first readings see 10000.
  if (options.fixedClock) {
    platform::setVirtualClock(true);
    platform::setVirtualTimeMs(fixedClockTime(0));
  }

  // Headless input is what the timeline says: the same polling and key
  // states as a player's devices.
  auto input = std::make_shared<CScriptedInputSource>();
  // --window wins; otherwise the size comes from ini.Width and ini.Height, whose defaults are 800
  // and 600.
  const int clientWidth = options.windowWidth > 0 ? options.windowWidth : settings.getInt("ini.Width");
  const int clientHeight = options.windowHeight > 0 ? options.windowHeight : settings.getInt("ini.Height");
  input->setClientSize(clientWidth, clientHeight);
  CHeadlessWindow window(clientWidth, clientHeight);
  CVelkora engine(&window, input);
  // openFile and startAudioCapture report failure as true; the failure is noted and the run goes
  // on without that output.
  if (!options.logFile.empty() && engine.logger().openFile(options.logFile)) {
    std::fprintf(stderr, "velkora: cannot write %s\n", options.logFile.c_str());
    outputFailed = true;
  }
  if (!options.audioOut.empty() && engine.startAudioCapture(options.audioOut)) {
    std::fprintf(stderr, "velkora: cannot write %s\n", options.audioOut.c_str());
    outputFailed = true;
  }
  // start returns true when the boot script cannot be loaded; the report is also shown in a
  // message box before the run ends.
  if (engine.start()) {
    std::fprintf(stderr, "velkora: the boot script could not be loaded\n");
    platform::showMessageBox(kBootErrorCaption, bootFailureReport(), platform::MessageIcon::Error);
    return kExitCannotStart;
  }

  // The arrow keys and Enter at a stop, as in the window; Enter's click is
  // down for one frame.
  CKeyboardFocus focus(engine, *input);
  bool releaseClick = false;
  CFps fps;
  bool ended = false;
  std::vector<std::string> shots;
  for (int64_t frame = 0; !ended; ++frame) {
    // The frame limit and the quit signal are checked before the frame's events, so "--frames 0"
    // runs no frame at all.
    if ((options.frames >= 0 && frame >= options.frames) || platform::quitRequested()) {
      engine.onWindowDestroyed();
      break;
    }
    // A click made by a key last frame is released now, so button 1 stays down for exactly one
    // update.
    if (releaseClick) {
      input->setButton(1, false);
      releaseClick = false;
    }
    if (options.fixedClock) platform::setVirtualTimeMs(fixedClockTime(frame));
    // Events run in timeline order. A Quit, or a Close for which windowButton(0) returns false,
    // stops the rest of this frame's events and skips its update.
    for (const TimelineEvent& event : timeline.eventsAt(frame)) {
      switch (event.kind) {
        case TimelineEvent::Vars:
          outputFailed = writeVariables(engine, pathFromStart(options, event.text)) || outputFailed;
          break;
        case TimelineEvent::Close:
          if (!engine.windowButton(0)) {
            engine.onWindowDestroyed();
            ended = true;
          }
          break;
        case TimelineEvent::Quit:
          engine.onWindowDestroyed();
          ended = true;
          break;
        case TimelineEvent::Move:
          input->move(event.x, event.y, engine);
          focus.onPointerMoved(event.x, event.y);
          break;
        case TimelineEvent::Down:
        case TimelineEvent::Up:
          input->setButton(event.code, event.kind == TimelineEvent::Down);
          break;
        case TimelineEvent::KeyDown:
        case TimelineEvent::KeyUp:
          if (event.kind == TimelineEvent::KeyDown) {
            // Keyboard focus sees key presses first. A key it takes never reaches the input
            // source; one taken as a click presses button 1 instead. Key releases always go
            // through.
            const CKeyboardFocus::KeyResult taken = focus.onKeyDown(event.code);
            if (taken == CKeyboardFocus::kClick) {
              input->setButton(1, true);
              releaseClick = true;
            }
            if (taken != CKeyboardFocus::kNotTaken) break;
          }
          input->setKey(event.code, event.kind == TimelineEvent::KeyDown);
          break;
        case TimelineEvent::Wheel:
          input->wheel(event.code > 0, engine);
          break;
        case TimelineEvent::Text:
          input->typeText(event.text);
          break;
        case TimelineEvent::TouchDown:
        case TimelineEvent::TouchMove:
        case TimelineEvent::TouchUp:
          engine.onTouch(event.kind == TimelineEvent::TouchDown   ? IInputEventSink::kTouchDown
                         : event.kind == TimelineEvent::TouchMove ? IInputEventSink::kTouchMove
                                                                  : IInputEventSink::kTouchUp,
                         event.code, event.x, event.y);
          break;
        case TimelineEvent::Compose:
          input->compose(event.text, event.x);
          break;
        case TimelineEvent::Shot:
          // Screenshots are only queued here and written after this frame's draw, so they show the
          // frame's result.
          shots.push_back(pathFromStart(options, event.text));
          break;
      }
      if (ended) break;
    }
    if (ended) break;
    // tick runs before update, so frameTime is this frame's start; it may sleep to hold the target
    // rate.
    const bool dropDrawing = fps.tick();
    engine.update(fps.frameTime());
    // An exit requested during update ends the loop before drawing; the variables are still dumped
    // below.
    if (engine.isExiting()) break;
    focus.afterFrame();
    if (!dropDrawing) engine.draw();
    for (const std::string& path : shots) {
      if (writeScreenPng(engine.stage().renderer(), path)) {
        std::fprintf(stderr, "velkora: cannot write %s\n", path.c_str());
        outputFailed = true;
      }
    }
    shots.clear();
    // While the engine skips, pacing is switched off for the following frames, so they run without
    // sleeping.
    fps.setUnlimited(engine.isSkipping() || engine.isDebugSkipping());
  }

  if (!options.dumpVars.empty()) outputFailed = writeVariables(engine, options.dumpVars) || outputFailed;
  return outputFailed ? kExitOutputFailed : kExitNormal;
}

}  // namespace velkora
