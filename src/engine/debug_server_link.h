// The engine's debug HTTP server (engine/velkora_debug.cpp). The server is
// kept beside the engine, one per engine, and used on the engine thread
// only; the debug tag starts it and the frame update polls it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace velkora {

class CVelkora;
class CCaret;

// Replaces the engine's server by a new one on port (loopback only) that
// serves static files from root.
void startDebugServer(CVelkora& engine, uint16_t port, const std::string& root);
// One non-blocking round of the engine's server, when it has one.
void pollDebugServer(CVelkora& engine);
// Closes the engine's server and its connections (engine destruction).
void stopDebugServer(CVelkora& engine);

// The debugger link (made by the debug tag in mode 2): once per frame in
// mode 2 the log text gathered since the last frame goes out, then the link
// is polled.
void pollDebuggerLink(CVelkora& engine);
// Sends "EXIT" and closes the link (engine destruction).
void closeDebuggerLink(CVelkora& engine);

// The file a debug skip was asked for in (debugSkip records it beside the
// target): the skip ends at the first wait at or after the target in that
// file, also when the wait comes from a macro or script it called.
void setDebugSkipFile(const CVelkora& engine, const std::string& file);
const std::string& debugSkipFile(const CVelkora& engine);
// Whether a wait at this position reaches the target: the position in the
// skip's file is the caret, or the most recent call made from that file.
bool debugSkipReached(const CCaret& caret, const std::deque<CCaret>& callStack, const std::string& file,
                      int32_t target);

}  // namespace velkora
