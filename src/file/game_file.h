// Reading a whole game file in one call.
#pragma once

#include <string>

namespace velkora {

// Reads the game file name (plain folder, pack archives and patches, magic
// paths) into out. Returns true on failure.
bool readGameFile(const std::string& name, std::string& out);

// Names the engine looks up again and again (macro files at every unknown
// tag) and that could not be opened join the file layer's set of failed
// names: they keep failing until the caches are emptied (file
// command=clear_cache), even if the file is created later.
bool isRememberedMissing(const std::string& name);
void rememberMissing(const std::string& name);

}  // namespace velkora
