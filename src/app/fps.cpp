#include "app/fps.h"

#include <cmath>

#include "platform/clock.h"

namespace velkora {

CFps::CFps(int targetFps, std::function<uint32_t()> clock, std::function<void(uint32_t)> sleep)
    : clock_(std::move(clock)), sleep_(std::move(sleep)) {
  setTarget(targetFps);
}

void CFps::setTarget(int targetFps) {
  target_ = targetFps <= 0 ? 60 : targetFps;
  interval_ = 1000.0f / static_cast<float>(target_);
}

uint32_t CFps::readClock() const { return clock_ ? clock_() : platform::clockMs(); }

bool CFps::tick() {
  now_ = readClock();
  skipDrawing_ = false;
  if (unlimited_) {
    last_ = 0;
    return false;
  }
  if (last_ == 0) {
    last_ = now_;
    return false;
  }
  if (now_ - last_ >= 1000) {
    // A long stall (a dragged window, a debugger): start afresh.
    carry_ = 0.0f;
    last_ = now_;
    setTarget(target_);
    return false;
  }
  float d = interval_ + carry_ - static_cast<float>(now_ - last_);
  // Frame intervals of 16 and 17 ms against 16.67 leave float rounding of a
  // few millionths of a millisecond: that is on time, not behind.
  if (d < -0.001f) {
    // Behind schedule: keep the update, drop this frame's drawing.
    carry_ = interval_ + carry_;
    skipDrawing_ = true;
    return true;
  }
  if (d < 1.0f) {
    last_ = now_;
    carry_ = d;
    return false;
  }
  const uint32_t before = readClock();
  const uint32_t sleep = static_cast<uint32_t>(std::floor(d));
  if (sleep_) {
    sleep_(sleep);
  } else {
    platform::sleepMs(sleep);
  }
  last_ = readClock();
  carry_ = d - static_cast<float>(last_ - before);
  return false;
}

}  // namespace velkora
