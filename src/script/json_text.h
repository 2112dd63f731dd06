// JSON string literals for the tools' line-per-object outputs (script dumps,
// variable dumps). Input is UTF-8 text from the engine's conversions.
//
//   std::string line = "{\"name\":";
//   appendJsonString(line, utf8);      // appends "..." with escapes
//
// The output is always valid UTF-8 JSON: quotes, backslashes and control
// characters are escaped (\n \r \t \b \f, others as \u00XX, so a vertical
// tab becomes \u000b), and bytes that do not form valid UTF-8 (stray
// continuation bytes, truncated, overlong or surrogate sequences) are
// written as \ufffd, one per byte.
#pragma once

#include <string>

namespace velkora {

// Appends utf8 to out as a quoted JSON string.
void appendJsonString(std::string& out, const std::string& utf8);

// utf8 as a quoted JSON string.
std::string jsonString(const std::string& utf8);

}  // namespace velkora
