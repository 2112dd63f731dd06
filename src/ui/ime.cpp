/*
 * Drives a typing prompt printed straight into a text layer: open resets the edit and composition
 * state and draws the page, each update feeds the keyboard and the input method's state in, and
 * redraw prints the whole page again. Redraw also runs the change callback, so it fires on open,
 * on each visible change and once more on completion. After completion update does nothing until
 * open is called again.
 */
#include "ui/ime.h"

#include "encoding/encoding.h"
#include "input/key_codes.h"
#include "text/font_property.h"
#include "text/text_layer.h"

namespace velkora {

void CIme::open(std::shared_ptr<CTextLayer> layer, const std::string& initial, const std::array<bool, 256>& held,
                uint32_t now) {
  layer_ = std::move(layer);
  edit_.setText(initial);
  edit_.holdKeys(held);
  composition_.clear();
  candidates_.clear();
  selected_ = -1;
  finished_ = false;
  // Only a fresh press of Enter counts, so the Enter that led here must be released first.
  enterWasDown_ = held[kVkReturn];
  openedAt_ = now;
  redraw(true);
}

void CIme::close() {
  layer_.reset();
  edit_.setText("");
  composition_.clear();
  candidates_.clear();
  selected_ = -1;
}

bool CIme::update(const std::array<bool, 256>& down, const std::string& typed, const std::string& composition,
                  const std::vector<std::string>& candidates, int32_t selected, uint32_t now) {
  if (!layer_ || finished_) return false;
  bool changed = composition != composition_ || candidates != candidates_ || selected != selected_;
  composition_ = composition;
  // Candidates are kept only while something is being composed.
  candidates_ = composition.empty() ? std::vector<std::string>() : candidates;
  selected_ = selected;
  // The text grows at its end only: the keys that edit it are Backspace
  // and pasting, and they are the input method's while it composes.
  std::array<bool, 256> keys{};
  if (composition_.empty()) {
    for (int key : {kVkBack, kVkShift, kVkControl, kVkInsert, static_cast<int>('V')}) keys[key] = down[key];
  }
  // Only the keys copied above reach the edit, so arrows, Delete and Ctrl+A never act; typed text
  // still goes in while composing.
  changed = edit_.applyKeys(keys, typed, now) || changed;
  const bool enterPressed = down[kVkReturn] && !enterWasDown_;
  enterWasDown_ = down[kVkReturn];
  // Opened at 1000 and Enter at 1400 gives 400, not above 500, so that press is spent and a second
  // press is needed.
  if (enterPressed && composition_.empty() && now - openedAt_ > kEnterGuardMs) {
    finished_ = true;
    redraw(false);
    if (onComplete_) onComplete_(edit_.text());
    return true;
  }
  if (changed) redraw(true);
  return false;
}

void CIme::redraw(bool cursor) {
  if (!layer_) return;
  redrawn_ = true;
  if (onChange_) onChange_(edit_.text());
  const int charset = layer_->getCharset();
  auto print = [&](const std::string& utf8) {
    if (!utf8.empty()) layer_->printText(utf8ToCharset(utf8, charset));
  };
  layer_->clearPageNow();
  print(edit_.text());
  if (!composition_.empty()) {
    const CFontProperty plain = layer_->getProperty();
    CFontProperty underlined = plain;
    underlined.style |= CFontProperty::STYLE_UNDERLINE;
    layer_->setProperty(underlined);
    print(composition_);
    layer_->setProperty(plain);
  }
  if (!candidates_.empty()) {
    layer_->newLine(false);
    for (size_t i = 0; i < candidates_.size(); ++i) {
      print(static_cast<int32_t>(i) == selected_ ? "[" + candidates_[i] + "] " : candidates_[i] + " ");
    }
  } else if (cursor) {
    print("_");
  }
  layer_->showText({}, false);
  layer_->finishShow();
}

}  // namespace velkora
