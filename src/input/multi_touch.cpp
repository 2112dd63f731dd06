/*
 * Recognises finger gestures in CMultiTouchBase and turns them into key presses in CVelkoraTouch.
 * onDown, onMove and onUp maintain touches_ and the reported count_, and update looks for a hold
 * each frame. Each recognised gesture calls a virtual reaction, which CVelkoraTouch implements
 * with the input's holdKey, releaseKey, tapKey and setPointerPosition. suppressed_ is set after a
 * hold and blocks every reaction until all fingers are lifted.
 */
#include "input/multi_touch.h"

#include <cstdlib>
#include <vector>

namespace velkora {

void CMultiTouchBase::update(int64_t now) {
  // suppressed_ and the zeroed count_ keep one hold from firing again while the same finger stays
  // down.
  if (suppressed_ || !useHold_ || count_ != 1 || touches_.empty()) return;
  const CTouch& touch = touches_.begin()->second;
  // Example: a finger down at 2000 first qualifies at an update with now 3001.
  if (now - touch.start <= kHoldTime) return;
  // Every recorded move is checked against the landing point, not just the latest one, so a finger
  // that strayed and came back is no hold.
  for (const TInputPoint<int32_t>& p : touch.history) {
    if (std::abs(p.x - touch.origin.x) > kHoldSlop || std::abs(p.y - touch.origin.y) > kHoldSlop) return;
  }
  onHold();
  suppressed_ = true;
  count_ = 0;
}

void CMultiTouchBase::onDown(int32_t id, TInputPoint<int32_t> point, int64_t time) {
  // A finger past the limit is not tracked at all, so its later move and up reports find no entry
  // and do nothing.
  if (maxTouches_ >= 0 && count_ >= maxTouches_) return;
  CTouch touch;
  touch.point = point;
  touch.origin = point;
  touch.start = time;
  touches_[id] = touch;
  // While suppressed, a new finger is still tracked, so the suppression ends only when that finger
  // is lifted too.
  if (suppressed_) return;
  if (touches_.size() == 1) {
    count_ = 1;
    primary_ = point;
    onCountChanged(1);
    lastChange_ = time;
  } else if (time - lastChange_ < kGestureWindow) {
    count_ = static_cast<int>(touches_.size());
    primary_ = {-1, -1};
    onCountChanged(count_);
    lastChange_ = time;
  }
}

void CMultiTouchBase::onMove(int32_t id, TInputPoint<int32_t> point, int64_t) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  it->second.point = point;
  it->second.history.push_back(point);
  // A finger held for long keeps no more than a second of moves at 1 kHz:
  // hold and flick only look at the first point and the spread.
  if (it->second.history.size() > 4096) it->second.history.erase(it->second.history.begin() + 1);
  // Only a lone finger moves the pointer; with two or more fingers down, primary_ keeps the (-1,
  // -1) set when the count rose.
  if (!suppressed_ && touches_.size() == 1) {
    primary_ = point;
    onPrimaryMoved();
  }
}

void CMultiTouchBase::cancelAll(int64_t now) {
  // The ids are copied first because onUp erases from touches_, which would break a loop over the
  // map itself.
  std::vector<int32_t> ids;
  for (const auto& entry : touches_) ids.push_back(entry.first);
  for (int32_t id : ids) onUp(id, {-1, -1}, now);
}

void CMultiTouchBase::onUp(int32_t id, TInputPoint<int32_t> point, int64_t time) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  const CTouch& touch = it->second;
  bool flicked = false;
  // A flick needs a one-finger gesture, at least one move and a lift within kGestureWindow of
  // landing; distance is measured from the first move, not from the landing point.
  if (!suppressed_ && flickSensitivity_ >= 0 && count_ == 1 && !touch.history.empty() &&
      time - touch.start <= kGestureWindow) {
    const TInputPoint<int32_t> first = touch.history.front();
    if (first.x >= 0 && first.y >= 0) {
      const int32_t dx = point.x - first.x;
      const int32_t dy = point.y - first.y;
      int direction = -1;
      // The larger axis wins, and ties go to the vertical test. Example with sensitivity 40: dx
      // -60, dy 10 gives left; dx 30, dy -50 gives up.
      if (std::abs(dy) < std::abs(dx) && std::abs(dx) > flickSensitivity_) {
        direction = dx < 1 ? kFlickLeft : kFlickRight;
      } else if (std::abs(dy) > flickSensitivity_) {
        direction = dy < 1 ? kFlickUp : kFlickDown;
      }
      if (direction >= 0) {
        flicked = true;
        onFlick(direction, first);
      }
    }
  }
  touches_.erase(it);
  // After a hold, no release is reported for the remaining fingers; the flag clears with the last
  // lift.
  if (suppressed_) {
    if (touches_.empty()) suppressed_ = false;
    return;
  }
  if (touches_.empty()) {
    // count_ is the highest count reached, so two fingers lifted one by one report 2; a flick
    // takes the place of this release.
    if (!flicked) onReleased(count_);
    count_ = 0;
  }
}

// ---------------------------------------------------------------------------

void CVelkoraTouch::onCountChanged(int count) {
  // For counts 1 to 3 exactly one of codes 1, 139 and 140 is left held; any other count releases
  // all three and clears the pointer position.
  if (disabled_) return;
  switch (count) {
    case 1:
      input_.holdKey(1, true);
      input_.releaseKey(kCodeTwoFingers);
      input_.releaseKey(kCodeThreeFingers);
      input_.setPointerPosition(getPrimaryPoint());
      break;
    case 2:
      input_.releaseKey(1);
      input_.holdKey(kCodeTwoFingers, true);
      input_.releaseKey(kCodeThreeFingers);
      input_.setPointerPosition({-1, -1});
      break;
    case 3:
      input_.releaseKey(1);
      input_.releaseKey(kCodeTwoFingers);
      input_.holdKey(kCodeThreeFingers, true);
      input_.setPointerPosition({-1, -1});
      break;
    default:
      input_.releaseKey(1);
      input_.releaseKey(kCodeTwoFingers);
      input_.releaseKey(kCodeThreeFingers);
      input_.setPointerPosition({-1, -1});
      break;
  }
}

void CVelkoraTouch::dropReactions() {
  for (int32_t code : {int32_t{1}, kCodeTwoFingers, kCodeThreeFingers, kCodeHold, kCodeFlickUp, kCodeFlickUp + 1,
                       kCodeFlickUp + 2, kCodeFlickUp + 3}) {
    input_.releaseKey(code);
  }
}

void CVelkoraTouch::onHold() {
  if (disabled_) return;
  input_.releaseKey(1);
  // The one-finger press from onCountChanged is released, so code 143 is the only press the hold
  // leaves.
  input_.tapKey(kCodeHold);
}

void CVelkoraTouch::onPrimaryMoved() {
  if (disabled_) return;
  input_.setPointerPosition(getPrimaryPoint());
}

void CVelkoraTouch::onReleased(int count) {
  if (disabled_) return;
  if (count == 1) input_.holdKey(1, false);
  if (count == 2) input_.holdKey(kCodeTwoFingers, false);
  if (count == 3) input_.holdKey(kCodeThreeFingers, false);
}

void CVelkoraTouch::onFlick(int direction, TInputPoint<int32_t>) {
  if (disabled_) return;
  // Directions 0..3 map to 151..154 in the order up, right, down, left.
  input_.tapKey(kCodeFlickUp + direction);
  input_.releaseKey(1);
  input_.releaseKey(kCodeTwoFingers);
}

}  // namespace velkora
