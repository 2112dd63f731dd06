// CRestorationRecords: copies of the tags that built the current scene, kept
// so that a saved game can be rebuilt by running them again through the tag
// handlers with the restoring flag on. Handlers append and edit these records
// only when they are not restoring.
//
// Filled today: the sound records (the playing looping music and the looping
// effects) and the page records that the voice tags append to. Text tags
// append their blocks to the same page records as they arrive; saving and
// loading write and replay the whole set.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/script_block.h"

namespace velkora {

struct CRestorationRecords {
  // Message layer name -> the blocks of its current page, in order.
  std::map<std::string, std::vector<CScriptBlock>> pages;
  // SE channel id -> the seplay block that loops on it; a one-shot effect
  // leaves an empty block (no name), which a restore skips.
  std::map<std::string, CScriptBlock> loopingSe;
  // The last looping splay/sxfade, valid while bgmRecorded is set; sfade and
  // span keep its gain and pan up to date.
  bool bgmRecorded = false;
  CScriptBlock bgm;
};

}  // namespace velkora
