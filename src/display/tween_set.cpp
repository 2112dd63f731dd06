/*
 * Keeps one optional tween queue and a list of distinct target ids. open() creates the queue, and
 * append() adds to it only while it exists. close() hands the queue to the registry under a single
 * id, returns that id with the targets, and empties both members so the next open() starts fresh.
 */
#include "display/tween_set.h"

#include <algorithm>
#include <utility>

#include "display/tween_registry.h"

namespace velkora {

void CTweenSet::open() {
  if (!queue_) queue_ = std::make_unique<CTweenQueue>();
}

bool CTweenSet::append(std::unique_ptr<ITween> tween, const std::string& target) {
  if (!queue_) return true;
  queue_->append(std::move(tween));
  if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
  return false;
}

std::optional<CTweenSet::Closed> CTweenSet::close(CTweenRegistry& registry) {
  if (!queue_) return std::nullopt;
  Closed closed;
  closed.id = registry.add(std::move(queue_));
  closed.targets = std::move(targets_);
  queue_.reset();
  targets_.clear();
  return closed;
}

void CTweenSet::discard() {
  queue_.reset();
  targets_.clear();
}

}  // namespace velkora
