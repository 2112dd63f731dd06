// CMainWindow: the game's window, its engine and the frame loop.
//
// The window is sized to the game (ini.Width x ini.Height client pixels) or,
// when the desktop is too small, to the largest size with the same aspect
// ratio. The loop handles every waiting window event first, then paces the
// frame (CFps), updates the engine and draws, until the script exits or the
// window is closed. Window buttons (close 0, maximise 1, minimise 2) and
// Alt+Enter go to the script first, which may take them over.
//
// The window is also what the renderer draws into (IRenderWindow). With the
// software renderer the window keeps exactly the game's size (it is not
// resizable and maximising does nothing), and a desktop too small for the
// game stops the start with a message. Full screen (Alt+Enter, `exec
// fullscreen`) works with every renderer: the renderer takes the new client
// size and the stage fits the game into it, as for any window size.
//
// A resizable window with ini.FixedAspectRatio keeps the client's aspect
// ratio while the user sizes it (keepAspect).
//
// Idle cost: a frame that changes nothing on the screen draws and presents
// nothing (the stage's change test). When the game only waits for the
// player (a click wait or a stop, no tween, no automatic or skip mode, no
// per-frame Lua handler) and nothing changed for a while, the loop sleeps
// until an event arrives, kIdleWaitMs pass or a playing sound needs its
// next refill, instead of running 60 frames a second. Music keeps playing
// meanwhile: the mixer runs in the audio thread, and the engine thread is
// only needed to refill a half of a streaming buffer (every second) and to
// see a sound end.
//
// Start: the window is made at its final size, stays hidden while the
// engine starts and is shown when the first frame has been drawn.
//
// Messages of the running game (messageBox) do not block: they are drawn
// by the engine over the game for a few seconds (CNotice) and written to
// standard error, so the window keeps drawing and answering.
//
// Keyboard and pointer: the pointer becomes a hand over a layer that takes
// clicks. While the script stops for such layers (a choice of buttons), the
// arrow keys move the pointer from one to the next, a focus frame shows
// which one has the focus (CKeyboardFocus) and Enter clicks it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/fps.h"
#include "engine/velkora.h"
#include "platform/sdl_window.h"
#include "render/graphics_renderer.h"

namespace velkora {

class CKeyboardFocus;
class CNotice;
class CSdlInputSource;

// Shown when the software renderer does not get the game's size.
extern const char kDesktopTooSmallMessage[];

class CMainWindow : public IWindowEventHandler, public IEngineWindow, public IRenderWindow {
 public:
  CMainWindow();
  ~CMainWindow() override;

  // Creates the window and the engine and starts the boot script. Returns
  // true on failure after telling the player why (a message box).
  bool create();
  // The frame loop; returns when the game has ended.
  void run();
  // After this many frames the game ends through the exit path (-1: no
  // limit).
  void setFrameLimit(int64_t frames) { frameLimit_ = frames; }
  // Also write the engine's log to this file (UTF-8), from its first line.
  // Call before create().
  void setLogFile(const std::string& path) { logFile_ = path; }
  // Whether the log file could not be opened.
  bool logFailed() const { return logFailed_; }

  CVelkora& engine() { return *engine_; }

  // The longest sleep of an idle game, in ms: the latest an unannounced
  // timer is looked at.
  static constexpr int kIdleWaitMs = 100;
  // Quiet frames (nothing drawn, nothing pending) before the loop idles.
  static constexpr int kQuietFramesBeforeIdle = 30;

  // IWindowEventHandler
  bool onKeyDown(int virtualKey) override;
  void onCloseRequested() override;
  void onQuitRequested() override;
  void onMinimized() override;
  void onMaximized() override;
  void onAltEnter() override;
  void onAnyPress() override;
  void onPointerMoved(int x, int y) override;
  void onResized(int width, int height) override;
  void onExposed() override;

  // IEngineWindow
  bool isFullscreen() override { return window_.isFullscreen(); }
  bool isMinimized() override { return window_.isMinimized(); }
  void toggleFullscreen() override;
  void toggleMinimized() override;
  void setTitle(const std::string& utf8) override { window_.setTitle(utf8); }
  void messageBox(const std::string& caption, const std::string& text) override;
  IRenderWindow* renderWindow() override { return this; }

  // IRenderWindow
  int clientWidth() const override;
  int clientHeight() const override;
  bool isMinimized() const override { return window_.isMinimized(); }
  void restore() override { window_.restore(); }
  void* nativeHandle() const override { return window_.handle(); }

  // The client size for a game of width x height on a desktop of the given
  // size (without the window frame): the game's size when it fits, else the
  // largest size with the same aspect ratio.
  static void fitClientSize(int gameWidth, int gameHeight, int desktopWidth, int desktopHeight, int& width,
                            int& height);

  // The client size that keeps aspect (width / height) after the user sized
  // the client from oldWidth x oldHeight to width x height. Dragging the top
  // or bottom edge makes the width follow the height; dragging the left or
  // right edge makes the height follow the width; a corner follows the last
  // kind of edge dragged. lastVertical is that memory: it is set when only
  // the height changed and cleared when only the width did.
  static void keepAspect(float aspect, int oldWidth, int oldHeight, int& width, int& height, bool& lastVertical);

 private:
  void endGame();
  // Whether nothing but the player can move the game on now.
  bool waitsOnlyForPlayer() const;
  // How long an idle wait may sleep: kIdleWaitMs, less while a notice is
  // up or when a sound needs its next refill sooner.
  int idleWaitMs() const;
  // The hand cursor over clickable layers, and the notice's end.
  void afterFrame(uint32_t now);
  // Shows the window's surface again (software renderer).
  void refreshWindow();
  // The failure of the start drawn in the window until the player has read
  // it (also on standard error).
  void showStartFailure(const std::string& caption, const std::string& text);

  CSdlWindow window_;
  std::shared_ptr<CSdlInputSource> input_;
  std::unique_ptr<CVelkora> engine_;
  std::unique_ptr<CNotice> notice_;
  // Consecutive frames that drew nothing while the game waited.
  int quietFrames_ = 0;
  // The arrow keys and Enter at a stop, and the focus frame.
  std::unique_ptr<CKeyboardFocus> focus_;
  std::string logFile_;
  bool logFailed_ = false;
  // The start failed and its report is up: input only dismisses it.
  bool startFailed_ = false;
  CFps fps_;
  bool running_ = false;
  int64_t frameLimit_ = -1;
  bool screenSaver_ = false;
  bool fixedAspect_ = false;
  // Width / height of the client as created; what ini.FixedAspectRatio keeps.
  float aspect_ = 1.0f;
  bool lastDragVertical_ = false;
  // The windowed client size last seen, the base of the next sizing.
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
  bool pointerSeen_ = false;
  int firstPointerX_ = 0;
  int firstPointerY_ = 0;
};

}  // namespace velkora
