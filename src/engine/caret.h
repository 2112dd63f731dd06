// CCaret: a script position record - where the script is, what state it is
// in and what it waits for. The engine has one current record; the call
// stack is a deque of saved ones, so a return also restores the state the
// caller was in (a right-click menu returns to the click wait it left).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "script/script_block.h"

namespace velkora {

// The engine status: what drives the script state machine.
enum class STATUS : int {
  RUN = 0,
  CLICK_WAIT = 1,
  TRANSITION_WAIT = 2,
  STOP = 3,
  TIME_WAIT = 4,
  HIDE = 5,
  BACKLOG = 6,
  VIDEO_WAIT = 7,
  HTTP_WAIT = 8,
  DIALOG = 9,
  HELD_10 = 10,  // 10-12: held by Lua; only setScriptStatus leaves them
  HELD_11 = 11,
  HELD_12 = 12,
  LOADING = 13,
  EXIT = 14,
};

// A Lua event handler waiting to be called on behalf of an event.
struct CPendingLuaCall {
  std::string function;
  std::map<std::string, std::string> params;
};

class CCaret {
 public:
  // Clears every wait condition and pending Lua call (a fresh wait state);
  // the position and status stay.
  void clearWait();

  std::string file;
  int32_t index = 0;  // next block to execute
  // The status is an integer because Lua may set any number.
  int status = static_cast<int>(STATUS::RUN);
  int previousStatus = static_cast<int>(STATUS::RUN);

  uint32_t targetTime = 0;       // frame-clock ms; 0 = none
  bool autoAdvance = false;      // targetTime was set by automatic mode
  bool waitTextShown = false;    // until the message layer has displayed its text
  bool waitTextSecond = false;   // until the message layer's second completion state
  bool waitSound = false;        // until the sound effect seId ends
  std::string seId;
  bool waitVideo = false;        // until the video videoName ends
  std::string videoName;
  uint64_t syncTween = 0;        // until this sync tween completes (engine serial; 0 = none)
  std::deque<CPendingLuaCall> luaCalls;
  CScriptBlock currentBlock;     // copy of the block last taken from the file
  // Set on a position saved for a call made while the click-wait glyph was
  // showing (an event handler during a wait): the glyph comes back when the
  // call returns. Transient, never saved.
  bool glyphShown = false;
};

}  // namespace velkora
