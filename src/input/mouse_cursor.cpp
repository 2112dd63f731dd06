/*
 * Tracks the script's hide and the idle auto-hide as separate flags and sends every visibility
 * change to the input source. onMouseMove and update run the idle timer from lastMove_.
 */
#include "input/mouse_cursor.h"

namespace velkora {

void CMouseCursor::setVisible(bool visible) {
  visible_ = visible;
  source_->setCursorVisible(visible);
}

void CMouseCursor::setHidden(bool hidden) {
  hidden_ = hidden;
  autoHidden_ = false;
  setVisible(!hidden);
}

void CMouseCursor::setAutoHide(int32_t milliseconds, int64_t now) {
  autoHideTime_ = milliseconds;
  if (milliseconds == 0) {
    lastMoveSet_ = false;
    autoHidden_ = false;
    setVisible(true);
  } else {
    lastMoveSet_ = true;
    lastMove_ = now;
  }
}

void CMouseCursor::onMouseMove(int64_t now) {
  if (autoHideTime_ == 0 || hidden_) return;
  if (autoHidden_) {
    autoHidden_ = false;
    setVisible(true);
  }
  lastMoveSet_ = true;
  lastMove_ = now;
}

void CMouseCursor::update(int64_t now) {
  // Example: autohide 3000 set at 1000 hides at the first update with now >= 4000; clearing
  // lastMoveSet_ stops later frames from hiding again until the next move.
  if (autoHideTime_ == 0 || !lastMoveSet_ || now - lastMove_ < autoHideTime_) return;
  autoHidden_ = true;
  lastMoveSet_ = false;
  setVisible(false);
}

void CMouseCursor::show() {
  hidden_ = false;
  autoHidden_ = false;
  setVisible(true);
}

}  // namespace velkora
