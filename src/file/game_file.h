// Reading a whole game file in one call.
#pragma once

#include <string>

namespace velkora {

// Reads the game file name (plain folder, pack archives and patches, magic
// paths) into out. Returns true on failure.
bool readGameFile(const std::string& name, std::string& out);

}  // namespace velkora
