// CEventSlots: the blocks that engine-wide events run.
//
// Each slot holds a copy of the seton... tag that filled it (file, label,
// call, handler); an empty block (no name) is an empty slot.
#pragma once

#include <map>
#include <string>

#include "script/script_block.h"

namespace velkora {

enum EngineEvent : int {
  kEventAutoModeIn,
  kEventAutoModeOut,
  kEventCommandSkipIn,
  kEventCommandSkipOut,
  kEventControlSkipIn,
  kEventControlSkipOut,
  kEventHideIn,
  kEventHideOut,
  kEventBacklogIn,
  kEventBacklogOut,
  kEventDirectionChange,
  kEngineEventCount,
};

struct CEventSlots {
  CScriptBlock engine[kEngineEventCount];
  CScriptBlock windowButtonDefault;
  std::map<int, CScriptBlock> windowButtons;
  std::map<int, CScriptBlock> keyEvents;        // fired on a decided key
  std::map<int, CScriptBlock> keyEventsRepeat;  // fired on a pushed key (with repeat)
  std::map<std::string, CScriptBlock> videoFinish;
  std::map<std::string, CScriptBlock> soundFinish;

  void clear() { *this = CEventSlots(); }
};

// The engine event named by a seton/delon tag's suffix ("automodein" ...),
// or -1.
int engineEventForSuffix(const std::string& suffix);

}  // namespace velkora
