// File-system access for the rest of the engine: every call that touches the
// OS's files goes through here. Paths are UTF-8 with "/" separators; callers
// convert game names (engine charset, "\" separators) first (see
// file/os_path.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace velkora::platform {

// fopen with one addition for reading: when the exact path does not exist
// and ignoreCase is set, each path component is looked up again ignoring
// ASCII case, because games are written on case-insensitive file systems.
// Only regular files open, in any mode: a FIFO or device is refused without
// blocking. Returns null on failure.
std::FILE* openFile(const std::string& path, const char* mode, bool ignoreCase = true);

// Resolves a path case-insensitively as openFile does; returns the path as it
// exists on disk, or the input unchanged when nothing matches.
std::string resolvePathCase(const std::string& path);

bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
// Creates one folder; returns true on failure (an existing folder is success).
bool makeDirectory(const std::string& path);
// Creates the folder and every missing folder above it; returns true on
// failure. Existing folders are left as they are.
bool makeDirectories(const std::string& path);
// A folder whose entries can be listed and opened.
bool isReadableDirectory(const std::string& path);
// Deletes a file; returns the C library's result (0 on success).
int removeFile(const std::string& path);
// Returns true on failure.
// Only boot calls this, before any other thread starts: the surface loader
// opens game files relative to the current directory at any time.
bool setCurrentDirectory(const std::string& path);
std::string currentDirectory();
// Last-write time of a file as seconds since the epoch; false when the file
// cannot be examined.
bool fileModificationTime(const std::string& path, std::time_t& out);
// Regular files under root (recursively), as paths relative to root with "/"
// separators. Order is unspecified.
std::vector<std::string> listFilesRecursive(const std::string& root);

// Names of the entries of one folder (not recursive; no "." or "..").
std::vector<std::string> listDirectory(const std::string& folder);

// Full path of the running executable ("" when it cannot be determined).
std::string executablePath();
// An environment variable, or "" when unset.
std::string environment(const char* name);

}  // namespace velkora::platform
