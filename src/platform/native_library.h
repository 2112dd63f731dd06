// Native libraries that games load with callnative, and opening URLs.
#pragma once

#include <string>

namespace velkora::platform {

// Loads a shared library once per path (later calls return the same handle)
// and keeps it until unloadNativeLibraries(). A bare name is looked up in
// the current folder (the game folder), never in the system's library path;
// a name ending in ".dll" is also tried with ".so". Returns null on failure.
void* loadNativeLibrary(const std::string& path);
// The address of an exported symbol, or null.
void* nativeSymbol(void* library, const char* name);
// Unloads every library loaded above (at exit).
void unloadNativeLibraries();

// Opens a URL or file with the desktop's default handler (xdg-open),
// started directly, never through a shell. Returns true on failure.
bool openWithDesktop(const std::string& target);

// Opens file the way a desktop shell would: an executable program is started
// with options as its arguments (split at blanks, double quotes group; no
// shell is involved), anything else goes to the desktop's handler. With
// wait the call returns when the started process has ended. Returns true on
// failure.
bool shellExecute(const std::string& file, const std::string& options, bool wait);

}  // namespace velkora::platform
