// Byte strings written as hex in the encoding tests: "82 A0 41" -> bytes.
#pragma once

#include <cstdlib>
#include <string>

namespace velkora::test {

// Reads two hex digits at a time and skips single spaces, so "82 A0 41" gives three bytes. Each
// byte must be written as exactly two digits, because a single digit would pair with the next
// character.
inline std::string hexBytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Writes upper-case digits, two per byte, with spaces only between bytes, so "\x82\xA0" gives "82
// A0" and empty input gives "". The output is the form hexBytes reads.
inline std::string toHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) {
      out.push_back(' ');
    }
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Writes four digits per UTF-16 unit, top nibble first (shifts 12, 8, 4, 0), so u'\x3042' gives
// "3042".
inline std::string toHex(const std::u16string& units) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t u : units) {
    if (!out.empty()) {
      out.push_back(' ');
    }
    for (int shift = 12; shift >= 0; shift -= 4) {
      out.push_back(kDigits[(u >> shift) & 15]);
    }
  }
  return out;
}

}  // namespace velkora::test
