// Drawing one glyph image: the coverage bitmap of a font source turned into
// 32-bit pixels with the text colour and the optional drop shadow, outline,
// underline and strikeout.
//
// The image is the glyph's cell grown by 1 pixel for a shadow and 2 for an
// outline (3 for both). Layers, each blended over what is below:
//   1. shadow: the glyph and its bars in the shadow colour, offset by (1, 1),
//      or by (3, 3) with an outline;
//   2. outline: every pixel takes the largest coverage of its 3 x 3
//      neighbourhood of the glyph and its bars, drawn in the outline colour;
//   3. the glyph in the text colour, at (1, 1) with an outline, else at
//      (0, 0), then the underline and strikeout bars across the whole width.
// Bars start at the font's underline and strikeout positions (moved down by
// the glyph's offset) and are that many rows high. Everything is clipped to
// the image.
//
// Blending is source-over with the coverage as source alpha a, on
// non-premultiplied pixels (bytes B, G, R, A; colours 0xRRGGBB, their top
// byte ignored), in the engine's integer arithmetic (each division
// truncates):
//   alpha  = a + dstAlpha x (255 - a) / 256
//   colour = ((dst x dstAlpha / 256) x (255 - a) / 256 + src x a / 256) x 255 / alpha
// The divisions by 256 make an opaque 255 come out as 254; images are
// reproduced pixel for pixel that way. Pixels of coverage 0 are left as
// they are.
#pragma once

#include <cstdint>

#include "text/font.h"

namespace velkora {

struct CGlyphStyle {
  bool shadow = false;
  bool outline = false;
  bool underline = false;
  bool strikeout = false;
  int underlinePosition = 0;
  int underlineSize = 0;
  int strikeoutPosition = 0;
  int strikeoutSize = 0;
};

// Pixels added to the cell's width and height by the style.
int glyphMargin(const CGlyphStyle& style);

// Draws the glyph into a width x height block of 32-bit pixels whose rows
// are pitch bytes apart. The block must be transparent (all zero) before.
void composeGlyph(const CFont::CGlyph& glyph, const CGlyphStyle& style, uint32_t color, uint32_t shadowColor,
                  uint32_t outlineColor, uint8_t* pixels, int pitch, int width, int height);

// Source-over of colour at coverage alpha onto one B, G, R, A pixel.
void blendGlyphPixel(uint8_t* pixel, uint32_t color, int alpha);

}  // namespace velkora
