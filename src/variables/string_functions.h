// Charset-aware string helpers of the var tag: searching and replacing that
// only match on character boundaries (so "M" never matches the trail byte of
// a Shift_JIS character), and the date format of file_update_time.
#pragma once

#include <ctime>
#include <string>

namespace velkora {

// Byte offset of the first occurrence of needle in text that starts on a
// character boundary of charset, or std::string::npos. An empty needle is
// found at 0.
size_t findOnCharBoundary(const std::string& text, const std::string& needle, int charset);

// Replaces every occurrence of from (non-empty) that starts on a character
// boundary, scanning left to right; the inserted text is not scanned again.
std::string replaceOnCharBoundary(const std::string& text, const std::string& from, const std::string& to,
                                  int charset);

// Fills a date pattern: "yyyy" full year (or, without "yyyy", "yy" two
// digits), "MM"/"M" month, "dd"/"d" day, "hh"/"h" hour 0-23, "mm"/"m" minute,
// "ss"/"s" second; the doubled form gives two digits and is used when the
// pattern holds it, otherwise the single letter gives the plain number.
// Fields are replaced in that order, each everywhere in the text.
std::string formatDateTime(const std::string& pattern, const std::tm& time, int charset);

}  // namespace velkora
