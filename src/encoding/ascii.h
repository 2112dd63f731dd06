#pragma once

// Case folding for protocol and file-name text that is ASCII by definition
// (header names, URL schemes, extensions, driver names): bytes outside
// A-Z are left as they are, whatever the locale.
#include <string>

namespace velkora {

inline std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace velkora
