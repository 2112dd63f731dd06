#include "app/game_runner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "app/fps.h"
#include "app/input_timeline.h"
#include "app/main_window.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/velkora.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input_source_scripted.h"
#include "platform/process.h"
#include "render/graphics_renderer.h"
#include "render/screenshot.h"
#include "render/stage.h"
#include "script/json_text.h"

namespace velkora {

namespace {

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

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return !out.good();
}

// --dump-vars and the timeline's vars command; a failure is reported and
// the run goes on.
void writeVariables(CVelkora& engine, const std::string& path) {
  if (writeText(path, variablesJson(engine))) std::fprintf(stderr, "velkora: cannot write %s\n", path.c_str());
}

// A window that is not there: headless runs. Its client area is what the
// renderer draws into (--window, else the game's size).
class CHeadlessWindow : public IEngineWindow, public IRenderWindow {
 public:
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

uint32_t fixedClockTime(int64_t frame) { return static_cast<uint32_t>(10000 + frame * 1000 / 60); }

bool readRunOptions(const std::map<std::string, std::string>& arguments, RunOptions& options, std::string& error) {
  auto get = [&](const char* key, std::string& out) {
    auto it = arguments.find(key);
    if (it == arguments.end()) return false;
    out = it->second;
    return true;
  };
  std::string value;
  options.headless = arguments.count("-headless") != 0;
  options.fixedClock = arguments.count("-fixed-clock") != 0;
  if (get("-frames", value) && !parseCount(value, options.frames)) {
    error = "--frames needs a number of frames";
    return true;
  }
  if (get("-window", value)) {
    int w = 0, h = 0;
    char x = 0;
    if (std::sscanf(value.c_str(), "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w <= 0 || h <= 0) {
      error = "--window needs WIDTHxHEIGHT";
      return true;
    }
    options.windowWidth = w;
    options.windowHeight = h;
  }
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
      *target = value;
    }
  }
  return false;
}

int runGame(const RunOptions& options) {
  CDynamicVariables& settings = CDynamicVariables::instance();
  if (!options.saveDir.empty()) {
    std::string dir = options.saveDir[0] == '/' ? options.saveDir : platform::currentDirectory() + "/" + options.saveDir;
    platform::makeDirectory(dir);
    settings.setString("SaveDataPath", utf8ToCharset(dir, engineCharset()));
    settings.setString(kSaveDataPathOs, dir);
  }
  // In a window the player is the input; the log, the save folder, the
  // frame limit and the variables at exit still serve hand-played checks.
  if (!options.headless) {
    CMainWindow window;
    window.setFrameLimit(options.frames);
    window.setLogFile(options.logFile);
    if (window.create()) return 0;
    window.run();
    if (!options.dumpVars.empty()) writeVariables(window.engine(), options.dumpVars);
    return 0;
  }

  CInputTimeline timeline;
  if (!options.inputFile.empty()) {
    std::ifstream in(options.inputFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "velkora: cannot read %s\n", options.inputFile.c_str());
      return 0;
    }
    if (timeline.parse(text, error)) {
      std::fprintf(stderr, "velkora: %s: %s\n", options.inputFile.c_str(), error.c_str());
      return 0;
    }
  }

  if (options.fixedClock) {
    platform::setVirtualClock(true);
    platform::setVirtualTimeMs(fixedClockTime(0));
  }

  // Headless input is what the timeline says: the same polling and key
  // states as a player's devices.
  auto input = std::make_shared<CScriptedInputSource>();
  const int clientWidth = options.windowWidth > 0 ? options.windowWidth : settings.getInt("ini.Width");
  const int clientHeight = options.windowHeight > 0 ? options.windowHeight : settings.getInt("ini.Height");
  input->setClientSize(clientWidth, clientHeight);
  CHeadlessWindow window(clientWidth, clientHeight);
  CVelkora engine(&window, input);
  if (!options.logFile.empty() && engine.logger().openFile(options.logFile)) {
    std::fprintf(stderr, "velkora: cannot write %s\n", options.logFile.c_str());
  }
  if (!options.audioOut.empty() && engine.startAudioCapture(options.audioOut)) {
    std::fprintf(stderr, "velkora: cannot write %s\n", options.audioOut.c_str());
  }
  if (engine.start()) {
    platform::showMessageBox(kBootErrorCaption, bootFailureReport(), platform::MessageIcon::Error);
    return 0;
  }

  CFps fps;
  bool ended = false;
  std::vector<std::string> shots;
  for (int64_t frame = 0; !ended; ++frame) {
    if (options.frames >= 0 && frame >= options.frames) {
      engine.onWindowDestroyed();
      break;
    }
    if (options.fixedClock) platform::setVirtualTimeMs(fixedClockTime(frame));
    for (const TimelineEvent& event : timeline.eventsAt(frame)) {
      switch (event.kind) {
        case TimelineEvent::Vars:
          writeVariables(engine, event.text);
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
          break;
        case TimelineEvent::Down:
        case TimelineEvent::Up:
          input->setButton(event.code, event.kind == TimelineEvent::Down);
          break;
        case TimelineEvent::KeyDown:
        case TimelineEvent::KeyUp:
          input->setKey(event.code, event.kind == TimelineEvent::KeyDown);
          break;
        case TimelineEvent::Wheel:
          input->wheel(event.code > 0, engine);
          break;
        case TimelineEvent::Text:
          input->typeText(event.text);
          break;
        case TimelineEvent::Compose:
          input->compose(event.text, event.x);
          break;
        case TimelineEvent::Shot:
          shots.push_back(event.text);
          break;
      }
      if (ended) break;
    }
    if (ended) break;
    const bool dropDrawing = fps.tick();
    engine.update(fps.frameTime());
    if (engine.isExiting()) break;
    if (!dropDrawing) engine.draw();
    for (const std::string& path : shots) {
      if (writeScreenPng(engine.stage().renderer(), path)) std::fprintf(stderr, "velkora: cannot write %s\n", path.c_str());
    }
    shots.clear();
    fps.setUnlimited(engine.isSkipping() || engine.isDebugSkipping());
  }

  if (!options.dumpVars.empty()) writeVariables(engine, options.dumpVars);
  return 0;
}

}  // namespace velkora
