#include "platform/quit_signal.h"

#include <SDL.h>
#include <signal.h>

namespace velkora::platform {

namespace {

volatile sig_atomic_t g_quit = 0;

void onQuitSignal(int) { g_quit = 1; }

}  // namespace

void installQuitSignalHandlers() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  g_quit = 0;
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  // File reads in progress go on; waits for events (poll, select) return
  // early whatever the flag says, so the loop looks at once.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool quitRequested() { return g_quit != 0; }

}  // namespace velkora::platform
