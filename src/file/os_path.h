// Turning game file names into OS paths.
//
// Game names are byte strings in the engine charset with "\" (or "/") as the
// separator. The OS wants UTF-8 with "/". A Shift_JIS or EUC-JP name is
// converted to UTF-8; because a Shift_JIS trail byte may equal "\" (0x5C),
// separators are only recognised on character boundaries.
#pragma once

#include <string>

namespace velkora {

// The UTF-8 form of a game name, with "/" separators.
std::string toOsPath(const std::string& name, int charset);

// The name's own bytes with "/" separators, for files whose names were
// written to disk in a legacy encoding. Equal to toOsPath for UTF-8 names.
std::string toOsPathRaw(const std::string& name, int charset);

// Replaces every "\" that starts a character (in the given charset) by "/".
std::string slashesToOs(const std::string& name, int charset);

}  // namespace velkora
