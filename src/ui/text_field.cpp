/*
 * Builds an on-screen text box from a frame, a selection, a caret and a text layer. open sizes and
 * places the box and, only when it was closed, loads the text; update feeds keys and composition
 * to the CTextEdit and calls rebuild when anything visible changed. rebuild lays the text out,
 * reads each character's position, scrolls, and places the caret and selection from those
 * positions. Dirty flags and drawing pass through the child layers, and nothing is drawn while
 * closed.
 */
#include "ui/text_field.h"

#include <algorithm>
#include <cstring>

#include "display/layer.h"
#include "encoding/encoding.h"
#include "input/key_codes.h"
#include "render/graphics_renderer.h"
#include "text/text_layer.h"

namespace velkora {

namespace {

constexpr uint32_t kFrameColour = 0xFF7A7A7Au;
constexpr uint32_t kFaceColour = 0xFFFFFFFFu;
constexpr uint32_t kSelectionColour = 0xFF9CC8FFu;
constexpr uint32_t kCaretColour = 0xFF000000u;
// Wide enough that the text never wraps: the field scrolls instead.
constexpr float kUnwrappedWidth = 1.0e6f;

}  // namespace

CTextField::CTextField(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CFontRenderer> font, int charset,
                       const CFontProperty& record)
    : renderer_(std::move(renderer)), font_(std::move(font)), charset_(charset), record_(record) {
  text_ = std::make_shared<CTextLayer>(renderer_, font_, charset_);
}

CTextField::~CTextField() = default;

std::shared_ptr<ILayer> CTextField::solidLayer(int width, int height, uint32_t argb) {
  std::shared_ptr<ISurface> surface = renderer_->createSurface();
  // Each side is at least one pixel; no layer comes back when no surface is made or create returns
  // nonzero, and callers check for that.
  if (!surface || surface->create(std::max(width, 1), std::max(height, 1), ISurface::PIXEL_A8R8G8B8)) return nullptr;
  surface->lock();
  surface->fill(argb);
  std::shared_ptr<ILayer> layer = renderer_->createLayer();
  if (!layer) layer = std::make_shared<CLayer>(renderer_.get());
  layer->setSurface(surface);
  return layer;
}

void CTextField::open(int x, int y, int width, int height, const std::string& initial,
                      const std::array<bool, 256>& held, uint32_t now) {
  // Sizes from a script: a field is at least one pixel of text high and
  // never larger than a surface may be.
  width = std::clamp(width, 2 * kPadding + 1, 8192);
  // With kPadding 3 both minimums are 7 pixels: a height of 0 becomes 7.
  height = std::clamp(height, 2 * kPadding + 1, 1024);
  // Reopening a field that is still open keeps its text, caret, scroll and Enter guard.
  if (!open_) {
    edit_.setText(initial);
    edit_.holdKeys(held);
    enterWasDown_ = held[kVkReturn];
    openedAt_ = now;
    completed_ = false;
    composition_.clear();
    compositionCaret_ = 0;
    scroll_ = 0;
  }
  open_ = true;
  x_ = x;
  y_ = y;
  if (width != width_ || height != height_ || !frame_) {
    width_ = width;
    height_ = height;
    frame_ = solidLayer(width_, height_, kFrameColour);
    if (frame_) {
      // The face inside a one-pixel frame.
      std::shared_ptr<ISurface> surface = frame_->getSurface();
      surface->lock();
      // Rows and columns 1 to size minus 2 get the face colour, leaving a one-pixel ring of frame
      // colour.
      for (int row = 1; row < height_ - 1; ++row) {
        auto* pixels = reinterpret_cast<uint32_t*>(surface->scanline(row));
        if (pixels) std::fill(pixels + 1, pixels + width_ - 1, kFaceColour);
      }
    }
    // The caret is 4 pixels shorter than the field and sits at y + 2; for a height of 24 it is 20
    // tall.
    caret_ = solidLayer(1, height_ - 4, kCaretColour);
  }
  rebuild();
}

void CTextField::close() {
  open_ = false;
  addDirtyFlags(kDirtyContent);
}

bool CTextField::update(const std::array<bool, 256>& down, const std::string& typed, const std::string& composition,
                        int32_t compositionCaret, uint32_t now) {
  if (!open_ || completed_) return false;
  bool changed = false;
  bool redraw = composition != composition_ || compositionCaret != compositionCaret_;
  composition_ = composition;
  compositionCaret_ = compositionCaret;
  // Enter's edge is tracked even while disabled or composing, so a press held through those states
  // does not complete later.
  const bool enterPressed = down[kVkReturn] && !enterWasDown_;
  enterWasDown_ = down[kVkReturn];
  if (!disabled_) {
    const size_t caret = edit_.caret(), anchor = edit_.anchor();
    // While the input method composes, the keys are its own.
    if (composition_.empty()) {
      changed = edit_.applyKeys(down, typed, now);
    } else {
      // All keys read as up while typed text still goes in; the stored key states are cleared too,
      // so a key still held when the composition ends counts as a fresh press.
      changed = edit_.applyKeys({}, typed, now);
    }
    redraw = redraw || changed || caret != edit_.caret() || anchor != edit_.anchor();
  }
  if (changed && onChange_) onChange_(edit_.text());
  if (redraw) rebuild();
  if (disabled_ || !enterPressed || !composition_.empty()) return false;
  // The Enter that opened the field (or one pressed right after) is not an
  // answer.
  if (now - openedAt_ <= kEnterGuardMs) return false;
  // Enter exactly 1000 ms after opening is still ignored; at 1001 it completes.
  completed_ = true;
  // The change callback runs once more, so a listener sees the final text even when this frame
  // changed nothing.
  if (onChange_) onChange_(edit_.text());
  if (onComplete_) onComplete_(edit_.text());
  return true;
}

void CTextField::rebuild() {
  addDirtyFlags(kDirtyContent);
  CFontProperty prop = record_;
  prop.left = 0;
  prop.top = 0;
  prop.width = kUnwrappedWidth;
  prop.height = static_cast<float>(height_) * 4;
  // A height of 24 gives a glyph size of 24 - 6 - 2 = 16.
  prop.size = std::max(1, height_ - 2 * kPadding - 2);
  prop.vertical = false;
  prop.align = CFontProperty::ALIGN_LEFT;
  prop.style &= ~(CFontProperty::STYLE_SHADOW | CFontProperty::STYLE_OUTLINE | CFontProperty::STYLE_UNDERLINE);
  prop.color = 0x000000;
  text_->setProperty(prop);
  text_->clearPageNow();
  // The composition sits at the caret, underlined.
  const std::string& text = edit_.text();
  const size_t caret = edit_.caret();
  auto print = [&](const std::string& utf8) {
    if (!utf8.empty()) text_->printText(utf8ToCharset(utf8, charset_));
  };
  if (composition_.empty()) {
    print(text);
  } else {
    print(text.substr(0, caret));
    CFontProperty underlined = prop;
    underlined.style |= CFontProperty::STYLE_UNDERLINE;
    text_->setProperty(underlined);
    print(composition_);
    text_->setProperty(prop);
    print(text.substr(caret));
  }
  text_->showText({}, false);
  text_->finishShow();
  text_->arrange();

  // Every character's left edge and advance, in order.
  std::vector<CTextLayer::COneChar*> chars;
  std::vector<float> lefts;
  float end = 0;
  if (!text_->lines().empty()) {
    for (const auto& block : text_->lines().front()->blocks) {
      for (const auto& c : block->base) {
        chars.push_back(c.get());
        lefts.push_back(block->x + c->x);
        end = std::max(end, block->x + c->x + c->advance);
      }
    }
  }
  auto edgeOf = [&](size_t index) { return index < lefts.size() ? lefts[index] : end; };
  // The layout holds the composition too: text "abcd" with the caret after "ab" and composition
  // "xyz" with caret 1 gives index 3, the left edge of "y".
  size_t caretIndex = CTextEdit::countCharacters(text, caret);
  if (!composition_.empty()) {
    caretIndex += static_cast<size_t>(
        std::clamp<int32_t>(compositionCaret_, 0, static_cast<int32_t>(CTextEdit::countCharacters(composition_, composition_.size()))));
  }
  caretX_ = edgeOf(caretIndex);

  // Scroll just enough to keep the caret inside.
  const float visible = static_cast<float>(width_ - 2 * kPadding);
  // Visible 101 and caretX 150 with scroll 0 gives scroll 50, putting the caret on the last
  // column, 100.
  if (caretX_ - scroll_ > visible - 1) scroll_ = caretX_ - visible + 1;
  if (caretX_ < scroll_) scroll_ = caretX_;
  // When the text ends short of the right edge the scroll moves back, never below 0: an end of 80
  // with scroll 50 gives scroll 0.
  if (end - scroll_ < visible - 1) scroll_ = std::max(0.0f, end - visible + 1);
  for (size_t i = 0; i < chars.size(); ++i) {
    const float left = lefts[i] - scroll_;
    chars[i]->setVisible(left >= 0 && left + chars[i]->advance <= visible);
  }
  const float textLeft = static_cast<float>(x_ + kPadding) - scroll_;
  text_->setLeft(textLeft);
  text_->setTop(static_cast<float>(y_) + (static_cast<float>(height_) - text_->getTextHeight()) / 2);
  if (frame_) {
    frame_->setLeft(static_cast<float>(x_));
    frame_->setTop(static_cast<float>(y_));
  }
  if (caret_) {
    caret_->setLeft(textLeft + caretX_);
    caret_->setTop(static_cast<float>(y_ + 2));
  }
  selection_.reset();
  if (edit_.hasSelection() && composition_.empty()) {
    // With no composition the layout is the text alone, so these indices match it; both edges are
    // clipped to the visible width and a new layer is made each rebuild.
    const float from = std::max(edgeOf(CTextEdit::countCharacters(text, edit_.selectionStart())) - scroll_, 0.0f);
    const float to = std::min(edgeOf(CTextEdit::countCharacters(text, edit_.selectionEnd())) - scroll_, visible);
    if (to > from) {
      selection_ = solidLayer(static_cast<int>(to - from + 0.5f), height_ - 4, kSelectionColour);
      if (selection_) {
        selection_->setLeft(static_cast<float>(x_ + kPadding) + from);
        selection_->setTop(static_cast<float>(y_ + 2));
      }
    }
  }
}

uint32_t CTextField::getDirtyFlags() const {
  uint32_t flags = CDisplayObject::getDirtyFlags();
  // Any child's flags mark the whole field dirty; clearHandledFlags walks the same parts.
  for (const auto& part : {frame_, selection_, caret_}) {
    if (part) flags |= part->getDirtyFlags();
  }
  return flags | text_->getDirtyFlags();
}

void CTextField::clearHandledFlags() {
  CDisplayObject::clearHandledFlags();
  for (const auto& part : {frame_, selection_, caret_}) {
    if (part) part->clearHandledFlags();
  }
  text_->clearHandledFlags();
}

void CTextField::onUpdate(const CMatrix2D& world, float alpha, uint32_t) {
  if (open_) text_->update(world, alpha);
}

void CTextField::onDraw(const CMatrix2D& world, float alpha, uint32_t flags) {
  if (!open_) return;
  // Drawn back to front: frame, selection, text, then the caret on top, each given the field's
  // flags.
  for (const auto& part : {frame_, selection_}) {
    if (!part) continue;
    part->addDirtyFlags(flags);
    part->draw(world, alpha);
  }
  text_->addDirtyFlags(flags);
  text_->draw(world, alpha);
  // The caret shows only while the field takes keys.
  if (caret_ && !disabled_ && !completed_) {
    caret_->addDirtyFlags(flags);
    caret_->draw(world, alpha);
  }
}

}  // namespace velkora
