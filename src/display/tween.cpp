#include "display/tween.h"

#include <climits>
#include <utility>

#include "display/easing.h"

namespace velkora {

template <>
float TTween<float>::convert(double value) {
  return static_cast<float>(value);
}

template <>
int TTween<int>::convert(double value) {
  // Truncation toward zero; the clamp keeps curves that overshoot near the
  // int limits (and NaN from a degenerate elastic shape) well defined.
  if (!(value > static_cast<double>(INT_MIN) - 1.0)) return value != value ? 0 : INT_MIN;
  if (!(value < static_cast<double>(INT_MAX) + 1.0)) return INT_MAX;
  return static_cast<int>(value);
}

template <typename T>
void TTween<T>::complete() {
  finished_ = true;
  Completion completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion();
}

template <typename T>
bool TTween<T>::update(unsigned int now) {
  if (finished_) return true;
  if (!started_) {
    started_ = true;
    startTime_ = now + delay_;
    endTime_ = startTime_ + duration_;
  }
  // Before its start a run shows its start value. A zero-length run is over
  // at its start instant, so it falls through and ends in this very update
  // (two zero-length tweens of a queue both end in one frame).
  if (now < startTime_ || (now == startTime_ && duration_ != 0)) {
    apply(from_);
    return false;
  }
  if (now >= endTime_) {
    if (loopCount_ == 0 && yoyoCount_ == 0) {
      apply(to_);
      complete();
      return true;
    }
    // Next run. A frame that came less than one run late keeps the schedule
    // (the next run started when this one ended); a later one restarts now.
    const unsigned int over = now - endTime_;
    const unsigned int loopDelay = static_cast<unsigned int>(loopDelay_);
    startTime_ = over < duration_ ? now + loopDelay - over : now + loopDelay;
    endTime_ = startTime_ + duration_;
    if (loopCount_ == 0) {
      if (yoyoCount_ != -1) --yoyoCount_;
      std::swap(from_, to_);
      reversed_ = !reversed_;
    } else if (loopCount_ != -1) {
      --loopCount_;
    }
    if (startTime_ >= now) {
      apply(from_);
      return false;
    }
  }
  apply(velkora::ease(ease_, static_cast<double>(now - startTime_), from_, to_ - from_, duration_, overshoot_,
             period_));
  return false;
}

template <typename T>
void TTween<T>::finish() {
  if (finished_) return;
  // Marked first so that a setter which finishes the tween again is a no-op.
  finished_ = true;
  // An odd number of yoyo turns still to come ends where this run started.
  apply(yoyoCount_ > 0 && yoyoCount_ % 2 == 1 ? from_ : to_);
  complete();
}

template class TTween<float>;
template class TTween<int>;

}  // namespace velkora
