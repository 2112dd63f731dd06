// CTweenQueue: tweens played one after another, as a single tween.
//
// The queue owns its tweens. Each update advances the front tween; when it
// finishes it is deleted and the next one is advanced with the same time, so
// several short tweens can finish within one frame. A queued tween's delay
// and start time count from the update in which it becomes the front.
//
// stop() and finish() act on every queued tween in order and empty the queue.
// They may be called from inside a queued tween's setter or completion (a
// completion that deletes a layer stops the tweens bound to it, this queue
// among them): the tweens are then kept alive until the update returns.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "display/tween.h"

namespace velkora {

class CTweenQueue : public ITween {
 public:
  CTweenQueue() = default;
  CTweenQueue(const CTweenQueue&) = delete;
  CTweenQueue& operator=(const CTweenQueue&) = delete;

  // Adds a tween at the back (null is ignored).
  void append(std::unique_ptr<ITween> tween);
  size_t size() const { return tweens_.size(); }
  bool empty() const { return tweens_.empty(); }

  // True when the queue is empty (every tween has finished).
  bool update(unsigned int now) override;
  void stop() override;
  void finish() override;

 private:
  // Moves the queued tweens out for stop()/finish(); while an update is in
  // progress they are parked in retired_ instead of being deleted.
  std::deque<std::unique_ptr<ITween>> takeAll();

  std::deque<std::unique_ptr<ITween>> tweens_;
  std::vector<std::unique_ptr<ITween>> retired_;
  int updateDepth_ = 0;
};

}  // namespace velkora
