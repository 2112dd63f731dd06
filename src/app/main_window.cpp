#include "app/main_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "app/keyboard_focus.h"
#include "app/notice.h"
#include "display/layer.h"
#include "display/layer_set.h"
#include "display/velkora_layer.h"
#include "display/tween_registry.h"
#include "engine/engine_sound.h"
#include "engine/layer_events.h"
#include "input/key_codes.h"
#include "platform/clock.h"
#include "platform/input_source_sdl.h"
#include "platform/process.h"
#include "platform/quit_signal.h"
#include "render/gdi_renderer.h"
#include "render/stage.h"
#include "sound/sound_manager.h"

namespace velkora {

const char kDesktopTooSmallMessage[] = "デスクトップ解像度が不足しているため起動できません。";

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow() {
  // The notice is drawn by the engine's stage; the engine refers to the
  // window and the input source: they go first.
  notice_.reset();
  engine_.reset();
  input_.reset();
}

void CMainWindow::keepAspect(float aspect, int oldWidth, int oldHeight, int& width, int& height,
                             bool& lastVertical) {
  if (!(aspect > 0.0f) || width <= 0 || height <= 0) return;
  const bool widthChanged = width != oldWidth;
  const bool heightChanged = height != oldHeight;
  if (!widthChanged && !heightChanged) return;
  if (heightChanged && !widthChanged) lastVertical = true;
  if (widthChanged && !heightChanged) lastVertical = false;
  // Already in proportion (within a pixel of rounding): a corrected size
  // coming back must not be corrected again.
  if (std::fabs(static_cast<double>(width) - static_cast<double>(height) * aspect) < 1.0) return;
  if (lastVertical) {
    width = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * aspect)));
  } else {
    height = std::max(1, static_cast<int>(std::lround(static_cast<double>(width) / aspect)));
  }
}

void CMainWindow::fitClientSize(int gameWidth, int gameHeight, int desktopWidth, int desktopHeight, int& width,
                                int& height) {
  width = gameWidth;
  height = gameHeight;
  if (gameWidth <= 0 || gameHeight <= 0 || (gameWidth <= desktopWidth && gameHeight <= desktopHeight)) return;
  const double ratio = static_cast<double>(gameWidth) / gameHeight;
  if (static_cast<double>(desktopWidth) / desktopHeight > ratio) {
    height = desktopHeight;
    width = static_cast<int>(std::floor(desktopHeight * ratio + 0.5));
  } else {
    width = desktopWidth;
    height = static_cast<int>(std::floor(desktopWidth / ratio + 0.5));
  }
}

bool CMainWindow::create() {
  CDynamicVariables& settings = CDynamicVariables::instance();
  std::string error;
  if (CSdlWindow::initVideo(error)) {
    std::fprintf(stderr, "velkora: no display to open the window on: %s\n", error.c_str());
    platform::showMessageBox(kBootErrorCaption, kWindowFailureMessage, platform::MessageIcon::Error);
    return true;
  }
  WindowStyle style;
  style.frameless = settings.getBool("ini.Frameless");
  // The GPU renderer scales: its window can be sized by the player (the
  // software renderer's is made fixed again below).
  style.opengl = CStage::wantsGpuRenderer(false);
  style.resizable = settings.getBool("ini.Resizable") || (style.opengl && !style.frameless);
  const int gameWidth = settings.getInt("ini.Width");
  const int gameHeight = settings.getInt("ini.Height");
  int desktopWidth = 0, desktopHeight = 0;
  CSdlWindow::desktopSize(desktopWidth, desktopHeight);
  int width = gameWidth, height = gameHeight;
  fitClientSize(gameWidth, gameHeight, desktopWidth, desktopHeight, width, height);
  // A display without OpenGL still gets a window (for the software renderer).
  if (window_.create(width, height, "", style) && style.opengl) {
    style.opengl = false;
    window_.create(width, height, "", style);
  }
  if (!window_.exists()) {
    std::fprintf(stderr, "velkora: the %dx%d window could not be created\n", width, height);
    platform::showMessageBox(kBootErrorCaption, kWindowFailureMessage, platform::MessageIcon::Error);
    return true;
  }
  screenSaver_ = settings.getBool("ini.ScreenSaver");
  fixedAspect_ = settings.getBool("ini.FixedAspectRatio");
  window_.clientSize(windowedWidth_, windowedHeight_);
  if (windowedWidth_ > 0 && windowedHeight_ > 0) aspect_ = static_cast<float>(windowedWidth_) / windowedHeight_;

  input_ = std::make_shared<CSdlInputSource>(window_.handle());
  engine_ = std::make_unique<CVelkora>(this, input_);
  focus_ = std::make_unique<CKeyboardFocus>(*engine_, *input_);
  if (!logFile_.empty() && engine_->logger().openFile(logFile_)) {
    std::fprintf(stderr, "velkora: cannot write %s\n", logFile_.c_str());
    logFailed_ = true;
  }
  if (engine_->stage().isSoftwareRendered()) {
    int clientW = 0, clientH = 0;
    window_.clientSize(clientW, clientH);
    if (clientW != gameWidth || clientH != gameHeight) {
      std::fprintf(stderr, "velkora: the desktop is smaller than the game's %dx%d\n", gameWidth, gameHeight);
      showStartFailure("", kDesktopTooSmallMessage);
      return true;
    }
    window_.setResizable(false);
  }
  if (engine_->start()) {
    std::fprintf(stderr, "velkora: the boot script could not be loaded\n");
    showStartFailure(kBootErrorCaption, bootFailureReport());
    return true;
  }
  return false;
}

void CMainWindow::showStartFailure(const std::string& caption, const std::string& text) {
  // The engine draws the report in its own window with its own fonts (a
  // system message box garbles Japanese under X11); it stays until a key, a
  // click, the close button or a quit signal, and the window answers
  // meanwhile.
  std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  startFailed_ = true;
  notice_ = std::make_unique<CNotice>(engine_->stage(), platform::clockMs());
  notice_->show(caption, text);
  notice_->setPermanent(true);
  engine_->stage().draw();
  window_.show();
  refreshWindow();
  while (notice_ && !platform::quitRequested()) {
    CSdlWindow::waitForEvent(kIdleWaitMs);
    window_.pumpEvents(*this, nullptr, *engine_);
    if (notice_) engine_->stage().draw();
  }
  notice_.reset();
}

void CMainWindow::run() {
  running_ = true;
  bool shown = false;
  for (int64_t frame = 0; running_; ++frame) {
    window_.pumpEvents(*this, input_.get(), *engine_);
    if (platform::quitRequested()) endGame();
    if (!running_) break;
    if (frameLimit_ >= 0 && frame >= frameLimit_) {
      endGame();
      break;
    }
    if (quietFrames_ >= kQuietFramesBeforeIdle && waitsOnlyForPlayer()) {
      // Nothing is due but the player: sleep until an event, or at the
      // latest until the next look at timers, then pace afresh.
      CSdlWindow::waitForEvent(idleWaitMs());
      fps_.restart();
      window_.pumpEvents(*this, input_.get(), *engine_);
      if (platform::quitRequested()) endGame();
      if (!running_) break;
    }
    const bool dropDrawing = fps_.tick();
    engine_->update(fps_.frameTime());
    if (engine_->isExiting()) {
      running_ = false;
      break;
    }
    const bool drew = !dropDrawing && !engine_->stage().draw();
    if (!shown && !dropDrawing) {
      // The first frame is in the window's surface: show the window with it.
      window_.show();
      refreshWindow();
      shown = true;
    }
    quietFrames_ = drew ? 0 : quietFrames_ + 1;
    afterFrame(fps_.frameTime());
    fps_.setUnlimited(engine_->isSkipping() || engine_->isDebugSkipping());
  }
  notice_.reset();
  window_.destroy();
}

bool CMainWindow::waitsOnlyForPlayer() const {
  const CVelkora& engine = *engine_;
  if (!engine.isStatus(STATUS::CLICK_WAIT) && !engine.isStatus(STATUS::STOP)) return false;
  if (engine.isAutoMode() || engine.isSkipping() || engine.isDebugSkipping()) return false;
  if (!engine.luaHandler(CVelkora::kOnEnterFrame).empty()) return false;
  // Sounds do not keep the loop awake: the mixer plays them from its own
  // thread, and the idle wait ends in time for their next refill. Fades
  // are tweens.
  return CTweenRegistry::instance().size() == 0;
}

int CMainWindow::idleWaitMs() const {
  int wait = kIdleWaitMs;
  if (notice_) wait = std::min<int>(wait, static_cast<int>(notice_->remaining(platform::clockMs())));
  CEngineSound& sound = engine_->sound();
  const uint32_t due = std::min(sound.bgm->msUntilUpdate(), sound.se->msUntilUpdate());
  return static_cast<int>(std::min<int64_t>(wait, due));
}

void CMainWindow::refreshWindow() {
  if (auto* software = dynamic_cast<CGdiRenderer*>(&engine_->stage().renderer())) {
    software->refreshWindow();
  } else {
    // The GPU renderer shows a frame only by drawing one.
    engine_->stage().requestRedraw();
  }
}

void CMainWindow::endGame() {
  engine_->onWindowDestroyed();
  running_ = false;
}

void CMainWindow::onCloseRequested() {
  // A failed start only shows its report: closing dismisses it.
  if (startFailed_) {
    notice_.reset();
    return;
  }
  if (!engine_->windowButton(0)) endGame();
}

void CMainWindow::onQuitRequested() {
  if (startFailed_) {
    notice_.reset();
    return;
  }
  endGame();
}

void CMainWindow::onMinimized() {
  if (startFailed_) return;
  // The window manager has already minimised: a script that takes the
  // button over gets the window back.
  if (engine_->windowButton(2)) window_.restore();
}

void CMainWindow::onMaximized() {
  if (startFailed_) return;
  if (engine_->windowButton(1)) {
    window_.restore();
    return;
  }
  // The software renderer keeps the game's size.
  if (engine_->stage().isSoftwareRendered()) return;
  // Without s.enablemaximizedwindow the maximise box means full screen.
  if (engine_->variables().asInteger("s.enablemaximizedwindow") == 0) {
    window_.restore();
    window_.setFullscreen(true);
  }
}

void CMainWindow::onAltEnter() {
  if (startFailed_) return;
  // Whatever s.enablemaximizedwindow says, and with the software renderer
  // too: full screen only changes the client size, which the stage fits.
  if (!engine_->windowButton(1)) toggleFullscreen();
}

void CMainWindow::onResized(int width, int height) {
  // A maximised window follows the maximise rule (onMaximized); the
  // software renderer keeps the game's size when maximised.
  if (window_.isMaximized() && engine_->stage().isSoftwareRendered()) return;
  if (!window_.isFullscreen() && !window_.isMaximized()) {
    int w = width, h = height;
    if (fixedAspect_) {
      keepAspect(aspect_, windowedWidth_, windowedHeight_, w, h, lastDragVertical_);
      // The corrected size comes back as another resize, which then is no
      // drag; until then the stage fits the size the window has, in case
      // the window manager refuses the correction.
      if (w != width || h != height) window_.setClientSize(w, h);
    }
    windowedWidth_ = w;
    windowedHeight_ = h;
  }
  engine_->stage().onWindowResized();
}

void CMainWindow::onExposed() {
  // The window's surface still holds the last frame: show it again.
  quietFrames_ = 0;
  refreshWindow();
}

int CMainWindow::clientWidth() const {
  int width = 0, height = 0;
  window_.clientSize(width, height);
  return width;
}

int CMainWindow::clientHeight() const {
  int width = 0, height = 0;
  window_.clientSize(width, height);
  return height;
}

void CMainWindow::onAnyPress() {
  quietFrames_ = 0;
  notice_.reset();
  if (screenSaver_ && !startFailed_) endGame();
}

void CMainWindow::onPointerMoved(int x, int y) {
  quietFrames_ = 0;
  if (focus_) focus_->onPointerMoved(x, y);
  if (!screenSaver_) return;
  if (!pointerSeen_) {
    pointerSeen_ = true;
    firstPointerX_ = x;
    firstPointerY_ = y;
  } else if (x != firstPointerX_ || y != firstPointerY_) {
    endGame();
  }
}

void CMainWindow::toggleFullscreen() {
  window_.setFullscreen(!window_.isFullscreen());
  // The stage fits the new client size at once: a switch that leaves the
  // window's own size as it was (no window manager) sends no size event.
  engine_->stage().onWindowResized();
}

void CMainWindow::toggleMinimized() {
  if (window_.isMinimized()) {
    window_.restore();
  } else {
    window_.minimize();
  }
}

void CMainWindow::messageBox(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  quietFrames_ = 0;
  notice_.reset();
  notice_ = std::make_unique<CNotice>(engine_->stage(), platform::clockMs());
  notice_->show(caption, text);
}

void CMainWindow::afterFrame(uint32_t now) {
  if (notice_ && notice_->expired(now)) notice_.reset();
  if (auto* software = dynamic_cast<CGdiRenderer*>(&engine_->stage().renderer())) software->presentMissedFrame();
  bool overClickable = false;
  for (const CLayer* layer : CKeyboardFocus::clickableLayers(engine_->stage())) {
    overClickable = overClickable || layer->wasHit();
  }
  window_.setHandCursor(overClickable && !engine_->layerEvents().isBlocked());
  focus_->afterFrame();
}

bool CMainWindow::onKeyDown(int virtualKey) {
  quietFrames_ = 0;
  notice_.reset();
  if (!engine_) return false;
  switch (focus_->onKeyDown(virtualKey)) {
    case CKeyboardFocus::kMoved:
      return true;
    case CKeyboardFocus::kClick:
      // A click where the pointer is (down for one frame, then up): the
      // layer's own click handling fires.
      input_->pressOnce(kVkLeftButton);
      return true;
    default:
      return false;
  }
}

}  // namespace velkora
