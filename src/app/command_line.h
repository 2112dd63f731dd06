// Parsing the command line into the "ApplicationArguments" map.
//
// Options start with "-" ("/" starts absolute paths on this platform). An
// option's name is the rest of its word: "-s" is "s", and the engine's own
// long options such as "--headless" are stored as "-headless". An option
// takes the next word as its value unless that word is another option or the
// option is a flag (kFlagOptions); otherwise its value is empty. Words that
// follow no option are stored under "0", "1", ... in order. A later entry
// with the same key replaces an earlier one.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velkora {

std::map<std::string, std::string> parseCommandLine(const std::vector<std::string>& words);

// Options that never take a value, so that "velkora --headless GAME" keeps
// GAME as a bare word.
bool isFlagOption(const std::string& name);

}  // namespace velkora
