// IInputSource: where the engine's input reads the machine's keyboard, mouse
// and joystick, and how it moves and shows the cursor.
//
// The input classes poll one source once per frame. Two implementations:
//   - CSdlInputSource (input_source_sdl.h) reads SDL's keyboard, mouse and
//     game-controller state for the game window;
//   - CScriptedInputSource (input_source_scripted.h) plays the headless
//     runner's input timeline and is what tests drive.
// Things that arrive as window messages rather than polled state (wheel
// notches, pointer movement) are handed to an IInputEventSink by the source's
// owner: the window's event loop for SDL, the frame's timeline events for the
// scripted source.
//
// Units: key numbers are Windows virtual-key codes 0..255; positions are
// client pixels of the game window (origin top left); joystick axes are
// -1000..1000.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velkora {

// One reading of the joystick, laid out like the classic 80-byte joystick
// record the game data were designed against.
struct CJoystickState {
  static constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

  // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1; -1000..1000, 0 at rest.
  std::array<int32_t, 8> axes{};
  // Hat switch angles in hundredths of a degree clockwise from up
  // (0..35999); kHatCentred (low word 0xFFFF) when released.
  std::array<uint32_t, 4> hats{kHatCentred, kHatCentred, kHatCentred, kHatCentred};
  // Bit 7 set means pressed.
  std::array<uint8_t, 32> buttons{};
};

// Window-message style notifications. The receiver is the engine: the wheel
// goes to CInputBase::onMouseWheel, a move to CMouseCursor::onMouseMove.
class IInputEventSink {
 public:
  virtual ~IInputEventSink() = default;
  // One wheel message; delta in Windows units (+120 one notch forward,
  // -120 one notch backward, other values several notches or fractions).
  virtual void onMouseWheel(int32_t delta) = 0;
  // The pointer moved over the game window.
  virtual void onMouseMove() = 0;
  // A finger: kind 0 down, 1 move, 2 up; id stays the same from down to up;
  // x, y in client pixels.
  enum { kTouchDown = 0, kTouchMove = 1, kTouchUp = 2 };
  virtual void onTouch(int /*kind*/, int32_t /*id*/, int32_t /*x*/, int32_t /*y*/) {}
};

class IInputSource {
 public:
  virtual ~IInputSource() = default;

  // The state of every virtual key at this moment: down[vk] for 0..255.
  // Mouse buttons appear as 1 (left), 2 (right), 4 (middle), 5 and 6; Shift,
  // Ctrl and Alt as both the generic (16, 17, 18) and the sided codes
  // (160..165). Keys the source cannot see read as up.
  virtual void readKeys(std::array<bool, 256>& down) = 0;

  // True when readKeys reports physical buttons that the system has
  // exchanged (left-handed mouse), so that 1 and 2 must be swapped.
  virtual bool areButtonsSwapped() = 0;

  // The game window has the keyboard focus.
  virtual bool isForeground() = 0;

  // The pointer in client pixels; may lie outside the client area.
  virtual void getCursorPosition(int32_t& x, int32_t& y) = 0;

  // The client area's size in the same pixels as the cursor position.
  virtual void getClientSize(int32_t& width, int32_t& height) = 0;

  // Reads the first joystick. Returns true when there is none or it cannot
  // be read (state is then left as it was).
  virtual bool pollJoystick(CJoystickState& state) = 0;

  // Moves the system pointer to a client position.
  virtual void warpCursor(int32_t x, int32_t y) = 0;

  // Shows or hides the system pointer over the game window.
  virtual void setCursorVisible(bool visible) = 0;

  // Text typed since the last call (UTF-8), for the text fields. A
  // committed input-method result arrives here and ends the composition.
  virtual std::string takeTypedText() = 0;

  // The input method's composition in progress (UTF-8; empty when none) and
  // its caret in characters.
  virtual const std::string& composition() const = 0;
  virtual int32_t compositionCaret() const = 0;
  // The input method's candidate list for the composition and the index of
  // the selected one (-1: none selected); empty when the source has none.
  virtual const std::vector<std::string>& candidates() const = 0;
  virtual int32_t selectedCandidate() const = 0;

  // Text entry begins (area: where the text is edited, client pixels, so an
  // input method can put its own windows beside it) or ends. While it is
  // off the keyboard is the game's: an input method does not compose.
  virtual void startTextInput(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/) {}
  virtual void stopTextInput() {}
};

}  // namespace velkora
