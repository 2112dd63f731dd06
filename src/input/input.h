// CInput: the engine's input over a platform input source: keyboard and
// mouse buttons polled every frame, the joystick codes 256..319, the pointer
// read once per frame, and the window rules of the five questions.
//
//   auto source = std::make_shared<CSdlInputSource>(window);   // or scripted
//   CVelkoraInput input(source);
//   each frame:  input.update(now);   then any number of queries
//
// Window rules: while the game window is not in the foreground every query
// answers false and the pointer reads (-1, -1); the mouse buttons (1, 2)
// also answer false while the pointer is outside the client area.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "input/input_base.h"
#include "platform/input_source.h"

namespace velkora {

class CInput : public CInputBase {
 public:
  // source must not be null; it is shared with whoever feeds it.
  explicit CInput(std::shared_ptr<IInputSource> source);

  void update(int64_t now) override;
  void reset() override;

  bool isPush(int32_t code) override;
  bool isDown(int32_t code) override;
  bool isDownEdge(int32_t code) override;
  bool isUpEdge(int32_t code) override;
  bool isDecide(int32_t code) override;
  bool isInClient() override;
  TInputPoint<float> getPoint() override;
  TInputPoint<int32_t> getClientPoint() override;
  // A finger places the pointer: the system pointer follows it, so the
  // position stays where the finger lifted; while fingers are down the
  // system pointer is not read over it.
  void setPointerPosition(TInputPoint<int32_t> client) override;

  // While this answers true the real left button is not polled: the touch
  // input holds code 1 itself. Empty = no touch source.
  void setTouchSource(std::function<bool()> isTouching) { isTouching_ = std::move(isTouching); }

  // Moves the system pointer to a scene position (the mouse tag's left and
  // top): client = floor(scene / scale + offset).
  void moveCursorTo(double sceneX, double sceneY);

  IInputSource& source() { return *source_; }
  const std::shared_ptr<IInputSource>& sharedSource() const { return source_; }

  // Which of the 64 joystick codes a reading presses (index 0 = code 256):
  // buttons with bit 7, axes at or beyond -500 / +500, hats by angle.
  static void decodeJoystick(const CJoystickState& state, std::array<bool, 64>& down);

 protected:
  int32_t* stateSlot(int32_t code) override;
  // The foreground and client-area rules that come before every query.
  bool admits(int32_t code);

  std::shared_ptr<IInputSource> source_;
  std::function<bool()> isTouching_;
  bool buttonsSwapped_ = false;
  bool pointRead_ = false;
  CJoystickState joystick_;
  std::array<int32_t, 64> joystickStates_{};
  std::array<int64_t, 64> joystickPressTimes_{};
};

}  // namespace velkora
