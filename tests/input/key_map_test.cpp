// SDL keys, wheel and joystick values in the engine's terms.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <map>
#include <set>
#include <vector>

#include "platform/input_source.h"
#include "platform/input_source_sdl.h"
#include "platform/key_map.h"

namespace velkora {
namespace {

// Each row pairs a scancode with the virtual key virtualKeyFromScancode must return. A zero means
// the scancode has no virtual key. The scancode's name goes into each failure message so a
// mismatch names the key.
TEST(KeyMapTest, ScancodesToVirtualKeys) {
  struct Row {
    SDL_Scancode scancode;
    int vk;
  };
  // Return and keypad Enter both expect 0x0D, and NONUSBACKSLASH and INTERNATIONAL1 both expect
  // 0xE2. These are the same groups NoTwoUnrelatedKeysShareACode allows to share a code. The last
  // two rows pin scancodes that must map to nothing.
  const Row rows[] = {
      {SDL_SCANCODE_A, 0x41},          {SDL_SCANCODE_Z, 0x5A},
      {SDL_SCANCODE_0, 0x30},          {SDL_SCANCODE_9, 0x39},
      {SDL_SCANCODE_F1, 0x70},         {SDL_SCANCODE_F12, 0x7B},
      {SDL_SCANCODE_F13, 0x7C},        {SDL_SCANCODE_F24, 0x87},
      {SDL_SCANCODE_LEFT, 0x25},       {SDL_SCANCODE_UP, 0x26},
      {SDL_SCANCODE_RIGHT, 0x27},      {SDL_SCANCODE_DOWN, 0x28},
      {SDL_SCANCODE_RETURN, 0x0D},     {SDL_SCANCODE_KP_ENTER, 0x0D},
      {SDL_SCANCODE_ESCAPE, 0x1B},     {SDL_SCANCODE_SPACE, 0x20},
      {SDL_SCANCODE_TAB, 0x09},        {SDL_SCANCODE_BACKSPACE, 0x08},
      {SDL_SCANCODE_LSHIFT, 0xA0},     {SDL_SCANCODE_RSHIFT, 0xA1},
      {SDL_SCANCODE_LCTRL, 0xA2},      {SDL_SCANCODE_RCTRL, 0xA3},
      {SDL_SCANCODE_LALT, 0xA4},       {SDL_SCANCODE_RALT, 0xA5},
      {SDL_SCANCODE_INSERT, 0x2D},     {SDL_SCANCODE_DELETE, 0x2E},
      {SDL_SCANCODE_HOME, 0x24},       {SDL_SCANCODE_END, 0x23},
      {SDL_SCANCODE_PAGEUP, 0x21},     {SDL_SCANCODE_PAGEDOWN, 0x22},
      {SDL_SCANCODE_KP_0, 0x60},       {SDL_SCANCODE_KP_9, 0x69},
      {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B},
      {SDL_SCANCODE_KP_MINUS, 0x6D},   {SDL_SCANCODE_KP_PERIOD, 0x6E},
      {SDL_SCANCODE_KP_DIVIDE, 0x6F},  {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
      {SDL_SCANCODE_SEMICOLON, 0xBA},  {SDL_SCANCODE_EQUALS, 0xBB},
      {SDL_SCANCODE_COMMA, 0xBC},      {SDL_SCANCODE_MINUS, 0xBD},
      {SDL_SCANCODE_PERIOD, 0xBE},     {SDL_SCANCODE_SLASH, 0xBF},
      {SDL_SCANCODE_GRAVE, 0xC0},      {SDL_SCANCODE_LEFTBRACKET, 0xDB},
      {SDL_SCANCODE_BACKSLASH, 0xDC},  {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
      {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
      {SDL_SCANCODE_INTERNATIONAL1, 0xE2}, {SDL_SCANCODE_INTERNATIONAL3, 0xDC},
      {SDL_SCANCODE_PAUSE, 0x13},      {SDL_SCANCODE_CAPSLOCK, 0x14},
      {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
      {SDL_SCANCODE_LGUI, 0x5B},       {SDL_SCANCODE_APPLICATION, 0x5D},
      {SDL_SCANCODE_UNKNOWN, 0},       {SDL_SCANCODE_KP_HEXADECIMAL, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::virtualKeyFromScancode(row.scancode), row.vk)
        << SDL_GetScancodeName(row.scancode);
  }
  // The function takes a plain int, so values outside the scancode range must also be handled.
  // Both -1 and SDL_NUM_SCANCODES, one past the last scancode, must answer 0.
  EXPECT_EQ(platform::virtualKeyFromScancode(-1), 0);
  EXPECT_EQ(platform::virtualKeyFromScancode(SDL_NUM_SCANCODES), 0);
}

// Only the keys that stand for one another may share a virtual key.
TEST(KeyMapTest, NoTwoUnrelatedKeysShareACode) {
  // These are the only groups allowed to share a code. A shared code missing from this map makes
  // shared.at throw std::out_of_range, which gtest reports as a failure of the test.
  const std::map<int, std::set<int>> shared = {
      {0x0D, {SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN2, SDL_SCANCODE_KP_ENTER}},
      {0xAD, {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE}},
      {0xDC, {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_INTERNATIONAL3}},
      {0xE2, {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_INTERNATIONAL1}},
  };
  std::map<int, std::set<int>> byKey;
  // Scans every scancode. Each result must fit in 0..255, the range of the 256-entry key tables
  // such as the down array filled by addPressedVirtualKeys. A zero result is left out of byKey.
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    int vk = platform::virtualKeyFromScancode(scancode);
    ASSERT_GE(vk, 0);
    ASSERT_LT(vk, 256);
    if (vk) byKey[vk].insert(scancode);
  }
  for (const auto& [vk, scancodes] : byKey) {
    if (scancodes.size() > 1) {
      // Example: if RETURN, RETURN2 and KP_ENTER map to 0x0D, the set equals the listed one and
      // the check passes. A fourth scancode landing on 0x0D fails it.
      EXPECT_EQ(scancodes, shared.at(vk)) << "vk " << vk;
    }
    // The engine's own codes for buttons, wheel and gestures never come
    // from a keyboard.
    const std::set<int> engineCodes = {1, 2, 4, 5, 6, 136, 137, 139, 140, 143, 151, 152, 153, 154};
    // This check runs for every mapped code, including codes reached by only one scancode.
    EXPECT_EQ(engineCodes.count(vk), 0u) << "vk " << vk;
  }
}

// virtualKeyFor takes the physical scancode and the layout's keycode. When the keycode is a letter
// or punctuation character, that character decides the result. Keys whose keycode is not such a
// character, like Return, Space, keypad 1 and F5, keep the code of their scancode.
TEST(KeyMapTest, LayoutCharactersWin) {
  struct Row {
    int scancode, keycode, vk;
  };
  // Traced: Q carrying 'a' gives 0x41, the code scancode A has above. M carrying ',' gives 0xBC,
  // the code of the comma key. '&' on the 1 key still gives 0x31.
  const Row rows[] = {
      {SDL_SCANCODE_Q, 'a', 0x41},          // AZERTY: A sits where Q is
      {SDL_SCANCODE_SEMICOLON, 'm', 0x4D},  // and M where ';' is
      {SDL_SCANCODE_M, ',', 0xBC},
      {SDL_SCANCODE_1, '&', 0x31},          // digits row by position
      {SDL_SCANCODE_Z, 'Z', 0x5A},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
      {SDL_SCANCODE_KP_1, SDLK_KP_1, 0x61},
      {SDL_SCANCODE_F5, SDLK_F5, 0x74},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::virtualKeyFor(row.scancode, row.keycode), row.vk)
        << SDL_GetScancodeName(static_cast<SDL_Scancode>(row.scancode));
  }
}

// addPressedVirtualKeys marks down[vk] for each nonzero state byte. Besides the sided codes 0xA1,
// 0xA2 and 0xA5, it also sets the generic 0x10, 0x11 and 0x12 for the held shift, ctrl and alt.
TEST(KeyMapTest, KeyboardStateGivesSidedAndGenericModifiers) {
  std::array<uint8_t, SDL_NUM_SCANCODES> state{};
  state[SDL_SCANCODE_RSHIFT] = 1;
  state[SDL_SCANCODE_LCTRL] = 1;
  state[SDL_SCANCODE_RALT] = 1;
  state[SDL_SCANCODE_Q] = 1;
  state[SDL_SCANCODE_KP_HEXADECIMAL] = 1;  // no virtual key
  std::array<bool, 256> down{};
  // The callback gives 0 for every scancode but Q, so those keys fall back to their position. Q
  // reports 'a' and so lands on 0x41 instead of its positional 0x51.
  auto azerty = [](int scancode) { return scancode == SDL_SCANCODE_Q ? int('a') : 0; };
  platform::addPressedVirtualKeys(state.data(), static_cast<int>(state.size()), azerty, down);
  std::vector<int> pressed;
  for (int vk = 0; vk < 256; ++vk) {
    if (down[vk]) pressed.push_back(vk);
  }
  // The vector is built by scanning 0..255, so it is in ascending order. KP_HEXADECIMAL adds
  // nothing because it maps to 0.
  EXPECT_EQ(pressed, (std::vector<int>{0x10, 0x11, 0x12, 0x41, 0xA1, 0xA2, 0xA5}));

  // Positions only, and a short state array.
  down.fill(false);
  // A count of SDL_SCANCODE_R reads only the scancodes below R. Q is included and, with no
  // callback, maps by position to 0x51. RSHIFT lies past the count, so no shift code appears.
  platform::addPressedVirtualKeys(state.data(), SDL_SCANCODE_R, nullptr, down);
  EXPECT_TRUE(down[0x51]);
  EXPECT_FALSE(down[0x10]);
  // A null state array must return without touching down. The call has no expectation: the test
  // passes if it returns.
  platform::addPressedVirtualKeys(nullptr, 10, nullptr, down);
}

// SDL buttons 1 to 5 map to 1, 2, 4, 5 and 6, skipping 3. Button numbers outside that range give
// 0.
TEST(KeyMapTest, MouseButtons) {
  EXPECT_EQ(platform::virtualKeyFromMouseButton(SDL_BUTTON_LEFT), 1);
  EXPECT_EQ(platform::virtualKeyFromMouseButton(SDL_BUTTON_RIGHT), 2);
  EXPECT_EQ(platform::virtualKeyFromMouseButton(SDL_BUTTON_MIDDLE), 4);
  EXPECT_EQ(platform::virtualKeyFromMouseButton(SDL_BUTTON_X1), 5);
  EXPECT_EQ(platform::virtualKeyFromMouseButton(SDL_BUTTON_X2), 6);
  EXPECT_EQ(platform::virtualKeyFromMouseButton(0), 0);
  EXPECT_EQ(platform::virtualKeyFromMouseButton(9), 0);
}

// One notch is 120 units, so y is scaled by 120 and negated when flipped: 2 gives 240, and 1
// flipped gives -120. Results saturate instead of overflowing: INT32_MAX stays INT32_MAX, and
// INT32_MIN flipped, whose negation cannot be represented, also gives INT32_MAX.
TEST(KeyMapTest, WheelNotches) {
  struct Row {
    int32_t y;
    bool flipped;
    int32_t delta;
  };
  const Row rows[] = {{1, false, 120},  {-1, false, -120}, {1, true, -120},
                      {2, false, 240},  {0, false, 0},     {INT32_MAX, false, INT32_MAX},
                      {INT32_MIN, true, INT32_MAX}};
  for (const Row& row : rows) {
    EXPECT_EQ(platform::wheelDeltaFromSdl(row.y, row.flipped), row.delta) << row.y;
  }
}

// The SDL axis range -32768..32767 becomes -1000..1000, with both ends reaching ±1000. Near the
// middle the result is truncated toward zero: -16384 gives -500 but 16383 gives 499.
TEST(KeyMapTest, JoystickScales) {
  struct Row {
    int32_t sdl, axis;
  };
  const Row axes[] = {{-32768, -1000}, {32767, 1000}, {0, 0}, {-16384, -500}, {16383, 499}};
  for (const Row& row : axes) EXPECT_EQ(platform::scaleJoystickAxis(row.sdl), row.axis) << row.sdl;
  // Triggers run from 0 only, so 0 gives 0 and 32767 gives the full 1000.
  EXPECT_EQ(platform::scaleJoystickTrigger(0), 0);
  EXPECT_EQ(platform::scaleJoystickTrigger(32767), 1000);

  struct HatRow {
    uint8_t bits;
    uint32_t angle;
  };
  // Angles are in hundredths of a degree, clockwise from up: right is 9000, down 18000, left
  // 27000, and each diagonal lies halfway. A centred hat and the contradictory up-plus-down mask
  // both give kHatCentred.
  const HatRow hats[] = {{SDL_HAT_CENTERED, CJoystickState::kHatCentred},
                         {SDL_HAT_UP, 0},
                         {SDL_HAT_RIGHTUP, 4500},
                         {SDL_HAT_RIGHT, 9000},
                         {SDL_HAT_DOWN, 18000},
                         {SDL_HAT_LEFT, 27000},
                         {SDL_HAT_LEFTUP, 31500},
                         {SDL_HAT_UP | SDL_HAT_DOWN, CJoystickState::kHatCentred}};
  for (const HatRow& row : hats) {
    EXPECT_EQ(platform::hatAngleFromSdl(row.bits), row.angle) << int(row.bits);
  }
}

}  // namespace
}  // namespace velkora
