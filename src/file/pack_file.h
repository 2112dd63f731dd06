// CPackFile: a file object that reads a plain file or one entry of a pack
// archive, and the process-wide archive index cache.
//
// open(name) tries, in order: the plain file; the main archive (packPath())
// with its patches; archives named by a folder prefix of the name
// ("voice\ch1.pfs\a.ogg" and "voice\ch1\a.ogg" both reach entry "a.ogg" of
// voice\ch1.pfs). A plain file always wins over an archive entry. Names that
// failed the prefix search are remembered until clearCaches().
//
// Reads never leave the entry; positions (seek, tell) are relative to the
// entry's first byte; entries of scrambled archives are descrambled as they
// are read unless setRaw(true).
//
// Thread safety: a file object belongs to one thread; the index cache, the
// failed-name set and the magic path table are shared with the surface
// loader thread and guarded by one mutex (fileCacheMutex()).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "file/file.h"

namespace velkora {

class CPackFile : public CFile {
 public:
  // Where an entry's bytes lie. For a plain file: ("", 0, file size).
  struct CFileInfo {
    std::string archivePath;  // the file that holds the bytes
    uint32_t offset = 0;      // absolute position of the first byte in that file
    uint32_t size = 0;
  };

  // One archive's index, shared by every open entry of that archive.
  struct CPackFileInfo {
    std::string path;
    std::unordered_map<std::string, CFileInfo> entries;  // exact, case-sensitive names
    bool scrambled = false;
    std::array<uint8_t, 20> key{};  // meaningful only when scrambled
  };

  CPackFile() = default;
  ~CPackFile() override = default;

  std::shared_ptr<CFile> clone(bool copyState) const override;
  bool open(const std::string& name) override;
  size_t read(void* buffer, size_t count) override;
  int seek(int64_t offset, int origin) override;
  int64_t tell() override;
  int64_t size() override;
  int close() override;

  // The archive the open entry comes from ("" for a plain file).
  const std::string& archivePath() const { return info_.archivePath; }
  const CFileInfo& fileInfo() const { return info_; }
  // Every entry name of an archive, patches merged. Returns true on failure.
  bool list(const std::string& archivePath, std::vector<std::string>& names);
  // Reads stay scrambled when raw is set.
  void setRaw(bool raw) { raw_ = raw; }
  // After a successful open: whether only the letter-case-blind search of the
  // game folder found the file (the scenario names it with other cases).
  bool openedIgnoringCase() const { return openedIgnoringCase_; }

  // Opens one entry of a given archive (patches merged), bypassing plain
  // files and the main archive. Returns true on failure.
  bool openInArchive(const std::string& archivePath, const std::string& entryName);

  // The index of an archive, loaded once and then cached; null when the file
  // is not a readable archive. With patches, P.000 ... P.999 are merged in
  // ascending order, later ones replacing entries of earlier ones.
  static std::shared_ptr<const CPackFileInfo> loadIndex(const std::string& archivePath, bool patches);
  static std::shared_ptr<const CPackFileInfo> index(const std::string& archivePath) {
    return loadIndex(archivePath, true);
  }

  // Empties the index cache and the failed-name set, so that archives
  // written since become visible.
  static void clearCaches();

 protected:
  // Opens entry info of an archive whose index is record. False on success.
  bool openEntry(const CFileInfo& info, std::shared_ptr<const CPackFileInfo> record);
  bool openPlain(const std::string& name, bool ignoreCase);
  bool openFromArchives(const std::string& name);
  void copyPackStateFrom(const CPackFile& other);

 private:
  bool lookupPrefixArchives(const std::string& name, bool loadMissing);

  CFileInfo info_;
  std::shared_ptr<const CPackFileInfo> record_;
  bool raw_ = false;
  bool openedIgnoringCase_ = false;
};

// The archive that bare names are looked up in (set at boot).
std::string packPath();
void setPackPath(const std::string& path);

// The one mutex guarding the index cache, the failed-name set and the magic
// path table.
std::recursive_mutex& fileCacheMutex();

// The extension of archive files.
inline const char kPackExtension[] = ".pfs";

}  // namespace velkora
