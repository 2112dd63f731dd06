/*
 * Holds the polled input state of a scripted source and a per-frame queue of timeline events. The
 * at-once commands change keys, pointer and typed text directly and forward pointer moves and
 * wheel notches to the sink. The schedule commands only store events in pending_, keyed by frame,
 * and applyFrame later replays them through those same at-once commands. The IInputSource getters
 * hand back the stored state.
 */
#include "platform/input_source_scripted.h"

#include <utility>

namespace velkora {

namespace {

// One notch in Windows wheel units.
constexpr int32_t kWheelNotch = 120;

bool isButton(int32_t button) { return button == 1 || button == 2; }
bool isKey(int32_t vk) { return vk >= 0 && vk < 256; }

}  // namespace

// The position is stored before the sink hears of the move, so the sink reads the new one.
void CScriptedInputSource::move(int32_t x, int32_t y, IInputEventSink& sink) {
  cursorX_ = x;
  cursorY_ = y;
  sink.onMouseMove();
}

// Returns true to mean rejected and unchanged.
bool CScriptedInputSource::setButton(int32_t button, bool down) {
  if (!isButton(button)) return true;
  keys_[button] = down;  // buttons 1 and 2 are their own virtual keys
  return false;
}

bool CScriptedInputSource::setKey(int32_t virtualKey, bool down) {
  if (!isKey(virtualKey)) return true;
  keys_[virtualKey] = down;
  return false;
}

void CScriptedInputSource::wheel(bool forward, IInputEventSink& sink) {
  sink.onMouseWheel(forward ? kWheelNotch : -kWheelNotch);
}

// The map keeps frames in increasing order; each vector keeps events in the order they were
// scheduled.
void CScriptedInputSource::add(int64_t frame, Event event) {
  pending_[frame].push_back(std::move(event));
}

bool CScriptedInputSource::scheduleMove(int64_t frame, int32_t x, int32_t y) {
  add(frame, {Kind::Move, x, y, {}});
  return false;
}

// A scheduled button is stored as a Key event and applied through setKey.
bool CScriptedInputSource::scheduleButton(int64_t frame, int32_t button, bool down) {
  if (!isButton(button)) return true;
  // Button numbers are the virtual keys of the left and right buttons.
  add(frame, {Kind::Key, button, down ? 1 : 0, {}});
  return false;
}

// scheduleClick(12, x, y) moves and presses at frame 12 and releases at 13, so the press is seen
// for one frame.
bool CScriptedInputSource::scheduleClick(int64_t frame, int32_t x, int32_t y) {
  add(frame, {Kind::Move, x, y, {}});
  add(frame, {Kind::Key, 1, 1, {}});
  add(frame + 1, {Kind::Key, 1, 0, {}});
  return false;
}

bool CScriptedInputSource::scheduleKey(int64_t frame, int32_t virtualKey) {
  if (!isKey(virtualKey)) return true;
  add(frame, {Kind::Key, virtualKey, 1, {}});
  add(frame + 1, {Kind::Key, virtualKey, 0, {}});
  return false;
}

bool CScriptedInputSource::scheduleKeyState(int64_t frame, int32_t virtualKey, bool down) {
  if (!isKey(virtualKey)) return true;
  add(frame, {Kind::Key, virtualKey, down ? 1 : 0, {}});
  return false;
}

bool CScriptedInputSource::scheduleWheel(int64_t frame, bool forward) {
  // The stored ±1 is only a direction; applyFrame turns a positive value into a forward notch of
  // +120.
  add(frame, {Kind::Wheel, forward ? 1 : -1, 0, {}});
  return false;
}

bool CScriptedInputSource::scheduleText(int64_t frame, std::string utf8) {
  add(frame, {Kind::Text, 0, 0, std::move(utf8)});
  return false;
}

void CScriptedInputSource::applyFrame(int64_t frame, IInputEventSink& sink) {
  // Frames come off in increasing order and the loop stops at the first later frame, which stays
  // queued.
  while (!pending_.empty() && pending_.begin()->first <= frame) {
    // The node leaves the map before the check, so a dropped frame is gone too. E.g. after
    // applyFrame(5), events added for frame 3 vanish at the next call; before the first call
    // nothing is dropped.
    auto node = pending_.extract(pending_.begin());
    // A frame that has already been applied is in the past: its events are
    // dropped rather than applied late.
    if (applied_ && node.key() <= lastApplied_) continue;
    for (const Event& event : node.mapped()) {
      switch (event.kind) {
        case Kind::Move: move(event.a, event.b, sink); break;
        case Kind::Key: setKey(event.a, event.b != 0); break;
        case Kind::Wheel: wheel(event.a > 0, sink); break;
        case Kind::Text: typeText(event.text); break;
      }
    }
  }
  // Recorded even when nothing was pending.
  applied_ = true;
  lastApplied_ = frame;
}

void CScriptedInputSource::setClientSize(int32_t width, int32_t height) {
  clientWidth_ = width;
  clientHeight_ = height;
}

void CScriptedInputSource::setJoystick(const CJoystickState& state) {
  joystick_ = state;
  joystickPresent_ = true;
}

void CScriptedInputSource::getCursorPosition(int32_t& x, int32_t& y) {
  x = cursorX_;
  y = cursorY_;
}

void CScriptedInputSource::getClientSize(int32_t& width, int32_t& height) {
  width = clientWidth_;
  height = clientHeight_;
}

bool CScriptedInputSource::pollJoystick(CJoystickState& state) {
  if (!joystickPresent_) return true;
  state = joystick_;
  return false;
}

void CScriptedInputSource::warpCursor(int32_t x, int32_t y) {
  cursorX_ = x;
  cursorY_ = y;
  // Counts every warp so tests can see how often the engine moved the pointer.
  ++warpCount_;
}

void CScriptedInputSource::typeText(const std::string& utf8) {
  typed_ += utf8;
  // An empty composition also resets the caret, the candidates and the selection.
  compose("", 0);
}

void CScriptedInputSource::compose(const std::string& utf8, int32_t caret) {
  composition_ = utf8;
  compositionCaret_ = utf8.empty() ? 0 : caret;
  if (utf8.empty()) {
    candidates_.clear();
    selectedCandidate_ = -1;
  }
}

// The swap empties typed_, so each piece of text is handed out once.
std::string CScriptedInputSource::takeTypedText() {
  std::string text;
  text.swap(typed_);
  return text;
}

}  // namespace velkora
