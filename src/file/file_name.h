// CFileName: splitting a path into folder, stem and extension.
//
// The separator defaults to "\" (game names); searches look for the
// separator and "." as plain bytes from the end.
#pragma once

#include <string>

#include "encoding/charset.h"

namespace velkora {

class CFileName {
 public:
  explicit CFileName(std::string path, char separator = '\\', int charset = engineCharset())
      : path_(std::move(path)), separator_(separator), charset_(charset) {}

  const std::string& path() const { return path_; }
  // Text before the last separator; empty when there is none.
  std::string directory() const;
  // directory() plus the separator, or empty.
  std::string directoryWithSeparator() const;
  // After the last separator, cut before its last ".".
  std::string stem() const;
  // After the last separator and its last "."; empty without a ".".
  std::string extension() const;
  // directoryWithSeparator() + stem().
  std::string pathWithoutExtension() const;

 private:
  std::string fileNamePart() const;

  std::string path_;
  char separator_;
  int charset_;
};

}  // namespace velkora
