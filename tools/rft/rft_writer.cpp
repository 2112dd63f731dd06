/*
 * Builds the bytes of an ".rft" file: writeRenderedFont checks the version and size, opens the
 * font through CFreeTypeFont in Shift_JIS or UTF-8, and lays out a zeroed directory of 8-byte
 * little-endian (offset, size) entries after a 4-byte magic. Each chosen glyph's cell is encoded
 * as PNG, appended, and its entry filled by the place lambda. Version 3 also stores a text header
 * in entry 0. codesOfText produces the codes that options.codes filters by.
 */
#include "rft_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "file/file.h"
#include "image/png.h"
#include "render/surface.h"
#include "text/free_type_font.h"
#include "text/rendered_font_file.h"

namespace velkora::rft {

namespace {

// The directory is sized up front by out.assign, so at + 4 is always inside out and nothing grows
// here.
void putLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Whether a Shift_JIS code names a character at all (the ranges include
// every trail byte between their ends, used or not).
bool isValidSjis(uint32_t code) {
  // Single-byte codes are accepted without conversion.
  if (code < 0x100) return true;
  const unsigned trail = code & 0xFF;
  // For example 0x8140 passes the trail check, while 0x817F and 0x813F are rejected before any
  // conversion.
  if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(trail)};
  const std::u16string units = sjisToUtf16(std::string(bytes, 2));
  // A code that converts to '?' or to more than one unit is treated as unmapped.
  return units.size() == 1 && units[0] != u'?';
}

// The glyph's cell as an image: coverage at the bitmap's place.
bool encodeGlyph(const CFont::CGlyph& glyph, bool color32, std::vector<uint8_t>& png) {
  CSurface image;
  // create reports failure as true, which becomes encodeGlyph's own failure.
  if (image.create(glyph.cellWidth, glyph.cellHeight, color32 ? ISurface::PIXEL_A8R8G8B8 : ISurface::PIXEL_A8)) {
    return true;
  }
  // Colour images are white everywhere, transparent pixels included, so
  // that their colour never matters.
  if (color32) image.fill(0x00FFFFFF);
  for (int j = 0; j < glyph.height; ++j) {
    const int y = glyph.y + j;
    // Rows outside the cell, or a glyph with no bitmap, leave the cell blank.
    if (y < 0 || y >= image.height() || !glyph.bits) continue;
    uint8_t* row = image.scanline(y);
    const uint8_t* src = glyph.bits + static_cast<size_t>(j) * glyph.pitch;
    for (int i = 0; i < glyph.width; ++i) {
      const int x = glyph.x + i;
      if (x < 0 || x >= image.width()) continue;
      // Coverage is the last byte of each source pixel, so a 4-byte pixel gives its fourth byte.
      const uint8_t coverage = src[i * glyph.bytesPerPixel + glyph.bytesPerPixel - 1];
      if (color32) row[x * 4 + 3] = coverage;
      else row[x] = coverage;
    }
  }
  return CPng::encode(image, png);
}

}  // namespace

std::set<uint32_t> codesOfText(const std::string& utf8, bool utf8Ranges) {
  std::set<uint32_t> codes;
  if (utf8Ranges) {
    // Each UTF-16 unit becomes its own code, so a surrogate pair yields two codes.
    for (char16_t unit : utf8ToUtf16(utf8)) codes.insert(unit);
    return codes;
  }
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = charLength(utf8.data() + i, utf8.size() - i, kCharsetUtf8);
    const std::string sjis = utf8ToSjis(utf8.substr(i, length));
    i += length;
    // utf8ToSjis yields "?" for characters it cannot encode; a literal "?" in the text is still
    // kept as 0x3F.
    if (sjis == "?" && utf8.compare(i - length, length, "?") != 0) continue;
    if (sjis.size() == 1) codes.insert(static_cast<unsigned char>(sjis[0]));
    else if (sjis.size() == 2) codes.insert(static_cast<unsigned char>(sjis[0]) * 256u + static_cast<unsigned char>(sjis[1]));
  }
  return codes;
}

bool writeRenderedFont(const std::string& fontPath, int size, const CWriterOptions& options,
                       std::vector<uint8_t>& out, std::string& error) {
  if (options.version < 0 || options.version > 3) {
    error = "version must be 0, 1, 2 or 3";
    return true;
  }
  if (size <= 0 || size > 255) {
    error = "size must be 1 to 255";
    return true;
  }
  // Versions 1 and 2 share the VERSION_1 ranges and differ only in color32.
  const int fileVersion = options.version == 0   ? CRenderedFontFile::VERSION_0
                          : options.version == 3 ? CRenderedFontFile::VERSION_3
                                                 : CRenderedFontFile::VERSION_1;
  // The utf8 and color32 options take effect only in version 3.
  const bool utf8 = options.version == 3 && options.utf8;
  const bool color32 = options.version == 2 || (options.version == 3 && options.color32);
  const int charset = utf8 ? kCharsetUtf8 : kCharsetShiftJis;

  CFreeTypeFont font(std::make_shared<CFileFactory>());
  font.setCharset(charset);
  if (font.select(fontPath, 128, size, false, false, false)) {
    error = "cannot open the font " + fontPath;
    return true;
  }
  const auto& face = font.oneFont();

  const auto& ranges = CRenderedFontFile::rangesFor(fileVersion, charset);
  size_t entries = 0;
  for (const auto& r : ranges) entries += r.high - r.low + 1;
  // For example, a single range from 0x20 to 0x7E gives 95 entries and 4 + 760 = 764 bytes before
  // any image data.
  out.assign(4 + 8 * entries, 0);
  std::memcpy(out.data(), "rft", 3);
  out[3] = static_cast<uint8_t>('0' + options.version);

  auto place = [&](size_t index, const std::vector<uint8_t>& data) {
    // Offsets and sizes are stored as 32 bits, so data past 4 GiB fails the write.
    if (out.size() + data.size() > 0xFFFFFFFFu) return true;
    putLe32(out, 4 + 8 * index, static_cast<uint32_t>(out.size()));
    putLe32(out, 8 + 8 * index, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return false;
  };

  if (fileVersion == CRenderedFontFile::VERSION_3) {
    const std::string header = std::string("[FONT]\r\n") + "CHARSET=" + (utf8 ? "UTF-8" : "SHIFT_JIS") +
                               "\r\nSTRIKEOUT_SIZE=" + std::to_string(font.strikeoutSize()) +
                               "\r\nSTRIKEOUT_POSITION=" + std::to_string(font.strikeoutPosition()) +
                               "\r\nUNDERSCORE_SIZE=" + std::to_string(font.underlineSize()) +
                               "\r\nUNDERSCORE_POSITION=" + std::to_string(font.underlinePosition()) +
                               "\r\nCOLOR_32=" + (color32 ? "1" : "0") + "\r\n";
    // Entry 0 is code 0's slot, which the loop below skips in version 3, so the header never
    // collides with a glyph.
    place(0, std::vector<uint8_t>(header.begin(), header.end()));
  }

  std::vector<uint8_t> png;
  size_t index = 0;
  for (const auto& r : ranges) {
    // index advances for skipped codes too, so each code's entry stays at its position within the
    // ranges.
    for (uint32_t code = r.low; code <= r.high; ++code, ++index) {
      if (code == 0 && fileVersion == CRenderedFontFile::VERSION_3) continue;
      // The older versions are recognised by their letter A.
      const bool chosen = options.codes.empty() ? true : options.codes.count(code) != 0 || code == 'A';
      if (!chosen || (!utf8 && !isValidSjis(code))) continue;
      // Glyph index 0 means the face has no such character, so its entry stays empty.
      if (face->glyphIndex(glyphCodeToUnicode(code, charset)) == 0) continue;
      CFont::CGlyph glyph;
      // A render failure only leaves the entry empty, while encode or place failures abort the
      // whole file.
      if (font.render(code, glyph)) continue;
      if (encodeGlyph(glyph, color32, png) || place(index, png)) {
        error = "cannot store the glyph of code " + std::to_string(code);
        return true;
      }
    }
  }
  return false;
}

}  // namespace velkora::rft
