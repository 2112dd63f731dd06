// Writing pre-rendered font files (".rft") from a TrueType/OpenType font.
//
// Every glyph is rendered exactly as the engine's font-file source renders
// it (CFreeTypeFont: unhinted 8-bit coverage at a cell-size request) and
// stored as a PNG of its cell: grey coverage for 8-bit fonts, white with
// the coverage as alpha for 32-bit colour fonts. A font drawn from such a
// file is therefore pixel-identical to the font file itself.
//
// Codes the font has no glyph for (or that are not chosen) get an empty
// directory entry (offset 0, size 0).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace velkora::rft {

struct CWriterOptions {
  int version = 3;       // 0, 1, 2 or 3 (the digit of the magic)
  bool utf8 = false;     // version 3: UTF-16 code ranges and CHARSET=UTF-8
  bool color32 = false;  // version 3: 32-bit images (version 2 always is)
  // When not empty, only these codes (Shift_JIS codes or UTF-16 units, as
  // the file's charset wants) are stored; otherwise every code of the
  // ranges that the font has a glyph for.
  std::set<uint32_t> codes;
};

// Renders fontPath (a file path) at size pixels into the bytes of an ".rft"
// file. Returns true on failure with a message in error.
bool writeRenderedFont(const std::string& fontPath, int size, const CWriterOptions& options,
                       std::vector<uint8_t>& out, std::string& error);

// The codes of a UTF-8 text in a file charset: Shift_JIS codes (lead x 256 +
// trail, single bytes as themselves) or UTF-16 units. Characters Shift_JIS
// cannot encode are left out.
std::set<uint32_t> codesOfText(const std::string& utf8, bool utf8Ranges);

}  // namespace velkora::rft
