/*
 * Reads the vertical-form substitutions out of an OpenType GSUB table, decides which characters an
 * "@" face stands upright, and turns a glyph bitmap into its vertical cell.
 * parseVerticalSubstitutions collects lookup indices from the 'vert' (else 'vrt2') features, then
 * passes each subtable of a type 1 lookup, or of a type 7 lookup wrapping one, to
 * readSingleSubstitution, which fills the caller's map. Every read goes through CTableReader,
 * whose failed flag ends a pass instead of reading out of bounds. A step counter shared by all
 * subtables caps the total work.
 */
#include "text/font_vertical.h"

#include <algorithm>
#include <set>
#include <string>

#include "encoding/charset.h"
#include "encoding/encoding.h"

namespace velkora {

namespace {

// Bounds-checked big-endian reads over the table; a read outside marks the
// reader failed and yields 0.
class CTableReader {
 public:
  CTableReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint16_t u16(size_t at) {
    // Written as size_ - at < 2 rather than at + 2 > size_ so that a huge offset cannot wrap
    // around; at == size_ - 1 fails too.
    if (at > size_ || size_ - at < 2) {
      failed_ = true;
      return 0;
    }
    return static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]);
  }
  // Both halves set the same flag, so a u32 that straddles the end fails; the high half comes
  // first.
  uint32_t u32(size_t at) { return static_cast<uint32_t>(u16(at)) << 16 | u16(at + 2); }
  bool failed() const { return failed_; }

 private:
  const uint8_t* data_;
  size_t size_;
  bool failed_ = false;
};

// Work limit per table: glyph ids are 16-bit, so a real table never needs
// more; a hostile one with huge overlapping ranges stops here.
constexpr size_t kMaxSteps = 1 << 20;

void readSingleSubstitution(CTableReader& in, size_t table, VerticalSubstitutions& out, size_t& steps) {
  const uint16_t format = in.u16(table);
  const size_t coverage = table + in.u16(table + 2);
  if (in.failed() || (format != 1 && format != 2)) return;
  // Format 1 keeps a delta at offset 4; format 2 keeps the substitute count there, with the
  // substitute array starting at offset 6.
  const uint16_t delta = in.u16(table + 4);
  const uint16_t substituteCount = format == 2 ? in.u16(table + 4) : 0;

  auto add = [&](uint32_t glyph, uint32_t coverageIndex) {
    uint32_t target;
    if (format == 1) {
      // The delta is added modulo 65536: with delta 0xFFFE, glyph 5 maps to (5 + 65534) & 0xFFFF =
      // 3.
      target = (glyph + delta) & 0xFFFF;
    } else {
      if (coverageIndex >= substituteCount) return;
      target = in.u16(table + 6 + 2 * static_cast<size_t>(coverageIndex));
      if (in.failed()) return;
    }
    // emplace leaves an existing entry alone, so the first subtable that maps a glyph wins.
    out.emplace(glyph, target);
  };

  const uint16_t coverageFormat = in.u16(coverage);
  if (coverageFormat == 1) {
    const uint16_t count = in.u16(coverage + 2);
    for (uint32_t i = 0; i < count && !in.failed() && ++steps < kMaxSteps; ++i) {
      const uint16_t glyph = in.u16(coverage + 4 + 2 * static_cast<size_t>(i));
      if (!in.failed()) add(glyph, i);
    }
  } else if (coverageFormat == 2) {
    const uint16_t ranges = in.u16(coverage + 2);
    for (uint32_t r = 0; r < ranges && !in.failed(); ++r) {
      const size_t record = coverage + 4 + 6 * static_cast<size_t>(r);
      const uint16_t first = in.u16(record);
      const uint16_t last = in.u16(record + 2);
      const uint16_t startIndex = in.u16(record + 4);
      if (in.failed()) return;
      // The glyphs of each range take consecutive coverage indices from startIndex; steps counts
      // across every call, so a later table gets whatever budget is left.
      for (uint32_t g = first; g <= last && ++steps < kMaxSteps; ++g) add(g, startIndex + (g - first));
    }
  }
}

bool isWideUnit(uint32_t unit) {
  static const std::pair<uint32_t, uint32_t> kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}};
  for (const auto& r : kWide) {
    if (unit >= r.first && unit <= r.second) return true;
  }
  return false;
}

}  // namespace

void parseVerticalSubstitutions(const uint8_t* gsub, size_t size, VerticalSubstitutions& out) {
  if (!gsub) return;
  CTableReader in(gsub, size);
  const size_t featureList = in.u16(6);
  const size_t lookupList = in.u16(8);
  // Offsets 6 and 8 of the header are the feature and lookup lists; 0 means the list is absent.
  if (in.failed() || featureList == 0 || lookupList == 0) return;

  // Lookups of the 'vert' features, else of 'vrt2' (which some faces carry
  // alone); ordered and without repeats.
  std::set<uint16_t> vert;
  std::set<uint16_t> vrt2;
  const uint16_t featureCount = in.u16(featureList);
  for (uint32_t i = 0; i < featureCount && !in.failed(); ++i) {
    // Feature records are 6 bytes, a 4-byte tag then an offset from the feature list; the lookup
    // count sits 2 bytes into the feature table.
    const size_t record = featureList + 2 + 6 * static_cast<size_t>(i);
    const uint32_t tag = in.u32(record);
    const size_t feature = featureList + in.u16(record + 4);
    std::set<uint16_t>* into = tag == 0x76657274 ? &vert : tag == 0x76727432 ? &vrt2 : nullptr;  // 'vert', 'vrt2'
    if (!into || in.failed()) continue;
    const uint16_t count = in.u16(feature + 2);
    for (uint32_t k = 0; k < count && !in.failed(); ++k) into->insert(in.u16(feature + 4 + 2 * static_cast<size_t>(k)));
  }
  // A failed read anywhere in the feature list drops the whole table rather than using a partial
  // set of lookups.
  if (in.failed()) return;
  const std::set<uint16_t>& lookups = vert.empty() ? vrt2 : vert;

  const uint16_t lookupCount = in.u16(lookupList);
  size_t steps = 0;
  for (uint16_t index : lookups) {
    if (index >= lookupCount) continue;
    // Each lookup gets a fresh reader, so a bad offset in one lookup does not stop the next.
    CTableReader lookupIn(gsub, size);
    const size_t lookup = lookupList + lookupIn.u16(lookupList + 2 + 2 * static_cast<size_t>(index));
    const uint16_t type = lookupIn.u16(lookup);
    const uint16_t subtables = lookupIn.u16(lookup + 4);
    if (lookupIn.failed() || (type != 1 && type != 7)) continue;
    for (uint32_t s = 0; s < subtables && !lookupIn.failed(); ++s) {
      size_t table = lookup + lookupIn.u16(lookup + 6 + 2 * static_cast<size_t>(s));
      CTableReader tableIn(gsub, size);
      if (type == 7) {
        // Extension: the real subtable lies at a 32-bit offset.
        if (tableIn.u16(table) != 1 || tableIn.u16(table + 2) != 1) continue;
        const uint32_t offset = tableIn.u32(table + 4);
        // Skips an offset that would put the subtable at or past the end; min keeps size - table
        // from wrapping when table already lies beyond size.
        if (tableIn.failed() || offset >= size - std::min(size, table)) continue;
        table += offset;
      }
      readSingleSubstitution(tableIn, table, out, steps);
    }
  }
}

bool isFullWidthForVertical(uint32_t code, int charset) {
  // In the byte charsets every two-byte code is at least 0x100 and every single byte is below it.
  if (charset != kCharsetUtf8) return code >= 0x100;
  if (code < 0x80) return false;
  if (isWideUnit(code)) return true;
  // A lone surrogate unit cannot be converted on its own.
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  const std::u16string unit(1, static_cast<char16_t>(code));
  const std::string sjis = utf16ToSjis(unit);
  return sjis.size() == 2 && sjis != "??";
}

void rotateIntoVerticalCell(const uint8_t* bits, int x, int y, int width, int height, int size,
                            std::vector<uint8_t>& out, int& outX, int& outY, int& outWidth, int& outHeight,
                            int& cellWidth, int& cellHeight) {
  // Pixel (x + i, y + j) of the cell goes to (y + j, size - 1 - x - i): the
  // em square turns onto itself. A bitmap reaching past the square's right
  // edge would land above the cell; it is moved down to row 0 instead.
  outWidth = height;
  outHeight = width;
  outX = y;
  // Example: size 16 and a 4 x 5 bitmap at (2, 3) give a 5 x 4 bitmap at (3, 10) in a 16 x 16
  // cell. With x = 10 and width 8, 16 - 10 - 8 = -2 is clamped to 0.
  outY = std::max(size - x - width, 0);
  out.assign(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight), 0);
  for (int r = 0; r < outHeight; ++r) {
    // Output row r is source column width - 1 - r, read top to bottom, so the rightmost column
    // becomes the top row.
    const int i = width - 1 - r;
    uint8_t* dst = &out[static_cast<size_t>(r) * outWidth];
    for (int c = 0; c < outWidth; ++c) dst[c] = bits[static_cast<size_t>(c) * width + i];
  }
  // The cell grows past the em square only when the rotated bitmap reaches beyond it.
  cellWidth = std::max(size, outX + outWidth);
  cellHeight = std::max(size, outY + outHeight);
}

}  // namespace velkora
