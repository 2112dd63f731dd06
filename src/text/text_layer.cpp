// CTextLayer: the display nodes of a page, printing and line layout.
// Transitions are in text_layer_transitions.cpp.
#include "text/text_layer.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "display/layer.h"
#include "display/layer_set.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "render/graphics_renderer.h"
#include "text/glyph_holder.h"

namespace velkora {

namespace {

// Pieces longer than this are cut: a word-part run at 1023 bytes, a run of
// ASCII letters at 1022 letters.
constexpr size_t kMaxWordPartBytes = 1023;
constexpr size_t kMaxLetterRun = 1022;

// Plain range checks keep the test independent of locale, and no byte of a multi-byte character
// (0x80 and up) counts as a letter.
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Each byte of ascii becomes a one-byte member; the wide literals are written as UTF-8 and join
// the set only for Shift_JIS and UTF-8 layers.
CTextLayer::CharSet makeSet(const char* ascii, const char* const* wide, size_t wideCount, int charset) {
  CTextLayer::CharSet set;
  for (const char* p = ascii; *p; ++p) set.insert(std::string(1, *p));
  // EUC-JP layers get the ASCII members only.
  if (charset == kCharsetShiftJis || charset == kCharsetUtf8) {
    for (size_t i = 0; i < wideCount; ++i) {
      // Under Shift_JIS each literal is converted, so that members are the same byte strings
      // createBlock compares against single-character pieces.
      set.insert(charset == kCharsetUtf8 ? std::string(wide[i]) : utf8ToCharset(wide[i], charset));
    }
  }
  return set;
}

// Every traversal visits the ruby row before the base row, so base characters update and draw
// after the ruby above them.
template <typename Object, typename Visit>
void forChildren(Object& block, Visit visit) {
  for (auto& c : block.ruby) visit(*c);
  for (auto& c : block.base) visit(*c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Characters, blocks and lines

CTextLayer::COneLine::COneBlock::COneChar::~COneChar() = default;

// A null layer also zeroes the recorded glyph size, so a character without a glyph never reports a
// stale width or height.
void CTextLayer::COneChar::setGlyph(std::shared_ptr<ILayer> layer, float width, float height) {
  glyph_ = std::move(layer);
  glyphWidth_ = glyph_ ? width : 0.0f;
  glyphHeight_ = glyph_ ? height : 0.0f;
}

void CTextLayer::COneChar::onUpdate(const CMatrix2D& world, float alpha, uint32_t) {
  if (glyph_) glyph_->update(world, glyphAlpha(alpha));
}

void CTextLayer::COneChar::onDraw(const CMatrix2D& world, float alpha, uint32_t) {
  if (glyph_) glyph_->draw(world, glyphAlpha(alpha));
}

// The glyph layer is cleared along with its character because pieceChanges reads the glyph's flags
// separately from the character's own.
void CTextLayer::COneChar::clearHandledFlags() {
  CDisplayObject::clearHandledFlags();
  if (glyph_) glyph_->clearHandledFlags();
}

CTextLayer::COneLine::COneBlock::~COneBlock() = default;

// Gives the serial of the block's first character, base first, then ruby; a block with no
// characters (an indent spacer, or rows whose font could not be selected) gives -1, which addBlock
// skips when rolling the counter back.
int CTextLayer::COneBlock::firstSerial() const {
  if (!base.empty()) return base.front()->serial;
  if (!ruby.empty()) return ruby.front()->serial;
  return -1;
}

// The attached click-wait glyph goes after the characters, so it draws over them.
void CTextLayer::COneBlock::onUpdate(const CMatrix2D& world, float alpha, uint32_t) {
  forChildren(*this, [&](COneChar& c) { c.update(world, alpha); });
  if (attached) attached->update(world, alpha);
}

void CTextLayer::COneBlock::onDraw(const CMatrix2D& world, float alpha, uint32_t) {
  forChildren(*this, [&](COneChar& c) { c.draw(world, alpha); });
  if (attached) attached->draw(world, alpha);
}

void CTextLayer::COneBlock::clearHandledFlags() {
  CDisplayObject::clearHandledFlags();
  forChildren(*this, [](COneChar& c) { c.clearHandledFlags(); });
  if (attached) attached->clearHandledFlags();
}

// The attached glyph is not measured: bounds and outlines cover the characters only, each applying
// its own transform under the block's.
void CTextLayer::COneBlock::extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) {
  CMatrix2D m = matrix;
  if (!skipLocal) applyLocalTransform(m);
  forChildren(*this, [&](COneChar& c) { c.extendBounds(rect, m, false); });
}

void CTextLayer::COneBlock::collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) {
  CMatrix2D m = matrix;
  if (!skipLocal) applyLocalTransform(m);
  forChildren(*this, [&](COneChar& c) { c.collectOutline(out, m, false); });
}

CTextLayer::COneLine::~COneLine() = default;

// A line holding only the indent spacer counts as blank, so it takes the empty-line height and
// accepts head-prohibited handling like an empty line.
bool CTextLayer::COneLine::isBlank() const {
  return blocks.empty() || (blocks.size() == 1 && blocks.front()->spacer);
}

// Keeps width, height and base-character count as running totals; removals do not undo them, so
// recomputeLine must follow any takeLast.
void CTextLayer::COneLine::append(std::unique_ptr<COneBlock> block) {
  width += block->width;
  height = std::max(height, block->height);
  baseCount += static_cast<int>(block->base.size());
  blocks.push_back(std::move(block));
}

// Precondition: the line has at least one block. The totals still include the taken block until
// the caller runs recomputeLine.
std::unique_ptr<CTextLayer::COneBlock> CTextLayer::COneLine::takeLast() {
  std::unique_ptr<COneBlock> block = std::move(blocks.back());
  blocks.pop_back();
  return block;
}

void CTextLayer::COneLine::onUpdate(const CMatrix2D& world, float alpha, uint32_t) {
  for (auto& block : blocks) block->update(world, alpha);
  if (attached) attached->update(world, alpha);
}

void CTextLayer::COneLine::onDraw(const CMatrix2D& world, float alpha, uint32_t) {
  for (auto& block : blocks) block->draw(world, alpha);
  if (attached) attached->draw(world, alpha);
}

void CTextLayer::COneLine::clearHandledFlags() {
  CDisplayObject::clearHandledFlags();
  for (auto& block : blocks) block->clearHandledFlags();
  if (attached) attached->clearHandledFlags();
}

void CTextLayer::COneLine::extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) {
  CMatrix2D m = matrix;
  if (!skipLocal) applyLocalTransform(m);
  for (auto& block : blocks) block->extendBounds(rect, m, false);
}

void CTextLayer::COneLine::collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) {
  CMatrix2D m = matrix;
  if (!skipLocal) applyLocalTransform(m);
  for (auto& block : blocks) block->collectOutline(out, m, false);
}

// ---------------------------------------------------------------------------
// The layer

CTextLayer::CTextLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CFontRenderer> font, int charset)
    : renderer_(std::move(renderer)), font_(std::move(font)), prop_(charset), charset_(charset) {
  // The fixed seed makes the 16-bit random sequence the same on every run; clones copy the
  // function and with it the same shared generator state.
  auto generator = std::make_shared<std::mt19937>(0x5EED);
  random_ = [generator]() { return static_cast<uint32_t>((*generator)() & 0xFFFF); };
  resetProhibit();
  // A layer always holds at least one line, so current_ starts at 0 and currentLine is valid
  // before anything is printed.
  lines_.push_back(createLine());
}

CTextLayer::~CTextLayer() {
  stopAll(showTweens_);
  stopAll(clearTweens_);
}

// The copy gets the same renderer, font and settings, plus the display-object state when asked,
// but none of the printed lines.
std::shared_ptr<IDisplayObject> CTextLayer::clone(bool withState) const {
  auto copy = std::make_shared<CTextLayer>(renderer_, font_, charset_);
  if (withState) copy->CDisplayObject::operator=(*this);
  copySettingsTo(*copy);
  return copy;
}

void CTextLayer::copySettingsTo(CTextLayer& other) const {
  other.prop_ = prop_;
  other.charset_ = charset_;
  other.head_ = head_;
  other.foot_ = foot_;
  other.wordParts_ = wordParts_;
  other.indentPairs_ = indentPairs_;
  other.indentRange_ = indentRange_;
  other.indentNest_ = indentNest_;
  // Copying the function shares the generator, so both layers draw from one sequence afterwards.
  other.random_ = random_;
}

// An engine-hidden layer skips its whole subtree, including the previous lines and any wait glyph.
void CTextLayer::update(const CMatrix2D& parent, float parentAlpha) {
  if (!hiddenByEngine_) CDisplayObject::update(parent, parentAlpha);
}

void CTextLayer::draw(const CMatrix2D& parent, float parentAlpha) {
  if (!hiddenByEngine_) CDisplayObject::draw(parent, parentAlpha);
}

// Positions are settled before children update; the wait glyph shows only once every show tween
// has finished. Previous lines go first, under the current ones.
void CTextLayer::onUpdate(const CMatrix2D& world, float alpha, uint32_t) {
  arrange();
  if (waitGlyph_) waitGlyph_->setVisible(showTweens_.empty());
  for (auto& line : previousLines_) line->update(world, alpha);
  for (auto& line : lines_) line->update(world, alpha);
}

void CTextLayer::onDraw(const CMatrix2D& world, float alpha, uint32_t) {
  arrange();
  if (waitGlyph_) waitGlyph_->setVisible(showTweens_.empty());
  for (auto& line : previousLines_) line->draw(world, alpha);
  for (auto& line : lines_) line->draw(world, alpha);
}

void CTextLayer::clearHandledFlags() {
  CDisplayObject::clearHandledFlags();
  for (auto& line : previousLines_) line->clearHandledFlags();
  for (auto& line : lines_) line->clearHandledFlags();
}

// Bounds and outlines take the current lines only; previous lines are drawn but never measured.
void CTextLayer::extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) {
  arrange();
  CMatrix2D m = matrix;
  if (!skipLocal) applyLocalTransform(m);
  for (auto& line : lines_) line->extendBounds(rect, m, false);
}

namespace {

// Changes that leave a piece where it is and as big as it is.
constexpr uint32_t kInPlaceFlags = kDirtyAlpha | kDirtyLayerMode | kDirtyKeyColor;

// A piece's dirty word with what it carries: a glyph holder's layer, an
// image layer set's page. Anything whose drawing may change below its flags
// (a group with children, an animation) reports every bit while it shows.
uint32_t pieceFlags(const IDisplayObject& object) {
  uint32_t flags = object.getDirtyFlags();
  const IDisplayObject* inner = &object;
  // An empty glyph holder has nothing inside to report beyond its own flags.
  if (const auto* holder = dynamic_cast<const CGlyphHolder*>(&object)) {
    if (!holder->content()) return flags;
    inner = holder->content().get();
    flags |= inner->getDirtyFlags();
  }
  if (const auto* set = dynamic_cast<const CLayerSet*>(inner)) {
    // A set with fore children, or whose page is not a plain layer, may change anywhere, so while
    // visible it reports every bit and forces a full redraw; hidden, only its own flags count.
    if (!set->foreChildren().empty() || !dynamic_cast<const ILayer*>(set->forePage().get())) {
      return set->getVisible() ? ~0u : flags;
    }
    // A plain-layer page lies where the set lies, so its flags are merged into the set's.
    flags |= set->forePage()->getDirtyFlags();
  } else if (inner != &object && !dynamic_cast<const ILayer*>(inner)) {
    // Any other non-layer content inside a holder is treated like a complex set.
    return inner->getVisible() ? ~0u : flags;
  }
  return flags;
}

}  // namespace

// Walks every piece of the previous and current lines with their world matrices. Returns
// kPiecesSame when no piece is dirty, kPiecesInPlace with rect grown over each piece whose only
// changes are alpha, layer mode or key colour, and kPiecesMoved at the first piece with any other
// change. Example: one character with only kDirtyAlpha grows rect by its bounds and yields
// in-place; a character with a moved position anywhere yields moved at once.
CTextLayer::PieceChange CTextLayer::pieceChanges(TRect<float>& rect, const CMatrix2D& parent) {
  // The update pass shows the glyph when the show tweens end: it is about
  // to appear or hide wherever it lies.
  if (waitGlyph_ && waitGlyph_->getVisible() != showTweens_.empty()) return kPiecesMoved;
  CMatrix2D m = parent;
  applyLocalTransform(m);
  PieceChange result = kPiecesSame;
  // False when the piece changed more than its look.
  auto piece = [&rect, &result](IDisplayObject& object, const CMatrix2D& at) {
    const uint32_t flags = pieceFlags(object);
    if (flags == 0) return true;
    if ((flags & ~kInPlaceFlags) != 0) return false;
    object.extendBounds(rect, at, false);
    result = kPiecesInPlace;
    return true;
  };
  for (auto* lines : {&previousLines_, &lines_}) {
    for (auto& line : *lines) {
      // Each level is tested with its parent's matrix; its children then get the matrix with its
      // own transform applied.
      if (!piece(*line, m)) return kPiecesMoved;
      CMatrix2D lineMatrix = m;
      line->applyLocalTransform(lineMatrix);
      if (line->attached && !piece(*line->attached, lineMatrix)) return kPiecesMoved;
      for (auto& block : line->blocks) {
        if (!piece(*block, lineMatrix)) return kPiecesMoved;
        CMatrix2D blockMatrix = lineMatrix;
        block->applyLocalTransform(blockMatrix);
        if (block->attached && !piece(*block->attached, blockMatrix)) return kPiecesMoved;
        bool same = true;
        // forChildren cannot stop early, so same short-circuits the remaining characters once one
        // fails.
        forChildren(*block, [&](COneChar& c) {
          if (!same || !piece(c, blockMatrix)) {
            same = false;
            return;
          }
          // The glyph image lies exactly on its character.
          const uint32_t glyph = c.glyphLayer() ? pieceFlags(*c.glyphLayer()) : 0;
          if ((glyph & ~kInPlaceFlags) != 0) {
            same = false;
          } else if (glyph != 0) {
            c.extendBounds(rect, blockMatrix, false);
            result = kPiecesInPlace;
          }
        });
        if (!same) return kPiecesMoved;
      }
    }
  }
  return result;
}

void CTextLayer::collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) {
  arrange();
  CMatrix2D m = matrix;
  if (!skipLocal) applyLocalTransform(m);
  for (auto& line : lines_) line->collectOutline(out, m, false);
}

// Blocks already printed keep the sizes and styles copied into them when built; the next arrange
// only re-places lines with the new left, top and anchor.
void CTextLayer::setProperty(const CFontProperty& prop) {
  prop_ = prop;
  arranged_ = false;
}

float CTextLayer::getTextWidth() const {
  float widest = 0;
  for (const auto& line : lines_) widest = std::max(widest, line->width);
  return widest;
}

// current_ is always the last line, so this is the height of every line above it plus its own.
float CTextLayer::getTextHeight() const { return yOffset_ + lines_[current_]->height; }

// The kinsoku sets return to the defaults for the new charset, dropping any custom sets; word
// parts and indent pairs are kept as they are.
void CTextLayer::setCharset(int charset) {
  charset_ = charset;
  if (font_) font_->setCharset(charset);
  resetProhibit();
}

// ---------------------------------------------------------------------------
// Kinsoku, indent and word-part settings

CTextLayer::CharSet CTextLayer::defaultHeadProhibited(int charset) {
  static const char* const kWide[] = {"、", "。", "，", "．", "・", "：", "；", "！", "？",
                                      "」", "』", "）", "｝", "〕", "］", "】"};
  return makeSet("!?%)]},.:;", kWide, sizeof kWide / sizeof kWide[0], charset);
}

CTextLayer::CharSet CTextLayer::defaultFootProhibited(int charset) {
  static const char* const kWide[] = {"「", "『", "（", "｛", "〔", "［", "【"};
  return makeSet("([{", kWide, sizeof kWide / sizeof kWide[0], charset);
}

// An empty set selects the defaults, so neither set can end up empty through here.
void CTextLayer::setProhibit(const CharSet& head, const CharSet& foot) {
  head_ = head.empty() ? defaultHeadProhibited(charset_) : head;
  foot_ = foot.empty() ? defaultFootProhibited(charset_) : foot;
}

void CTextLayer::resetProhibit() { setProhibit(CharSet(), CharSet()); }

// A range of 0 sets no limit on how far into a line an opener may indent; nest false keeps a
// second opener from indenting while one is open.
void CTextLayer::setIndent(const std::map<std::string, std::string>& pairs, int range, bool nest) {
  indentPairs_ = pairs;
  indentRange_ = range;
  indentNest_ = nest;
}

void CTextLayer::setWordParts(const CharSet& parts) { wordParts_ = parts; }

// ---------------------------------------------------------------------------
// Printing

size_t CTextLayer::pieceLength(const std::string& text, size_t pos) const {
  // Returns the byte length of the next piece printed as one block, or 0 at the end of the text.
  if (pos >= text.size()) return 0;
  const char* p = text.data() + pos;
  const size_t remaining = text.size() - pos;
  const size_t first = charLength(p, remaining, charset_);
  // With word parts set, a member character extends over the member characters after it up to 1023
  // bytes; a non-member stays alone. Example: parts {"a","b"} and text "abx" give "ab", then "x".
  if (!wordParts_.empty()) {
    if (wordParts_.count(std::string(p, first)) == 0) return first;
    size_t length = first;
    while (length < remaining) {
      const size_t next = charLength(p + length, remaining - length, charset_);
      if (length + next > kMaxWordPartBytes || wordParts_.count(std::string(p + length, next)) == 0) break;
      length += next;
    }
    return length;
  }
  // Without word parts, a multi-byte character and an ASCII non-letter are one piece each, and
  // ASCII letters run together. Example: "Hello, world" gives "Hello", ",", " ", "world".
  if (first > 1) return first;
  if (!isAsciiLetter(static_cast<unsigned char>(*p))) return 1;
  size_t length = 1;
  while (length < remaining && length < kMaxLetterRun && isAsciiLetter(static_cast<unsigned char>(p[length]))) {
    ++length;
  }
  return length;
}

// Prints text piece by piece and returns counter_ on success; on failure returns printBlock's
// negative code and sets *rest to the byte offset where the unprinted rest begins. movableBlocks_
// counts only this call's blocks, so addBlock never gives back brackets printed by an earlier
// call.
int CTextLayer::printText(const std::string& text, size_t* rest) {
  size_t pos = 0;
  // Where each block of this call began in text, so that brackets taken off
  // a full page give their text back with the rest.
  std::vector<size_t> blockStarts;
  movableBlocks_ = 0;
  while (pos < text.size()) {
    const size_t length = pieceLength(text, pos);
    const std::string piece = text.substr(pos, length);
    const int result = printBlock(piece, std::string());
    if (result < 0) {
      size_t failedAt = pos;
      // Taken-off brackets were the last takenOff_ blocks of this call. Example: blocks began at
      // 0, 3 and 6 and one bracket was taken off, so rest is 6 and the bracket prints again on the
      // next page.
      if (result == -2 && takenOff_ > 0 && static_cast<size_t>(takenOff_) <= blockStarts.size()) {
        failedAt = blockStarts[blockStarts.size() - static_cast<size_t>(takenOff_)];
      }
      movableBlocks_ = 0;
      if (rest) *rest = failedAt;
      return result;
    }
    if (piece != "\n") {
      blockStarts.push_back(pos);
      ++movableBlocks_;
    }
    pos += length;
  }
  movableBlocks_ = 0;
  return counter_;
}

// Returns -1 when the block is wider than the whole area and -2 when the page is full; either way
// the counter goes back to its value before the block, because createChar already consumed serials
// for it.
int CTextLayer::printBlock(const std::string& base, const std::string& ruby) {
  if (base == "\n") {
    newLine(false);
    return counter_;
  }
  const int saved = counter_;
  std::unique_ptr<COneBlock> block = createBlock(base, ruby);
  if (block->width > prop_.width) {
    counter_ = saved;
    return -1;
  }
  const int flags = block->flags;
  COneBlock* added = block.get();
  takenOff_ = 0;
  if (addBlock(std::move(block))) {
    // When brackets were taken off the page their serials are given back too, so the counter
    // resumes at the lowest one.
    counter_ = takenOff_ > 0 ? std::min(saved, counterBeforeTakenOff_) : saved;
    return -2;
  }
  // The indent position is the line width after the opener was appended, so continuation lines
  // begin just past it. Example: width 48 after the opener makes later lines start with a 48-wide
  // spacer.
  if (flags & COneBlock::OPENS_INDENT) {
    const COneLine& line = currentLine();
    // baseCount already includes the opener, so with range 5 an opener that is the sixth base
    // character on its line does not indent.
    const bool pastRange = indentRange_ != 0 && line.baseCount > indentRange_;
    if (!pastRange && !(indentOpen() && !indentNest_)) {
      indentPositions_.push_back(line.width);
      indentClosers_.push_back(indentPairs_[base]);
      added->pushedIndent = true;
    }
  } else if ((flags & COneBlock::CLOSES_INDENT) && indentOpen()) {
    indentPositions_.pop_back();
    indentClosers_.pop_back();
  }
  return counter_;
}

// Reselects the face only when face, size or the four style bits differ, comparing the low four
// bits of the current style; shadow and outline are set on every call. False leaves that row of
// the block empty.
bool CTextLayer::selectFontFor(const std::string& face, int size) const {
  if (!font_) return false;
  const bool bold = prop_.hasStyle(CFontProperty::STYLE_BOLD);
  const bool italic = prop_.hasStyle(CFontProperty::STYLE_ITALIC);
  const bool underline = prop_.hasStyle(CFontProperty::STYLE_UNDERLINE);
  const bool strikeout = prop_.hasStyle(CFontProperty::STYLE_STRIKEOUT);
  const uint8_t wanted = static_cast<uint8_t>((bold ? CFontRenderer::STYLE_BOLD : 0) |
                                              (italic ? CFontRenderer::STYLE_ITALIC : 0) |
                                              (underline ? CFontRenderer::STYLE_UNDERLINE : 0) |
                                              (strikeout ? CFontRenderer::STYLE_STRIKEOUT : 0));
  const uint8_t selected = font_->getStyle() & 0x0F;
  if (font_->getFaceName() != face || font_->getSize() != size || selected != wanted) {
    font_->selectFont(face, size, bold, italic, underline, strikeout);
  }
  font_->setShadow(prop_.hasStyle(CFontProperty::STYLE_SHADOW));
  font_->setOutline(prop_.hasStyle(CFontProperty::STYLE_OUTLINE));
  return font_->currentSource() != nullptr;
}

std::unique_ptr<CTextLayer::COneLine> CTextLayer::createLine() { return std::make_unique<COneLine>(); }

std::unique_ptr<CTextLayer::COneBlock> CTextLayer::createBlock(const std::string& base, const std::string& ruby) {
  auto block = std::make_unique<COneBlock>();
  // Only a piece that is exactly one character can carry kinsoku or indent flags.
  const bool oneChar = !base.empty() && charLength(base.data(), base.size(), charset_) == base.size();
  if (oneChar && !skipKinsokuOnce_) {
    if (head_.count(base)) block->flags |= COneBlock::HEAD_PROHIBITED;
    if (foot_.count(base)) block->flags |= COneBlock::FOOT_PROHIBITED;
  }
  if (oneChar) {
    if (indentPairs_.count(base)) {
      block->flags |= COneBlock::OPENS_INDENT;
    } else if (indentOpen() && base == indentClosers_.back()) {
      block->flags |= COneBlock::CLOSES_INDENT;
    }
  }
  // Any block consumes the one-time skip, including a multi-character one.
  skipKinsokuOnce_ = false;

  const auto makeRow = [this](const std::string& text, bool isRuby, std::vector<std::unique_ptr<COneChar>>& row) {
    float sum = 0;
    for (size_t pos = 0; pos < text.size();) {
      const size_t length = charLength(text.data() + pos, text.size() - pos, charset_);
      std::unique_ptr<COneChar> c = createChar(font_->getCharCode(text.data() + pos, text.size() - pos), isRuby);
      sum += c->advance;
      row.push_back(std::move(c));
      pos += length;
    }
    return sum;
  };
  float baseSum = 0;
  float rubySum = 0;
  // A row is built only with a positive size, non-empty text and a selectable font; otherwise it
  // stays empty with zero width.
  if (prop_.size > 0 && !base.empty() && selectFontFor(prop_.face, prop_.size)) {
    baseSum = makeRow(base, false, block->base);
  }
  if (prop_.rubySize > 0 && !ruby.empty() && selectFontFor(prop_.rubyFace, prop_.rubySize)) {
    rubySum = makeRow(ruby, true, block->ruby);
  }

  // Horizontal placement: the narrower row is spread over the wider with
  // equal gaps before, between and after its characters.
  const float baseNet = block->base.empty() ? 0.0f : baseSum - prop_.kerning;
  const float rubyNet = block->ruby.empty() ? 0.0f : rubySum - prop_.rubyKerning;
  const auto sequential = [](std::vector<std::unique_ptr<COneChar>>& row) {
    float x = 0;
    for (auto& c : row) {
      c->x = x;
      x += c->advance;
    }
  };
  const auto spread = [](std::vector<std::unique_ptr<COneChar>>& row, float gap) {
    float x = gap;
    for (auto& c : row) {
      c->x = x;
      x += c->advance + gap;
    }
  };
  if (rubyNet > baseNet) {
    block->width = rubySum;
    sequential(block->ruby);
    spread(block->base, (rubyNet - baseNet) / static_cast<float>(block->base.size() + 1));
  } else if (baseNet > rubyNet) {
    block->width = baseSum;
    sequential(block->base);
    spread(block->ruby, (baseNet - rubyNet) / static_cast<float>(block->ruby.size() + 1));
  } else {
    block->width = baseSum;
    sequential(block->base);
    sequential(block->ruby);
  }

  // Vertical placement: the ruby band is kept even without ruby, so lines
  // of mixed blocks share one baseline.
  const bool shadow = prop_.hasStyle(CFontProperty::STYLE_SHADOW);
  const bool outline = prop_.hasStyle(CFontProperty::STYLE_OUTLINE);
  // Shadow adds 2 and outline 4 to the height, and the base row shifts down by half of each.
  // Example: ruby 10, top 2, middle 1, size 24, bottom 3 with outline give height 44 and base y
  // 15.
  block->height = prop_.rubySize + prop_.spaceTop + prop_.spaceMiddle + prop_.size + prop_.spaceBottom +
                  (shadow ? 2.0f : 0.0f) + (outline ? 4.0f : 0.0f);
  for (auto& c : block->ruby) c->y = prop_.spaceTop;
  const float baseY =
      prop_.rubySize + prop_.spaceTop + prop_.spaceMiddle + (shadow ? 1.0f : 0.0f) + (outline ? 2.0f : 0.0f);
  for (auto& c : block->base) c->y = baseY;

  // The entire values go on the block, and arrange applies them with the anchor shared by the
  // whole layer.
  block->entireAlpha = prop_.entireAlpha;
  block->entireXScale = prop_.entireXScale;
  block->entireYScale = prop_.entireYScale;
  block->entireRotate = prop_.entireRotate;
  block->style = prop_.style;
  block->setVisible(prop_.visible);
  return block;
}

// A renderer that gives no layer, or no renderer, falls back to a plain CLayer showing the clipped
// glyph.
std::shared_ptr<ILayer> CTextLayer::makeGlyphLayer(const CFontRenderer::CClippedSurface& glyph) const {
  std::shared_ptr<ILayer> layer = renderer_ ? renderer_->createLayer() : nullptr;
  if (!layer) layer = std::make_shared<CLayer>(renderer_.get());
  layer->setSurface(glyph.surface);
  layer->setClip(glyph.rect);
  layer->setLayerMode(prop_.layerMode);
  return layer;
}

std::unique_ptr<CTextLayer::COneChar> CTextLayer::createChar(uint32_t code, bool isRuby) {
  std::unique_ptr<COneChar> c = newChar();
  // Every character takes a serial even without a glyph, so serials track characters, not images.
  c->serial = counter_++;
  c->code = code;
  c->isRuby = isRuby;
  c->alpha = prop_.alpha;
  c->xScale = prop_.xScale;
  c->yScale = prop_.yScale;
  c->rotate = prop_.rotate;
  float width = 0;
  if (font_) {
    const CFontRenderer::CClippedSurface glyph =
        font_->renderGlyph(code, prop_.color, prop_.shadowColor, prop_.outlineColor);
    if (!glyph.empty()) {
      c->setGlyph(makeGlyphLayer(glyph), glyph.rect.width(), glyph.rect.height());
      width = glyph.rect.width();
    }
  }
  // A character without a glyph advances only by the kerning.
  c->advance = width + (isRuby ? prop_.rubyKerning : prop_.kerning);
  return c;
}

// ---------------------------------------------------------------------------
// Line layout

void CTextLayer::startLine() {
  lines_.push_back(createLine());
  current_ = lines_.size() - 1;
  // A new line under an open indent starts with a spacer as wide as the innermost indent position.
  if (indentOpen()) addSpacer(currentLine());
}

void CTextLayer::addSpacer(COneLine& line) {
  auto spacer = std::make_unique<COneBlock>();
  spacer->spacer = true;
  spacer->width = indentPosition();
  line.append(std::move(spacer));
}

void CTextLayer::recomputeLine(COneLine& line) {
  line.width = 0;
  line.height = 0;
  line.baseCount = 0;
  for (const auto& block : line.blocks) {
    line.width += block->width;
    line.height = std::max(line.height, block->height);
    line.baseCount += static_cast<int>(block->base.size());
  }
}

// Sums the heights of the lines above the current one; needed after a line above changes height.
void CTextLayer::recomputeYOffset() {
  yOffset_ = 0;
  for (size_t i = 0; i < current_; ++i) yOffset_ += lines_[i]->height;
}

// Returns true when the page cannot take the block (it is refused) and false when it was placed.
// May recurse into itself to carry blocks to the next line.
bool CTextLayer::addBlock(std::unique_ptr<COneBlock> block) {
  arranged_ = false;
  COneLine& line = currentLine();
  const float areaWidth = prop_.width;
  const float areaHeight = prop_.height;

  if (areaWidth < line.width + block->width) {
    // Opening brackets at the end of the full line go down with the block.
    // The indent spacer alone never counts as the rest of a line.
    std::vector<std::unique_ptr<COneBlock>> kept;
    // Trailing opening brackets come off the full line, but at least one block stays, and a spacer
    // is never left alone. Example: a line holding only a spacer and "「" keeps both.
    while (line.blocks.size() >= 2 && (line.blocks.back()->flags & COneBlock::FOOT_PROHIBITED) &&
           !(line.blocks.size() == 2 && line.blocks.front()->spacer)) {
      kept.insert(kept.begin(), line.takeLast());
    }
    if (!kept.empty()) recomputeLine(line);
    // A next line that cannot hold what moves down leaves the page as it
    // is, so that nothing already printed is lost with the refused block.
    float needed = block->height;
    for (const auto& k : kept) needed = std::max(needed, k->height);
    const float lineHeight = line.isBlank() ? emptyLineHeight() : line.height;
    if (areaHeight < yOffset_ + lineHeight + needed) {
      // Brackets from earlier calls cannot be handed back as text, so they return to the line and
      // the block alone is refused.
      if (kept.empty() || kept.size() > static_cast<size_t>(movableBlocks_)) {
        // Brackets printed before this text stay: their text is not ours
        // to give back.
        for (auto& k : kept) line.append(std::move(k));
        return true;
      }
      // The brackets leave the page and start the next one with the text
      // that follows them (printText hands their text back as the rest).
      takenOff_ = static_cast<int>(kept.size());
      counterBeforeTakenOff_ = counter_;  // printBlock keeps the lower of this and its own
      for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const int first = (*it)->firstSerial();
        if (first >= 0) counterBeforeTakenOff_ = std::min(counterBeforeTakenOff_, first);
        // Indents pushed by the dropped brackets are closed with them.
        if ((*it)->pushedIndent && indentOpen()) {
          indentPositions_.pop_back();
          indentClosers_.pop_back();
        }
      }
      return true;
    }
    // The full line is closed and the next one started with its height counted.
    arrangeLine(line);
    yOffset_ += line.height;
    lines_.push_back(createLine());
    current_ = lines_.size() - 1;
    if (indentOpen()) {
      // The indent carries over only if the block still fits after it; otherwise the innermost
      // indent is dropped.
      if (areaWidth >= indentPosition() + block->width) {
        addSpacer(currentLine());
      } else {
        indentPositions_.pop_back();
        indentClosers_.pop_back();
      }
    }
    // The height check above already covered the kept blocks, so their results are not checked.
    for (auto& k : kept) addBlock(std::move(k));
    return addBlock(std::move(block));
  }

  // Fitting in width, the block is still refused when it reaches below the area.
  if (areaHeight < yOffset_ + block->height) return true;

  // A head-prohibited character would begin a line here, the line being empty or holding only its
  // spacer.
  if (current_ > 0 && (block->flags & COneBlock::HEAD_PROHIBITED) && line.isBlank()) {
    COneLine& previous = *lines_[current_ - 1];
    if (prop_.hung && !justPulled_) {
      const float p = previous.width;
      // The previous line must be non-empty and within the area; after the append it may stick out
      // past the right edge.
      if (p != 0 && areaWidth >= p) {
        // Hanging punctuation: it may stick out past the right edge.
        previous.append(std::move(block));
        arrangeLine(previous);
        recomputeYOffset();
        return false;
      }
    }
    if (previous.blocks.size() >= 2) {
      // The previous line's last block comes down, so the prohibited
      // character never starts a line alone.
      std::unique_ptr<COneBlock> pulled = previous.takeLast();
      recomputeLine(previous);
      arrangeLine(previous);
      recomputeYOffset();
      // If the two blocks would not fit on this line, the pull is undone and the block refused.
      if (areaHeight < yOffset_ + std::max(pulled->height, block->height)) {
        previous.append(std::move(pulled));
        arrangeLine(previous);
        recomputeYOffset();
        return true;
      }
      // Keeps the pulled block from hanging straight back onto the line it left; cleared when that
      // block is appended.
      justPulled_ = true;
      addBlock(std::move(pulled));
      return addBlock(std::move(block));
    }
  }

  justPulled_ = false;
  line.append(std::move(block));
  return false;
}

void CTextLayer::newLine(bool omitIfEmpty) {
  // omitIfEmpty makes a break after a blank line a no-op.
  if (omitIfEmpty && currentLine().isBlank()) return;
  // The first character after a forced break is never prohibited.
  skipKinsokuOnce_ = true;
  arranged_ = false;
  arrangeLine(currentLine());
  yOffset_ += currentLine().height;
  startLine();
}

// Same formula as a block's height, so an empty line is as tall as a line of text with the current
// properties.
float CTextLayer::emptyLineHeight() const {
  const bool shadow = prop_.hasStyle(CFontProperty::STYLE_SHADOW);
  const bool outline = prop_.hasStyle(CFontProperty::STYLE_OUTLINE);
  return prop_.size + prop_.rubySize + prop_.spaceTop + prop_.spaceMiddle + prop_.spaceBottom +
         (shadow ? 2.0f : 0.0f) + (outline ? 4.0f : 0.0f);
}

void CTextLayer::arrangeLine(COneLine& line) {
  if (line.isBlank()) line.height = emptyLineHeight();
  const float areaWidth = prop_.width;
  const size_t count = line.blocks.size();
  int align = prop_.align;
  // Equalizing needs at least two blocks for a gap count; fewer fall back to left alignment.
  if (align == CFontProperty::ALIGN_EQUALIZE && count < 2) align = CFontProperty::ALIGN_LEFT;
  float x = 0;
  float gap = 0;
  switch (align) {
    case CFontProperty::ALIGN_CENTER:
      x = (areaWidth - line.width) * 0.5f;
      break;
    case CFontProperty::ALIGN_RIGHT:
      x = areaWidth - line.width;
      break;
    case CFontProperty::ALIGN_EQUALIZE:
      // Example: area 100, line width 80, three blocks give gap 10, so blocks shift by 0, 10 and
      // 20 and the last ends at 100.
      gap = (areaWidth - line.width) / static_cast<float>(count - 1);
      break;
    default:
      break;
  }
  float sum = 0;
  for (size_t i = 0; i < count; ++i) {
    COneBlock& block = *line.blocks[i];
    block.x = align == CFontProperty::ALIGN_EQUALIZE ? sum + static_cast<float>(i) * gap : x + sum;
    // Blocks are bottom-aligned so mixed sizes share the bottom edge of the line.
    block.y = line.height - block.height;
    sum += block.width;
  }
  line.setRotate(prop_.vertical ? 90.0f : 0.0f);
}

// Runs lazily; only the current line is arranged here, since earlier lines were arranged when they
// closed.
void CTextLayer::arrange() {
  if (arranged_) return;
  if (!currentLine().isBlank()) arrangeLine(currentLine());
  float y = 0;
  float widest = 0;
  for (auto& line : lines_) {
    line->y = y;
    line->setLeft(prop_.left);
    line->setTop(prop_.top + y);
    y += line->height;
    widest = std::max(widest, line->width);
  }
  const float areaWidth = prop_.width;
  float anchorX = prop_.entireAnchorX;
  float anchorY = prop_.entireAnchorY;
  if (prop_.anchorCenter) {
    switch (prop_.align) {
      case CFontProperty::ALIGN_LEFT:
        anchorX = widest * 0.5f;
        break;
      case CFontProperty::ALIGN_RIGHT:
        anchorX = areaWidth - widest * 0.5f;
        break;
      default:
        anchorX = areaWidth * 0.5f;
        break;
    }
    anchorY = y * 0.5f;
  }
  // Everything entire turns about one point: each level's anchor is that
  // point in its own coordinates.
  for (auto& line : lines_) {
    line->setAnchorX(anchorX);
    line->setAnchorY(anchorY - line->y);
    line->setRotate(prop_.vertical ? 90.0f : 0.0f);
    for (auto& block : line->blocks) {
      block->setLeft(block->x);
      block->setTop(block->y);
      block->setAnchorX(anchorX - block->x);
      block->setAnchorY(anchorY - line->y - block->y);
      block->setAlpha(block->entireAlpha);
      block->setXScale(block->entireXScale);
      block->setYScale(block->entireYScale);
      block->setRotate(block->entireRotate);
      forChildren(*block, [](COneChar& c) {
        c.setLeft(c.x);
        c.setTop(c.y);
        // Characters turn about their own centres, not the shared point.
        c.setAnchorX(c.getWidth() * 0.5f);
        c.setAnchorY(c.getHeight() * 0.5f);
        c.setAlpha(c.alpha);
        c.setXScale(c.xScale);
        c.setYScale(c.yScale);
        c.setRotate(c.rotate);
      });
    }
  }
  arranged_ = true;
}

// Visits the current lines only, never previous ones.
void CTextLayer::forEachBlock(const std::function<void(COneBlock&)>& visit) {
  for (auto& line : lines_) {
    for (auto& block : line->blocks) visit(*block);
  }
}

// ---------------------------------------------------------------------------
// The click-wait glyph

void CTextLayer::attachGlyph(std::shared_ptr<IDisplayObject> glyph) {
  // Detaching from every line and block first leaves exactly one holder of the glyph.
  for (auto* lines : {&previousLines_, &lines_}) {
    for (auto& line : *lines) {
      line->attached.reset();
      for (auto& block : line->blocks) block->attached.reset();
    }
  }
  waitGlyph_ = glyph;
  if (!glyph) return;
  COneLine& line = currentLine();
  // On an empty line the glyph sits at the line's origin.
  if (line.blocks.empty()) {
    glyph->setLeft(0);
    glyph->setTop(0);
    line.attached = std::move(glyph);
    return;
  }
  const float areaWidth = prop_.width;
  // Past the right edge the glyph starts the next line, below the first
  // block; otherwise it follows the last block.
  const bool below = prop_.hung ? line.width > areaWidth : areaWidth < line.width + glyph->getWidth();
  // Attached below the first block, the glyph lands where the next line would begin.
  if (below) {
    COneBlock& first = *line.blocks.front();
    glyph->setLeft(0);
    glyph->setTop(first.height);
    first.attached = std::move(glyph);
  } else {
    COneBlock& last = *line.blocks.back();
    glyph->setLeft(last.width);
    glyph->setTop(0);
    last.attached = std::move(glyph);
  }
}

}  // namespace velkora
