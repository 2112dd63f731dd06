/*
 * Wraps the game's single SDL window and SDL's event queue. initVideo() starts SDL's video and
 * event subsystems and rejects the display-less drivers, unless the user named one. create() makes
 * the window hidden, and the other methods act on it only while it exists. pumpEvents() drains the
 * queue. Each key press is first offered to the handler, then each event goes to the input source,
 * and finally window, quit, press and motion events become handler calls.
 */
#include "platform/sdl_window.h"

#include <SDL.h>

#include "platform/input_source_sdl.h"
#include "platform/key_map.h"

namespace velkora {

CSdlWindow::CSdlWindow() = default;

CSdlWindow::~CSdlWindow() { destroy(); }

bool CSdlWindow::initVideo(std::string& error) {
  // When video is already running, this returns success and changes nothing.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return false;
  // The game decides about the screen saver itself.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return true;
  }
  // Without a display SDL falls back to drivers that show nothing; a game
  // nobody can see is no window (unless they were asked for by name).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  // Example: with SDL_VIDEODRIVER unset and the driver "dummy", this fails with "SDL has only its
  // dummy video driver". With SDL_VIDEODRIVER=DUMMY the case-insensitive match accepts it.
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(wanted && SDL_strcasecmp(wanted, driver) == 0)) {
    error = std::string("SDL has only its ") + driver + " video driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return true;
  }
  return false;
}

void CSdlWindow::desktopSize(int& width, int& height) {
  SDL_Rect area{0, 0, 0, 0};
  // This falls back to the display's full bounds. If both calls fail, the size stays 0x0.
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) SDL_GetDisplayBounds(0, &area);
  width = area.w;
  height = area.h;
}

bool CSdlWindow::create(int width, int height, const std::string& titleUtf8, WindowStyle style) {
  // Calling create again replaces any existing window and its hand cursor.
  destroy();
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (style.frameless) flags |= SDL_WINDOW_BORDERLESS;
  if (style.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (style.opengl) flags |= SDL_WINDOW_OPENGL;
  window_ = SDL_CreateWindow(titleUtf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  return window_ == nullptr;
}

void CSdlWindow::show() {
  if (window_) SDL_ShowWindow(window_);
}

void CSdlWindow::destroy() {
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (hand_) SDL_FreeCursor(hand_);
  hand_ = nullptr;
  handShown_ = false;
}

// Timeouts of zero or less become 1 ms. Passing no event leaves the waiting event in the queue.
void CSdlWindow::waitForEvent(int timeoutMs) { SDL_WaitEventTimeout(nullptr, timeoutMs > 0 ? timeoutMs : 1); }

void CSdlWindow::setHandCursor(bool hand) {
  if (hand == handShown_ || !window_) return;
  // The hand cursor is created once, on first use, and kept until destroy(). If creation fails,
  // handShown_ stays false so a later call tries again.
  if (hand && !hand_) hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  if (hand && !hand_) return;
  handShown_ = hand;
  SDL_SetCursor(hand ? hand_ : SDL_GetDefaultCursor());
}

void CSdlWindow::clientSize(int& width, int& height) const {
  width = height = 0;
  if (window_) SDL_GetWindowSize(window_, &width, &height);
}

void CSdlWindow::setClientSize(int width, int height) {
  if (window_) SDL_SetWindowSize(window_, width, height);
}

void CSdlWindow::setResizable(bool resizable) {
  if (window_) SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

void CSdlWindow::setTitle(const std::string& utf8) {
  if (window_) SDL_SetWindowTitle(window_, utf8.c_str());
}

void CSdlWindow::setFullscreen(bool fullscreen) {
  if (!window_) return;
  // A minimized window is restored before switching it to full screen.
  if (fullscreen && isMinimized()) SDL_RestoreWindow(window_);
  // Desktop full screen keeps the desktop's display mode rather than changing resolution.
  SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool CSdlWindow::isFullscreen() const {
  // The SDL_WINDOW_FULLSCREEN_DESKTOP mask contains the plain full-screen bit, so either
  // full-screen mode reads as true.
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void CSdlWindow::minimize() {
  if (window_) SDL_MinimizeWindow(window_);
}

void CSdlWindow::restore() {
  if (window_) SDL_RestoreWindow(window_);
}

bool CSdlWindow::isMinimized() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }

bool CSdlWindow::isMaximized() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0; }

void CSdlWindow::pumpEvents(IWindowEventHandler& handler, CSdlInputSource* input, IInputEventSink& sink) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Only first presses (not repeats) of keys that key_map translates are offered to onKeyDown.
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
        platform::virtualKeyFromScancode(event.key.keysym.scancode) != 0) {
      const int vk = platform::virtualKeyFor(event.key.keysym.scancode, event.key.keysym.sym);
      if (handler.onKeyDown(vk)) {
        if (input) input->swallowKey(vk);
        // A key the handler takes skips the rest of the loop body, so the input source, onAnyPress
        // and Alt+Enter never see it.
        continue;
      }
    }
    // Every other event reaches the input source before the window handler, including key presses
    // the handler declined.
    if (input) input->handleEvent(event, sink);
    switch (event.type) {
      case SDL_QUIT:
        handler.onQuitRequested();
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: handler.onCloseRequested(); break;
          case SDL_WINDOWEVENT_MINIMIZED: handler.onMinimized(); break;
          case SDL_WINDOWEVENT_MAXIMIZED: handler.onMaximized(); break;
          case SDL_WINDOWEVENT_RESTORED: handler.onRestored(); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: handler.onResized(event.window.data1, event.window.data2); break;
          case SDL_WINDOWEVENT_EXPOSED: handler.onExposed(); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
        handler.onAnyPress();
        if ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
            (event.key.keysym.mod & KMOD_ALT) != 0 && event.key.repeat == 0) {
          handler.onAltEnter();
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEWHEEL:
        handler.onAnyPress();
        break;
      case SDL_MOUSEMOTION:
        handler.onPointerMoved(event.motion.x, event.motion.y);
        break;
      default:
        break;
    }
  }
}

}  // namespace velkora
