// CSdlInputSource: the input source of a real game window, over SDL's
// keyboard, mouse and game-controller state.
//
// The window creates it once SDL video is up and the window exists, hands it
// to the engine's input, and passes every SDL event it pumps to handleEvent,
// which turns wheel, motion and text events into what the engine expects of
// window messages:
//
//   auto source = std::make_shared<CSdlInputSource>(sdlWindow);
//   while (SDL_PollEvent(&event)) { source->handleEvent(event, sink); ... }
//
// Keyboard keys become Windows virtual keys through key_map.h. The first
// joystick (hot-plugged ones too) is read as a game controller when SDL knows
// its layout, arranged like the usual pad under the classic joystick API
// (X/Y left stick, Z the triggers, Rx/Ry right stick, hat 0 the d-pad,
// buttons A B X Y LB RB Back Start LS RS Guide ...), otherwise raw: axes
// 0..7, hats 0..3, buttons 0..31.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/input_source.h"

union SDL_Event;
struct SDL_Window;
struct _SDL_GameController;
struct _SDL_Joystick;

namespace velkora {

class CSdlInputSource : public IInputSource {
 public:
  // window may be null (then nothing is in the foreground and the pointer
  // cannot move). Opens SDL's game-controller subsystem for its lifetime.
  explicit CSdlInputSource(SDL_Window* window);
  ~CSdlInputSource() override;
  CSdlInputSource(const CSdlInputSource&) = delete;
  CSdlInputSource& operator=(const CSdlInputSource&) = delete;

  // Looks at every event the window pumps (the window still handles them
  // for its own purposes): a vertical wheel turn becomes sink.onMouseWheel
  // (Windows units), pointer motion over the window sink.onMouseMove; key
  // and button presses are remembered until the next readKeys so that a
  // press shorter than a frame is not lost; typed text is kept for
  // takeTypedText; joystick arrivals and removals are noted.
  void handleEvent(const SDL_Event& event, IInputEventSink& sink);

  void readKeys(std::array<bool, 256>& down) override;
  // SDL reports the buttons as the system maps them.
  bool areButtonsSwapped() override { return false; }
  bool isForeground() override;
  void getCursorPosition(int32_t& x, int32_t& y) override;
  void getClientSize(int32_t& width, int32_t& height) override;
  bool pollJoystick(CJoystickState& state) override;
  void warpCursor(int32_t x, int32_t y) override;
  void setCursorVisible(bool visible) override;
  std::string takeTypedText() override;
  // The composition and its caret come from the text-editing events. SDL 2
  // reports no candidate list: the input method shows its own window, placed
  // beside the area startTextInput names.
  const std::string& composition() const override { return composition_; }
  int32_t compositionCaret() const override { return compositionCaret_; }
  const std::vector<std::string>& candidates() const override { return noCandidates_; }
  int32_t selectedCandidate() const override { return -1; }
  void startTextInput(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void stopTextInput() override;

  // The window's own use of a key (keyboard navigation): the key reads as
  // up until it is released.
  void swallowKey(int virtualKey);
  // A press of the button or key (virtual key) for the next read only, as
  // a press shorter than a frame: a click when it is a mouse button.
  void pressOnce(int virtualKey);

 private:
  void openFirstJoystick();
  void closeJoystick();

  SDL_Window* window_;
  bool subsystemReady_ = false;
  bool joystickScanPending_ = false;
  _SDL_GameController* controller_ = nullptr;
  _SDL_Joystick* joystick_ = nullptr;  // the controller's own when controller_ is set
  int32_t joystickInstance_ = -1;
  std::string typed_;
  std::string composition_;
  int32_t compositionCaret_ = 0;
  std::vector<std::string> noCandidates_;
  std::array<bool, 256> pressedSinceRead_{};
  std::array<bool, 256> swallowed_{};
};

namespace platform {

// An SDL axis (-32768..32767) on the -1000..1000 scale: the ends map to the
// ends and 0 to 0.
int32_t scaleJoystickAxis(int32_t sdlValue);
// A trigger (0..32767) on 0..1000.
int32_t scaleJoystickTrigger(int32_t sdlValue);
// An SDL hat position (SDL_HAT_* bits) as an angle in hundredths of a
// degree clockwise from up, or CJoystickState::kHatCentred.
uint32_t hatAngleFromSdl(uint8_t hatBits);

}  // namespace platform

}  // namespace velkora
