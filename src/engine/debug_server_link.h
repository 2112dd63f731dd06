// The engine's debug HTTP server (engine/velkora_debug.cpp). The server is
// kept beside the engine, one per engine, and used on the engine thread
// only; the debug tag starts it and the frame update polls it.
#pragma once

#include <cstdint>
#include <string>

namespace velkora {

class CVelkora;

// Replaces the engine's server by a new one on port (loopback only) that
// serves static files from root.
void startDebugServer(CVelkora& engine, uint16_t port, const std::string& root);
// One non-blocking round of the engine's server, when it has one.
void pollDebugServer(CVelkora& engine);
// Closes the engine's server and its connections (engine destruction).
void stopDebugServer(CVelkora& engine);

}  // namespace velkora
