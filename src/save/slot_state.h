// SSlotState: everything a save slot holds, as plain data between the
// engine and the archive. Saving captures the engine into it and writes it;
// loading reads it completely (refusing a damaged file before anything
// changes) and then applies it. Defaults are those of a freshly reset
// engine, so a field missing from an older file reads as reset.
//
// Fields of the slot's root record, in write order:
//   1 auto mode allowed, 72 auto mode on, 19 auto-mode indicator per
//   message layer (name -> icon record), 2 skip allowed, 73 command skip,
//   74 control skip, 36 macro files, 71 already-read tracking, 3 the
//   current position (record), 4 the call stack (records), 6 right-click
//   allowed, 51 right-click script, 7 right-click mode, 8 its depth,
//   5 autosave mode, 9 debug mode, 39 debug level, 57 stop auto mode by
//   click, 58 by stop, 35 auto mode's syncse ids, 68 skip unread text,
//   81 avoid picture, 82 avoid window-button behaviour, 11 current message
//   layer, 12 chgmsg stack, 63 fontdefault block, 13/14/59/60 the "in",
//   "out", "show" and "hide" steps per message layer, 15 hiding allowed,
//   16 layers hiding affects, 62 backlog id, 52 backlog write by default,
//   61 backlog includes fonts, 17 backlog allowed, 37 layers hidden with
//   the backlog, 20 backlog companion per message layer, 18 click-wait
//   glyphs, 79 cursor auto-hide time, 56/78 key events without and with
//   repeat, 40..49 the ten engine-event blocks, 83 window-button blocks,
//   77 default window-button block, 33 direction-change block, 34/38/50/
//   69/70/80 Lua handler names, 24 page records, 25 page-start fonts,
//   66/67 prohibit at page start / current, 75/76 indent-or-wordparts at
//   page start / current, 26 layer histories, 53 looping effects, 28 BGM
//   recorded, 29 the BGM block, 65 key configuration, 30 variables,
//   64 layered message layers, 84 the blocks queued to run next (the wait,
//   page end and rest of an overflowed text), 85 that rest's text, 31 the
//   backlog (only when asked for).
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/caret.h"
#include "engine/text_state.h"
#include "save/serializers.h"
#include "script/script_block.h"
#include "text/backlog.h"

namespace velkora {

// Field 31: the backlog's pages (oldest first, each with its blocks and
// the font stack it started with) and its four step lists, as read. The
// restore hands them to the backlog only once the whole slot is accepted.
struct SBacklogData {
  bool present = false;
  std::vector<CBackLog::CPage> pages;
  std::vector<CBackLog::Blocks> blocks;
  std::vector<CBackLog::FontStack> fonts;
  std::array<CBackLog::TweenList, CBackLog::kStepListCount> steps;
};

struct SSlotState {
  using StepMap = std::map<std::string, CTextState::TweenList>;

  // One script position and the copy of the block at its index.
  struct Position {
    CCaret caret;
    CScriptBlock atIndex;
    bool waitedForTween = false;
  };

  bool autoAllowed = true;
  bool autoMode = false;
  std::map<std::string, CIconInfo> autoIndicators;
  bool skipAllowed = true;
  bool commandSkip = false;
  bool controlSkip = false;
  std::vector<std::string> macroFiles{"macro.iet"};
  bool alreadyReadTracking = true;
  Position current;
  std::vector<Position> callStack;
  bool rclickAllowed = true;
  std::string rclickFile = "rclick.iet";
  bool rclickMode = false;
  int32_t rclickDepth = 0;
  int32_t autosaveMode = 0;
  int32_t debugMode = 0;
  int32_t debugLevel = 0;
  bool autoStopByClick = true;
  bool autoStopByStop = true;
  std::vector<std::string> autoSyncSe;
  bool skipUnread = false;
  std::string avoidFile;
  int32_t avoidWindowButton = 1;
  std::string currentMessageLayer;
  std::vector<std::string> chgmsgStack;
  CScriptBlock fontDefaults{"fontdefault", 0};
  StepMap inSteps, outSteps, showSteps, hideSteps;
  bool hideAllowed = true;
  std::vector<std::string> hideLayers;
  bool backlogWriteByDefault = true;
  CBackLogSettings backlog;
  std::map<std::string, CGlyphInfo> glyphs;
  int32_t cursorAutoHide = 0;
  std::map<int32_t, CScriptBlock> keyEvents, keyEventsRepeat;
  CScriptBlock engineEvents[10];
  std::map<int32_t, CScriptBlock> windowButtons;
  CScriptBlock windowButtonDefault, directionChange;
  std::string luaHandlers[6];
  std::map<std::string, std::vector<CScriptBlock>> pages;
  std::map<std::string, std::vector<CScriptBlock>> pageStartFonts;
  std::map<std::string, CScriptBlock> prohibitAtStart, prohibitCurrent, indentAtStart, indentCurrent;
  std::map<std::string, std::vector<CScriptBlock>> layerHistories;
  std::map<std::string, CScriptBlock> loopingSe;
  bool bgmRecorded = false;
  CScriptBlock bgm;
  SKeyConfigData keys;
  SVariablesRecordData variables;
  std::vector<std::string> layeredMessageLayers;
  std::vector<CScriptBlock> queued;
  std::string pendingRest;
  SBacklogData backlogPages;
};

// The slot's root record from a state, with field 31 written from backlog
// when one is given, and back (field 31 into state.backlogPages). Times of
// timed waits are taken relative to now.
// readSlotState returns true when the payload is damaged; the state may
// then be half filled and must be dropped.
void writeSlotState(CArchiveWriter& out, const SSlotState& state, const CBackLog* backlog, uint32_t now);
bool readSlotState(CArchiveReader& in, SSlotState& state, uint32_t now);

// Field 31, the backlog's own record (save/backlog_record.cpp): 0 the
// pages (count, then each page's record), 1 the pages' block lists, 2 the
// pages' font stacks (count, then font property records, bottom first),
// 3..6 the step lists "backlog_down_in", "_down_out", "_up_in", "_up_out".
// The reader returns true when the record is damaged (the three lists do
// not agree, or the archive failed).
void writeBacklogRecord(CArchiveWriter& out, const CBackLog& backlog);
bool readBacklogRecord(CArchiveReader& in, SBacklogData& data);

}  // namespace velkora
