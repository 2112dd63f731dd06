// CSdlWindow: the game's one top-level window on SDL.
//
// Creating it starts SDL's video subsystem. pumpEvents() handles every
// waiting event: each goes to the input source (keys, buttons, wheel,
// pointer, text) and window events go to the handler as plain calls.
// Sizes are client-area pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Cursor;
struct SDL_Window;

namespace velkora {

class CSdlInputSource;
class IInputEventSink;

// What the window tells its owner.
class IWindowEventHandler {
 public:
  virtual ~IWindowEventHandler() = default;
  // A key went down (a Windows virtual-key code, no repeats), before the
  // input source sees it. Returning true keeps it from the game: the key
  // then reads as up until it is released.
  virtual bool onKeyDown(int virtualKey) { return false; }
  // The close button, Alt+F4 or the window manager asked to close.
  virtual void onCloseRequested() = 0;
  // The process was asked to quit (a signal): close without asking.
  virtual void onQuitRequested() = 0;
  virtual void onMinimized() {}
  virtual void onMaximized() {}
  virtual void onRestored() {}
  virtual void onResized(int width, int height) {}
  // The window needs drawing again (exposed after being covered).
  virtual void onExposed() {}
  // Alt+Enter.
  virtual void onAltEnter() {}
  // Any key, mouse button or wheel turn (screen-saver mode ends on these).
  virtual void onAnyPress() {}
  // The pointer moved, at client position (x, y).
  virtual void onPointerMoved(int x, int y) {}
};

struct WindowStyle {
  bool frameless = false;
  bool resizable = false;
  // Made for an OpenGL context (the GPU renderer). A window for the
  // software renderer is not: the game then never loads a GL library.
  bool opengl = false;
};

class CSdlWindow {
 public:
  CSdlWindow();
  ~CSdlWindow();
  CSdlWindow(const CSdlWindow&) = delete;
  CSdlWindow& operator=(const CSdlWindow&) = delete;

  // Starts SDL video. Returns true on failure (no display); error says why.
  static bool initVideo(std::string& error);

  // The usable desktop area of the primary display.
  static void desktopSize(int& width, int& height);

  // Creates the window with a client area of width x height, centred,
  // not yet shown (show() after the first frame is drawn, so that it never
  // appears empty). Returns true on failure (for example a size larger
  // than the desktop).
  bool create(int width, int height, const std::string& titleUtf8, WindowStyle style);
  void show();
  void destroy();
  bool exists() const { return window_ != nullptr; }

  void clientSize(int& width, int& height) const;
  void setClientSize(int width, int height);
  void setResizable(bool resizable);
  void setTitle(const std::string& utf8);
  // Full screen on the monitor the window is on (desktop resolution).
  void setFullscreen(bool fullscreen);
  bool isFullscreen() const;
  void minimize();
  void restore();
  bool isMinimized() const;
  bool isMaximized() const;

  // Handles every waiting event. input may be null.
  void pumpEvents(IWindowEventHandler& handler, CSdlInputSource* input, IInputEventSink& sink);
  // Sleeps until an event is waiting or timeoutMs have passed (a signal
  // ends the wait early too); the event stays queued for pumpEvents.
  static void waitForEvent(int timeoutMs);
  // The pointer shape: the hand over something clickable, else the arrow.
  void setHandCursor(bool hand);

  SDL_Window* handle() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Cursor* hand_ = nullptr;
  bool handShown_ = false;
};

}  // namespace velkora
