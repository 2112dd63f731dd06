#include "encoding/sjis_utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "encoding/charset.h"
#include "encoding/encoding_tables.h"
#include "encoding/engines.h"
#include "render/large_pages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkora::babel {
namespace {

// Input bytes converted per round; the output of a round goes through a
// buffer on the stack into the string, so the string never holds unwritten
// bytes and grows only by what was produced.
constexpr size_t kRound = 8192;
// A round may run past its end by one vector and one character.
constexpr size_t kOverrun = 32;

// A conversion step packed in one word: up to three output bytes (first
// byte lowest, so storing the word little-endian writes them in order), the
// output length in bits 24..27 and the input bytes taken in bits 28..31.
constexpr uint32_t step(uint32_t bytes, uint32_t length, uint32_t taken) { return bytes | length << 24 | taken << 28; }
inline uint32_t stepLength(uint32_t s) { return (s >> 24) & 15u; }
inline uint32_t stepTaken(uint32_t s) { return s >> 28; }

constexpr uint32_t kQuestion = static_cast<uint8_t>(kByteReplacement);

// UTF-8 of a code unit below 0x10000.
uint32_t utf8Step(uint32_t u, uint32_t taken) {
  if (u < 0x80) return step(u, 1, taken);
  if (u < 0x800) return step((0xC0 | (u >> 6)) | (0x80 | (u & 0x3F)) << 8, 2, taken);
  return step((0xE0 | (u >> 12)) | (0x80 | ((u >> 6) & 0x3F)) << 8 | (0x80 | (u & 0x3F)) << 16, 3, taken);
}

// Row of the step table for bytes that are not leads.
constexpr uint32_t kSingleRow = 60;

struct SjisTables {
  // The step table's row of each byte: 0..59 for the lead bytes, kSingleRow
  // for the rest.
  uint8_t row[256];
  // [row * 256 + byte]: a lead's row with the byte after it, or the single
  // row with the byte itself.
  uint32_t steps[61 * 256];
};

std::unique_ptr<SjisTables> buildSjisTables() {
  auto t = std::make_unique<SjisTables>();
  uint32_t row = 0;
  for (uint32_t b = 0; b < 256; ++b) {
    if (!isSjisLead(static_cast<unsigned char>(b))) {
      t->row[b] = kSingleRow;
      // 7-bit bytes, half-width katakana, and 80, A0, FD-FF as their own
      // values.
      const uint32_t u = (b >= 0xA1 && b <= 0xDF) ? kSjisToUnicode.find(b) : b;
      t->steps[kSingleRow * 256 + b] = utf8Step(u, 1);
      continue;
    }
    t->row[b] = static_cast<uint8_t>(row);
    for (uint32_t second = 0; second < 256; ++second) {
      uint32_t& s = t->steps[row * 256 + second];
      if (second < 0x40 || second > 0xFC || second == 0x7F) {
        // No trail (a lead at the very end sees the string's closing zero):
        // only the lead is replaced.
        s = step(kQuestion, 1, 1);
      } else {
        const uint32_t u = kSjisToUnicode.find(b << 8 | second);
        s = u ? utf8Step(u, 2) : step(kQuestion, 1, 2);
      }
    }
    ++row;
  }
  return t;
}

const SjisTables& sjisTables() {
  static const std::unique_ptr<SjisTables> tables = buildSjisTables();
  return *tables;
}

// [code unit]: the Shift_JIS code (two bytes above 0xFF), 0 for a unit that
// is dropped (private use). Units without a mapping hold "?".
std::unique_ptr<uint16_t[]> buildUnicodeToSjis() {
  std::unique_ptr<uint16_t[]> t(new uint16_t[65536]);
  for (uint32_t u = 0; u < 65536; ++u) {
    if (u < 0x80) {
      t[u] = static_cast<uint16_t>(u);
      continue;
    }
    const uint16_t code = kUnicodeToSjis.find(u);
    const bool privateUse = u >= 0xE000 && u <= 0xF8FF;
    t[u] = code ? code : (privateUse ? 0 : static_cast<uint16_t>(kQuestion));
  }
  return t;
}

const uint16_t* unicodeToSjis() {
  static const std::unique_ptr<uint16_t[]> table = buildUnicodeToSjis();
  return table.get();
}

// Copies the 7-bit bytes at p + i into o, sixteen at a time, as far as they
// go but never past limit (at most the input's end); returns how many were
// copied. o must have room for sixteen bytes beyond that.
inline size_t copyAsciiRun(const uint8_t* p, size_t i, size_t limit, uint8_t* o) {
  size_t copied = 0;
#if defined(__SSE2__)
  while (i + copied + 16 <= limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + copied));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + copied), v);
    const int high = _mm_movemask_epi8(v);
    if (high != 0) return copied + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    copied += 16;
  }
#endif
  return copied;
}

// Writes a Shift_JIS table entry: two bytes, one, or nothing for 0 (a
// character without a code); returns the new end.
inline uint8_t* putSjis(uint8_t* o, uint32_t code) {
  if (code > 0xFF) {
    o[0] = static_cast<uint8_t>(code >> 8);
    o[1] = static_cast<uint8_t>(code);
    return o + 2;
  }
  if (code != 0) *o++ = static_cast<uint8_t>(code);
  return o;
}

}  // namespace

std::string sjisToUtf8Direct(const std::string& sjis) {
  const SjisTables& t = sjisTables();
  // data()[size()] is the string's closing zero, so looking one byte past a
  // lead never leaves the string.
  const auto* p = reinterpret_cast<const uint8_t*>(sjis.c_str());
  const size_t n = sjis.size();
  std::string out;
  // A half-width katakana byte gives three bytes; most text far fewer.
  // Megabytes of output fault in as large pages.
  out.reserve(n + n / 2 + 16);
  adviseLargePages(&out[0], out.capacity());
  uint8_t buffer[kRound * 3 + kOverrun * 3];
  size_t i = 0;
  while (i < n) {
    const size_t end = std::min(n, i + kRound);
    uint8_t* o = buffer;
    while (i < end) {
      const uint32_t b = p[i];
#if defined(__SSE2__)
      if (b < 0x80 && i + 16 <= n) {
        // 7-bit bytes, sixteen at a time, up to the next other byte.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        const int high = _mm_movemask_epi8(v);
        const size_t ascii = high == 0 ? 16 : static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        i += ascii;
        o += ascii;
        continue;
      }
#endif
      // One character. How far to go next is worked out from the two bytes
      // with a few operations rather than read from the step, so the next
      // character can start while this one's step is still being fetched.
      const uint32_t second = p[i + 1];
      const uint32_t pair = isSjisLead(static_cast<unsigned char>(b)) ? 1 : 0;
      const uint32_t trail = (second - 0x40u < 0xBDu && second != 0x7Fu) ? 1 : 0;
      const uint32_t s = t.steps[pair ? t.row[b] * 256u + second : kSingleRow * 256 + b];
      std::memcpy(o, &s, 4);
      o += stepLength(s);
      i += 1 + (pair & trail);
    }
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(o - buffer));
  }
  return out;
}

std::string utf8ToSjisDirect(const std::string& utf8) {
  static const uint8_t kLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  const uint16_t* table = unicodeToSjis();
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  std::string out;
  out.reserve(n);
  adviseLargePages(&out[0], out.capacity());
  // Output never outgrows input (a two-unit character gives two "?" for four
  // bytes), so a round fills at most its input plus the overrun.
  uint8_t buffer[kRound + kOverrun * 8];
  size_t i = 0;
  while (i < n) {
    const size_t end = std::min(n, i + kRound);
    uint8_t* o = buffer;
    while (i < end) {
      const size_t run = copyAsciiRun(p, i, std::min(n, end + 16), o);
      i += run;
      o += run;
      if (i >= end) break;
      do {
        const uint32_t b = p[i];
        if (b < 0x80) {
          *o++ = static_cast<uint8_t>(b);
          ++i;
          continue;
        }
        if ((b & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
          // Three bytes, well formed: nearly every character of Japanese
          // text. The same result as the general path below.
          const uint32_t value = (b & 0x0F) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
          i += 3;
          if (value < 0x80) {
            *o++ = static_cast<uint8_t>(value);  // overlong forms decode to their value
          } else {
            o = putSjis(o, table[value]);
          }
          continue;
        }
        const size_t length =
            b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : b < 0xFE ? 6 : 0;
        if (length == 0) {
          *o++ = kQuestion;  // continuation byte, FE or FF as a lead
          ++i;
          continue;
        }
        uint32_t value = b & kLeadMask[length];
        size_t k = 1;
        for (; k < length && i + k < n; ++k) {
          const uint32_t c = p[i + k];
          if ((c & 0xC0) != 0x80) break;
          value = value << 6 | (c & 0x3F);
        }
        if (k < length) {
          if (i + k < n) {
            // A byte that is not a continuation: the lead alone is replaced
            // and that byte starts the next character.
            *o++ = kQuestion;
            ++i;
          } else {
            // Cut off by the end: one "?" per byte left.
            for (; i < n; ++i) *o++ = kQuestion;
          }
          continue;
        }
        i += length;
        if (value < 0x80) {
          *o++ = static_cast<uint8_t>(value);  // overlong forms decode to their value
        } else if (value <= 0xFFFF) {
          o = putSjis(o, table[value]);
        } else if (value <= 0x10FFFF) {
          // Two surrogates, neither of which has a code.
          o[0] = kQuestion;
          o[1] = kQuestion;
          o += 2;
        } else {
          *o++ = kQuestion;
        }
      } while (i < end && (p[i] >= 0x80 || i + 16 > n));
    }
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(o - buffer));
  }
  return out;
}

}  // namespace velkora::babel
