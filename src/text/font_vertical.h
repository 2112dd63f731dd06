// Vertical writing with "@" faces.
//
// A face named "@Name" is Name prepared for vertical lines: the text layer
// lays such text out as an ordinary horizontal line and turns the whole
// line by 90 degrees clockwise. So that full-width characters then stand
// upright, the "@" face draws each of them turned 90 degrees
// counter-clockwise inside its em square, using the face's vertical forms
// (the OpenType 'vert'/'vrt2' substitutions: 。、「」ー and the like have
// their own shapes in vertical text). Half-width characters are drawn as
// usual and end up lying on their side, as in vertical Japanese print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace velkora {

// Glyph index -> glyph index of its vertical form.
using VerticalSubstitutions = std::unordered_map<uint32_t, uint32_t>;

// Collects the single substitutions of every 'vert' feature (or, when the
// table has none, every 'vrt2' feature) of a GSUB table. Malformed parts of
// the table are skipped; every offset is checked against size.
void parseVerticalSubstitutions(const uint8_t* gsub, size_t size, VerticalSubstitutions& out);

// Whether a character is full-width, so that an "@" face turns it upright
// for vertical lines: every two-byte Shift_JIS or EUC-JP code, and under
// UTF-8 the UTF-16 units of East Asian wide characters and of every
// character Shift_JIS encodes with two bytes.
bool isFullWidthForVertical(uint32_t code, int charset);

// Turns an 8-bit bitmap placed in a cell 90 degrees counter-clockwise about
// the centre of the square em box of the given size. bits/x/y/width/height
// describe the bitmap in the cell (pitch = width); the result replaces them
// (out holds the new pixels) and the new cell size is returned through
// cellWidth/cellHeight.
void rotateIntoVerticalCell(const uint8_t* bits, int x, int y, int width, int height, int size,
                            std::vector<uint8_t>& out, int& outX, int& outY, int& outWidth, int& outHeight,
                            int& cellWidth, int& cellHeight);

}  // namespace velkora
