// The translation from SDL keys to the Windows virtual-key codes 0..255 that
// scripts and saved key configurations use.
//
// Keys are read by position (SDL scancode, US layout), except where the
// current layout puts an ASCII letter, digit or punctuation mark on the key:
// then that character's virtual key wins, as it does on Windows (the "A" of
// an AZERTY keyboard is VK 'A' wherever it sits). Shift, Ctrl and Alt give
// the sided code (160..165); genericVirtualKey adds the generic one (16..18).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace velkora::platform {

// The virtual key of an SDL_Scancode by position; 0 when there is none.
int virtualKeyFromScancode(int scancode);

// The virtual key of an SDL_Keycode that is an ASCII letter, digit or
// punctuation mark (letters in either case); 0 for every other keycode.
int virtualKeyFromCharacter(int keycode);

// The virtual key for a pressed key: by its layout character when it has
// one (keycode as SDL_GetKeyFromScancode gives it), else by position.
int virtualKeyFor(int scancode, int keycode);

// The virtual key of an SDL mouse button (SDL_BUTTON_LEFT ... X2): 1, 2, 4,
// 5, 6; 0 for other numbers.
int virtualKeyFromMouseButton(int sdlButton);

// 16 for 160/161, 17 for 162/163, 18 for 164/165, else 0.
int genericVirtualKey(int virtualKey);

// Adds every key that an SDL keyboard state array (indexed by scancode,
// non-zero = pressed) presses to down[], generic modifier codes included.
// keycodeOf maps a scancode to its keycode under the current layout; empty
// means positions only.
void addPressedVirtualKeys(const uint8_t* state, int count,
                           const std::function<int(int scancode)>& keycodeOf,
                           std::array<bool, 256>& down);

// A wheel message in Windows units from an SDL wheel event's whole-notch
// y (positive = away from the user unless flipped): 1 notch = +-120.
int32_t wheelDeltaFromSdl(int32_t y, bool flipped);

}  // namespace velkora::platform
