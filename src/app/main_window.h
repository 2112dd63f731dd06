// CMainWindow: the game's window, its engine and the frame loop.
//
// The window is sized to the game (ini.Width x ini.Height client pixels) or,
// when the desktop is too small, to the largest size with the same aspect
// ratio. The loop handles every waiting window event first, then paces the
// frame (CFps), updates the engine and draws, until the script exits or the
// window is closed. Window buttons (close 0, maximise 1, minimise 2) and
// Alt+Enter go to the script first, which may take them over.
#pragma once

#include <memory>
#include <string>

#include "app/fps.h"
#include "engine/velkora.h"
#include "platform/sdl_window.h"

namespace velkora {

class CSdlInputSource;

class CMainWindow : public IWindowEventHandler, public IEngineWindow {
 public:
  CMainWindow();
  ~CMainWindow() override;

  // Creates the window and the engine and starts the boot script. Returns
  // true on failure after telling the player why (a message box).
  bool create();
  // The frame loop; returns when the game has ended.
  void run();

  CVelkora& engine() { return *engine_; }

  // IWindowEventHandler
  void onCloseRequested() override;
  void onQuitRequested() override;
  void onMinimized() override;
  void onMaximized() override;
  void onAltEnter() override;
  void onAnyPress() override;
  void onPointerMoved(int x, int y) override;

  // IEngineWindow
  bool isFullscreen() override { return window_.isFullscreen(); }
  bool isMinimized() override { return window_.isMinimized(); }
  void toggleFullscreen() override;
  void toggleMinimized() override;
  void setTitle(const std::string& utf8) override { window_.setTitle(utf8); }
  void messageBox(const std::string& caption, const std::string& text) override;

  // The client size for a game of width x height on a desktop of the given
  // size (without the window frame): the game's size when it fits, else the
  // largest size with the same aspect ratio.
  static void fitClientSize(int gameWidth, int gameHeight, int desktopWidth, int desktopHeight, int& width,
                            int& height);

 private:
  void endGame();

  CSdlWindow window_;
  std::shared_ptr<CSdlInputSource> input_;
  std::unique_ptr<CVelkora> engine_;
  CFps fps_;
  bool running_ = false;
  bool screenSaver_ = false;
  bool pointerSeen_ = false;
  int firstPointerX_ = 0;
  int firstPointerY_ = 0;
};

}  // namespace velkora
