// CVariant: one variable value, a byte string or a 32-bit signed integer that
// converts lazily into the other form.
//
// The first read in the other form is computed once and cached until the
// value is set again. String -> integer follows the C library's unsigned parse
// of a 32-bit unsigned long: base 16 when the text starts with "0x"/"0X",
// base 10 otherwise, leading blanks and a sign accepted, the value wrapped to
// 32 bits (so "-5" reads -5, "abc" reads 0). Integer -> string is the signed
// decimal text.
//
// Not thread-safe even for reads (the cache is filled on read); the variable
// store lives on the engine thread.
#pragma once

#include <cstdint>
#include <string>

namespace velkora {

class CVariant {
 public:
  CVariant() = default;
  explicit CVariant(std::string text) : string_(std::move(text)) {}
  explicit CVariant(int32_t value) : holdsString_(false), integer_(value) {}
  virtual ~CVariant() = default;

  CVariant(const CVariant&) = default;
  CVariant& operator=(const CVariant&) = default;
  CVariant(CVariant&&) = default;
  CVariant& operator=(CVariant&&) = default;

  // Valid until the value is next set.
  virtual const std::string& asString() const;
  virtual int32_t asInteger() const;
  virtual void setString(std::string text);
  virtual void setInteger(int32_t value);
  virtual bool holdsString() const { return holdsString_; }
  // An integer value, or a non-empty text that is an optional "-" and decimal
  // digits, or "0x"/"0X" and hexadecimal digits (at least one digit either way).
  virtual bool isNumber() const;
  // isNumber() and asInteger() == value.
  virtual bool equals(int32_t value) const;

  // The conversions behind asInteger() and isNumber() for a text, for code
  // that compares texts the way variables do.
  static int32_t textToInteger(const std::string& text);
  static bool isNumberText(const std::string& text);

 private:
  bool holdsString_ = true;
  mutable bool converted_ = false;  // the other form is cached
  mutable std::string string_;
  mutable int32_t integer_ = 0;
};

// The C library's strtoul for a 32-bit unsigned long, over text from pos:
// leading blanks, a sign ("-" negates modulo 2^32), "0x"/"0X" before the
// digits in base 16, then digits; a magnitude above 0xFFFFFFFF saturates.
// *end (when given) receives the index after the last digit, or pos when
// there were no digits.
uint32_t parseUnsigned32(const std::string& text, size_t pos, int base, size_t* end);

}  // namespace velkora
