/*
 * Splits the stored path by searching from the end: first for the separator, to find the folder
 * part, then for the last "." within the file-name part, to find the stem and extension. For
 * example, "bg\\sky.tar.png" gives directory "bg", stem "sky.tar" and extension "png".
 */
#include "file/file_name.h"

namespace velkora {

std::string CFileName::directory() const {
  size_t pos = path_.rfind(separator_);
  return pos == std::string::npos ? std::string() : path_.substr(0, pos);
}

std::string CFileName::directoryWithSeparator() const {
  size_t pos = path_.rfind(separator_);
  return pos == std::string::npos ? std::string() : path_.substr(0, pos + 1);
}

std::string CFileName::fileNamePart() const {
  size_t pos = path_.rfind(separator_);
  return pos == std::string::npos ? path_ : path_.substr(pos + 1);
}

std::string CFileName::stem() const {
  std::string name = fileNamePart();
  // The dot is sought only after the last separator, so "v1.2\\readme" has no extension.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileName::extension() const {
  std::string name = fileNamePart();
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CFileName::pathWithoutExtension() const { return directoryWithSeparator() + stem(); }

}  // namespace velkora
