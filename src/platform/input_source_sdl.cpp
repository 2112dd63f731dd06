#include "platform/input_source_sdl.h"

#include <SDL.h>

#include <algorithm>

#include "platform/key_map.h"

namespace velkora {

namespace platform {

int32_t scaleJoystickAxis(int32_t sdlValue) {
  int64_t clamped = std::clamp<int64_t>(sdlValue, -32768, 32767);
  return static_cast<int32_t>((clamped + 32768) * 2000 / 65535 - 1000);
}

int32_t scaleJoystickTrigger(int32_t sdlValue) {
  int64_t clamped = std::clamp<int64_t>(sdlValue, 0, 32767);
  return static_cast<int32_t>(clamped * 1000 / 32767);
}

uint32_t hatAngleFromSdl(uint8_t hatBits) {
  switch (hatBits) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return CJoystickState::kHatCentred;
  }
}

}  // namespace platform

namespace {

// Controller buttons in the order the classic joystick API numbers a pad's
// buttons.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,           SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,        SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,   SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,       SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,     SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,     SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};

uint8_t pressedByte(bool pressed) { return pressed ? 0x80 : 0x00; }

}  // namespace

CSdlInputSource::CSdlInputSource(SDL_Window* window) : window_(window) {
  // SDL starts with text entry on; the keyboard is the game's until a text
  // field or dialog asks for text (an input method would otherwise compose
  // from the game's keys).
  if (window_ && SDL_IsTextInputActive()) SDL_StopTextInput();
  subsystemReady_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (subsystemReady_) openFirstJoystick();
}

CSdlInputSource::~CSdlInputSource() {
  closeJoystick();
  if (subsystemReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void CSdlInputSource::handleEvent(const SDL_Event& event, IInputEventSink& sink) {
  Uint32 windowId = window_ ? SDL_GetWindowID(window_) : 0;
  switch (event.type) {
    case SDL_MOUSEWHEEL:
      if (event.wheel.windowID != windowId || event.wheel.y == 0) return;
      sink.onMouseWheel(platform::wheelDeltaFromSdl(
          event.wheel.y, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED));
      return;
    case SDL_MOUSEMOTION:
      if (event.motion.windowID == windowId) sink.onMouseMove();
      return;
    case SDL_MOUSEBUTTONDOWN:
      // Touch has its own path to code 1.
      if (event.button.windowID != windowId || event.button.which == SDL_TOUCH_MOUSEID) return;
      if (int vk = platform::virtualKeyFromMouseButton(event.button.button)) pressedSinceRead_[vk] = true;
      return;
    case SDL_KEYDOWN: {
      if (event.key.windowID != windowId || event.key.repeat) return;
      // Same rule as the polled state: keys without a position code stay unseen.
      if (!platform::virtualKeyFromScancode(event.key.keysym.scancode)) return;
      int vk = platform::virtualKeyFor(event.key.keysym.scancode, event.key.keysym.sym);
      pressedSinceRead_[vk] = true;
      if (int generic = platform::genericVirtualKey(vk)) pressedSinceRead_[generic] = true;
      return;
    }
    case SDL_TEXTINPUT:
      // A committed result ends any composition.
      typed_ += event.text.text;
      composition_.clear();
      compositionCaret_ = 0;
      return;
    case SDL_TEXTEDITING:
      // The input method's composition so far (empty: it ended); start is
      // the caret in characters.
      composition_ = event.edit.text;
      compositionCaret_ = composition_.empty() ? 0 : event.edit.start;
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (event.tfinger.windowID != 0 && event.tfinger.windowID != windowId) return;
      int32_t width = 0, height = 0;
      getClientSize(width, height);
      // SDL gives positions as fractions of the window.
      const auto x = static_cast<int32_t>(event.tfinger.x * static_cast<float>(width));
      const auto y = static_cast<int32_t>(event.tfinger.y * static_cast<float>(height));
      const int kind = event.type == SDL_FINGERDOWN   ? IInputEventSink::kTouchDown
                       : event.type == SDL_FINGERUP ? IInputEventSink::kTouchUp
                                                    : IInputEventSink::kTouchMove;
      sink.onTouch(kind, static_cast<int32_t>(event.tfinger.fingerId), x, y);
      return;
    }
    case SDL_JOYDEVICEADDED:
      joystickScanPending_ = true;
      return;
    case SDL_JOYDEVICEREMOVED:
      if (event.jdevice.which != joystickInstance_) return;
      closeJoystick();
      joystickScanPending_ = true;  // another pad may still be attached
      return;
    default:
      return;
  }
}

void CSdlInputSource::readKeys(std::array<bool, 256>& down) {
  down.fill(false);
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  platform::addPressedVirtualKeys(
      state, count, [](int scancode) {
        return static_cast<int>(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
      },
      down);
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  for (uint8_t button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_X2; ++button) {
    if (buttons & SDL_BUTTON(button)) down[platform::virtualKeyFromMouseButton(button)] = true;
  }
  // A press released again before this read (a touchpad tap, a quick key
  // stroke) still counts as down for this one frame.
  for (int vk = 0; vk < 256; ++vk) {
    if (swallowed_[vk] && !down[vk]) swallowed_[vk] = false;
    down[vk] = !swallowed_[vk] && (down[vk] || pressedSinceRead_[vk]);
  }
  pressedSinceRead_.fill(false);
}

void CSdlInputSource::swallowKey(int virtualKey) {
  if (virtualKey <= 0 || virtualKey >= 256) return;
  swallowed_[virtualKey] = true;
  pressedSinceRead_[virtualKey] = false;
}

void CSdlInputSource::pressOnce(int virtualKey) {
  if (virtualKey > 0 && virtualKey < 256) pressedSinceRead_[virtualKey] = true;
}

bool CSdlInputSource::isForeground() {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void CSdlInputSource::getCursorPosition(int32_t& x, int32_t& y) {
  int px = -1;
  int py = -1;
  if (window_ && SDL_GetMouseFocus() == window_) {
    SDL_GetMouseState(&px, &py);
  } else if (window_) {
    // Outside the window SDL only knows the desktop position.
    int windowX = 0;
    int windowY = 0;
    SDL_GetGlobalMouseState(&px, &py);
    SDL_GetWindowPosition(window_, &windowX, &windowY);
    px -= windowX;
    py -= windowY;
  }
  x = px;
  y = py;
}

void CSdlInputSource::getClientSize(int32_t& width, int32_t& height) {
  int w = 0;
  int h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  width = w;
  height = h;
}

void CSdlInputSource::openFirstJoystick() {
  joystickScanPending_ = false;
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count && !joystick_; ++i) {
    if (SDL_IsGameController(i)) {
      controller_ = SDL_GameControllerOpen(i);
      if (controller_) joystick_ = SDL_GameControllerGetJoystick(controller_);
    } else {
      joystick_ = SDL_JoystickOpen(i);
    }
  }
  joystickInstance_ = joystick_ ? SDL_JoystickInstanceID(joystick_) : -1;
}

void CSdlInputSource::closeJoystick() {
  if (controller_) {
    SDL_GameControllerClose(controller_);
  } else if (joystick_) {
    SDL_JoystickClose(joystick_);
  }
  controller_ = nullptr;
  joystick_ = nullptr;
  joystickInstance_ = -1;
}

bool CSdlInputSource::pollJoystick(CJoystickState& state) {
  if (!subsystemReady_) return true;
  if (joystick_ && !SDL_JoystickGetAttached(joystick_)) {
    closeJoystick();
    joystickScanPending_ = true;
  }
  // Devices are looked for again only when one was added or removed, not on
  // every frame: opening a device node that refuses costs system calls.
  if (!joystick_ && joystickScanPending_) openFirstJoystick();
  if (!joystick_) return true;
  // Joystick state advances with the event pump; read it directly when the
  // application has turned joystick events off.
  if (SDL_JoystickEventState(SDL_QUERY) == SDL_DISABLE) SDL_JoystickUpdate();

  CJoystickState reading;
  if (controller_) {
    auto axis = [this](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(controller_, a); };
    reading.axes[0] = platform::scaleJoystickAxis(axis(SDL_CONTROLLER_AXIS_LEFTX));
    reading.axes[1] = platform::scaleJoystickAxis(axis(SDL_CONTROLLER_AXIS_LEFTY));
    // One Z axis for both triggers: the left one pushes it up, the right
    // one down, as pads have always reported them to the classic API.
    reading.axes[2] = platform::scaleJoystickTrigger(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT)) -
                      platform::scaleJoystickTrigger(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    reading.axes[3] = platform::scaleJoystickAxis(axis(SDL_CONTROLLER_AXIS_RIGHTX));
    reading.axes[4] = platform::scaleJoystickAxis(axis(SDL_CONTROLLER_AXIS_RIGHTY));
    for (size_t i = 0; i < std::size(kControllerButtons); ++i) {
      reading.buttons[i] = pressedByte(SDL_GameControllerGetButton(controller_, kControllerButtons[i]));
    }
    uint8_t hat = 0;
    if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    reading.hats[0] = platform::hatAngleFromSdl(hat);
  } else {
    int axes = std::min<int>(SDL_JoystickNumAxes(joystick_), 8);
    for (int i = 0; i < axes; ++i) {
      reading.axes[i] = platform::scaleJoystickAxis(SDL_JoystickGetAxis(joystick_, i));
    }
    int hats = std::min<int>(SDL_JoystickNumHats(joystick_), 4);
    for (int i = 0; i < hats; ++i) {
      reading.hats[i] = platform::hatAngleFromSdl(SDL_JoystickGetHat(joystick_, i));
    }
    int buttons = std::min<int>(SDL_JoystickNumButtons(joystick_), 32);
    for (int i = 0; i < buttons; ++i) {
      reading.buttons[i] = pressedByte(SDL_JoystickGetButton(joystick_, i));
    }
  }
  state = reading;
  return false;
}

void CSdlInputSource::warpCursor(int32_t x, int32_t y) {
  if (window_) SDL_WarpMouseInWindow(window_, x, y);
}

void CSdlInputSource::setCursorVisible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void CSdlInputSource::startTextInput(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!window_) return;
  SDL_Rect area{x, y, width, height};
  SDL_SetTextInputRect(&area);
  if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void CSdlInputSource::stopTextInput() {
  if (!window_) return;
  if (SDL_IsTextInputActive()) SDL_StopTextInput();
  composition_.clear();
  compositionCaret_ = 0;
}

std::string CSdlInputSource::takeTypedText() {
  std::string text;
  text.swap(typed_);
  return text;
}

}  // namespace velkora
