/*
 * Converts game names to OS paths: to UTF-8 unless raw, then backslashes at character boundaries
 * become slashes.
 */
#include "file/os_path.h"

#include "encoding/charset.h"
#include "encoding/encoding.h"

namespace velkora {

std::string slashesToOs(const std::string& name, int charset) {
  std::string out = name;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '\\') out[i] = '/';
    // Steps by whole characters, so trail bytes equal to a backslash stay.
    i += charLength(out.data() + i, out.size() - i, charset);
  }
  return out;
}

std::string toOsPath(const std::string& name, int charset) {
  if (charset == kCharsetUtf8) return slashesToOs(name, charset);
  return slashesToOs(charsetToUtf8(name, charset), kCharsetUtf8);
}

std::string toOsPathRaw(const std::string& name, int charset) { return slashesToOs(name, charset); }

}  // namespace velkora
