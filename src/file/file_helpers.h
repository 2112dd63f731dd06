// Helpers on real files (not archive entries): writing, deleting, dating,
// and switching the current directory.
//
// The current directory is GameDataPath at all times, except while save
// files are written or read: writers switch to SaveDataPath with
// SaveDirectoryScope, which switches back when it ends.
//
// Paths are game names: engine-charset bytes with "\" or "/" separators.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "encoding/charset.h"

namespace velkora {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens path for binary writing ("wb"), first creating every folder named
// by a prefix that ends before a separator. With out the open stream is
// handed over; otherwise it is closed at once. Returns true on failure.
bool openForWriting(const std::string& path, FilePtr* out, int charset = engineCharset());

// Deletes a file; the C library's result (0 on success).
int removeGameFile(const std::string& path, int charset = engineCharset());

// Returns true on failure.
bool setCurrentDirectory(const std::string& path, int charset = engineCharset());

// The last-write time of a file as local calendar time; returns the local
// seconds since the epoch (0 when the file cannot be examined).
std::time_t fileTime(const std::string& path, std::tm* out, int charset = engineCharset());

// Makes SaveDataPath the current directory for its lifetime and GameDataPath
// again afterwards.
class SaveDirectoryScope {
 public:
  SaveDirectoryScope();
  ~SaveDirectoryScope();
  SaveDirectoryScope(const SaveDirectoryScope&) = delete;
  SaveDirectoryScope& operator=(const SaveDirectoryScope&) = delete;
};

}  // namespace velkora
