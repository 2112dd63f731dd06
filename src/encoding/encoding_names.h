// The encoding names that scripts use ("sjis", "euc", "jis", "utf8"), as
// encoding codes of encoding/encoding.h.
#pragma once

#include <string>

namespace velkora {

// The code for a script's encoding name, or 0 (unknown) for any other text.
int encodingCodeForScriptName(const std::string& name);

}  // namespace velkora
