// The text tags and message layers: the current message layer, font stacks,
// transition steps, ruby and links, the click-wait glyph, overflow into a
// new page, and the page records that saves and the backlog replay.
#include <algorithm>
#include <cstdio>

#include "display/layer_history.h"
#include "display/velkora_layer.h"
#include "display/easing.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/velkora.h"
#include "file/velkora_pack_file.h"
#include "render/stage.h"
#include "text/backlog.h"
#include "text/glyph_holder.h"
#include "text/linkable_text_layer.h"
#include "variables/tag_text.h"

namespace velkora {

namespace {

// Message formats for tagMessage; kTooWide, kOverflow, kLayerChanged and kNoChgmsgPair carry one
// %s that withText fills with engine-charset text.
const char kTooWide[] = "このシナリオブロックは単体で一行に収まらないため無視されます。(%s)";
const char kOverflow[] = "メッセージレイヤーがあふれました。(%s)";
const char kNoFontPair[] = "対になるfontタグが見つかりません。";
const char kRubyTwice[] = "rubyタグは二重にできません。";
const char kNoRubyPair[] = "対になるrubyタグが見つかりません。";
const char kLayerChanged[] = "メッセージレイヤーが %s に変更されました。";
const char kNoChgmsgPair[] = "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは %s です。";

// Marks the print block that continues an overflowed text: its text is
// taken from the text state, so that the "$" expansion every block goes
// through cannot change it a second time.
const char kRestParam[] = "\vrest";

// A UTF-8 message with one %s filled by engine-charset text.
std::string withText(const char* format, const std::string& text) {
  // The format is taken as UTF-8 already and only the text is converted. Only the first %s is
  // replaced, and a format without one comes back unchanged: "A(%s)" with text "xy" gives "A(xy)".
  std::string message(format);
  const size_t at = message.find("%s");
  if (at == std::string::npos) return message;
  return message.replace(at, 2, charsetToUtf8(text, engineCharset()));
}

// The characters of text (engine charset), one string each.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  const int charset = engineCharset();
  // charLength gives the byte length of the character at pos in the engine charset, so a
  // multi-byte character stays whole: a two-byte character followed by "a" gives two strings, of
  // two bytes and one.
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = charLength(text.data() + pos, text.size() - pos, charset);
    out.push_back(text.substr(pos, length));
    pos += length;
  }
  return out;
}

// Used by prohibit and wordparts to turn a parameter string into the per-character set the text
// layer takes.
CTextLayer::CharSet characterSet(const std::string& text) {
  const std::vector<std::string> list = characters(text);
  return CTextLayer::CharSet(list.begin(), list.end());
}

// An absent key counts as off, whatever getBool would give for a missing key.
bool flagOn(const CScriptBlock& b, const std::string& key) { return b.has(key) && b.getBool(key); }

}  // namespace

// ---------------------------------------------------------------------------
// Text state helpers

CTextState::TweenList* CTextState::stepList(const std::string& type, const std::string& layer) {
  // operator[] creates an empty list for a layer on first use. An unknown type gives nullptr,
  // which tagScetween treats as nothing to add.
  if (type == "in") return &inSteps[layer];
  if (type == "out") return &outSteps[layer];
  if (type == "show") return &showSteps[layer];
  if (type == "hide") return &hideSteps[layer];
  return nullptr;
}

// Item 0 is skipped and the rest is read as key and value pairs; a trailing odd item is dropped.
// Items [x, size, 20, color, red] give size=20 and color=red.
CScriptBlock fontPropertyBlock(const CFontProperty& prop, int charset) {
  const std::vector<std::string> items = splitList(prop.toTagText(), ",", "\\", charset);
  CScriptBlock block("font", 0);
  for (size_t i = 1; i + 1 < items.size(); i += 2) block.set(items[i], items[i + 1]);
  return block;
}

CFontProperty fontPropertyFromBlock(const CScriptBlock& block, int charset) {
  // Starts from a fresh property for the charset, so only the block's own parameters differ from
  // it.
  CFontProperty prop(charset);
  prop.apply(block.params());
  return prop;
}

// ---------------------------------------------------------------------------
// Message layers

void CVelkora::resetText() {
  // Replaces the whole text state, with a fresh glyph holder, so no font stack, step list, ruby
  // group or glyph setting survives a reset.
  text_ = std::make_unique<CTextState>(engineCharset());
  text_->holder = std::make_shared<CGlyphHolder>();
  // Both the at-start and the current prohibit and indent records go, together with every page
  // record below.
  for (auto* map : {&records_.prohibitAtStart, &records_.prohibitCurrent, &records_.indentAtStart,
                    &records_.indentCurrent}) {
    map->clear();
  }
  records_.pages.clear();
  records_.pageStartFonts.clear();
  // The registry starts with these two: the default layer and the
  // backlog's.
  selectMessageLayer("backlog", -1);
  // The default layer is selected last because selectMessageLayer makes its argument current; the
  // reset leaves "" as the current layer.
  selectMessageLayer("", -1);
}

std::shared_ptr<CLinkableTextLayer> CVelkora::messageLayer(const std::string& name) const {
  // Null when the stage has no layer of that name or its object is not a linkable text layer.
  CStage::CNamedLayer* entry = stage_->namedLayer(name);
  return entry ? std::dynamic_pointer_cast<CLinkableTextLayer>(entry->object) : nullptr;
}

std::shared_ptr<CLinkableTextLayer> CVelkora::ensureMessageLayer(const std::string& name) {
  if (std::shared_ptr<CLinkableTextLayer> layer = messageLayer(name)) return layer;
  const std::shared_ptr<IGraphicsRenderer>& renderer = stage_->rendererPtr();
  // A new layer gets its own font renderer reading through pack files. It takes its randomness
  // from the engine's random_ and starts with the default font. It is registered as not layered.
  auto font = std::make_shared<CFontRenderer>(renderer, std::make_shared<CVelkoraPackFileFactory>(), engineCharset());
  auto layer = std::make_shared<CLinkableTextLayer>(renderer, font, engineCharset());
  layer->setRandomSource([this] { return static_cast<uint32_t>(random_.next()); });
  layer->setProperty(text_->defaults);
  stage_->setNamedLayer(name, layer, false);
  return layer;
}

// Always yields a layer: if the current name is missing from the stage, it is made again.
CLinkableTextLayer& CVelkora::currentMessageLayer() { return *ensureMessageLayer(text_->current); }

void CVelkora::setMessageLayerLayered(const std::string& name, bool layered) {
  CStage::CNamedLayer* entry = stage_->namedLayer(name);
  // Nothing happens for an unknown name or an unchanged flag, so repeated calls add no duplicate
  // tree children.
  if (!entry || entry->layered == layered) return;
  entry->layered = layered;
  const std::shared_ptr<CVelkoraLayer>& root = stage_->root();
  if (layered) {
    // In the tree the layer is the page of a single-page content layer, so
    // layer tags write it directly and nothing clones it.
    auto holder = std::make_shared<CVelkoraLayer>(stage_->rendererPtr(), stage_->surfacesPtr(),
                                                  CLayerSet::KIND_CONTENT, entry->object, this);
    holder->setSinglePage(true);
    root->setChildNow(name, holder);
    layerHistory_->forget(name);
  } else {
    // On leaving the tree, the child is removed only when its fore page is still this text layer,
    // so a layer put under the same name since then stays.
    auto* set = dynamic_cast<CLayerSet*>(root->find(name).get());
    if (set && set->forePage() == entry->object) root->setChildNow(name, nullptr);
  }
}

void CVelkora::selectMessageLayer(const std::string& name, int layered) {
  // A negative layered leaves the layer's layered state as it is.
  std::shared_ptr<CLinkableTextLayer> layer = ensureMessageLayer(name);
  if (layered >= 0) setMessageLayerLayered(name, layered != 0);
  // Only the first selection of a name gives it the default font, a one-entry font stack and a
  // page record; later selections keep its current font.
  if (text_->fontStacks.count(name) == 0) {
    layer->setProperty(text_->defaults);
    text_->fontStacks[name] = CTextState::FontStack{text_->defaults};
    // The page-start font stack marks the layer's page record as existing
    // (the block list itself is made by the first recorded block).
    records_.pageStartFonts[name] = {text_->defaults};
  }
  text_->current = name;
  // The script variable mirrors the current layer's name.
  variables_.setString("s.current_message_layer", name);
}

// Records always go to the current layer's page; the list is made by the first append.
void CVelkora::appendPageRecord(const CScriptBlock& block) { records_.pages[text_->current].push_back(block); }

void CVelkora::setMessageLayersHidden(bool hidden) {
  // Acts on every named layer that is a text layer, the backlog's included.
  for (const auto& entry : stage_->namedLayers()) {
    if (auto* layer = dynamic_cast<CTextLayer*>(entry.second.object.get())) layer->setHiddenByEngine(hidden);
  }
}

void CVelkora::queueNext(const std::vector<CScriptBlock>& blocks) {
  // Pushing in reverse at the front runs the blocks in their given order before anything queued
  // earlier: injected [X] with [@, rp, print] becomes [@, rp, print, X].
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) injected_.push_front(*it);
}

// ---------------------------------------------------------------------------
// Click waits

bool CVelkora::displayFinished() const {
  // A current layer that does not exist counts as finished, so a wait cannot hang on it.
  std::shared_ptr<CLinkableTextLayer> layer = messageLayer(text_->current);
  return !layer || layer->isShowDone();
}

void CVelkora::finishDisplay() {
  if (std::shared_ptr<CLinkableTextLayer> layer = messageLayer(text_->current)) layer->finishShow();
}

bool CVelkora::clearFinished() const {
  std::shared_ptr<CLinkableTextLayer> layer = messageLayer(text_->current);
  return !layer || layer->isClearDone();
}

void CVelkora::beginClickWaitText() {
  CLinkableTextLayer& layer = currentMessageLayer();
  // The layer's running steps are stopped before the new show starts. While skipping, an empty
  // step list shows the text without the in steps.
  layer.stopAndUnarrange();
  if (isSkipping() || isDebugSkipping()) {
    layer.showText(CTextLayer::TweenList(), true);
  } else {
    layer.showText(text_->inSteps[text_->current], true);
  }
  beginClickGlyph();
}

void CVelkora::beginClickGlyph() {
  // Any glyph still shown is put away first, so at most one wait glyph is out.
  endClickGlyph();
  auto info = text_->glyphs.find(text_->current);
  if (info == text_->glyphs.end()) return;
  const CGlyphInfo& glyph = info->second;
  // A wait that ends the page shows the page glyph.
  bool pageEnds = false;
  // The block that runs after the wait decides: the injected queue goes first, otherwise the block
  // at the caret. If that block is rp, the page glyph is chosen.
  if (!injected_.empty()) {
    pageEnds = injected_.front().name() == "rp";
  } else if (current_ && caret_.index >= 0 && caret_.index < static_cast<int32_t>(current_->blocks.size())) {
    pageEnds = current_->blocks[static_cast<size_t>(caret_.index)].name() == "rp";
  }
  std::string name;
  TPoint<int> position;
  // A page end without a page glyph falls back to the ordinary glyph; with neither, nothing is
  // shown.
  if (pageEnds && glyph.hasPageGlyph) {
    name = glyph.pageGlyphLayer;
    position = glyph.pageGlyphPosition;
  } else if (glyph.hasGlyph) {
    name = glyph.glyphLayer;
    position = glyph.glyphPosition;
  } else {
    return;
  }
  const std::shared_ptr<CVelkoraLayer>& root = stage_->root();
  std::shared_ptr<ILayer> layer = root->find(name);
  // If the named layer is missing, waitGlyph stays empty and isClickGlyphShown reports no glyph.
  if (!layer) return;
  text_->waitGlyph = name;
  text_->waitGlyphHoming = glyph.homing;
  layer->setVisible(true);
  // A glyph that does not home stays in the tree at its own place and is only made visible.
  if (!glyph.homing) return;
  layer->setLeft(static_cast<float>(position.x));
  layer->setTop(static_cast<float>(position.y));
  // A homing glyph is taken out of the tree, given its configured offset and attached through the
  // holder to the current message layer. The layer's name is kept so endClickGlyph detaches it
  // from that layer even after the current layer changes.
  root->setChildNow(name, nullptr);
  text_->holder->setContent(layer);
  text_->waitGlyphMessageLayer = text_->current;
  currentMessageLayer().attachGlyph(text_->holder);
}

bool CVelkora::isClickGlyphShown() const { return !text_->waitGlyph.empty(); }

void CVelkora::endClickGlyph() {
  if (text_->waitGlyph.empty()) return;
  const std::string name = text_->waitGlyph;
  // The name is cleared before the layer is put back, so a second call returns at once.
  text_->waitGlyph.clear();
  const std::shared_ptr<CVelkoraLayer>& root = stage_->root();
  if (!text_->waitGlyphHoming) {
    if (std::shared_ptr<ILayer> layer = root->find(name)) layer->setVisible(false);
    return;
  }
  // Detached from the layer it was attached to, which may no longer be the current one.
  if (std::shared_ptr<CLinkableTextLayer> owner = messageLayer(text_->waitGlyphMessageLayer)) {
    owner->attachGlyph(nullptr);
  }
  std::shared_ptr<ILayer> layer = text_->holder->content();
  text_->holder->setContent(nullptr);
  if (!layer) return;
  layer->setVisible(false);
  // A layer made under the same name meanwhile keeps its place.
  if (!root->find(name)) root->setChildNow(name, layer);
}

// ---------------------------------------------------------------------------
// Printing

void CVelkora::tagPrint(const CScriptBlock& b, bool restoring) {
  // Printing takes the block's data unless it is an overflow continuation. In that case the text
  // comes from pendingRest, which is cleared so it is used once.
  std::string data = b.get("data");
  if (b.has(kRestParam)) {
    data = text_->pendingRest;
    text_->pendingRest.clear();
  }
  // Text inside an open ruby group is only collected; /ruby prints it. The record gets the real
  // data without the marker, so a replay prints it as plain text.
  if (text_->rubyOpen || isDebugSkipping()) {
    // Collected for the ruby group, or left out by the debugger's skip.
    if (text_->rubyOpen) text_->rubyBase += data;
    if (!restoring) {
      CScriptBlock part = b;
      part.erase(kRestParam);
      part.set("data", data);
      appendPageRecord(part);
    }
    return;
  }
  CLinkableTextLayer& layer = currentMessageLayer();
  std::string rest = data;
  std::string printed;
  for (;;) {
    size_t at = 0;
    // printText returns zero or more when all of rest fits. It returns -1 for a piece too wide for
    // a line and any other negative value for an overflowing page; at is the byte offset where the
    // failure starts.
    const int result = layer.printText(rest, &at);
    if (result >= 0) {
      printed += rest;
      break;
    }
    if (result == -1) {
      // The piece is dropped; the text after it still goes in.
      tagMessage(2, b, withText(kTooWide, rest.substr(at)));
      // The too-wide piece is skipped: with rest "abcdef", at 2 and a piece length of 2, "ab" is
      // printed and "ef" is tried next.
      printed += rest.substr(0, at);
      rest = rest.substr(at + layer.pieceLength(rest, at));
      continue;
    }
    const std::string remaining = rest.substr(at);
    printed += rest.substr(0, at);
    tagMessage(2, b, withText(kOverflow, remaining));
    variables_.setInteger("s.overflowed", 1);
    // During a replay the text that does not fit is dropped and nothing is queued.
    if (restoring) return;
    // The rest is queued behind a click wait and a new page. Its text is held in pendingRest and
    // the marker makes tagPrint read it from there.
    CScriptBlock again("print", b.line());
    again.setOriginFile(b.originFile());
    again.set("data", remaining);
    again.set(kRestParam, "1");
    text_->pendingRest = remaining;
    CScriptBlock wait("@", b.line());
    wait.setOriginFile(b.originFile());
    CScriptBlock page("rp", b.line());
    page.setOriginFile(b.originFile());
    queueNext({wait, page, again});
    // This page records only what it shows; the queued print records the rest on the new page.
    if (!printed.empty()) {
      CScriptBlock part = b;
      part.erase(kRestParam);
      part.set("data", printed);
      appendPageRecord(part);
    }
    return;
  }
  // Nothing is recorded when no character was printed, so fully dropped text leaves no empty print
  // block.
  if (restoring || printed.empty()) return;
  // What a replay prints must be what this page shows.
  CScriptBlock part = b;
  part.erase(kRestParam);
  part.set("data", printed);
  appendPageRecord(part);
}

void CVelkora::tagRt(const CScriptBlock& b, bool restoring) {
  // Recorded so a replay of the page breaks the line at the same place.
  currentMessageLayer().newLine(flagOn(b, "omitblankline"));
  if (!restoring) appendPageRecord(b);
}

void CVelkora::endPageRecord(const std::string& name) {
  // The finished page's blocks go, and the font stack in force becomes the start font of the next
  // page, so its replay begins in the same font.
  records_.pages[name].clear();
  const CTextState::FontStack& stack = text_->fontStacks[name];
  records_.pageStartFonts[name].assign(stack.begin(), stack.end());
  // A prohibit or indent setting made on this page becomes the next page's starting one. Without a
  // new setting the earlier starting one is kept.
  auto moveCurrent = [&name](std::map<std::string, CScriptBlock>& current,
                             std::map<std::string, CScriptBlock>& start) {
    auto it = current.find(name);
    if (it == current.end()) return;
    start[name] = it->second;
    current.erase(it);
  };
  moveCurrent(records_.prohibitCurrent, records_.prohibitAtStart);
  moveCurrent(records_.indentCurrent, records_.indentAtStart);
}

void CVelkora::tagRp(const CScriptBlock& b, bool restoring) {
  const std::string name = text_->current;
  if (!restoring) {
    // A backlog parameter on rp overrides the writebacklog setting for this page only.
    const bool write = b.has("backlog") ? b.getBool("backlog") : text_->writeBacklog;
    if (write) writeBacklogPage(name);
    // Written to the backlog before the record is cleared, since the backlog page is built from
    // it.
    endPageRecord(name);
  }
  CLinkableTextLayer& layer = currentMessageLayer();
  // While skipping, the page is cleared at once, without the out steps.
  if (isSkipping() || isDebugSkipping()) {
    layer.clearPageNow();
  } else {
    layer.clearPage(text_->outSteps[name]);
  }
}

void CVelkora::tagScein(const CScriptBlock& b, bool restoring) {
  CLinkableTextLayer& layer = currentMessageLayer();
  layer.stopAndUnarrange();
  // Any block name other than scein handled here uses the layer's hide steps.
  const bool show = b.name() == "scein";
  layer.showText(show ? text_->showSteps[text_->current] : text_->hideSteps[text_->current], false);
  if (!restoring) appendPageRecord(b);
}

void CVelkora::tagScetween(const CScriptBlock& b, bool) {
  const std::string& mode = b.get("mode");
  // Backlog step types are looked up first; any other type goes to the current layer's lists.
  CTextState::TweenList* list = backlog_->stepList(b.get("type"));
  if (!list) list = text_->stepList(b.get("type"), text_->current);
  if (mode == "init") {
    if (list) list->clear();
    return;
  }
  if (mode != "add" || !list) return;
  static const char* const kParams[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
  CTextLayer::CTweenInfo step;
  const std::string& param = b.get("param");
  // The index into kParams becomes the property code, and an "entire" prefix sets the whole-layer
  // flag. An unmatched param leaves the property at its default.
  for (int i = 0; i < 6; ++i) {
    if (param == kParams[i]) {
      step.property = i;
    } else if (param == std::string("entire") + kParams[i]) {
      step.property = i;
      step.entire = true;
    }
  }
  step.ease = easingIndex(b.get("ease"), CTextLayer::CTweenInfo::kNoEase);
  step.difference = static_cast<float>(b.getFloat("diff"));
  // Alpha is given in 0 to 255 and stored as a fraction: a diff of 51 becomes 0.2. Scales are
  // given in percent: 150 becomes 1.5.
  if (step.property == CTextLayer::CTweenInfo::ALPHA) step.difference /= 255.0f;
  if (step.property == CTextLayer::CTweenInfo::XSCALE || step.property == CTextLayer::CTweenInfo::YSCALE) {
    step.difference /= 100.0f;
  }
  // time wins over msec when both are given.
  step.duration = b.has("time") ? b.getInt("time") : b.getInt("msec");
  step.delay = b.getInt("delay");
  step.randomOrder = flagOn(b, "randomdelay");
  const std::string& type = b.get("type");
  // Every type other than the four in types, hide and unknown types included, counts as an out
  // step.
  step.isOut = !(type == "in" || type == "show" || type == "backlog_down_in" || type == "backlog_up_in");
  list->push_back(step);
}

// ---------------------------------------------------------------------------
// Fonts

void CVelkora::tagFontDefault(const CScriptBlock& b, bool) {
  // Only the defaults change; existing layers keep their font until fontinit or their first
  // selection. defaultsBlock keeps the raw parameters, later values replacing earlier ones.
  text_->defaults.apply(b.params());
  for (const auto& param : b.params()) text_->defaultsBlock.set(param.first, param.second);
}

void CVelkora::tagFontInit(const CScriptBlock& b, bool restoring) {
  // The stack is reset to the defaults alone, so a later /font finds no pair.
  currentMessageLayer().setProperty(text_->defaults);
  text_->fontStacks[text_->current] = CTextState::FontStack{text_->defaults};
  if (!restoring) appendPageRecord(b);
}

void CVelkora::tagFont(const CScriptBlock& b, bool restoring) {
  CLinkableTextLayer& layer = currentMessageLayer();
  CFontProperty prop = layer.getProperty();
  prop.apply(b.params());
  layer.setProperty(prop);
  CTextState::FontStack& stack = text_->fontStacks[text_->current];
  // The new property is pushed unless stack="0" is given on a non-empty stack, which replaces the
  // top instead: [D] then size=20 gives [D, P1], and stack="0" color=red then gives [D, P2].
  if (stack.empty() || !b.has("stack") || b.get("stack") != "0") {
    stack.push_back(prop);
  } else {
    stack.back() = prop;
  }
  if (!restoring) appendPageRecord(b);
}

void CVelkora::tagFontEnd(const CScriptBlock& b, bool restoring) {
  CTextState::FontStack& stack = text_->fontStacks[text_->current];
  // The bottom entry is never popped: a /font needs at least two entries.
  if (stack.size() < 2) {
    tagMessage(3, b, kNoFontPair);
    return;
  }
  stack.pop_back();
  currentMessageLayer().setProperty(stack.back());
  if (!restoring) appendPageRecord(b);
}

// ---------------------------------------------------------------------------
// Layout settings

void CVelkora::tagProhibit(const CScriptBlock& b, bool restoring) {
  // head and foot are split into characters; the tag also becomes the layer's current prohibit
  // record for endPageRecord.
  currentMessageLayer().setProhibit(characterSet(b.get("head")), characterSet(b.get("foot")));
  if (restoring) return;
  appendPageRecord(b);
  records_.prohibitCurrent[text_->current] = b;
}

void CVelkora::tagIndent(const CScriptBlock& b, bool restoring) {
  const std::vector<std::string> list = characters(b.get("pair"));
  std::map<std::string, std::string> pairs;
  // pair is read two characters at a time, opener then closer: "「」（）" maps 「 to 」 and （ to ）; an
  // odd last character is dropped.
  for (size_t i = 0; i + 1 < list.size(); i += 2) pairs[list[i]] = list[i + 1];
  currentMessageLayer().setIndent(pairs, b.getInt("range"), flagOn(b, "nest"));
  if (restoring) return;
  appendPageRecord(b);
  records_.indentCurrent[text_->current] = b;
}

void CVelkora::tagWordParts(const CScriptBlock& b, bool restoring) {
  // The parts string is split into characters for the layer, and the tag is recorded like indent.
  currentMessageLayer().setWordParts(characterSet(b.get("parts")));
  if (restoring) return;
  appendPageRecord(b);
  records_.indentCurrent[text_->current] = b;
}

// ---------------------------------------------------------------------------
// Ruby

void CVelkora::tagRuby(const CScriptBlock& b, bool restoring) {
  // Ruby groups do not nest; a second ruby is refused and the open group stays as it is.
  if (text_->rubyOpen) {
    tagMessage(1, b, kRubyTwice);
    return;
  }
  text_->rubyOpen = true;
  text_->rubyRequeued = false;
  text_->rubyBase.clear();
  text_->rubyText = b.get("text");
  if (!restoring) appendPageRecord(b);
}

void CVelkora::tagRubyEnd(const CScriptBlock& b, bool restoring) {
  if (!text_->rubyOpen) {
    tagMessage(1, b, kNoRubyPair);
    return;
  }
  const std::string base = text_->rubyBase;
  // Under the debugger's skip, nothing is printed and the group closes as if it fit.
  const int result = isDebugSkipping() ? 0 : currentMessageLayer().printBlock(base, text_->rubyText);
  if (result == -2) {
    tagMessage(2, b, withText(kOverflow, base));
    variables_.setInteger("s.overflowed", 1);
    // During a replay an overflowing group is closed and dropped.
    if (restoring) {
      text_->rubyOpen = false;
      return;
    }
    // The group stays open: the queued /ruby prints it on the new page.
    text_->rubyRequeued = true;
    CScriptBlock wait("@", b.line());
    wait.setOriginFile(b.originFile());
    CScriptBlock page("rp", b.line());
    page.setOriginFile(b.originFile());
    // This /ruby block itself is queued again, so the group's base and ruby text are printed after
    // the click wait and the new page.
    queueNext({wait, page, b});
    return;
  }
  // A group too wide for a line is reported, then closed and recorded like one that fit.
  if (result == -1) tagMessage(2, b, withText(kTooWide, base));
  text_->rubyOpen = false;
  if (restoring) return;
  if (text_->rubyRequeued) {
    // The new page's record starts inside the group: it gets the whole
    // group, so that replaying the page prints it.
    CScriptBlock open("ruby", b.line());
    open.set("text", text_->rubyText);
    CScriptBlock print("print", b.line());
    print.set("data", base);
    appendPageRecord(open);
    appendPageRecord(print);
    text_->rubyRequeued = false;
  }
  // Recorded also when refused, so a replayed group closes the same way.
  appendPageRecord(b);
}

// ---------------------------------------------------------------------------
// Links

void CVelkora::tagLink(const CScriptBlock& b, bool restoring) {
  // The copy records the file the link was made in, unless given, so fireEvent runs the action
  // against that file later.
  CScriptBlock action = b;
  if (!action.has("file")) action.set("file", caret_.file);
  currentMessageLayer().beginLink([this, action] { fireEvent(action); });
  if (!restoring) appendPageRecord(b);
}

void CVelkora::tagLinkEnd(const CScriptBlock& b, bool restoring) {
  currentMessageLayer().endLink();
  if (!restoring) appendPageRecord(b);
}

void CVelkora::tagLinkEnable(const CScriptBlock& b, bool restoring) {
  currentMessageLayer().enableLinks();
  if (!restoring) appendPageRecord(b);
}

// Unlike the other link tags, this one adds no page record.
void CVelkora::tagLinkDisable(const CScriptBlock&, bool) { currentMessageLayer().disableLinks(); }

// ---------------------------------------------------------------------------
// Message layer selection

void CVelkora::tagChgmsg(const CScriptBlock& b, bool) {
  // The previous layer is pushed for /chgmsg unless stack is given as false.
  if (!b.has("stack") || b.getBool("stack")) text_->chgmsgStack.push_back(text_->current);
  // Without an id the layer gets a random numeric name from 0 to 65535.
  const std::string name = b.has("id") ? b.get("id") : std::to_string(random_.next() % 65536);
  int layered = -1;
  // layered="0" takes the layer out of the tree; any other given value puts it in.
  if (b.has("layered")) layered = b.get("layered") == "0" ? 0 : 1;
  selectMessageLayer(name, layered);
  if (layered == 0) dropBacklogBinding(name);
  tagMessage(3, b, withText(kLayerChanged, name));
}

void CVelkora::tagChgmsgEnd(const CScriptBlock& b, bool) {
  // Returns to the layer that was current when the matching chgmsg ran; its layered state is left
  // as it is.
  if (text_->chgmsgStack.empty()) {
    tagMessage(3, b, withText(kNoChgmsgPair, text_->current));
    return;
  }
  const std::string name = text_->chgmsgStack.back();
  text_->chgmsgStack.pop_back();
  selectMessageLayer(name, -1);
  tagMessage(3, b, withText(kLayerChanged, name));
}

void CVelkora::tagGlyph(const CScriptBlock& b, bool) {
  // The current layer's glyph entry is made on first use. A tag without layer turns the ordinary
  // glyph off. left and top keep their earlier values unless given.
  CGlyphInfo& glyph = text_->glyphs[text_->current];
  glyph.hasGlyph = b.has("layer");
  glyph.glyphLayer = glyph.hasGlyph ? b.get("layer") : std::string();
  if (b.has("left")) glyph.glyphPosition.x = b.getInt("left");
  if (b.has("top")) glyph.glyphPosition.y = b.getInt("top");
  // Without rplayer the page glyph copies the ordinary glyph, on or off.
  if (!b.has("rplayer")) {
    glyph.hasPageGlyph = glyph.hasGlyph;
    glyph.pageGlyphLayer = glyph.glyphLayer;
    glyph.pageGlyphPosition = glyph.glyphPosition;
  } else {
    glyph.hasPageGlyph = true;
    glyph.pageGlyphLayer = b.get("rplayer");
    if (b.has("rpleft")) glyph.pageGlyphPosition.x = b.getInt("rpleft");
    if (b.has("rptop")) glyph.pageGlyphPosition.y = b.getInt("rptop");
  }
  // homing keeps its earlier value unless given.
  if (b.has("homing")) glyph.homing = b.getBool("homing");
}

// A missing mode turns backlog writing off.
void CVelkora::tagWriteBacklog(const CScriptBlock& b, bool) { text_->writeBacklog = flagOn(b, "mode"); }

// ---------------------------------------------------------------------------
// Queries of the var tag

bool CVelkora::queryMessageLayer(const std::string& system, const CScriptBlock& b) {
  // Returns false only for a query name it does not handle; for handled names it returns true even
  // when nothing is written.
  const std::string& name = b.get("name");
  if (system == "get_message_layer_width" || system == "get_message_layer_height") {
    std::shared_ptr<CLinkableTextLayer> layer = messageLayer(text_->current);
    if (!layer) return true;
    // The float size is cut toward zero when stored.
    const float value = system == "get_message_layer_width" ? layer->getTextWidth() : layer->getTextHeight();
    variables_.setInteger(name, static_cast<int32_t>(value));
    return true;
  }
  if (system == "get_backlog_size") {
    variables_.setInteger(name, static_cast<int32_t>(backlog_->pageCount()));
    return true;
  }
  if (system == "get_backlog_tags") {
    const int32_t page = b.getInt("page");
    // An out-of-range page writes nothing.
    if (page < 0 || static_cast<size_t>(page) >= backlog_->pageCount()) return true;
    const size_t index = static_cast<size_t>(page);
    writeTagList(name, backlog_->pageFonts(index), backlog_->pageBlocks(index), flagOn(b, "allfont"));
    return true;
  }
  if (system != "get_message_tags") return false;
  const std::string& id = b.get("id");
  auto page = records_.pages.find(id);
  auto fonts = records_.pageStartFonts.find(id);
  // An id with neither record writes nothing; with only one of them, the other side is read as
  // empty.
  if (page == records_.pages.end() && fonts == records_.pageStartFonts.end()) return true;
  static const std::vector<CFontProperty> kNoFonts;
  static const std::vector<CScriptBlock> kNoBlocks;
  writeTagList(name, fonts != records_.pageStartFonts.end() ? fonts->second : kNoFonts,
               page != records_.pages.end() ? page->second : kNoBlocks, flagOn(b, "allfont"));
  return true;
}

void CVelkora::writeTagList(const std::string& name, const std::vector<CFontProperty>& fonts,
                            const std::vector<CScriptBlock>& blocks, bool allfont) {
  // Entries are numbered from name.0: with allfont the fonts come first, then the blocks. Two
  // fonts and three blocks give name.0 to name.4 and name.size 5; without allfont, name.0 to
  // name.2 and name.size 3.
  int i = 0;
  if (allfont) {
    for (const CFontProperty& prop : fonts) variables_.setString(name + "." + std::to_string(i++), prop.toTagText());
  }
  for (const CScriptBlock& block : blocks) variables_.setString(name + "." + std::to_string(i++), blockToTagText(block));
  variables_.setInteger(name + ".size", i);
}

}  // namespace velkora
