// The engine's text state: which message layer is current, the font stack,
// transition steps and click-wait glyph of every message layer, the ruby
// group being collected and the glyph shown by the running wait. The text
// tags (engine/velkora_text.cpp) work on it; save data write and read it.
//
// Everything is kept per message layer name and survives switching layers:
// selecting a layer again finds its stack, steps and glyph as they were.
// The layers themselves live in the stage's named layers (CStage).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/rect.h"
#include "script/script_block.h"
#include "text/font_property.h"
#include "text/text_layer.h"

namespace velkora {

class CGlyphHolder;

// The click-wait glyph settings of a message layer (the glyph tag): the
// layer shown at click waits and, when the wait ends a page, the one shown
// instead; positions are offsets from the end of the text for homing
// glyphs.
struct CGlyphInfo {
  bool homing = false;
  bool hasGlyph = false;
  bool hasPageGlyph = false;
  std::string glyphLayer;
  std::string pageGlyphLayer;
  TPoint<int> glyphPosition;
  TPoint<int> pageGlyphPosition;

  bool operator==(const CGlyphInfo& o) const {
    return homing == o.homing && hasGlyph == o.hasGlyph && hasPageGlyph == o.hasPageGlyph &&
           glyphLayer == o.glyphLayer && pageGlyphLayer == o.pageGlyphLayer && glyphPosition == o.glyphPosition &&
           pageGlyphPosition == o.pageGlyphPosition;
  }
};

// What the backlog tags set: the message layer that page mode shows the
// pages in (also the name the scrolling view takes in the layer tree),
// whether pages keep their fonts, whether the player's backlog keys open
// page mode, the layers hidden while it lasts, and per message layer the
// companion layer hidden when it ends.
struct CBackLogSettings {
  std::string id = "backlog";
  bool includeFont = true;
  bool allow = false;
  std::set<std::string> hide;
  // Message layer name -> companion layer name (no entry: none).
  std::map<std::string, std::string> companions;
};

struct CTextState {
  using TweenList = CTextLayer::TweenList;
  using FontStack = std::deque<CFontProperty>;

  explicit CTextState(int charset) : defaults(charset) {}

  // The step list scetween names by `type` for the message layer `layer`:
  // "in", "out", "show", "hide" per layer (the backlog keeps its own four
  // lists). Null for any other type.
  TweenList* stepList(const std::string& type, const std::string& layer);

  std::string current;
  std::vector<std::string> chgmsgStack;
  // The record fontdefault builds, and its parameters merged in one block
  // (what save data keep of it).
  CFontProperty defaults;
  CScriptBlock defaultsBlock{"fontdefault", 0};
  std::map<std::string, FontStack> fontStacks;
  // Message layer name -> steps played at click waits, by rp, by scein and
  // by sceout.
  std::map<std::string, TweenList> inSteps;
  std::map<std::string, TweenList> outSteps;
  std::map<std::string, TweenList> showSteps;
  std::map<std::string, TweenList> hideSteps;
  std::map<std::string, CGlyphInfo> glyphs;

  // The ruby group: open between ruby and /ruby; requeued once /ruby had
  // to wait for a new page (the group is then recorded whole on it).
  bool rubyOpen = false;
  bool rubyRequeued = false;
  std::string rubyBase;
  std::string rubyText;

  // The rest of an overflowed text, printed by the queued print block.
  std::string pendingRest;

  // The default of rp's backlog writing (writebacklog).
  bool writeBacklog = true;
  // The backlog's settings (the backlog and backloglayer tags).
  CBackLogSettings backlog;

  // The glyph shown by the running wait: its layer path, the message layer
  // it was attached to when homing, and the holder that carries it.
  std::string waitGlyph;
  std::string waitGlyphMessageLayer;
  bool waitGlyphHoming = false;
  std::shared_ptr<CGlyphHolder> holder;
};

// A property record as the `font` block of its text form, and back.
CScriptBlock fontPropertyBlock(const CFontProperty& prop, int charset);
CFontProperty fontPropertyFromBlock(const CScriptBlock& block, int charset);

}  // namespace velkora
