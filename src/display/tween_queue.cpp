/*
 * Plays queued tweens in sequence: update() advances the front tween and pops and destroys it once
 * it reports done, then repeats with the same time. updateDepth_ counts updates in progress. While
 * one runs, stop() and finish() park the tweens they take in retired_ instead of destroying one
 * still on the call stack, and the outermost update frees them.
 */
#include "display/tween_queue.h"

#include <utility>

namespace velkora {

void CTweenQueue::append(std::unique_ptr<ITween> tween) {
  if (tween) tweens_.push_back(std::move(tween));
}

bool CTweenQueue::update(unsigned int now) {
  bool over = true;
  while (!tweens_.empty()) {
    ITween* front = tweens_.front().get();
    ++updateDepth_;
    const bool done = front->update(now);
    --updateDepth_;
    // stop() or finish() from inside the front tween emptied the queue.
    if (tweens_.empty() || tweens_.front().get() != front) break;
    if (!done) {
      over = false;
      break;
    }
    // Unlinked before it is destroyed: what it releases may call back in.
    std::unique_ptr<ITween> finished = std::move(tweens_.front());
    tweens_.pop_front();
    finished.reset();
  }
  // The local swap means destructors that call back into the queue see an empty retired_.
  if (updateDepth_ == 0 && !retired_.empty()) {
    std::vector<std::unique_ptr<ITween>> retired;
    retired.swap(retired_);
  }
  // The result is true only when nothing is queued and the front never reported unfinished.
  return over && tweens_.empty();
}

std::deque<std::unique_ptr<ITween>> CTweenQueue::takeAll() {
  std::deque<std::unique_ptr<ITween>> taken;
  taken.swap(tweens_);
  return taken;
}

void CTweenQueue::stop() {
  std::deque<std::unique_ptr<ITween>> taken = takeAll();
  for (std::unique_ptr<ITween>& tween : taken) tween->stop();
  if (updateDepth_ > 0) {
    for (std::unique_ptr<ITween>& tween : taken) retired_.push_back(std::move(tween));
  }
}

void CTweenQueue::finish() {
  std::deque<std::unique_ptr<ITween>> taken = takeAll();
  for (std::unique_ptr<ITween>& tween : taken) tween->finish();
  if (updateDepth_ > 0) {
    for (std::unique_ptr<ITween>& tween : taken) retired_.push_back(std::move(tween));
  }
}

}  // namespace velkora
