// The inspector: a page built into the engine that the debug server
// answers at "/inspector" when the game gives no static root. It reads the
// variables and the script position through the server's "var" and
// "trace" routes and runs Lua through its POST route; it needs no other
// file.
#pragma once

#include <string>

namespace velkora {

// The page (HTML with its style and script), UTF-8.
const std::string& inspectorPage();

}  // namespace velkora
