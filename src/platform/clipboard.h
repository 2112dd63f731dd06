// The system clipboard.
//
// Without a display (headless) the run keeps a clipboard of its own, so
// that what a game writes can be pasted back within the same run.
#pragma once

#include <string>

namespace velkora::platform {

// Puts UTF-8 text on the clipboard. Returns true on failure.
bool setClipboardText(const std::string& utf8);

// The clipboard's text (UTF-8) into out; empty when it holds no text.
// Returns true on failure.
bool getClipboardText(std::string& out);

}  // namespace velkora::platform
