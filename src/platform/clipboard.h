// The system clipboard.
#pragma once

#include <string>

namespace velkora::platform {

// Puts UTF-8 text on the clipboard. Without a display (headless) nothing
// happens. Returns true on failure.
bool setClipboardText(const std::string& utf8);

}  // namespace velkora::platform
