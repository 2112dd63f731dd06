/*
 * Search, replace and date formatting that walk the text one character at a time using charLength
 * for the given charset, so a match can only start where a character starts. formatDateTime is
 * built from the other two, one replacement pass per field.
 */
#include "variables/string_functions.h"

#include <cstdio>

#include "encoding/charset.h"

namespace velkora {

size_t findOnCharBoundary(const std::string& text, const std::string& needle, int charset) {
  if (needle.empty()) return 0;
  for (size_t pos = 0; pos < text.size();) {
    if (text.compare(pos, needle.size(), needle) == 0) return pos;
    // Stepping a whole character means a needle that would match from a trail byte is never found.
    pos += charLength(text.data() + pos, text.size() - pos, charset);
  }
  return std::string::npos;
}

std::string replaceOnCharBoundary(const std::string& text, const std::string& from, const std::string& to,
                                  int charset) {
  if (from.empty()) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    if (text.compare(pos, from.size(), from) == 0) {
      out += to;
      pos += from.size();
      continue;
    }
    const size_t length = charLength(text.data() + pos, text.size() - pos, charset);
    out.append(text, pos, length);
    pos += length;
  }
  return out;
}

namespace {

std::string number(int value, bool twoDigits) {
  char buffer[16];
  // "%02d" pads to two digits: 5 becomes "05" and 12 stays "12".
  std::snprintf(buffer, sizeof buffer, twoDigits ? "%02d" : "%d", value);
  return buffer;
}

// Replaces the doubled field letter when the text holds it, else the single.
std::string replaceField(const std::string& text, const std::string& doubled, int value, int charset) {
  if (findOnCharBoundary(text, doubled, charset) != std::string::npos) {
    return replaceOnCharBoundary(text, doubled, number(value, true), charset);
  }
  return replaceOnCharBoundary(text, doubled.substr(0, 1), number(value, false), charset);
}

}  // namespace

std::string formatDateTime(const std::string& pattern, const std::tm& time, int charset) {
  std::string out = pattern;
  const int year = time.tm_year + 1900;
  if (findOnCharBoundary(out, "yyyy", charset) != std::string::npos) {
    out = replaceOnCharBoundary(out, "yyyy", number(year, false), charset);
  } else {
    // Without "yyyy", "yy" takes the year modulo 100 with two digits, so tm_year 107 (year 2007)
    // gives "07".
    out = replaceOnCharBoundary(out, "yy", number(year % 100, true), charset);
  }
  // When a pattern holds "dd" and also a lone "d", only the "dd" is filled and the lone letter
  // stays.
  out = replaceField(out, "MM", time.tm_mon + 1, charset);
  out = replaceField(out, "dd", time.tm_mday, charset);
  out = replaceField(out, "hh", time.tm_hour, charset);
  out = replaceField(out, "mm", time.tm_min, charset);
  out = replaceField(out, "ss", time.tm_sec, charset);
  return out;
}

}  // namespace velkora
