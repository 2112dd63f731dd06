/*
 * Lays out and runs a modal message box. show() splits the message into rows, sizes the box from
 * them, shrinks it to the client area with scroll flags where it would not fit, and centres it.
 * update() is then called each frame with the key state, the typed text and the time. It sends
 * keys to the edit field and the pointer and keys to the OK and Cancel buttons, and returns true
 * once finish() has filled in the answer and closed the box. A key press is a key down now that
 * was up in the previous frame, and that previous state starts as the keys held when the box
 * opened.
 */
#include "ui/dialog.h"

#include <algorithm>

#include "input/key_codes.h"

namespace velkora {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Returns the first count code points; "aéb" with count 2 gives "aé", and text shorter than count
// comes back whole.
std::string cutToCharacters(const std::string& text, size_t count) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (chars == count) return text.substr(0, i);
    ++chars;
  }
  return text;
}

// ASCII counts half a line height and each multibyte lead byte a full one, so "ab" plus one
// three-byte character measures 2 * kLineHeight.
int CDialog::measure(const std::string& line) {
  int width = 0;
  for (unsigned char c : line) {
    if (c < 0x80) {
      width += kLineHeight / 2;
    } else if (!isContinuation(c)) {
      width += kLineHeight;
    }
  }
  return width;
}

void CDialog::show(const std::string& title, const std::string& message, bool twoButtons, bool editable,
                   const std::array<bool, 256>& held, int clientWidth, int clientHeight, uint32_t now) {
  open_ = true;
  title_ = title;
  lines_.clear();
  size_t start = 0;
  // A message without newlines gives one row; a trailing newline gives an empty last row.
  for (;;) {
    const size_t end = message.find('\n', start);
    lines_.push_back(message.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  editable_ = editable;
  edit_.setText(editable ? message : std::string());
  edit_.holdKeys(held);
  composition_.clear();
  twoButtons_ = twoButtons;
  width_ = kMinWidth;
  // An editable box stays at the minimum width.
  if (!editable) {
    for (const std::string& line : lines_) width_ = std::max(width_, measure(line));
  }
  // Rows times kLineHeight plus a 60-pixel margin, with the row count capped so the product stays
  // within int.
  height_ = static_cast<int>(std::min<size_t>(lines_.size(), 100000)) * kLineHeight + 60;
  hScroll_ = clientWidth > 0 && width_ > clientWidth;
  if (hScroll_) width_ = clientWidth;
  vScroll_ = clientHeight > 0 && height_ > clientHeight;
  if (vScroll_) height_ = clientHeight;
  left_ = (clientWidth - width_) / 2;
  top_ = (clientHeight - height_) / 2;
  focus_ = editable ? Focus::EDIT : Focus::OK;
  pointerKnown_ = false;
  pointerMoved_ = false;
  shownAt_ = now;
  // Seeding with the held keys keeps keys already down when the box opens from counting as
  // presses.
  previous_ = held;
}

CDialog::CRect CDialog::buttonRect(Focus button) const {
  if (button == Focus::EDIT || (button == Focus::CANCEL && !twoButtons_)) return {};
  const int count = twoButtons_ ? 2 : 1;
  const int row = count * kButtonWidth + (count - 1) * kButtonGap;
  // With two buttons the row is 2 * kButtonWidth + kButtonGap wide and centred; Cancel sits
  // kButtonWidth + kButtonGap to the right of OK.
  const int x = left_ + (width_ - row) / 2 + (button == Focus::CANCEL ? kButtonWidth + kButtonGap : 0);
  // Below the text rows, inside the margin kept at the foot of the box.
  return {x, top_ + height_ - kButtonHeight - (2 * kLineHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight};
}

std::string CDialog::buttonLabel(Focus button, bool focused) {
  const char* name = button == Focus::CANCEL ? "Cancel" : "OK";
  return focused ? std::string("[") + name + "]" : std::string(name);
}

void CDialog::setPointer(int x, int y) {
  if (pointerKnown_ && x == pointerX_ && y == pointerY_) return;
  // The first position reported only marks the pointer as known, so a pointer merely resting over
  // a button does not take focus.
  pointerMoved_ = pointerKnown_;
  pointerKnown_ = true;
  pointerX_ = x;
  pointerY_ = y;
}

bool CDialog::finish(bool accepted, uint32_t now, CAnswer& answer) {
  // Enter or Escape still held from what opened the box does nothing.
  if (now - shownAt_ < kGuardMs) return false;
  answer.text = edit_.text();
  answer.accepted = accepted;
  open_ = false;
  return true;
}

bool CDialog::update(const std::array<bool, 256>& down, const std::string& typed, uint32_t now, CAnswer& answer) {
  if (!open_) return false;
  const std::array<bool, 256> was = previous_;
  previous_ = down;
  auto pressed = [&](int vk) { return down[vk] && !was[vk]; };
  if (!composition_.empty()) {
    // The keys are the input method's; only its committed text arrives.
    if (focus_ == Focus::EDIT) edit_.applyKeys({}, typed, now);
    return false;
  }
  if (focus_ == Focus::EDIT) edit_.applyKeys(down, typed, now);
  // The mouse: only the buttons answer it; anywhere else it does nothing.
  for (Focus button : {Focus::OK, Focus::CANCEL}) {
    if (!buttonRect(button).contains(pointerX_, pointerY_)) continue;
    // Hovering moves focus only when the pointer moved since the last update.
    if (pointerMoved_ || pressed(kVkLeftButton)) focus_ = button;
    if (pressed(kVkLeftButton) && finish(button == Focus::OK, now, answer)) return true;
  }
  pointerMoved_ = false;
  // Tab cycles Edit, OK, Cancel and back, skipping whatever the box lacks.
  if (pressed(kVkTab)) {
    if (focus_ == Focus::EDIT) {
      focus_ = Focus::OK;
    } else if (focus_ == Focus::OK) {
      focus_ = twoButtons_ ? Focus::CANCEL : (editable_ ? Focus::EDIT : Focus::OK);
    } else {
      focus_ = editable_ ? Focus::EDIT : Focus::OK;
    }
  }
  // Return accepts whichever control has focus, even Cancel.
  if (pressed(kVkReturn) && finish(true, now, answer)) return true;
  // Space presses the focused button.
  if (focus_ != Focus::EDIT && pressed(kVkSpace) && finish(focus_ == Focus::OK, now, answer)) return true;
  if (pressed(kVkEscape) && finish(false, now, answer)) return true;
  return false;
}

}  // namespace velkora
