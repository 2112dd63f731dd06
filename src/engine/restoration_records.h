// CRestorationRecords: copies of the tags that built the current scene, kept
// so that a saved game can be rebuilt by running them again through the tag
// handlers with the restoring flag on. Handlers append and edit these records
// only when they are not restoring.
//
// Filled today: the sound records (the playing looping music and the looping
// effects) and the page records of the message layers, which the text tags
// (engine/velkora_text.cpp) and the voice tags append to; saving and
// loading write and replay the whole set.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/script_block.h"
#include "text/font_property.h"

namespace velkora {

struct CRestorationRecords {
  // Message layer name -> the blocks of its current page, in order. A layer
  // has an entry from its first selection on; `rp` empties it.
  std::map<std::string, std::vector<CScriptBlock>> pages;
  // Message layer name -> the font stack in force when its current page
  // began, bottom entry first (saved as `font` blocks; fontPropertyBlock()
  // in engine/text_state.h makes them).
  std::map<std::string, std::vector<CFontProperty>> pageStartFonts;
  // Message layer name -> its last `prohibit` block as at the page start
  // and as set during the current page; `rp` moves the current one to the
  // start. The same for the slot that `indent` and `wordparts` share.
  std::map<std::string, CScriptBlock> prohibitAtStart;
  std::map<std::string, CScriptBlock> prohibitCurrent;
  std::map<std::string, CScriptBlock> indentAtStart;
  std::map<std::string, CScriptBlock> indentCurrent;
  // SE channel id -> the seplay block that loops on it; a one-shot effect
  // leaves an empty block (no name), which a restore skips.
  std::map<std::string, CScriptBlock> loopingSe;
  // The last looping splay/sxfade, valid while bgmRecorded is set; sfade and
  // span keep its gain and pan up to date.
  bool bgmRecorded = false;
  CScriptBlock bgm;
};

}  // namespace velkora
