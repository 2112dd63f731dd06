/*
 * Turns UTF-8 text into a quoted JSON string literal. appendJsonString walks the input byte by
 * byte, copying or escaping ASCII bytes. At each byte of 0x80 or above, validSequence decides how
 * many bytes form one valid character, and those bytes are copied whole. jsonString does the same
 * into a fresh output string.
 */
#include "script/json_text.h"

#include <cstdint>

namespace velkora {

namespace {

// Length of the valid UTF-8 sequence at p (1-4), or 0 when the bytes there
// are not one (RFC 3629: no overlongs, no surrogates, nothing above U+10FFFF).
size_t validSequence(const unsigned char* p, size_t remaining) {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    // The narrowed second-byte ranges exclude the edge cases. E0 80 80 is rejected because 0x80 is
    // below 0xA0, and ED A0 80 is rejected because 0xA0 is above 0x9F.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (remaining < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

}  // namespace

void appendJsonString(std::string& out, const std::string& utf8) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  for (size_t i = 0; i < size;) {
    const unsigned char b = p[i];
    if (b >= 0x80) {
      const size_t n = validSequence(p + i, size - i);
      if (n == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(utf8, i, n);
        i += n;
      }
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
        } else {
          out.push_back(static_cast<char>(b));
        }
    }
    ++i;
  }
  out.push_back('"');
}

std::string jsonString(const std::string& utf8) {
  std::string out;
  appendJsonString(out, utf8);
  return out;
}

}  // namespace velkora
