// Key codes and key states shared by the input classes, the key
// configuration, touch and every caller that names a key.
//
// A key code is a 32-bit signed number in 0..319:
//   0..255    Windows virtual-key numbering (scripts and saved key
//             configurations use these numbers, whatever the platform);
//             1 and 2 are the left and right mouse buttons; 136 and 137
//             are the wheel notches and 139..154 the touch gestures, which
//             are never read from the keyboard;
//   256..319  the joystick: 32 buttons, 16 axis directions, 4 hats x 4.
// Any other number is not a key: every query about it answers false.
#pragma once

#include <cstdint>

namespace velkora {

constexpr int32_t kKeyCodeCount = 320;
constexpr int32_t kVirtualKeyCount = 256;

// Five-valued per-key state, advanced once per frame by the input's update.
constexpr int32_t kKeyStateUp = 0;
constexpr int32_t kKeyStateDownEdge = 1;  // went down this frame
constexpr int32_t kKeyStateHeld = 2;
constexpr int32_t kKeyStateRepeat = 3;    // held longer than the repeat delay
constexpr int32_t kKeyStateUpEdge = 4;    // went up this frame

// Virtual keys the engine itself names.
constexpr int32_t kVkLeftButton = 1;
constexpr int32_t kVkRightButton = 2;
constexpr int32_t kVkMiddleButton = 4;
constexpr int32_t kVkExtraButton1 = 5;
constexpr int32_t kVkExtraButton2 = 6;
constexpr int32_t kVkBack = 8;
constexpr int32_t kVkTab = 9;
constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkShift = 16;
constexpr int32_t kVkControl = 17;
constexpr int32_t kVkAlt = 18;
constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkSpace = 32;
constexpr int32_t kVkUp = 38;
constexpr int32_t kVkDown = 40;
// The editing keys of text fields.
constexpr int32_t kVkEnd = 35;
constexpr int32_t kVkHome = 36;
constexpr int32_t kVkLeftArrow = 37;
constexpr int32_t kVkRightArrow = 39;
constexpr int32_t kVkInsert = 45;
constexpr int32_t kVkDelete = 46;
constexpr int32_t kVkA = 65;
constexpr int32_t kVkF5 = 116;
constexpr int32_t kVkLeftShift = 160;
constexpr int32_t kVkRightShift = 161;
constexpr int32_t kVkLeftControl = 162;
constexpr int32_t kVkRightControl = 163;
constexpr int32_t kVkLeftAlt = 164;
constexpr int32_t kVkRightAlt = 165;

// Wheel notches: set to the down-edge state by the window's wheel message,
// never polled, consumed by the first query that answers true.
constexpr int32_t kKeyWheelForward = 136;
constexpr int32_t kKeyWheelBackward = 137;

// Touch gestures, pressed through the synthetic queues by the touch input.
constexpr int32_t kKeyTouchTwoFingers = 139;
constexpr int32_t kKeyTouchThreeFingers = 140;
constexpr int32_t kKeyTouchHold = 143;
constexpr int32_t kKeyFlickUp = 151;
constexpr int32_t kKeyFlickRight = 152;
constexpr int32_t kKeyFlickDown = 153;
constexpr int32_t kKeyFlickLeft = 154;

// Joystick codes, relative to kKeyJoystickFirst.
constexpr int32_t kKeyJoystickFirst = 256;
constexpr int32_t kJoystickCodeCount = 64;
constexpr int32_t kKeyJoystickButtonFirst = 256;  // buttons 0..31
constexpr int32_t kJoystickButtonCount = 32;
// Axis directions, in this order: X-, Y-, X+, Y+, Z-, Z+, Rx-, Ry-, Rx+,
// Ry+, Rz-, Rz+, slider 0 -, slider 0 +, slider 1 -, slider 1 +.
constexpr int32_t kKeyJoystickAxisFirst = 288;
// Four codes per hat switch: left, up, right, down.
constexpr int32_t kKeyJoystickHatFirst = 304;
constexpr int32_t kJoystickHatCount = 4;

inline bool isKeyCode(int32_t code) { return code >= 0 && code < kKeyCodeCount; }
inline bool isVirtualKey(int32_t code) { return code >= 0 && code < kVirtualKeyCount; }

}  // namespace velkora
