#include "platform/clipboard.h"

#include <SDL.h>

#include "platform/process.h"

namespace velkora::platform {

bool setClipboardText(const std::string& utf8) {
  if (isHeadless() || SDL_WasInit(SDL_INIT_VIDEO) == 0) return true;
  return SDL_SetClipboardText(utf8.c_str()) != 0;
}

}  // namespace velkora::platform
