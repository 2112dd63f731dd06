// CScriptedInputSource: an input source with no hardware behind it. It
// plays an input timeline (the headless runner's --input file) and is what
// tests drive, so scripted input goes through exactly the same polling,
// state machine and window rules as a player's.
//
// Two ways to play a timeline; both must run before that frame's update.
// Immediately, when the runner walks its own per-frame event lists (a
// "click" or "key" is then already expanded into press and release):
//
//   CScriptedInputSource source;           // shared with CVelkoraInput
//   source.setClientSize(w, h);
//   each frame: for each event: source.move(x, y, sink), setButton(b, down),
//               setKey(vk, down), wheel(up, sink) or typeText(text);
//               then engine.update(now);
//
// Or scheduled up front, and applied frame by frame:
//
//   source.scheduleClick(12, 320, 240);    // "12 click 320 240"
//   each frame n:  source.applyFrame(n, sink);  engine.update(now);
//
// Both change the polled state (keys, buttons, pointer) and send what a
// window would receive as messages (wheel notches, pointer moves) to the
// sink. Scheduled events of one frame apply in the order they were
// scheduled; events scheduled for frames already applied are dropped.
//
// Functions taking a button or key return true (and do nothing) when it is
// out of range: buttons are 1 (left) or 2 (right), keys 0..255.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/input_source.h"

namespace velkora {

class CScriptedInputSource : public IInputSource {
 public:
  CScriptedInputSource() = default;

  // Timeline commands, at once.
  // The pointer to client pixel (x, y), with a pointer-move message.
  void move(int32_t x, int32_t y, IInputEventSink& sink);
  bool setButton(int32_t button, bool down);
  bool setKey(int32_t virtualKey, bool down);
  // One wheel notch forward (up) or backward (down).
  void wheel(bool forward, IInputEventSink& sink);
  // Typed text; like a committed input-method result it ends any
  // composition.
  void typeText(const std::string& utf8);
  // An input-method composition (UTF-8) with its caret in characters; an
  // empty text ends the composition (and its candidates).
  void compose(const std::string& utf8, int32_t caret);
  // The input method's candidate list and the selected index (kept until
  // the composition ends).
  void setCandidates(std::vector<std::string> list, int32_t selected) {
    candidates_ = std::move(list);
    selectedCandidate_ = selected;
  }
  bool isTextInputOn() const { return textInputOn_; }

  // Timeline commands, scheduled.
  // "move X Y": the pointer to client pixel (x, y); a pointer-move message.
  bool scheduleMove(int64_t frame, int32_t x, int32_t y);
  // "down B" / "up B".
  bool scheduleButton(int64_t frame, int32_t button, bool down);
  // "click X Y": move and button 1 down at frame, button 1 up at frame + 1.
  bool scheduleClick(int64_t frame, int32_t x, int32_t y);
  // "key VK": down at frame, up at frame + 1.
  bool scheduleKey(int64_t frame, int32_t virtualKey);
  // "keydown VK" / "keyup VK".
  bool scheduleKeyState(int64_t frame, int32_t virtualKey, bool down);
  // "wheel up|down": one notch forward (up) or backward (down).
  bool scheduleWheel(int64_t frame, bool forward);
  // "text UTF8": typed text, handed on through takeTypedText.
  bool scheduleText(int64_t frame, std::string utf8);

  // Applies every event scheduled for frames up to and including frame.
  void applyFrame(int64_t frame, IInputEventSink& sink);

  // Window state the timeline does not change (defaults: 640 x 480, in the
  // foreground, buttons not swapped, no joystick).
  void setClientSize(int32_t width, int32_t height);
  void setForeground(bool foreground) { foreground_ = foreground; }
  void setButtonsSwapped(bool swapped) { buttonsSwapped_ = swapped; }
  void setJoystick(const CJoystickState& state);
  void removeJoystick() { joystickPresent_ = false; }

  // What the engine asked of the pointer.
  bool isCursorVisible() const { return cursorVisible_; }
  int32_t warpCount() const { return warpCount_; }

  // IInputSource.
  void readKeys(std::array<bool, 256>& down) override { down = keys_; }
  bool areButtonsSwapped() override { return buttonsSwapped_; }
  bool isForeground() override { return foreground_; }
  void getCursorPosition(int32_t& x, int32_t& y) override;
  void getClientSize(int32_t& width, int32_t& height) override;
  bool pollJoystick(CJoystickState& state) override;
  // Moves the scripted pointer as the system would (no move message).
  void warpCursor(int32_t x, int32_t y) override;
  void setCursorVisible(bool visible) override { cursorVisible_ = visible; }
  std::string takeTypedText() override;
  const std::string& composition() const override { return composition_; }
  int32_t compositionCaret() const override { return compositionCaret_; }
  const std::vector<std::string>& candidates() const override { return candidates_; }
  int32_t selectedCandidate() const override { return selectedCandidate_; }
  void startTextInput(int32_t, int32_t, int32_t, int32_t) override { textInputOn_ = true; }
  void stopTextInput() override { textInputOn_ = false; }

 private:
  enum class Kind { Move, Key, Wheel, Text };
  struct Event {
    Kind kind;
    int32_t a = 0;  // x, key or wheel delta
    int32_t b = 0;  // y, or 1 for key down
    std::string text;
  };
  void add(int64_t frame, Event event);

  std::map<int64_t, std::vector<Event>> pending_;
  bool applied_ = false;
  int64_t lastApplied_ = 0;

  std::array<bool, 256> keys_{};
  int32_t cursorX_ = 0;
  int32_t cursorY_ = 0;
  int32_t clientWidth_ = 640;
  int32_t clientHeight_ = 480;
  bool foreground_ = true;
  bool buttonsSwapped_ = false;
  bool joystickPresent_ = false;
  CJoystickState joystick_;
  bool cursorVisible_ = true;
  int32_t warpCount_ = 0;
  std::string typed_;
  std::string composition_;
  int32_t compositionCaret_ = 0;
  std::vector<std::string> candidates_;
  int32_t selectedCandidate_ = -1;
  bool textInputOn_ = false;
};

}  // namespace velkora
