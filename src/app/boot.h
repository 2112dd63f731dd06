// Boot: everything between process start and the creation of the window.
//
// bootConfiguration() parses the command line, fixes the game folder (and
// makes it the current directory), chooses the pack archive, reads
// system.ini into CDynamicVariables, sets the engine charset, applies the
// single-instance and screen-saver rules and prepares the save folder. It
// says whether the program should go on or end quietly.
#pragma once

#include <string>
#include <vector>

#include "app/ini.h"

namespace velkora {

enum class BootOutcome {
  Continue,  // open the window and start the game
  Exit,      // end quietly (second instance, screen-saver request)
  Failed,    // no game to start: the named game folder or archive is missing or unreadable
};

// words: the command-line arguments without the program name.
// executable: the running executable's full path. On Failed, error (when
// given) says why, in English; nothing was written anywhere.
BootOutcome bootConfiguration(const std::vector<std::string>& words, const std::string& executable,
                              std::string* error = nullptr);

// Stores the defaults of every "ini.*" key, then the values of ini's
// "WINDOWS" section that are not empty.
void storeIniSettings(const CIni& ini);

// The text shown when the boot script cannot be loaded (UTF-8).
std::string bootFailureReport();

// The message shown when the window cannot be created (UTF-8).
extern const char kWindowFailureMessage[];
// The caption of both boot-failure boxes.
extern const char kBootErrorCaption[];

// UTF-8 OS forms of the game and save folders (GameDataPath and
// SaveDataPath themselves are in the engine charset for scripts).
inline const char kGameDataPathOs[] = "os.GameDataPath";
inline const char kSaveDataPathOs[] = "os.SaveDataPath";

}  // namespace velkora
