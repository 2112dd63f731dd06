#include "file/pack_file.h"

#include <algorithm>

#include "encoding/charset.h"
#include "file/pack_cache.h"
#include "file/pack_format.h"

namespace velkora {

std::shared_ptr<CFile> CPackFile::clone(bool copyState) const {
  auto copy = std::make_shared<CPackFile>();
  if (copyState) copy->copyPackStateFrom(*this);
  return copy;
}

void CPackFile::copyPackStateFrom(const CPackFile& other) {
  copyStateFrom(other);
  info_ = other.info_;
  record_ = other.record_;
  raw_ = other.raw_;
}

bool CPackFile::openPlain(const std::string& name, bool ignoreCase) {
  if (openPlainFile(name, ignoreCase)) return true;
  int64_t fileSize = CFile::size();
  info_ = CFileInfo{std::string(), 0, static_cast<uint32_t>(std::clamp<int64_t>(fileSize, 0, UINT32_MAX))};
  record_.reset();
  return false;
}

bool CPackFile::openEntry(const CFileInfo& info, std::shared_ptr<const CPackFileInfo> record) {
  // An entry merged in from a patch is read with the patch's own index
  // record (its own scrambled flag and key).
  if (record && record->path != info.archivePath) record = loadIndex(info.archivePath, false);
  if (CFile::open(info.archivePath)) return true;
  info_ = info;
  record_ = std::move(record);
  if (CFile::seek(info_.offset, SEEK_SET) != 0) {
    close();
    return true;
  }
  return false;
}

bool CPackFile::open(const std::string& requested) {
  close();
  std::string name = requested;
  std::replace(name.begin(), name.end(), '/', '\\');

  // Exact spellings first, plain file before archive entry; a plain file
  // whose name differs only in letter case is the last resort, so that it
  // never hides an exact archive entry (and archive games skip the folder
  // search on every open).
  openedIgnoringCase_ = false;
  if (!openPlain(name, false) || !openFromArchives(name)) return false;
  if (openPlain(name, true)) return true;
  openedIgnoringCase_ = true;
  return false;
}

bool CPackFile::openFromArchives(const std::string& name) {
  if (auto main = loadIndex(packPath(), true)) {
    auto it = main->entries.find(name);
    if (it != main->entries.end()) return openEntry(it->second, main);
  }

  if (name.find('\\') == std::string::npos) return true;
  if (pack_cache::isFailedName(name)) return true;
  if (!lookupPrefixArchives(name, false) || !lookupPrefixArchives(name, true)) return false;
  pack_cache::addFailedName(name);
  return true;
}

// Tries archives named by each folder prefix of name, with and without the
// pack extension. Without loadMissing only archives already in the cache are
// consulted. Returns false when an entry was opened.
bool CPackFile::lookupPrefixArchives(const std::string& name, bool loadMissing) {
  std::vector<size_t> separators;
  for (size_t i = 0; i < name.size();) {
    if (name[i] == '\\') separators.push_back(i);
    i += charLength(name.data() + i, name.size() - i, charset_);
  }
  for (size_t sep : separators) {
    std::string prefix = name.substr(0, sep);
    std::string rest = name.substr(sep + 1);
    for (const std::string& archive : {prefix, prefix + kPackExtension}) {
      auto record = loadMissing ? loadIndex(archive, true) : pack_cache::cachedIndex(archive);
      if (!record) continue;
      auto it = record->entries.find(rest);
      if (it != record->entries.end() && !openEntry(it->second, record)) return false;
    }
  }
  return true;
}

bool CPackFile::openInArchive(const std::string& archivePath, const std::string& entryName) {
  close();
  std::string name = entryName;
  std::replace(name.begin(), name.end(), '/', '\\');
  auto record = loadIndex(archivePath, true);
  if (!record) return true;
  auto it = record->entries.find(name);
  return it == record->entries.end() || openEntry(it->second, record);
}

size_t CPackFile::read(void* buffer, size_t count) {
  int64_t position = tell();
  if (position < 0 || position >= info_.size) return 0;
  size_t allowed = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), info_.size - position));
  size_t n = CFile::read(buffer, allowed);
  if (n > 0 && record_ && record_->scrambled && !raw_) {
    packDescramble(static_cast<uint8_t*>(buffer), n, static_cast<uint64_t>(position), record_->key);
  }
  return n;
}

int CPackFile::seek(int64_t offset, int origin) {
  if (!isOpen()) return -1;
  const int64_t start = info_.offset;
  const int64_t end = start + info_.size;
  switch (origin) {
    case SEEK_SET:
      return CFile::seek(start + offset, SEEK_SET);
    case SEEK_CUR: {
      int64_t target = CFile::tell() + offset;
      if (target < start || target > end) return 0;  // refused: position unchanged
      return CFile::seek(target, SEEK_SET);
    }
    case SEEK_END:
      return CFile::seek(end + offset, SEEK_SET);
    default:
      return -1;
  }
}

int64_t CPackFile::tell() {
  int64_t position = CFile::tell();
  if (position < 0) return -1;
  int64_t relative = position - static_cast<int64_t>(info_.offset);
  if (relative < 0 || relative > static_cast<int64_t>(info_.size)) return -1;
  return relative;
}

int64_t CPackFile::size() { return isOpen() ? static_cast<int64_t>(info_.size) : -1; }

int CPackFile::close() {
  info_ = CFileInfo();
  record_.reset();
  return CFile::close();
}

bool CPackFile::list(const std::string& archivePath, std::vector<std::string>& names) {
  auto record = index(archivePath);
  if (!record) return true;
  names.clear();
  names.reserve(record->entries.size());
  for (const auto& entry : record->entries) names.push_back(entry.first);
  return false;
}

}  // namespace velkora
