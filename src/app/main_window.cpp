#include "app/main_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "platform/input_source_sdl.h"
#include "platform/process.h"
#include "render/stage.h"

namespace velkora {

const char kDesktopTooSmallMessage[] = "デスクトップ解像度が不足しているため起動できません。";

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow() {
  // The engine refers to the window and the input source: it goes first.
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
    platform::showMessageBox(kBootErrorCaption, kWindowFailureMessage, platform::MessageIcon::Error);
    return true;
  }
  WindowStyle style;
  style.frameless = settings.getBool("ini.Frameless");
  style.resizable = settings.getBool("ini.Resizable");
  const int gameWidth = settings.getInt("ini.Width");
  const int gameHeight = settings.getInt("ini.Height");
  int desktopWidth = 0, desktopHeight = 0;
  CSdlWindow::desktopSize(desktopWidth, desktopHeight);
  int width = gameWidth, height = gameHeight;
  fitClientSize(gameWidth, gameHeight, desktopWidth, desktopHeight, width, height);
  if (window_.create(width, height, "", style)) {
    platform::showMessageBox(kBootErrorCaption, kWindowFailureMessage, platform::MessageIcon::Error);
    return true;
  }
  screenSaver_ = settings.getBool("ini.ScreenSaver");
  fixedAspect_ = settings.getBool("ini.FixedAspectRatio");
  window_.clientSize(windowedWidth_, windowedHeight_);
  if (windowedWidth_ > 0 && windowedHeight_ > 0) aspect_ = static_cast<float>(windowedWidth_) / windowedHeight_;

  input_ = std::make_shared<CSdlInputSource>(window_.handle());
  engine_ = std::make_unique<CVelkora>(this, input_);
  if (!logFile_.empty() && engine_->logger().openFile(logFile_)) {
    std::fprintf(stderr, "velkora: cannot write %s\n", logFile_.c_str());
  }
  if (engine_->stage().isSoftwareRendered()) {
    int clientW = 0, clientH = 0;
    window_.clientSize(clientW, clientH);
    if (clientW != gameWidth || clientH != gameHeight) {
      platform::showMessageBox("", kDesktopTooSmallMessage, platform::MessageIcon::None);
      return true;
    }
    window_.setResizable(false);
  }
  if (engine_->start()) {
    platform::showMessageBox(kBootErrorCaption, bootFailureReport(), platform::MessageIcon::Error);
    return true;
  }
  return false;
}

void CMainWindow::run() {
  running_ = true;
  for (int64_t frame = 0; running_; ++frame) {
    window_.pumpEvents(*this, input_.get(), *engine_);
    if (!running_) break;
    if (frameLimit_ >= 0 && frame >= frameLimit_) {
      endGame();
      break;
    }
    const bool dropDrawing = fps_.tick();
    engine_->update(fps_.frameTime());
    if (engine_->isExiting()) {
      running_ = false;
      break;
    }
    if (!dropDrawing) engine_->draw();
    fps_.setUnlimited(engine_->isSkipping() || engine_->isDebugSkipping());
  }
  window_.destroy();
}

void CMainWindow::endGame() {
  engine_->onWindowDestroyed();
  running_ = false;
}

void CMainWindow::onCloseRequested() {
  if (!engine_->windowButton(0)) endGame();
}

void CMainWindow::onQuitRequested() { endGame(); }

void CMainWindow::onMinimized() {
  // The window manager has already minimised: a script that takes the
  // button over gets the window back.
  if (engine_->windowButton(2)) window_.restore();
}

void CMainWindow::onMaximized() {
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

void CMainWindow::onExposed() { engine_->stage().requestRedraw(); }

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
  if (screenSaver_) endGame();
}

void CMainWindow::onPointerMoved(int x, int y) {
  if (!screenSaver_) return;
  if (!pointerSeen_) {
    pointerSeen_ = true;
    firstPointerX_ = x;
    firstPointerY_ = y;
  } else if (x != firstPointerX_ || y != firstPointerY_) {
    endGame();
  }
}

void CMainWindow::toggleFullscreen() { window_.setFullscreen(!window_.isFullscreen()); }

void CMainWindow::toggleMinimized() {
  if (window_.isMinimized()) {
    window_.restore();
  } else {
    window_.minimize();
  }
}

void CMainWindow::messageBox(const std::string& caption, const std::string& text) {
  platform::showMessageBox(caption, text, platform::MessageIcon::Information);
}

}  // namespace velkora
