#include "text/backlog.h"

#include <algorithm>
#include <cstring>

namespace velkora {

namespace {

bool flagOn(const CScriptBlock& b, const char* key) { return b.has(key) && b.get(key) != "0"; }

bool isFontBlock(const std::string& name) { return name == "font" || name == "/font" || name == "fontinit"; }

// `font` with stack "0" changes the top entry instead of pushing one.
bool replacesTop(const CScriptBlock& b) { return b.has("stack") && b.get("stack") == "0"; }

// How many entries of the page-start font stack the page's own `font` and
// `/font` blocks reach back into: the top entry, plus one for every level
// the page pops below its start. A `/font` that found too few entries was
// refused and never recorded, and `fontinit` replaces the whole stack, so
// counting the recorded blocks is exact.
size_t fontsReached(const CBackLog::Blocks& blocks) {
  int depth = 0;
  int lowest = 0;
  for (const CScriptBlock& b : blocks) {
    const std::string& name = b.name();
    if (name == "font") {
      if (!replacesTop(b)) ++depth;
    } else if (name == "/font") {
      lowest = std::min(lowest, --depth);
    } else if (name == "fontinit") {
      depth = 0;
    }
  }
  return static_cast<size_t>(1 - lowest);
}

// Prints text as the print tag does, without its messages: a piece wider
// than the line is left out and the rest still goes in; when the page is
// full what does not fit is not shown.
void printAll(CTextLayer& layer, std::string text) {
  while (!text.empty()) {
    size_t at = 0;
    const int result = layer.printText(text, &at);
    if (result != -1) return;
    const size_t skip = at + layer.pieceLength(text, at);
    if (skip == 0 || skip > text.size()) return;
    text.erase(0, skip);
  }
}

size_t stringBytes(const std::string& s) {
  // Short strings live inside the object.
  return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

// A map node: the pair, the tree links and colour.
constexpr size_t kMapNodeOverhead = 32;

size_t blockBytes(const CScriptBlock& b) {
  size_t bytes = sizeof(CScriptBlock) + stringBytes(b.name()) + stringBytes(b.originFile());
  for (const auto& param : b.params()) {
    bytes += sizeof(param) + kMapNodeOverhead + stringBytes(param.first) + stringBytes(param.second);
  }
  return bytes;
}

uint32_t floatBits(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

float bitsFloat(uint32_t bits) {
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Page records

void CBackLog::CPage::writeRecord(CFontProperty::IRecordWriter& out) const {
  out.write4(0, floatBits(left));
  out.write4(1, floatBits(top));
  out.write4(2, floatBits(right));
  out.write4(3, floatBits(bottom));
  out.writeString(4, annotation);
}

void CBackLog::CPage::readRecord(CFontProperty::IRecordReader& in) {
  uint32_t bits = 0;
  float* const fields[] = {&left, &top, &right, &bottom};
  for (int i = 0; i < 4; ++i) {
    if (!in.read4(i, bits)) *fields[i] = bitsFloat(bits);
  }
  std::string text;
  if (!in.readString(4, text)) annotation = text;
}

// ---------------------------------------------------------------------------
// Pages

CBackLog::CBackLog(int charset) : charset_(charset), pageLayerRecord_(charset) {}

CBackLog::~CBackLog() = default;

std::shared_ptr<IDisplayObject> CBackLog::clone(bool) const { return std::make_shared<CBackLog>(charset_); }

bool CBackLog::writePage(const FontStack& startFonts, const Blocks& blocks, bool includeFont,
                         const std::string& annotation, CTextLayer& messageLayer) {
  const bool printed =
      std::any_of(blocks.begin(), blocks.end(), [](const CScriptBlock& b) { return b.name() == "print"; });
  if (!printed) return true;
  if (pages_.size() >= kMaxPages) dropOldest();

  CPage page;
  TRect<float> bounds;
  messageLayer.extendBounds(bounds, CMatrix2D(), true);
  if (bounds.width() > 0 && bounds.height() > 0) {
    page.left = std::min(bounds.left(), bounds.right());
    page.right = std::max(bounds.left(), bounds.right());
    page.top = std::min(bounds.top(), bounds.bottom());
    page.bottom = std::max(bounds.top(), bounds.bottom());
  }
  page.annotation = annotation;

  Blocks kept;
  kept.reserve(blocks.size());
  FontStack fonts;
  if (includeFont) {
    kept = blocks;
    const size_t reach = std::min(fontsReached(blocks), startFonts.size());
    fonts.assign(startFonts.end() - static_cast<std::ptrdiff_t>(reach), startFonts.end());
  } else {
    for (const CScriptBlock& b : blocks) {
      if (!isFontBlock(b.name())) kept.push_back(b);
    }
  }
  if (!annotation.empty()) {
    for (CScriptBlock& b : kept) {
      if (b.name() == "print") b.set("annotation", annotation);
    }
  }
  pages_.push_back(std::move(page));
  blocks_.push_back(std::move(kept));
  fonts_.push_back(std::move(fonts));
  // The view lays the pages out again (and shows the new one) next frame.
  if (displayedMin_ >= 0) leaveView();
  return false;
}

void CBackLog::restorePage(const CPage& page, Blocks blocks, FontStack fonts) {
  if (pages_.size() >= kMaxPages) dropOldest();
  CPage copy = page;
  copy.viewArea = TRect<float>();
  copy.offset = 0;
  copy.view.reset();
  pages_.push_back(std::move(copy));
  blocks_.push_back(std::move(blocks));
  fonts_.push_back(std::move(fonts));
  if (displayedMin_ >= 0) leaveView();
}

void CBackLog::dropOldest() {
  if (displayedMin_ >= 0) leaveView();
  pages_.pop_front();
  blocks_.pop_front();
  fonts_.pop_front();
  // Page mode keeps showing what it shows; its index follows the pages.
  if (pageLayer_ && currentPage_ > 0) --currentPage_;
}

void CBackLog::clearPages() {
  leaveView();
  pages_.clear();
  blocks_.clear();
  fonts_.clear();
  // Page mode stays on what it shows; any flip newer leaves it.
  if (pageLayer_) currentPage_ = -1;
  extentWidth_ = extentHeight_ = 0;
}

size_t CBackLog::heldBytes() const {
  size_t bytes = sizeof(*this);
  for (const CPage& page : pages_) bytes += sizeof(CPage) + stringBytes(page.annotation);
  for (const Blocks& list : blocks_) {
    bytes += sizeof(Blocks) + (list.capacity() - list.size()) * sizeof(CScriptBlock);
    for (const CScriptBlock& b : list) bytes += blockBytes(b);
  }
  for (const FontStack& stack : fonts_) {
    bytes += sizeof(FontStack);
    for (const CFontProperty& prop : stack) bytes += sizeof(prop) + stringBytes(prop.face) + stringBytes(prop.rubyFace);
  }
  return bytes;
}

CBackLog::TweenList* CBackLog::stepList(const std::string& name) {
  static const char* const kNames[kStepListCount] = {"backlog_down_in", "backlog_down_out", "backlog_up_in",
                                                      "backlog_up_out"};
  for (int i = 0; i < kStepListCount; ++i) {
    if (name == kNames[i]) return &steps_[i];
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Replay

void CBackLog::replayInto(size_t index, CLinkableTextLayer& layer, bool clearFirst) const {
  if (index >= pages_.size()) return;
  if (clearFirst) layer.clearPageNow();
  // The local font stack: the page's kept fonts, or the layer's record so
  // that voice links can push and pop on it too.
  FontStack stack = fonts_[index];
  if (stack.empty()) {
    stack.push_back(layer.getProperty());
  } else {
    layer.setProperty(stack.back());
  }
  auto popFont = [&] {
    if (stack.size() < 2) return;
    stack.pop_back();
    layer.setProperty(stack.back());
  };

  bool rubyOpen = false;
  std::string rubyBase;
  std::string rubyText;
  for (const CScriptBlock& b : blocks_[index]) {
    const std::string& name = b.name();
    if (name == "print") {
      if (rubyOpen) {
        rubyBase += b.get("data");
      } else {
        printAll(layer, b.get("data"));
      }
    } else if (name == "rt") {
      layer.newLine(flagOn(b, "omitblankline"));
    } else if (name == "font") {
      // A change the scenario keeps out of the backlog still takes its
      // place on the stack, so the /font that ends it pops the right entry.
      CFontProperty prop = layer.getProperty();
      const bool excluded = flagOn(b, "exclude_backlog");
      if (!excluded) prop.apply(b.params());
      if (replacesTop(b)) {
        stack.back() = prop;
      } else {
        stack.push_back(prop);
      }
      layer.setProperty(prop);
    } else if (name == "/font") {
      popFont();
    } else if (name == "ruby") {
      if (!rubyOpen) {
        rubyOpen = true;
        rubyBase.clear();
        rubyText = b.get("text");
      }
    } else if (name == "/ruby") {
      if (rubyOpen) layer.printBlock(rubyBase, rubyText);
      rubyOpen = false;
    } else if (name == "voice") {
      CFontProperty prop = layer.getProperty();
      prop.apply(b.params());
      stack.push_back(prop);
      layer.setProperty(prop);
      // The link lives in the layer, so the layer outlives the action. A
      // clicked link disables the layer's links: they come back at once,
      // so every voice of the page can be heard again and again.
      VoicePlayer player = voicePlayer_;
      CLinkableTextLayer* owner = &layer;
      layer.beginLink([player, voice = b, owner] {
        if (player) player(voice);
        owner->enableLinks();
      });
    } else if (name == "/voice") {
      layer.endLink();
      popFont();
    }
  }
  layer.endLink();
  layer.stopAndUnarrange();
  layer.enableLinks();
}

// ---------------------------------------------------------------------------
// Page mode

bool CBackLog::enterPageMode(std::shared_ptr<CLinkableTextLayer> layer) {
  if (pages_.empty() || !layer) return true;
  if (pageLayer_ && pageLayer_ != layer) leavePageMode();
  if (!pageLayer_) pageLayerRecord_ = layer->getProperty();
  pageLayer_ = std::move(layer);
  currentPage_ = static_cast<int>(pages_.size()) - 1;
  pageLayer_->clearPageNow();
  showCurrentPage(steps_[DOWN_IN]);
  return false;
}

void CBackLog::showCurrentPage(const TweenList& steps) {
  pageLayer_->setProperty(pageLayerRecord_);
  replayInto(static_cast<size_t>(currentPage_), *pageLayer_, false);
  pageLayer_->showText(steps, true);
}

bool CBackLog::flipPage(bool older) {
  if (!pageLayer_) return false;
  const int count = static_cast<int>(pages_.size());
  if (older) {
    if (currentPage_ <= 0 || currentPage_ >= count) return false;
    pageLayer_->clearPage(steps_[DOWN_OUT]);
    --currentPage_;
    showCurrentPage(steps_[DOWN_IN]);
    return false;
  }
  if (currentPage_ + 1 >= count) return true;
  pageLayer_->clearPage(steps_[UP_OUT]);
  ++currentPage_;
  showCurrentPage(steps_[UP_IN]);
  return false;
}

void CBackLog::leavePageMode() {
  if (!pageLayer_) return;
  pageLayer_->clearPage(steps_[UP_OUT]);
  pageLayer_->setProperty(pageLayerRecord_);
  pageLayer_.reset();
  currentPage_ = -1;
}

// ---------------------------------------------------------------------------
// The scrolling view

void CBackLog::setMargin(float& margin, float v) {
  if (margin == v) return;
  margin = v;
  if (displayedMin_ >= 0) leaveView();
}

void CBackLog::leaveView() {
  for (CPage& page : pages_) page.view.reset();
  displayedMin_ = displayedMax_ = -1;
  scrollMax_ = 0;
}

size_t CBackLog::shownViewCount() const {
  size_t count = 0;
  forEachShownView([&count](CLinkableTextLayer&) { ++count; });
  return count;
}

TRect<float> CBackLog::visibleIn(const CMatrix2D& m) const {
  if (!screenArea_) return TRect<float>();
  const TRect<float> area = screenArea_();
  const CMatrix2D inverse = m.inverse();
  const float x0 = area.left();
  const float y0 = area.top();
  const float x1 = area.left() + area.width();
  const float y1 = area.top() + area.height();
  const TPoint<float> corners[4] = {inverse.transform(x0, y0), inverse.transform(x1, y0), inverse.transform(x0, y1),
                                    inverse.transform(x1, y1)};
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const TPoint<float>& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return TRect<float>::fromSize(minX, minY, maxX - minX, maxY - minY);
}

void CBackLog::layOut(float visibleBottom) {
  float y = marginTop_;
  float width = 0;
  for (CPage& page : pages_) {
    page.offset = y;
    page.viewArea = TRect<float>::fromSize(page.left, y, page.right - page.left + 1.0f, page.height());
    width = std::max(width, page.right + 1.0f);
    y += page.height() + marginMiddle_;
  }
  const CPage& last = pages_.back();
  extentWidth_ = width;
  extentHeight_ = last.offset + last.height() + marginBottom_;
  scrollMax_ = visibleBottom - extentHeight_;
  setTop(scrollMax_);
}

void CBackLog::showRange(int first, int last) {
  const int count = static_cast<int>(pages_.size());
  // Views exist only inside the displayed range.
  if (displayedMin_ >= 0) {
    for (int i = displayedMin_; i <= displayedMax_ && i < count; ++i) {
      if (i < first || i > last) pages_[static_cast<size_t>(i)].view.reset();
    }
  }
  if (!template_) return;
  for (int i = std::max(first, 0); i <= last && i < count; ++i) {
    CPage& page = pages_[static_cast<size_t>(i)];
    if (page.view) continue;
    auto view = std::dynamic_pointer_cast<CLinkableTextLayer>(template_->clone(false));
    if (!view) return;
    replayInto(static_cast<size_t>(i), *view, true);
    // The page's text starts at its offset whatever font the view shows it
    // in.
    TRect<float> bounds;
    view->extendBounds(bounds, CMatrix2D(), true);
    const float contentTop = bounds.width() > 0 ? std::min(bounds.top(), bounds.bottom()) : page.top;
    view->setTop(page.offset - contentTop);
    page.view = std::move(view);
  }
}

void CBackLog::onUpdate(const CMatrix2D&, float alpha, uint32_t) {
  if (pages_.empty()) {
    if (displayedMin_ >= 0) leaveView();
    return;
  }
  if (displayedMin_ < 0) {
    const TRect<float> around = visibleIn(parentMatrix());
    layOut(around.top() + around.height());
    // The move applies to this frame already.
    updateWorldMatrix();
    displayedMin_ = displayedMax_ = static_cast<int>(pages_.size()) - 1;
  }
  const TRect<float> visible = visibleIn(worldMatrix());
  const float y0 = visible.top();
  const float y1 = visible.top() + visible.height();
  // Offsets grow with the index: the first page whose bottom passes the
  // visible top, and the last one that starts above the visible bottom.
  const auto firstIt = std::partition_point(pages_.begin(), pages_.end(),
                                            [y0](const CPage& p) { return p.offset + p.height() <= y0; });
  const auto endIt =
      std::partition_point(firstIt, pages_.end(), [y1](const CPage& p) { return p.offset < y1; });
  const int first = static_cast<int>(firstIt - pages_.begin());
  const int last = static_cast<int>(endIt - pages_.begin()) - 1;
  if (visible.height() > 0 && first <= last) {
    showRange(first, last);
    displayedMin_ = first;
    displayedMax_ = last;
  } else {
    // Nothing meets the visible area: no page keeps a text layer, and the
    // range keeps its last value.
    showRange(0, -1);
  }
  const CMatrix2D& world = worldMatrix();
  forEachShownView([&](CLinkableTextLayer& view) { view.update(world, alpha); });
}

void CBackLog::onDraw(const CMatrix2D& world, float alpha, uint32_t) {
  forEachShownView([&](CLinkableTextLayer& view) { view.draw(world, alpha); });
}

void CBackLog::clearHandledFlags() {
  CDisplayObject::clearHandledFlags();
  forEachShownView([](CLinkableTextLayer& view) { view.clearHandledFlags(); });
}

uint32_t CBackLog::getDirtyFlags() const {
  uint32_t flags = CDisplayObject::getDirtyFlags();
  forEachShownView([&flags](CLinkableTextLayer& view) { flags |= view.getDirtyFlags(); });
  return flags;
}

}  // namespace velkora
