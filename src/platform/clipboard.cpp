#include "platform/clipboard.h"

#include <SDL.h>

#include "platform/process.h"

namespace velkora::platform {

namespace {

// The clipboard of a run without a display (the engine thread only).
std::string& ownClipboard() {
  static std::string text;
  return text;
}

bool hasDisplay() { return !isHeadless() && SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

bool setClipboardText(const std::string& utf8) {
  if (!hasDisplay()) {
    ownClipboard() = utf8;
    return false;
  }
  return SDL_SetClipboardText(utf8.c_str()) != 0;
}

bool getClipboardText(std::string& out) {
  out.clear();
  if (!hasDisplay()) {
    out = ownClipboard();
    return false;
  }
  char* text = SDL_GetClipboardText();
  if (!text) return true;
  out = text;
  SDL_free(text);
  return false;
}

}  // namespace velkora::platform
