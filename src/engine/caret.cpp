/*
 * Resets a caret's wait conditions and queued Lua calls, leaving its position and status
 * untouched.
 */
#include "engine/caret.h"

namespace velkora {

void CCaret::clearWait() {
  targetTime = 0;
  autoAdvance = false;
  waitTextShown = false;
  waitTextSecond = false;
  waitSound = false;
  seId.clear();
  waitVideo = false;
  videoName.clear();
  syncTween = 0;
  luaCalls.clear();
}

}  // namespace velkora
