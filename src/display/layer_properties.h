// Reading the display properties of layer tags (`lyprop`, `lyc`, `anime`,
// message layers) from a script block.
//
// Only the parameters present are applied, each through the node's setter
// (so unchanged values raise no dirty bits):
//   left, top, anchorx, anchory, rotate   decimal, pixels / degrees
//   alpha                                  0..255, divided by 255
//   xscale, yscale                         percent, divided by 100
//   reversex, reversey, negative,
//   grayscale, visible                     true unless "0"
//   clip                                   "x,y,width,height"
//   layermode                              "normal", "add", "multiply", "screen"
//   colormultiply                          hexadecimal 0xRRGGBB
// A clip that is not exactly four numbers and an unknown layer mode leave
// the property unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "display/display_object.h"
#include "script/script_block.h"

namespace velkora {

void applyDisplayProperties(IDisplayObject& target, const CScriptBlock& block);

// The layer mode of a `layermode` name, or -1.
int layerModeByName(const std::string& name);
// "x,y,width,height" as a rectangle. Returns true on failure (not four
// numbers); out is then unchanged.
bool parseClip(const std::string& text, TRect<float>& out);
// "left,top,right,bottom" (inclusive edges; '\' escapes a ',') as a
// rectangle. Returns true on failure (not four numbers).
bool parseDragArea(const std::string& text, int charset, TRect<float>& out);
// A hexadecimal number (an optional "0x" or "0X" first), its low 32 bits.
uint32_t parseHex(const std::string& text);

}  // namespace velkora
