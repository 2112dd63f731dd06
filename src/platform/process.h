// Process-level services: the single-instance lock, message boxes and the
// user's standard folders.
#pragma once

#include <string>

namespace velkora::platform {

// Headless runs have no display: message boxes print to standard error.
void setHeadless(bool headless);
bool isHeadless();

enum class MessageIcon { None, Error, Warning, Information };

// Shows a modal message box with an OK button (texts in UTF-8). Headless, or
// when no display can be opened, the caption and text go to standard error.
void showMessageBox(const std::string& caption, const std::string& text, MessageIcon icon);

// Takes the process-wide lock called name (a lock file under
// $XDG_RUNTIME_DIR, else /tmp, held with flock until the process ends).
// Returns false when another process already holds it.
bool acquireInstanceLock(const std::string& name);

// Standard folders (UTF-8, no trailing "/"): the user's data folder
// ($XDG_DATA_HOME or ~/.local/share), documents folder (XDG documents,
// default ~/Documents), desktop (~/Desktop) and home.
std::string userDataFolder();
std::string userDocumentsFolder();
std::string userDesktopFolder();
std::string userHomeFolder();

// The kernel version as "major.minor".
std::string kernelVersion();

// The operating system this build runs on, in lower case ("linux").
std::string platformName();

}  // namespace velkora::platform
