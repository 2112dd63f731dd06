// CTweenSet: the state of a scenario block that chains tweens into one queue
// (the block opened by `tweenset` and closed by `/tweenset`).
//
// While the block is open, each tween the script makes is appended to the
// block's queue instead of being registered, and the id of its target (the
// layer path or '~' name exactly as the script wrote it) is remembered.
// Closing registers the queue as a single tween and hands back its id with
// the remembered targets, which the caller binds to that id (resolving "!"
// and '~' names itself).
//
//   set.open();                               // tweenset
//   if (set.isOpen()) set.append(std::move(tween), target);   // lytween
//   if (auto closed = set.close(registry))    // /tweenset
//     for (const std::string& target : closed->targets) bind(target, closed->id);
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/tween.h"
#include "display/tween_queue.h"

namespace velkora {

class CTweenRegistry;

class CTweenSet {
 public:
  struct Closed {
    int id;                            // the queue's id in the registry
    std::vector<std::string> targets;  // distinct, in order of first use
  };

  bool isOpen() const { return queue_ != nullptr; }
  // Opens a block; does nothing while one is open (the open queue is kept).
  void open();
  // Appends to the open block's queue and remembers target. Returns true on
  // failure: no block is open (the tween is dropped).
  bool append(std::unique_ptr<ITween> tween, const std::string& target);
  // Registers the open queue and closes the block. Empty when no block is
  // open. An empty queue is registered too (it ends on the next update).
  std::optional<Closed> close(CTweenRegistry& registry);
  // Drops an open block and its tweens unplayed (engine reset).
  void discard();

  // The open block's tweens and targets so far (0 / empty when closed).
  size_t queuedCount() const { return queue_ ? queue_->size() : 0; }
  const std::vector<std::string>& targets() const { return targets_; }

 private:
  std::unique_ptr<CTweenQueue> queue_;
  std::vector<std::string> targets_;
};

}  // namespace velkora
