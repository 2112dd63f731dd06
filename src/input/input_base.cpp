/*
 * Implements the per-key state machine, the synthetic queues and the pointer. Each update first
 * plays one queued state per code, then polls every code that no queue, held mark or touch hold
 * claims, through advanceKeyState. The five questions read states_ through stateSlot and
 * queryState, so a subclass can add codes by overriding stateSlot. The queues, held_ and states_
 * are shared by the synthetic calls and polling, so a code never follows both in the same frame.
 */
#include "input/input_base.h"

#include <algorithm>

namespace velkora {

namespace {

// Set only by a constructor when no current input exists and cleared only by that instance's
// destructor; other live instances do not take over when it is destroyed.
CInputBase* g_currentInput = nullptr;

// Steady states may be dropped from a queue without hiding a transition; edges never are.
bool isSteadyState(int32_t state) { return state == kKeyStateUp || state == kKeyStateHeld; }

}  // namespace

void advanceKeyState(int32_t& state, int64_t& pressTime, bool down, int64_t now,
                     int64_t repeatDelay) {
  if (down) {
    // An up edge counts as released, so a press on the frame right after a release is a new down
    // edge.
    if (state == kKeyStateUp || state == kKeyStateUpEdge) {
      state = kKeyStateDownEdge;
      pressTime = now;
    } else {
      // Strict comparison: with pressTime 1000 and repeatDelay 500, now 1500 gives held and now
      // 1501 gives repeat.
      state = pressTime + repeatDelay < now ? kKeyStateRepeat : kKeyStateHeld;
    }
  } else {
    bool wasDown = state == kKeyStateDownEdge || state == kKeyStateHeld || state == kKeyStateRepeat;
    state = wasDown ? kKeyStateUpEdge : kKeyStateUp;
  }
}

CInputBase::CInputBase() {
  if (!g_currentInput) g_currentInput = this;
}

CInputBase::~CInputBase() {
  if (g_currentInput == this) g_currentInput = nullptr;
}

CInputBase* CInputBase::current() { return g_currentInput; }

// With no device every code is polled as released, so only queued states and held marks can press
// a key.
void CInputBase::update(int64_t now) {
  playQueues();
  std::array<bool, 256> up{};
  pollKeys(up, false, now);
}

void CInputBase::reset() {
  states_.fill(kKeyStateUp);
  pressTimes_.fill(0);
  held_.fill(0);
}

int32_t* CInputBase::stateSlot(int32_t code) {
  return isVirtualKey(code) ? &states_[code] : nullptr;
}

bool CInputBase::queryState(int32_t code, uint32_t acceptedStates) {
  int32_t* state = stateSlot(code);
  // Negative states and states past the up edge never match, so stateBit is never shifted by them.
  if (!state || *state < 0 || *state > kKeyStateUpEdge) return false;
  if ((stateBit(*state) & acceptedStates) == 0) return false;
  // One wheel notch answers one query only.
  if (code == kKeyWheelForward || code == kKeyWheelBackward) *state = kKeyStateUp;
  return true;
}

bool CInputBase::isPush(int32_t code) {
  return queryState(code, stateBit(kKeyStateDownEdge) | stateBit(kKeyStateRepeat));
}

bool CInputBase::isDown(int32_t code) {
  return queryState(code, stateBit(kKeyStateDownEdge) | stateBit(kKeyStateHeld) |
                              stateBit(kKeyStateRepeat));
}

bool CInputBase::isDownEdge(int32_t code) { return queryState(code, stateBit(kKeyStateDownEdge)); }

bool CInputBase::isUpEdge(int32_t code) { return queryState(code, stateBit(kKeyStateUpEdge)); }

bool CInputBase::isDecide(int32_t code) {
  // A tap queues down edge, up edge, up: on the first frame the queue is still non-empty and the
  // state is a down edge (false), on the second it is an up edge (true), and on the third the
  // queue is empty and the state is up (false).
  return queryState(code, hasQueuedStates(code) ? stateBit(kKeyStateUpEdge)
                                                : stateBit(kKeyStateDownEdge));
}

bool CInputBase::isInRect(float left, float top, float right, float bottom) {
  TInputPoint<float> p = getPoint();
  return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

// Without a window there is no client area to leave; only the (-1, -1)
// "nowhere" position counts as outside.
bool CInputBase::isInClient() {
  TInputPoint<int32_t> p = getClientPoint();
  return p.x >= 0 && p.y >= 0;
}

TInputPoint<float> CInputBase::getPoint() { return point_; }

TInputPoint<int32_t> CInputBase::getClientPoint() { return clientPoint_; }

void CInputBase::holdKey(int32_t code, bool down) {
  if (!isVirtualKey(code)) return;
  std::deque<int32_t>& queue = queues_[code];
  // The position the code ends in once its queue drains, so repeated calls do not queue the same
  // transition twice.
  int32_t last = queue.empty() ? states_[code] : queue.back();
  if (down) {
    if (last == kKeyStateDownEdge || last == kKeyStateHeld) return;
  } else {
    if (last == kKeyStateUpEdge || last == kKeyStateUp) return;
  }
  // Pending steady states only delay the new transition. They are dropped
  // only when one is appended: a queue ending in a down edge with the code
  // marked held would otherwise leave the key at "down edge" for good.
  queue.erase(std::remove_if(queue.begin(), queue.end(), isSteadyState), queue.end());
  if (down) {
    queue.push_back(kKeyStateDownEdge);
    queue.push_back(kKeyStateHeld);
    held_[code] = 1;
  } else {
    queue.push_back(kKeyStateUpEdge);
    queue.push_back(kKeyStateUp);
    held_[code] = 0;
  }
}

void CInputBase::tapKey(int32_t code) {
  if (!isVirtualKey(code)) return;
  std::deque<int32_t>& queue = queues_[code];
  queue.erase(std::remove_if(queue.begin(), queue.end(), isSteadyState), queue.end());
  queue.push_back(kKeyStateDownEdge);
  queue.push_back(kKeyStateUpEdge);
  queue.push_back(kKeyStateUp);
}

void CInputBase::releaseKey(int32_t code) {
  if (!isVirtualKey(code)) return;
  // Pending edges are dropped and the state goes straight to up, so no up edge is seen for a key
  // that was down.
  queues_[code].clear();
  queues_[code].push_back(kKeyStateUp);
  held_[code] = 0;
}

void CInputBase::setPointerPosition(TInputPoint<int32_t> client) {
  clientPoint_ = client;
  point_ = toScene(client);
}

void CInputBase::onMouseWheel(int32_t delta) {
  // The wheel writes the state directly; pollKeys skips these codes, so a notch stays until a
  // query consumes it or clearWheel runs.
  if (delta == 120) {
    states_[kKeyWheelForward] = kKeyStateDownEdge;
  } else if (delta == -120) {
    states_[kKeyWheelBackward] = kKeyStateDownEdge;
  }
}

void CInputBase::clearWheel() {
  states_[kKeyWheelForward] = kKeyStateUp;
  states_[kKeyWheelBackward] = kKeyStateUp;
}

int32_t CInputBase::getKeyState(int32_t code) const {
  return isVirtualKey(code) ? states_[code] : kKeyStateUp;
}

int64_t CInputBase::getPressTime(int32_t code) const {
  return isVirtualKey(code) ? pressTimes_[code] : 0;
}

TInputPoint<float> CInputBase::toScene(TInputPoint<int32_t> client) const {
  return {(static_cast<float>(client.x) - offsetX_) * scale_,
          (static_cast<float>(client.y) - offsetY_) * scale_};
}

bool CInputBase::hasQueuedStates(int32_t code) const {
  return isVirtualKey(code) && !queues_[code].empty();
}

void CInputBase::playQueues() {
  // One state per code per update, so a queue of three states takes three frames.
  for (int32_t code = 0; code < kVirtualKeyCount; ++code) {
    std::deque<int32_t>& queue = queues_[code];
    if (queue.empty()) continue;
    states_[code] = queue.front();
    queue.pop_front();
  }
}

void CInputBase::pollKeys(const std::array<bool, 256>& down, bool holdLeftButton, int64_t now) {
  syntheticActive_ = false;
  for (int32_t code = 0; code < kVirtualKeyCount; ++code) {
    if (code == kKeyWheelForward || code == kKeyWheelBackward) continue;
    // These codes keep what playQueues gave them this frame; polling them would overwrite
    // synthetic or touch input.
    if (held_[code] || !queues_[code].empty() || (code == kVkLeftButton && holdLeftButton)) {
      syntheticActive_ = true;
      continue;
    }
    advanceKeyState(states_[code], pressTimes_[code], down[code], now, repeatDelay_);
  }
}

}  // namespace velkora
