/*
 * Converts between the text and integer forms of a variable value. parseUnsigned32 does the
 * strtoul-style parse, and textToInteger picks its base from a leading "0x". CVariant caches
 * whichever form was last computed in mutable fields until a set call clears converted_.
 */
#include "variables/variant.h"

#include <cctype>

namespace velkora {

namespace {

int hexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithHexPrefix(const std::string& text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

uint32_t parseUnsigned32(const std::string& text, size_t pos, int base, size_t* end) {
  size_t i = pos;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The prefix is skipped only when a hex digit follows it, so "0xg" parses as 0 and stops at the
  // x.
  if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hexDigitValue(static_cast<unsigned char>(text[i + 2])) >= 0) {
    i += 2;
  }
  const size_t digitsStart = i;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int digit = hexDigitValue(static_cast<unsigned char>(text[i]));
    if (digit < 0 || digit >= base) break;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Clamping at each step keeps the 64-bit magnitude from growing further. Once overflow is set,
    // the result is 0xFFFFFFFF whatever the sign, so "-99999999999" reads -1 as an int32.
    if (magnitude > 0xFFFFFFFFull) {
      overflow = true;
      magnitude = 0xFFFFFFFFull;
    }
  }
  if (end) *end = i == digitsStart ? pos : i;
  if (overflow) return 0xFFFFFFFFu;
  const uint32_t value = static_cast<uint32_t>(magnitude);
  // Negation wraps modulo 2^32: "-5" gives 0xFFFFFFFB, which textToInteger casts back to -5.
  return negative ? 0u - value : value;
}

int32_t CVariant::textToInteger(const std::string& text) {
  return static_cast<int32_t>(parseUnsigned32(text, 0, startsWithHexPrefix(text) ? 16 : 10, nullptr));
}

bool CVariant::isNumberText(const std::string& text) {
  // This is stricter than textToInteger: no blanks, no "+", and no "-" before hex. So " 5" reads 5
  // but is not a number, and equals(5) is false for it.
  if (text.empty()) return false;
  size_t i = 0;
  int base = 10;
  if (startsWithHexPrefix(text)) {
    i = 2;
    base = 16;
  } else if (text[0] == '-') {
    i = 1;
  }
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    const int digit = hexDigitValue(static_cast<unsigned char>(text[i]));
    if (digit < 0 || digit >= base) return false;
  }
  return true;
}

const std::string& CVariant::asString() const {
  if (!holdsString_ && !converted_) {
    string_ = std::to_string(integer_);
    converted_ = true;
  }
  return string_;
}

int32_t CVariant::asInteger() const {
  if (holdsString_ && !converted_) {
    integer_ = textToInteger(string_);
    converted_ = true;
  }
  return integer_;
}

void CVariant::setString(std::string text) {
  holdsString_ = true;
  converted_ = false;
  string_ = std::move(text);
  integer_ = 0;
}

void CVariant::setInteger(int32_t value) {
  holdsString_ = false;
  converted_ = false;
  integer_ = value;
  string_.clear();
}

bool CVariant::isNumber() const { return !holdsString_ || isNumberText(string_); }

bool CVariant::equals(int32_t value) const { return isNumber() && asInteger() == value; }

}  // namespace velkora
