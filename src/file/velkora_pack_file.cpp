/*
 * Keeps a process-wide table from magic names to base paths and resolves names beginning with ':'
 * through it before handing them to CPackFile::open. setMagicPath adds or removes entries,
 * magicPath looks one up and magicPaths copies the whole table, each holding fileCacheMutex()
 * while it touches the table.
 */
#include "file/velkora_pack_file.h"

#include <mutex>

namespace velkora {

namespace {

// A function-local static built on first use; every access in this file holds fileCacheMutex().
std::map<std::string, std::string>& magicTable() {
  static std::map<std::string, std::string> table;
  return table;
}

}  // namespace

void setMagicPath(const std::string& name, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  if (path.empty()) {
    magicTable().erase(name);
  } else {
    magicTable()[name] = path;
  }
}

bool magicPath(const std::string& name, std::string& out) {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  auto it = magicTable().find(name);
  if (it == magicTable().end()) return true;
  out = it->second;
  return false;
}

std::map<std::string, std::string> magicPaths() {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  // Returned by value, so callers can iterate the result without holding the lock.
  return magicTable();
}

std::shared_ptr<CFile> CVelkoraPackFile::clone(bool copyState) const {
  auto copy = std::make_shared<CVelkoraPackFile>();
  if (copyState) copy->copyPackStateFrom(*this);
  return copy;
}

bool CVelkoraPackFile::open(const std::string& name) {
  if (name.empty() || name[0] != ':') return CPackFile::open(name);
  // ":" magic-name separator rest; "/" and "\" both end the magic name, and
  // neither can be a trail byte of a multi-byte character.
  size_t end = name.find_first_of("\\/", 1);
  if (end == std::string::npos) end = name.size();
  std::string magic = name.substr(1, end - 1);
  std::string base;
  // An empty magic name (":\a.png") or one missing from the table closes this object and fails
  // without trying CPackFile.
  if (magic.empty() || magicPath(magic, base)) {
    close();
    return true;
  }
  // The separator stays in the remainder: with "voice" mapped to "data\voice", ":voice\a.ogg"
  // opens "data\voice" + "\a.ogg".
  return CPackFile::open(base + name.substr(end));
}

std::shared_ptr<CFile> CVelkoraPackFileFactory::create() { return std::make_shared<CVelkoraPackFile>(); }

}  // namespace velkora
