// detectEncoding: byte-order marks, zero-byte patterns and JIS escapes first;
// otherwise three scorers read a short window of the text as Shift_JIS,
// EUC-JP and UTF-8, each adding the frequency weights of the characters it
// decodes and losing the top weight per decoding error.
#include <cstdint>
#include <cstring>

#include "encoding/encoding.h"
#include "encoding/encoding_tables.h"

namespace velkora {

namespace {

using babel::kFrequencyPenalty;
using byte = unsigned char;

// The window the scorers read, counted from the first byte that is not
// plain 7-bit text.
constexpr size_t kScoreWindow = 256;

// value() subtracts kFrequencyPenalty per error, so 2 errors cost twice the penalty against the
// summed weight.
struct Score {
  int64_t weight = 0;
  int64_t errors = 0;
  int64_t value() const { return weight - static_cast<int64_t>(kFrequencyPenalty) * errors; }
};

class SjisScorer {
 public:
  void feed(byte b) {
    // Zero and bytes from 0xFD up count as errors and drop any pending lead byte.
    if (b == 0 || b >= 0xFD) {
      ++score.errors;
      lead_ = 0;
      return;
    }
    if (lead_ == 0) {
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
        lead_ = b;
      } else {
        // Bytes that do not start a pair are weighed on their own.
        score.weight += babel::kSjisFrequency.find(b);
      }
      return;
    }
    // The second byte must fall in 0x40-0x7E or 0x80-0xFC; either way the pair ends here.
    if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) {
      score.weight += babel::kSjisFrequency.find((lead_ << 8) | b);
    } else {
      ++score.errors;
    }
    lead_ = 0;
  }
  Score score;

 private:
  unsigned lead_ = 0;
};

class EucScorer {
 public:
  void feed(byte b) {
    if (b == 0) {
      ++score.errors;
      lead_ = 0;
      skip_ = 0;
      return;
    }
    if (skip_ > 0) {
      --skip_;  // the two bytes of a JIS X 0212 code are not weighed
      return;
    }
    if (lead_ == 0) {
      // 0x8F opens a three-byte code; its next two bytes are skipped without scoring.
      if (b == 0x8F) {
        skip_ = 2;
      } else if (b == 0x8E || (b >= 0x90 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFE)) {
        lead_ = b;
      }
      return;
    }
    // A second byte below 0x80 cannot finish a pair and counts as an error.
    if (b < 0x80) {
      ++score.errors;
    } else {
      score.weight += babel::kEucFrequency.find((lead_ << 8) | b);
    }
    lead_ = 0;
  }
  Score score;

 private:
  unsigned lead_ = 0;
  int skip_ = 0;
};

class Utf8Scorer {
 public:
  void feed(byte b) {
    if (b == 0) {
      ++score.errors;
      remaining_ = 0;
      return;
    }
    if (remaining_ == 0) {
      // Plain ASCII adds no weight in this scorer.
      if (b < 0x80) {
        return;
      }
      // A continuation byte with no lead, or 0xFE and up, is an error.
      if (b < 0xC0 || b >= 0xFE) {
        ++score.errors;
        return;
      }
      static const byte kMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
      // The lead byte gives the length and keeps its payload bits; 0xE3 gives length 3 and keeps
      // its low four bits through kMask[3].
      const int length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
      value_ = b & kMask[length];
      remaining_ = length - 1;
      return;
    }
    // A non-continuation byte mid-sequence is an error and ends the sequence; that byte is not
    // re-read as a new lead.
    if ((b & 0xC0) != 0x80) {
      ++score.errors;
      remaining_ = 0;
      return;
    }
    value_ = (value_ << 6) | (b & 0x3F);
    // A code point is weighed only once its last continuation byte has arrived.
    if (--remaining_ == 0) {
      score.weight += babel::kUnicodeFrequency.find(value_);  // 0 for >= 0x10000
    }
  }
  Score score;

 private:
  uint32_t value_ = 0;
  int remaining_ = 0;
};

bool startsWith(const byte* t, size_t n, const char* prefix, size_t length) {
  return n >= length && std::memcmp(t, prefix, length) == 0;
}

// SIZE_MAX means not found, which also sorts after every real position in decideTie.
size_t find(const byte* t, size_t n, const char* needle) {
  const size_t length = std::strlen(needle);
  for (size_t i = 0; i + length <= n; ++i) {
    if (std::memcmp(t + i, needle, length) == 0) {
      return i;
    }
  }
  return SIZE_MAX;
}

bool contains(const byte* t, size_t n, const char* needle) { return find(t, n, needle) != SIZE_MAX; }

// All three scores equal: line-end conventions, then a named charset.
int decideTie(const byte* t, size_t n) {
  // With line feeds present, CR LF or LF CR chooses Shift_JIS and bare LF chooses EUC-JP.
  if (std::memchr(t, '\n', n) != nullptr) {
    return contains(t, n, "\r\n") || contains(t, n, "\n\r") ? kEncodingShiftJis : kEncodingEucJp;
  }
  if (std::memchr(t, '\r', n) != nullptr) {
    return kEncodingShiftJis;
  }
  static const struct {
    const char* name;
    int code;
  } kNames[] = {
      {"UTF-8", kEncodingUtf8},        {"Shift_JIS", kEncodingShiftJis}, {"shift_jis", kEncodingShiftJis},
      {"sjis", kEncodingShiftJis},     {"Shift-JIS", kEncodingShiftJis}, {"shift-jis", kEncodingShiftJis},
      {"SJIS", kEncodingShiftJis},     {"EUC", kEncodingEucJp},          {"euc", kEncodingEucJp},
  };
  // The name found earliest in the text wins; on equal positions the earlier table entry stays,
  // and with no name Shift_JIS is kept.
  size_t best = SIZE_MAX;
  int result = kEncodingShiftJis;
  for (const auto& entry : kNames) {
    const size_t at = find(t, n, entry.name);
    if (at < best) {
      best = at;
      result = entry.code;
    }
  }
  return result;
}

}  // namespace

int detectEncoding(const std::string& text, size_t limit) {
  // Only the first min(size, limit) bytes are ever read.
  const size_t n = text.size() < limit ? text.size() : limit;
  const byte* t = reinterpret_cast<const byte*>(text.data());
  if (n == 0) {
    return kEncodingUnknown;
  }

  // The four-byte marks are tested before the two-byte ones, one of which is their prefix.
  if (startsWith(t, n, "\x00\x00\xFE\xFF", 4)) {
    return kEncodingUtf32Be;
  }
  if (startsWith(t, n, "\xFF\xFE\x00\x00", 4)) {
    return kEncodingUtf32Le;
  }
  if (startsWith(t, n, "\xEF\xBB\xBF", 3)) {
    return kEncodingUtf8;
  }
  if (startsWith(t, n, "\xFE\xFF", 2)) {
    return kEncodingUtf16Be;
  }
  if (startsWith(t, n, "\xFF\xFE", 2)) {
    return kEncodingUtf16Le;
  }

  // The first zero pair decides: at an offset divisible by 4 it is UTF-32BE (00 00 00 41 gives i
  // 0), at 4k+2 UTF-32LE; at an odd offset the search stops.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (t[i] == 0 && t[i + 1] == 0) {
      if (i % 4 == 0) {
        return kEncodingUtf32Be;
      }
      if (i % 4 == 2) {
        return kEncodingUtf32Le;
      }
      break;  // odd position: UTF-16 text with a U+0000 or U+xx00, judged below
    }
  }

  if (contains(t, n, "\x1B$B") || contains(t, n, "\x1B(I") || contains(t, n, "\x1B$(D")) {
    return kEncodingJis;
  }

  size_t first = 0;
  // Stops at the first byte that is not plain 7-bit text: zero, 0x0F, ESC or 0x80 and up.
  while (first < n && !(t[first] == 0x00 || t[first] == 0x0F || t[first] == 0x1B || t[first] >= 0x80)) {
    ++first;
  }
  if (first == n) {
    return kEncodingAscii;
  }

  // Rounded down to a multiple of four (first 6 gives start 4), so the even/odd offsets counted
  // below keep the text's parity.
  const size_t start = first & ~static_cast<size_t>(3);
  // For example, n 1000 with start 4 gives end 260, and n 100 gives end 100.
  const size_t end = n - start < kScoreWindow ? n : start + kScoreWindow;
  size_t high = 0;
  size_t zerosEven = 0;
  size_t zerosOdd = 0;
  SjisScorer sjis;
  EucScorer euc;
  Utf8Scorer utf8;
  for (size_t i = start; i < end; ++i) {
    const byte b = t[i];
    if (b >= 0x80) {
      ++high;
    } else if (b == 0) {
      ++(i % 2 == 0 ? zerosEven : zerosOdd);
    }
    sjis.feed(b);
    euc.feed(b);
    utf8.feed(b);
  }

  if (zerosEven + zerosOdd > 0) {
    // Any zero in the window means UTF-16; "A\0B\0" has its zeros at odd offsets and gives
    // little-endian, while equal counts give big-endian.
    return zerosOdd > zerosEven ? kEncodingUtf16Le : kEncodingUtf16Be;
  }
  if (high == 0) {
    // With no high bytes, a 0x0F anywhere in the first n bytes chooses JIS.
    return std::memchr(t, 0x0F, n) != nullptr ? kEncodingJis : kEncodingAscii;
  }

  const int64_t s = sjis.score.value();
  const int64_t e = euc.score.value();
  const int64_t u = utf8.score.value();
  if (s == e && e == u) {
    return decideTie(t, n);
  }
  // The highest score wins; a tie between Shift_JIS and UTF-8 goes to Shift_JIS, and any other
  // two-way tie involving EUC-JP goes to EUC-JP.
  if (e < s) {
    return s < u ? kEncodingUtf8 : kEncodingShiftJis;
  }
  return e < u ? kEncodingUtf8 : kEncodingEucJp;
}

}  // namespace velkora
