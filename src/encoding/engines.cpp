#include "encoding/engines.h"

#include <cstdint>

#include "encoding/charset.h"
#include "encoding/encoding_tables.h"

namespace velkora::babel {

// ---------------------------------------------------------------------------
// Rounds, pending input and flush.

template <class InString, class OutString>
void bbl_translate_engine<InString, OutString>::process(const InString& input) {
  const in_unit* p = input.data();
  size_t n = input.size();
  if (!pending_.empty()) {
    pending_.append(input);
    p = pending_.data();
    n = pending_.size();
  }
  // Every engine writes at least about one unit per input unit, so making
  // room for that up front saves most of the regrowth of long outputs.
  if (output_.capacity() - output_.size() < n) {
    output_.reserve(output_.size() + n);
  }
  out_unit buffer[kRoundUnits];
  size_t pos = 0;
  for (;;) {
    size_t written = 0;
    pos += convert(p + pos, n - pos, buffer, written);
    output_.append(buffer, written);
    if (written < kRoundLimit) {
      break;  // the round ran out of (complete) input, not of buffer
    }
  }
  InString rest(p + pos, n - pos);
  pending_.swap(rest);
}

template <class InString, class OutString>
void bbl_translate_engine<InString, OutString>::flush() {
  out_unit buffer[kRoundUnits];
  size_t written = 0;
  const size_t used = finish(pending_.data(), pending_.size(), buffer, written);
  output_.append(buffer, written);
  const out_unit replacement =
      sizeof(out_unit) == 1 ? static_cast<out_unit>(kByteReplacement) : static_cast<out_unit>(kUnicodeReplacement);
  output_.append(pending_.size() - used, replacement);
  pending_.clear();
}

template <class InString, class OutString>
void bbl_translate_engine<InString, OutString>::clear() {
  pending_.clear();
  output_.clear();
  reset();
}

template <class InString, class OutString>
size_t bbl_translate_engine<InString, OutString>::finish(const in_unit*, size_t, out_unit*, size_t& written) {
  written = 0;
  return 0;
}

template class bbl_translate_engine<std::string, std::string>;
template class bbl_translate_engine<std::string, std::u16string>;
template class bbl_translate_engine<std::u16string, std::string>;

namespace {

using byte = unsigned char;

constexpr char kQ = kByteReplacement;
constexpr char16_t kUQ = kUnicodeReplacement;
constexpr byte kEsc = 0x1B;
constexpr byte kShiftOut = 0x0E;  // enters half-width katakana (mode 4)
constexpr byte kShiftIn = 0x0F;   // returns to ASCII

inline byte at(const char* p, size_t i) { return static_cast<byte>(p[i]); }

inline bool isSjisTrail(byte t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }
inline bool isHalfKana(byte b) { return b >= 0xA1 && b <= 0xDF; }
inline bool isPrivateUse(char16_t u) { return u >= 0xE000 && u <= 0xF8FF; }
inline bool isJisByte(byte b) { return b >= 0x21 && b <= 0x7E; }
inline bool isJisKanaByte(byte b) { return b >= 0x21 && b <= 0x5F; }
inline bool isEucByte(byte b) { return b >= 0xA1 && b <= 0xFE; }

// The EUC-JP two-byte code of a Shift_JIS pair (valid trail), or 0 when it
// has none: the standard row/cell arithmetic, the IBM-extension table for
// leads FA-FC. The user-defined area (leads F0-F9) has no EUC-JP code; the
// arithmetic would give bytes outside EUC-JP (even 0x00), so it is refused.
inline unsigned sjisPairToEuc(byte l, byte t) {
  if (l >= 0xFA) {
    return kSjisIbmToEuc.find((l << 8) | t);
  }
  if (l >= 0xF0) {
    return 0;
  }
  const unsigned first = (((2u * l - ((l & 0x7F) < 0x20 ? 0x80u : 0u)) | (t > 0x9E ? 1u : 0u)) + 0x1F) & 0xFF;
  const unsigned second = t > 0x9E ? t + 2u : t < 0x80 ? t + 0x61u : t + 0x60u;
  return (first << 8) | second;
}

// Shift_JIS code of a JIS X 0208 row/cell pair (both 0x21-0x7E); rows 0x79-
// 0x7C (EUC F9-FC, the NEC-selected IBM extensions) go to the IBM codes, as
// Windows writes them. 0 when the IBM table has no entry.
inline unsigned jisPairToSjis(byte c1, byte c2) {
  if (c1 >= 0x79 && c1 <= 0x7C) {
    return kEucIbmToSjis.find(((c1 | 0x80u) << 8) | (c2 | 0x80u));
  }
  const unsigned row = c1 - 0x21u;
  unsigned first = (row >> 1) + 0x81;
  if (row > 61) {
    first += 0x40;
  }
  unsigned second;
  if (c1 & 1) {
    second = c2 + 0x1Fu + (c2 > 0x5F ? 1u : 0u);
  } else {
    second = c2 + 0x7Eu;
  }
  return (first << 8) | second;
}

// Length of the EUC-JP sequence at p[0] (n >= 1): 1 for a single byte, 2 for
// a lead (8E, 90-9F, A1-FE) and its trail, 3 for 8F and two bytes; 0 when
// the input ends inside a sequence. A lead whose following byte is below 0x80
// or is 0xFF is reported as length 1 (invalid), so that the following ASCII
// byte is never swallowed by a broken character.
inline size_t eucSequenceLength(const char* p, size_t n) {
  const byte b = at(p, 0);
  size_t need;
  if (b == 0x8F) {
    need = 3;
  } else if (b == 0x8E || (b >= 0x90 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFE)) {
    need = 2;
  } else {
    return 1;
  }
  for (size_t k = 1; k < need; ++k) {
    if (k >= n) {
      return 0;
    }
    const byte c = at(p, k);
    if (c < 0x80 || c == 0xFF) {
      return 1;
    }
  }
  return need;
}

inline bool isEucLeadByte(byte b) {
  return b == 0x8E || b == 0x8F || (b >= 0x90 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFE);
}

// A shift-mode change read from JIS input.
constexpr int kModeRoman = 5;     // ESC ( J: JIS-Roman, read as ASCII
constexpr int kModeUnknown = -1;  // an unknown three-byte escape, dropped
struct ShiftChange {
  int length;  // bytes used; 0: no mode change at p; -1: input ends inside an escape
  int mode;
};

// Reads ESC ( B / J / I, ESC $ B, ESC $ ( D, SO and SI. ESC followed by
// anything but "(" or "$" is not an escape sequence (length 0).
inline ShiftChange readShift(const char* p, size_t n) {
  const byte b = at(p, 0);
  if (b == kShiftOut) {
    return {1, kJisShiftedKana};
  }
  if (b == kShiftIn) {
    return {1, kJisAscii};
  }
  if (b != kEsc) {
    return {0, 0};
  }
  if (n < 2) {
    return {-1, 0};
  }
  const byte c = at(p, 1);
  if (c != '(' && c != '$') {
    return {0, 0};
  }
  if (n < 3) {
    return {-1, 0};
  }
  const byte d = at(p, 2);
  if (c == '(') {
    switch (d) {
      case 'B':
        return {3, kJisAscii};
      case 'J':
        return {3, kModeRoman};
      case 'I':
        return {3, kJisKana};
      default:
        return {3, kModeUnknown};
    }
  }
  if (d == 'B') {
    return {3, kJisX0208};
  }
  if (d == '(') {
    if (n < 4) {
      return {-1, 0};
    }
    if (at(p, 3) == 'D') {
      return {4, kJisX0212};
    }
  }
  return {3, kModeUnknown};
}

inline void putUtf8(uint32_t c, char* out, size_t& w) {
  if (c < 0x80) {
    out[w++] = static_cast<char>(c);
  } else if (c < 0x800) {
    out[w++] = static_cast<char>(0xC0 | (c >> 6));
    out[w++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out[w++] = static_cast<char>(0xE0 | (c >> 12));
    out[w++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[w++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out[w++] = static_cast<char>(0xF0 | (c >> 18));
    out[w++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[w++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[w++] = static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shift_JIS <-> UTF-16.

size_t sjis_cp932_to_unicode_engine::convert(const char* p, size_t n, char16_t* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    const byte b = at(p, i);
    if (b < 0x80) {
      out[w++] = b;
      ++i;
    } else if (isSjisLead(b)) {
      if (i + 1 == n) {
        break;
      }
      const byte t = at(p, i + 1);
      if (!isSjisTrail(t)) {
        out[w++] = kUQ;
        ++i;
        continue;
      }
      const char16_t u = kSjisToUnicode.find((b << 8) | t);
      out[w++] = u ? u : kUQ;
      i += 2;
    } else if (isHalfKana(b)) {
      out[w++] = kSjisToUnicode.find(b);
      ++i;
    } else {
      out[w++] = b;  // 80, A0, FD-FF
      ++i;
    }
  }
  written = w;
  return i;
}

size_t unicode_to_sjis_cp932_engine::convert(const char16_t* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  for (; i < n && w < kRoundLimit; ++i) {
    const char16_t u = p[i];
    if (u < 0x80) {
      out[w++] = static_cast<char>(u);
      continue;
    }
    const unsigned code = kUnicodeToSjis.find(u);
    if (code > 0xFF) {
      out[w++] = static_cast<char>(code >> 8);
      out[w++] = static_cast<char>(code);
    } else if (code != 0) {
      out[w++] = static_cast<char>(code);
    } else if (!isPrivateUse(u)) {
      out[w++] = kQ;
    }
  }
  written = w;
  return i;
}

// ---------------------------------------------------------------------------
// EUC-JP <-> UTF-16.

size_t euc_to_unicode_engine::convert(const char* p, size_t n, char16_t* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    const byte b = at(p, i);
    if (b < 0x80) {
      out[w++] = b;
      ++i;
      continue;
    }
    const size_t length = eucSequenceLength(p + i, n - i);
    if (length == 0) {
      break;
    }
    if (length == 1) {
      out[w++] = isEucLeadByte(b) ? kUQ : static_cast<char16_t>(b);
    } else if (length == 2) {
      const char16_t u = kEucToUnicode.find((b << 8) | at(p, i + 1));
      out[w++] = u ? u : kUQ;
    } else {
      const char16_t u = kJisX0212ToUnicode.find((at(p, i + 1) << 8) | at(p, i + 2));
      out[w++] = u ? u : kUQ;
    }
    i += length;
  }
  written = w;
  return i;
}

size_t unicode_to_euc_engine::convert(const char16_t* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  for (; i < n && w < kRoundLimit; ++i) {
    const char16_t u = p[i];
    if (u < 0x80) {
      out[w++] = static_cast<char>(u);
      continue;
    }
    const uint32_t code = kUnicodeToEuc.find(u);
    if (code > 0xFFFF) {
      out[w++] = static_cast<char>(code >> 16);
    }
    if (code != 0) {
      out[w++] = static_cast<char>(code >> 8);
      out[w++] = static_cast<char>(code);
    } else if (!isPrivateUse(u)) {
      out[w++] = kQ;
    }
  }
  written = w;
  return i;
}

// ---------------------------------------------------------------------------
// UTF-8 <-> UTF-16.

size_t utf8_to_unicode_engine::convert(const char* p, size_t n, char16_t* out, size_t& written) {
  static const byte kLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    const byte b = at(p, i);
    if (b < 0x80) {
      out[w++] = b;
      ++i;
      continue;
    }
    size_t length = b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : b < 0xFE ? 6 : 0;
    if (length == 0) {
      out[w++] = kUQ;  // continuation byte, FE or FF as a lead
      ++i;
      continue;
    }
    // A byte that is not a continuation ends the sequence early: the lead
    // alone is replaced and the byte is read again as the start of the next
    // character, so an ASCII byte after a broken sequence survives.
    bool broken = false;
    bool cut_off = false;
    uint32_t value = b & kLeadMask[length];
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= n) {
        cut_off = true;
        break;
      }
      const byte c = at(p, i + k);
      if ((c & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      value = (value << 6) | (c & 0x3F);
    }
    if (broken) {
      out[w++] = kUQ;
      ++i;
      continue;
    }
    if (cut_off) {
      break;
    }
    // Overlong forms and surrogate values are kept as they decode.
    if (value <= 0xFFFF) {
      out[w++] = static_cast<char16_t>(value);
    } else if (value <= 0x10FFFF) {
      value -= 0x10000;
      out[w++] = static_cast<char16_t>(0xD800 + (value >> 10));
      out[w++] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      out[w++] = kUQ;
    }
    i += length;
  }
  written = w;
  return i;
}

size_t unicode_to_utf8_engine::convert(const char16_t* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    uint32_t c = p[i];
    if (c < 0x80) {
      out[w++] = static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == n) {
        break;
      }
      const uint32_t low = p[i + 1];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    putUtf8(c, out, w);  // a lone surrogate is written as its own value
    ++i;
  }
  written = w;
  return i;
}

// ---------------------------------------------------------------------------
// 7-bit ASCII and UTF-16 byte forms.

size_t ansi_to_unicode_engine::convert(const char* p, size_t n, char16_t* out, size_t& written) {
  size_t i = 0;
  for (; i < n && i < kRoundLimit; ++i) {
    const byte b = at(p, i);
    out[i] = b < 0x80 ? static_cast<char16_t>(b) : kUQ;
  }
  written = i;
  return i;
}

size_t unicode_to_ansi_engine::convert(const char16_t* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  for (; i < n && w < kRoundLimit; ++i) {
    const char16_t u = p[i];
    if (u < 0x80) {
      out[w++] = static_cast<char>(u);
    } else if (!isPrivateUse(u)) {
      out[w++] = kQ;
    }
  }
  written = w;
  return i;
}

size_t WORD_to_unicode_engine::convert(const char* p, size_t n, char16_t* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  for (; i + 1 < n && w < kRoundLimit; i += 2) {
    out[w++] = static_cast<char16_t>(at(p, i) | (at(p, i + 1) << 8));
  }
  written = w;
  return i;  // an odd last byte stays pending; flush replaces it
}

size_t cross_WORD_to_unicode_engine::convert(const char* p, size_t n, char16_t* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  for (; i + 1 < n && w < kRoundLimit; i += 2) {
    out[w++] = static_cast<char16_t>((at(p, i) << 8) | at(p, i + 1));
  }
  written = w;
  return i;
}

size_t unicode_to_WORD_engine::convert(const char16_t* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  for (; i < n && w < kRoundLimit; ++i) {
    out[w++] = static_cast<char>(p[i] & 0xFF);
    out[w++] = static_cast<char>(p[i] >> 8);
  }
  written = w;
  return i;
}

size_t unicode_to_cross_WORD_engine::convert(const char16_t* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  for (; i < n && w < kRoundLimit; ++i) {
    out[w++] = static_cast<char>(p[i] >> 8);
    out[w++] = static_cast<char>(p[i] & 0xFF);
  }
  written = w;
  return i;
}

// ---------------------------------------------------------------------------
// Shift_JIS <-> EUC-JP, byte form to byte form.

size_t sjis_to_euc_engine::convert(const char* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    const byte b = at(p, i);
    if (isSjisLead(b)) {
      if (i + 1 == n) {
        break;
      }
      const byte t = at(p, i + 1);
      if (!isSjisTrail(t)) {
        out[w++] = kQ;
        ++i;
        continue;
      }
      // A valid pair without an EUC-JP code (user-defined area, unassigned
      // IBM code) is one character: one replacement for both bytes.
      const unsigned euc = sjisPairToEuc(b, t);
      if (euc == 0) {
        out[w++] = kQ;
      } else {
        out[w++] = static_cast<char>(euc >> 8);
        out[w++] = static_cast<char>(euc);
      }
      i += 2;
    } else if (isHalfKana(b)) {
      out[w++] = static_cast<char>(0x8E);
      out[w++] = static_cast<char>(b);
      ++i;
    } else {
      out[w++] = static_cast<char>(b);
      ++i;
    }
  }
  written = w;
  return i;
}

size_t euc_to_sjis_engine::convert(const char* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    const byte b = at(p, i);
    if (b < 0x80) {
      out[w++] = static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t length = eucSequenceLength(p + i, n - i);
    if (length == 0) {
      break;
    }
    if (length == 1) {
      out[w++] = isEucLeadByte(b) ? kQ : static_cast<char>(b);
    } else if (length == 3) {
      out[w++] = kQ;  // JIS X 0212 has no Shift_JIS form
    } else {
      const byte t = at(p, i + 1);
      if (b == 0x8E) {
        out[w++] = isHalfKana(t) ? static_cast<char>(t) : kQ;
      } else if (!isEucByte(b) || !isEucByte(t)) {
        out[w++] = kQ;  // lead 90-9F or trail 80-A0: no JIS X 0208 code
      } else {
        const unsigned sjis = jisPairToSjis(b & 0x7F, t & 0x7F);
        if (sjis == 0) {
          out[w++] = kQ;
        } else {
          out[w++] = static_cast<char>(sjis >> 8);
          out[w++] = static_cast<char>(sjis);
        }
      }
    }
    i += length;
  }
  written = w;
  return i;
}

// ---------------------------------------------------------------------------
// Writing JIS.

void jis_writer_engine::enter(int mode, char* out, size_t& w) {
  if (mode == mode_) {
    return;
  }
  // Writers never enter mode 4 (shift codes): their output always uses ESC ( I.
  out[w++] = static_cast<char>(kEsc);
  switch (mode) {
    case kJisX0208:
      out[w++] = '$';
      out[w++] = 'B';
      break;
    case kJisKana:
      out[w++] = '(';
      out[w++] = 'I';
      break;
    case kJisX0212:
      out[w++] = '$';
      out[w++] = '(';
      out[w++] = 'D';
      break;
    default:
      out[w++] = '(';
      out[w++] = 'B';
      break;
  }
  mode_ = mode;
}

size_t jis_writer_engine::finish(const char*, size_t, char* out, size_t& written) {
  size_t w = 0;
  enter(kJisAscii, out, w);
  written = w;
  return 0;
}

size_t sjis_to_jis_engine::convert(const char* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    const byte b = at(p, i);
    if (b < 0x80) {
      enter(kJisAscii, out, w);
      out[w++] = static_cast<char>(b);
      ++i;
    } else if (isSjisLead(b)) {
      if (i + 1 == n) {
        break;
      }
      const byte t = at(p, i + 1);
      const unsigned euc = isSjisTrail(t) ? sjisPairToEuc(b, t) : 0;
      if (euc == 0) {
        enter(kJisAscii, out, w);
        out[w++] = kQ;
        i += isSjisTrail(t) ? 2 : 1;
        continue;
      }
      enter(kJisX0208, out, w);
      out[w++] = static_cast<char>((euc >> 8) & 0x7F);
      out[w++] = static_cast<char>(euc & 0x7F);
      i += 2;
    } else if (isHalfKana(b)) {
      enter(kJisKana, out, w);
      out[w++] = static_cast<char>(b - 0x80);
      ++i;
    } else {
      enter(kJisAscii, out, w);  // 80, A0, FD-FF have no 7-bit form
      out[w++] = kQ;
      ++i;
    }
  }
  written = w;
  return i;
}

size_t euc_to_jis_engine::convert(const char* p, size_t n, char* out, size_t& written) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    const byte b = at(p, i);
    if (b < 0x80) {
      enter(kJisAscii, out, w);
      out[w++] = static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t length = eucSequenceLength(p + i, n - i);
    if (length == 0) {
      break;
    }
    const byte c1 = length > 1 ? at(p, i + 1) : 0;
    const byte c2 = length > 2 ? at(p, i + 2) : 0;
    if (length == 2 && b == 0x8E && isHalfKana(c1)) {
      enter(kJisKana, out, w);
      out[w++] = static_cast<char>(c1 - 0x80);
    } else if (length == 2 && isEucByte(b) && isEucByte(c1)) {
      enter(kJisX0208, out, w);
      out[w++] = static_cast<char>(b & 0x7F);
      out[w++] = static_cast<char>(c1 & 0x7F);
    } else if (length == 3 && isEucByte(c1) && isEucByte(c2)) {
      enter(kJisX0212, out, w);
      out[w++] = static_cast<char>(c1 & 0x7F);
      out[w++] = static_cast<char>(c2 & 0x7F);
    } else {
      enter(kJisAscii, out, w);
      out[w++] = kQ;
    }
    i += length;
  }
  written = w;
  return i;
}

// ---------------------------------------------------------------------------
// Reading JIS.
//
// Bytes that cannot belong to the current mode's character set (controls
// and space inside a two-byte or katakana mode, bytes of 0x7F and above, a
// kana byte above 0x5F) are replaced rather than shifted into bytes that
// would pair up with their neighbours in the output.

size_t jis_reader_engine::finish(const char*, size_t, char*, size_t& written) {
  mode_ = kJisAscii;
  written = 0;
  return 0;
}

namespace {

// The loop shared by both readers; Sink writes one character of a mode.
template <class Sink>
size_t readJis(int& mode, const char* p, size_t n, char* out, size_t& written, size_t limit, Sink sink) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < limit) {
    const byte b = at(p, i);
    const ShiftChange shift = readShift(p + i, n - i);
    if (shift.length < 0) {
      break;
    }
    if (shift.length > 0) {
      if (shift.mode == kModeRoman) {
        mode = kJisAscii;
      } else if (shift.mode != kModeUnknown) {
        mode = shift.mode;
      }
      i += shift.length;
      continue;
    }
    switch (mode) {
      case kJisX0208:
      case kJisX0212:
        if (!isJisByte(b)) {
          out[w++] = kQ;
          ++i;
        } else if (i + 1 == n) {
          written = w;
          return i;
        } else if (!isJisByte(at(p, i + 1))) {
          out[w++] = kQ;
          ++i;
        } else {
          sink(mode, b, at(p, i + 1), out, w);
          i += 2;
        }
        break;
      case kJisKana:
      case kJisShiftedKana:
        if (isJisKanaByte(b)) {
          sink(kJisKana, b, 0, out, w);
        } else {
          out[w++] = kQ;
        }
        ++i;
        break;
      default:
        out[w++] = static_cast<char>(b);
        ++i;
        break;
    }
  }
  written = w;
  return i;
}

}  // namespace

size_t jis_to_sjis_engine::convert(const char* p, size_t n, char* out, size_t& written) {
  return readJis(mode_, p, n, out, written, kRoundLimit, [](int mode, byte c1, byte c2, char* o, size_t& w) {
    if (mode == kJisKana) {
      o[w++] = static_cast<char>(c1 + 0x80);
      return;
    }
    const unsigned sjis = mode == kJisX0208 ? jisPairToSjis(c1, c2) : 0;
    if (sjis == 0) {
      o[w++] = kQ;  // JIS X 0212, or an IBM row without an IBM code
      return;
    }
    o[w++] = static_cast<char>(sjis >> 8);
    o[w++] = static_cast<char>(sjis);
  });
}

size_t jis_to_euc_engine::convert(const char* p, size_t n, char* out, size_t& written) {
  return readJis(mode_, p, n, out, written, kRoundLimit, [](int mode, byte c1, byte c2, char* o, size_t& w) {
    if (mode == kJisKana) {
      o[w++] = static_cast<char>(0x8E);
      o[w++] = static_cast<char>(c1 + 0x80);
      return;
    }
    if (mode == kJisX0212) {
      o[w++] = static_cast<char>(0x8F);
    }
    o[w++] = static_cast<char>(c1 | 0x80);
    o[w++] = static_cast<char>(c2 | 0x80);
  });
}

// ---------------------------------------------------------------------------
// JIS -> ISO-2022-JP.

void jis_to_iso2022jp_engine::write_jis(unsigned code, char* out, size_t& w) {
  enter(kJisX0208, out, w);
  out[w++] = static_cast<char>(code >> 8);
  out[w++] = static_cast<char>(code & 0xFF);
}

size_t jis_to_iso2022jp_engine::run(const char* p, size_t n, char* out, size_t& written, bool at_end) {
  size_t i = 0;
  size_t w = 0;
  while (i < n && w < kRoundLimit) {
    const byte b = at(p, i);
    const ShiftChange shift = readShift(p + i, n - i);
    if (shift.length < 0) {
      break;
    }
    if (shift.length > 0) {
      // Input escapes are never copied: the output writes its own when a
      // character needs a new mode. ESC ( J (JIS-Roman) reads as ASCII, as
      // in the other JIS readers; unknown escapes are dropped and change
      // nothing.
      if (shift.mode == kModeRoman) {
        in_mode_ = kJisAscii;
      } else if (shift.mode != kModeUnknown) {
        in_mode_ = shift.mode;
      }
      i += shift.length;
      continue;
    }
    switch (in_mode_) {
      case kJisX0208:
      case kJisX0212:
        if (!isJisByte(b)) {
          enter(kJisAscii, out, w);
          out[w++] = kQ;
          ++i;
        } else if (i + 1 == n) {
          written = w;
          return i;
        } else if (!isJisByte(at(p, i + 1))) {
          enter(kJisAscii, out, w);
          out[w++] = kQ;
          ++i;
        } else if (in_mode_ == kJisX0208) {
          write_jis((b << 8) | at(p, i + 1), out, w);
          i += 2;
        } else {
          enter(kJisAscii, out, w);  // ISO-2022-JP has no JIS X 0212
          out[w++] = kQ;
          i += 2;
        }
        break;
      case kJisKana:
      case kJisShiftedKana: {
        if (!isJisKanaByte(b)) {
          enter(kJisAscii, out, w);
          out[w++] = kQ;
          ++i;
          break;
        }
        if (i + 1 == n && !at_end) {
          written = w;  // a voiced mark may follow in the next input
          return i;
        }
        const byte next = i + 1 < n ? at(p, i + 1) : 0;
        unsigned pair = 0;
        if (next == 0x5E) {
          pair = kVoicedKanaToJis[b - 0x21];
        } else if (next == 0x5F) {
          pair = kSemiVoicedKanaToJis[b - 0x21];
        }
        if (pair != 0) {
          write_jis(pair, out, w);
          i += 2;
        } else {
          write_jis(kHalfKanaToJis[b - 0x21], out, w);
          ++i;
        }
        break;
      }
      default:
        enter(kJisAscii, out, w);
        out[w++] = static_cast<char>(b);
        ++i;
        break;
    }
  }
  written = w;
  return i;
}

size_t jis_to_iso2022jp_engine::convert(const char* p, size_t n, char* out, size_t& written) {
  return run(p, n, out, written, false);
}

size_t jis_to_iso2022jp_engine::finish(const char* p, size_t n, char* out, size_t& written) {
  // Pending input is at most a kana waiting for its mark, an unfinished
  // escape or half a pair, so one round holds everything.
  size_t w = 0;
  const size_t used = run(p, n, out, w, true);
  enter(kJisAscii, out, w);
  in_mode_ = kJisAscii;
  written = w;
  return used;
}

}  // namespace velkora::babel
