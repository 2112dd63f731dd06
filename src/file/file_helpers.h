// Helpers on real files (not archive entries): writing, deleting, dating,
// and naming files of the save-data folder.
//
// The current directory is GameDataPath from boot to exit and never changes:
// the surface loader thread opens game files relative to it at any moment.
// Save files are reached through full paths (saveFolderPath) instead.
//
// Paths are game names: engine-charset bytes with "\" or "/" separators.
#pragma once

#include <cstddef>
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

// The last-write time of a file as local calendar time; returns the local
// seconds since the epoch (0 when the file cannot be examined).
std::time_t fileTime(const std::string& path, std::tm* out, int charset = engineCharset());
// The same for an OS path (UTF-8, "/" separators).
std::time_t fileTimeAt(const std::string& osPath, std::tm* out);

// The OS path (UTF-8, "/" separators) of a game name taken relative to the
// save-data folder; an absolute name stays as it is.
std::string saveFolderPath(const std::string& name, int charset = engineCharset());

// Creates every folder named by a prefix of osPath that ends before a "/".
void makeParentFolders(const std::string& osPath);

// Writes bytes to osPath so that it is never left half-written (see
// platform/atomic_file.h), creating missing folders first. Returns true on
// failure.
bool writeFileCreatingFolders(const std::string& osPath, const void* data, std::size_t size);

}  // namespace velkora
