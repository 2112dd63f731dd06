// Tweens: one numeric value moved from a start to an end value over a number
// of milliseconds along an easing curve (easing.h), optionally after a delay,
// looping or going back and forth (yoyo), with a completion action at the end.
//
// Usage:
//   auto tween = std::make_unique<TTween<float>>(0.0, 1.0, 500,
//       [layer](float alpha) { layer->setAlpha(alpha); });
//   tween->setEase(easingIndex("easeout_quad"));
//   tween->setCompletion([] { ... });
//   int id = CTweenRegistry::instance().add(std::move(tween));
//
// Tweens are driven by update(now) with the frame time in milliseconds
// (the engine clock). A tween knows nothing of wall time: the first update
// fixes its start, and every later update applies the value for that time.
// Tweens are owned by the registry (tween_registry.h) or by a queue
// (tween_queue.h), which delete them once update() has returned true.
//
// Re-entrancy: the setter and the completion may call stop() or finish() on
// any tween, this one included; the completion runs at most once.
#pragma once

#include <functional>
#include <utility>

namespace velkora {

class ITween {
 public:
  virtual ~ITween() = default;
  // Advances to `now` (ms) and applies the value. True once the tween has
  // finished (and from then on); the owner then deletes it.
  virtual bool update(unsigned int now) = 0;
  // Marks the tween finished where it stands: no end value, no completion.
  virtual void stop() = 0;
  // Applies the end value, marks the tween finished and runs the completion.
  // Does nothing on a finished tween.
  virtual void finish() = 0;
};

// A tween of a value of type T (float or int). The setter receives values
// computed in double: float tweens round them to single precision, int
// tweens truncate them toward zero (clamped to the int range).
template <typename T>
class TTween : public ITween {
 public:
  using Setter = std::function<void(T)>;
  using Completion = std::function<void()>;

  // A run from `from` to `to` over `duration` ms, linear, no delay, no loop.
  TTween(double from, double to, unsigned int duration, Setter setter, Completion completion = {})
      : from_(from),
        to_(to),
        duration_(duration),
        setter_(std::move(setter)),
        completion_(std::move(completion)) {}

  bool update(unsigned int now) override;
  void stop() override { finished_ = true; }
  void finish() override;

  // Configuration; meant to be set before the first update.
  void setEase(int ease) { ease_ = ease; }
  // Back overshoot and elastic amplitude; 0 = the curve's default.
  void setOvershoot(double overshoot) { overshoot_ = overshoot; }
  // Elastic period in ms; 0 = the curve's default.
  void setPeriod(double period) { period_ = period; }
  void setDelay(unsigned int delay) { delay_ = delay; }
  // Further forward runs after the first; -1 forever.
  void setLoopCount(int count) { loopCount_ = count; }
  // Further runs with start and end swapped each time; -1 forever. Used only
  // while the loop count is 0.
  void setYoyoCount(int count) { yoyoCount_ = count; }
  // Milliseconds between the end of a run and the start of the next.
  void setLoopDelay(int delay) { loopDelay_ = delay; }
  void setSetter(Setter setter) { setter_ = std::move(setter); }
  void setCompletion(Completion completion) { completion_ = std::move(completion); }

  int ease() const { return ease_; }
  double overshoot() const { return overshoot_; }
  double period() const { return period_; }
  // The current run's start and end values (swapped by each yoyo turn).
  double from() const { return from_; }
  double to() const { return to_; }
  unsigned int duration() const { return duration_; }
  unsigned int delay() const { return delay_; }
  // Both 0 until the first update.
  unsigned int startTime() const { return startTime_; }
  unsigned int endTime() const { return endTime_; }
  int loopCount() const { return loopCount_; }
  int yoyoCount() const { return yoyoCount_; }
  int loopDelay() const { return loopDelay_; }
  bool reversed() const { return reversed_; }
  bool finished() const { return finished_; }

  // The value type's conversion of a computed value.
  static T convert(double value);

 private:
  void apply(double value) {
    if (setter_) setter_(convert(value));
  }
  // Marks finished and runs the completion once. Nothing of this object may
  // be touched after the call: the completion may end the tween's owner.
  void complete();

  int ease_ = 0;
  double overshoot_ = 0.0;
  double period_ = 0.0;
  double from_;
  double to_;
  unsigned int duration_;
  unsigned int delay_ = 0;
  unsigned int startTime_ = 0;
  unsigned int endTime_ = 0;
  int loopCount_ = 0;
  int yoyoCount_ = 0;
  int loopDelay_ = 0;
  bool reversed_ = false;
  Setter setter_;
  Completion completion_;
  bool finished_ = false;
  // Set by the first update. Kept apart from startTime_ so that a clock
  // reading 0 does not restart the tween on its next update.
  bool started_ = false;
};

template <>
float TTween<float>::convert(double value);
template <>
int TTween<int>::convert(double value);

extern template class TTween<float>;
extern template class TTween<int>;

}  // namespace velkora
