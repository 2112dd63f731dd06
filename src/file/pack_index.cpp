// Loading archive indexes from files, the index cache and the failed-name
// set.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "file/pack_cache.h"
#include "file/pack_file.h"
#include "file/os_path.h"
#include "file/pack_format.h"
#include "encoding/charset.h"
#include "platform/fs.h"

namespace velkora {

namespace {

struct FileCaches {
  std::recursive_mutex mutex;
  // A null record remembers a path that is not a readable archive, so that
  // every failed plain-file open does not reread it; clearCaches() forgets
  // both kinds.
  std::unordered_map<std::string, std::shared_ptr<const CPackFile::CPackFileInfo>> indexes;
  std::unordered_set<std::string> failedNames;
  std::string packPath;
};

FileCaches& caches() {
  static FileCaches instance;
  return instance;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool readU32(CFile& file, uint32_t& out) {
  uint8_t bytes[4];
  if (file.read(bytes, 4) != 4) return false;
  out = le32(bytes);
  return true;
}

constexpr size_t kVersion0NameBytes = 260;

// Reads one archive file (no patches). Null when it is not an archive.
std::shared_ptr<CPackFile::CPackFileInfo> readArchive(const std::string& path) {
  CFile file;
  if (file.open(path)) return nullptr;
  const int64_t fileSize = file.size();

  uint8_t head[3];
  if (file.read(head, 3) != 3) return nullptr;
  int64_t archiveStart = 0;
  const bool mz = head[0] == 'M' && head[1] == 'Z';
  const bool elf = head[0] == 0x7F && head[1] == 'E' && head[2] == 'L';
  if (mz || elf) {
    // An archive appended to an executable: its start is stored at byte 28
    // of a Windows executable, or (when that is 0, and always for ELF) in
    // the file's last four bytes.
    uint32_t start = 0;
    if (mz && (file.seek(28, SEEK_SET) != 0 || !readU32(file, start))) return nullptr;
    if (start == 0 && (file.seek(-4, SEEK_END) != 0 || !readU32(file, start))) return nullptr;
    archiveStart = start;
    if (file.seek(archiveStart, SEEK_SET) != 0 || file.read(head, 3) != 3) return nullptr;
  } else if (head[0] == 'M') {
    return nullptr;
  }
  if (head[0] != 'p' || head[1] != 'f' || head[2] < '0' || head[2] > '9') return nullptr;
  const int version = head[2] - '0';

  auto record = std::make_shared<CPackFile::CPackFileInfo>();
  record->path = path;
  uint32_t countOrSize = 0;
  if (!readU32(file, countOrSize)) return record;

  if (version == 0) {
    uint8_t entry[kVersion0NameBytes + 8];
    for (uint32_t i = 0; i < countOrSize; ++i) {
      if (file.read(entry, sizeof entry) != sizeof entry) return nullptr;  // cut short: ignored whole
      size_t nameLength = strnlen(reinterpret_cast<const char*>(entry), kVersion0NameBytes);
      std::string name(reinterpret_cast<const char*>(entry), nameLength);
      uint32_t offset = le32(entry + kVersion0NameBytes);
      uint32_t size = le32(entry + kVersion0NameBytes + 4);
      record->entries[name] = {path, static_cast<uint32_t>(offset + archiveStart), size};
    }
    return record;
  }

  // Never trust the stored size further than the file goes.
  int64_t available = fileSize - file.tell();
  size_t blockSize = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(countOrSize, available)));
  std::vector<uint8_t> block(blockSize);
  block.resize(file.read(block.data(), blockSize));
  for (PackIndexEntry& e : decodePackIndexBlock(block.data(), block.size(), version)) {
    record->entries[std::move(e.name)] = {path, e.offset, e.size};
  }
  if (packVersionScrambled(version)) {
    record->scrambled = true;
    record->key = packScrambleKey(block.data(), block.size());
  }
  return record;
}

// The patch numbers that may exist beside an archive: one folder listing
// instead of a thousand failed opens (each of which would also search the
// folder ignoring case).
std::vector<int> patchCandidates(const std::string& archivePath) {
  const std::string os = toOsPath(archivePath, engineCharset());
  const size_t slash = os.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : os.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? os : os.substr(slash + 1);
  std::vector<int> numbers;
  for (const std::string& name : platform::listDirectory(folder)) {
    if (name.size() != base.size() + 4 || name[base.size()] != '.' ||
        strncasecmp(name.c_str(), base.c_str(), base.size()) != 0) {
      continue;
    }
    const char* digits = name.c_str() + base.size() + 1;
    if (std::isdigit(static_cast<unsigned char>(digits[0])) && std::isdigit(static_cast<unsigned char>(digits[1])) &&
        std::isdigit(static_cast<unsigned char>(digits[2]))) {
      numbers.push_back(std::atoi(digits));
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::shared_ptr<const CPackFile::CPackFileInfo> loadLocked(const std::string& path, bool patches) {
  FileCaches& c = caches();
  auto cached = c.indexes.find(path);
  if (cached != c.indexes.end()) return cached->second;

  std::shared_ptr<CPackFile::CPackFileInfo> record = readArchive(path);
  if (record && patches) {
    char suffix[16];
    for (int n : patchCandidates(path)) {
      std::snprintf(suffix, sizeof suffix, ".%03d", n);
      auto patch = loadLocked(path + suffix, false);
      if (!patch) continue;
      for (const auto& entry : patch->entries) record->entries[entry.first] = entry.second;
    }
  }
  c.indexes[path] = record;
  return record;
}

}  // namespace

std::recursive_mutex& fileCacheMutex() { return caches().mutex; }

std::string packPath() {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  return caches().packPath;
}

void setPackPath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  caches().packPath = path;
}

std::shared_ptr<const CPackFile::CPackFileInfo> CPackFile::loadIndex(const std::string& archivePath, bool patches) {
  if (archivePath.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  return loadLocked(archivePath, patches);
}

void CPackFile::clearCaches() {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  caches().indexes.clear();
  caches().failedNames.clear();
}

namespace pack_cache {

std::shared_ptr<const CPackFile::CPackFileInfo> cachedIndex(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  auto it = caches().indexes.find(path);
  return it == caches().indexes.end() ? nullptr : it->second;
}

bool isFailedName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  return caches().failedNames.count(name) != 0;
}

void addFailedName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(fileCacheMutex());
  caches().failedNames.insert(name);
}

}  // namespace pack_cache

}  // namespace velkora
