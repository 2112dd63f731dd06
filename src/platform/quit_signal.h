// SIGTERM and SIGINT as a request to end the game through its normal exit
// path (exit save included), the same way as closing the window.
//
// The handlers only note the request; the frame loop asks quitRequested()
// once a frame (and its idle waits are short enough for that to be within
// a fraction of a second).
#pragma once

namespace velkora::platform {

// Installs the handlers (again after a test reset them). SDL's own handlers
// for these signals are turned off (SDL_HINT_NO_SIGNAL_HANDLERS) so that
// there is one way out.
void installQuitSignalHandlers();
// Whether SIGTERM or SIGINT arrived since the handlers were installed.
bool quitRequested();

}  // namespace velkora::platform
