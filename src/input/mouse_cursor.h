// CMouseCursor: whether the system pointer is shown over the game window,
// from the mouse tag's hide and autohide and from pointer movement.
//
// Two independent reasons hide the pointer: the script (hide), which only
// the script undoes, and idleness (auto-hide), which any movement undoes.
//
//   mouse tag:          cursor.setHidden(value != "0");
//                       cursor.setAutoHide(ms, now);
//   pointer moved:      cursor.onMouseMove(now);   (window message)
//   each frame:         cursor.update(now);
//   engine start:       cursor.show();
// The auto-hide time is part of a save; restore it with setAutoHide.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/input_source.h"

namespace velkora {

class CMouseCursor {
 public:
  // source must not be null.
  explicit CMouseCursor(std::shared_ptr<IInputSource> source) : source_(std::move(source)) {}

  // The mouse tag's hide: true hides the pointer and marks it hidden, false
  // shows it and clears the mark.
  void setHidden(bool hidden);
  bool isHidden() const { return hidden_; }

  // The mouse tag's autohide, in milliseconds: 0 turns auto-hide off and
  // shows the pointer; otherwise the idle time starts counting at now.
  void setAutoHide(int32_t milliseconds, int64_t now);
  int32_t getAutoHideTime() const { return autoHideTime_; }

  // The pointer moved: an auto-hidden pointer comes back and the idle time
  // restarts (unless the script hid it).
  void onMouseMove(int64_t now);

  // Hides the pointer once it has been idle for the auto-hide time.
  void update(int64_t now);

  // Shows the pointer and forgets the script's hide (engine start).
  void show();

  // What was last asked of the platform.
  bool isVisible() const { return visible_; }

 private:
  void setVisible(bool visible);

  std::shared_ptr<IInputSource> source_;
  bool hidden_ = false;      // by the script
  bool autoHidden_ = false;  // by idleness
  bool visible_ = true;
  int32_t autoHideTime_ = 0;
  bool lastMoveSet_ = false;
  int64_t lastMove_ = 0;
};

}  // namespace velkora
