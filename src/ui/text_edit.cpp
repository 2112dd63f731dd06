/*
 * Keeps one line of UTF-8 text with a caret and an anchor byte offset, and turns per-frame key
 * states into edits. Every insertion passes through printable and every caret step skips
 * continuation bytes, so both offsets stay on character starts. Each applyKeys call asks fires
 * whether each key acts now, runs the matching edit, and stores this frame's key states for the
 * next call's edge test.
 */
#include "ui/text_edit.h"

#include "input/key_codes.h"
#include "platform/clipboard.h"

namespace velkora {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Printable text only: control characters go, and so do continuation bytes
// that follow no lead byte (the caret must always land on a character).
std::string printable(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool inCharacter = false;
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (isContinuation(c)) {
      if (inCharacter) out += ch;
      continue;
    }
    // A byte from 0x80 up that is not a continuation starts a multi-byte character, so the
    // continuations after it are kept; an ASCII byte ends it. Example: "a\x80b" becomes "ab".
    inCharacter = c >= 0x80;
    if (c < 0x20 || c == 0x7F) continue;
    out += ch;
  }
  return out;
}

}  // namespace

// Counts the bytes that start a character: for "名a" (three bytes, then one) and bytes 3 the result
// is 1.
size_t CTextEdit::countCharacters(const std::string& text, size_t bytes) {
  size_t count = 0;
  for (size_t i = 0; i < bytes && i < text.size(); ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[i]))) ++count;
  }
  return count;
}

void CTextEdit::setText(const std::string& utf8) {
  text_ = printable(utf8);
  caret_ = anchor_ = text_.size();
}

bool CTextEdit::insert(const std::string& utf8) {
  const std::string clean = printable(utf8);
  // An empty insertion still changes the text when there is a selection; backspace, delete and cut
  // remove a selection this way.
  if (clean.empty() && !hasSelection()) return false;
  const size_t start = selectionStart();
  text_.replace(start, selectionEnd() - start, clean);
  caret_ = anchor_ = start + clean.size();
  return true;
}

bool CTextEdit::backspace() {
  if (hasSelection()) return insert("");
  if (caret_ == 0) return false;
  // Steps back to the lead byte: in "a名" with the caret at 4, start goes 3, 2, 1 and three bytes
  // are erased.
  size_t start = caret_ - 1;
  while (start > 0 && isContinuation(static_cast<unsigned char>(text_[start]))) --start;
  text_.erase(start, caret_ - start);
  caret_ = anchor_ = start;
  return true;
}

bool CTextEdit::deleteForward() {
  if (hasSelection()) return insert("");
  if (caret_ >= text_.size()) return false;
  size_t end = caret_ + 1;
  while (end < text_.size() && isContinuation(static_cast<unsigned char>(text_[end]))) ++end;
  text_.erase(caret_, end - caret_);
  return true;
}

void CTextEdit::moveLeft(bool extend) {
  // Without Shift a selection collapses onto its left edge and the caret steps no further.
  if (!extend && hasSelection()) {
    caret_ = anchor_ = selectionStart();
    return;
  }
  if (caret_ > 0) {
    --caret_;
    while (caret_ > 0 && isContinuation(static_cast<unsigned char>(text_[caret_]))) --caret_;
  }
  if (!extend) anchor_ = caret_;
}

void CTextEdit::moveRight(bool extend) {
  if (!extend && hasSelection()) {
    caret_ = anchor_ = selectionEnd();
    return;
  }
  if (caret_ < text_.size()) {
    ++caret_;
    while (caret_ < text_.size() && isContinuation(static_cast<unsigned char>(text_[caret_]))) ++caret_;
  }
  if (!extend) anchor_ = caret_;
}

void CTextEdit::moveHome(bool extend) {
  caret_ = 0;
  if (!extend) anchor_ = caret_;
}

void CTextEdit::moveEnd(bool extend) {
  caret_ = text_.size();
  if (!extend) anchor_ = caret_;
}

void CTextEdit::selectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void CTextEdit::holdKeys(const std::array<bool, 256>& held) {
  // Copied into previous_, the held keys read as already down, so fires sees no new press until
  // they are released.
  previous_ = held;
  // A held key never repeats: it must be pressed again first.
  repeats_.fill(false);
}

bool CTextEdit::fires(int key, const std::array<bool, 256>& down, uint32_t now) {
  if (!down[key]) return false;
  if (!previous_[key]) {
    pressedAt_[key] = repeatedAt_[key] = now;
    repeats_[key] = true;
    return true;
  }
  // Keys held since the editing began never repeat.
  if (!repeats_[key]) return false;
  // Pressed at 1000, a held key fires again first at 1500, then every 50 ms after that, at 1550,
  // 1600 and so on.
  if (now - pressedAt_[key] < kRepeatDelayMs || now - repeatedAt_[key] < kRepeatIntervalMs) return false;
  repeatedAt_[key] = now;
  return true;
}

bool CTextEdit::applyKeys(const std::array<bool, 256>& down, const std::string& typed, uint32_t now) {
  const bool shift = down[kVkShift];
  const bool control = down[kVkControl];
  bool changed = false;
  if (fires(kVkBack, down, now)) changed |= backspace();
  if (fires(kVkDelete, down, now)) {
    if (shift) {
      // Shift+Delete cuts.
      if (hasSelection()) platform::setClipboardText(selectedText());
      changed |= insert("");
    } else {
      changed |= deleteForward();
    }
  }
  if (fires(kVkLeftArrow, down, now)) moveLeft(shift);
  if (fires(kVkRightArrow, down, now)) moveRight(shift);
  if (fires(kVkHome, down, now)) moveHome(shift);
  if (fires(kVkEnd, down, now)) moveEnd(shift);
  // Insert's press is read once, before the Control branch, so Ctrl+Insert copies and Shift+Insert
  // pastes from the same reading.
  const bool insertKey = fires(kVkInsert, down, now);
  std::string pasted;
  // The letters act as commands only while Control is down.
  if (control) {
    if (fires('A', down, now)) selectAll();
    if ((fires('C', down, now) || insertKey) && hasSelection()) platform::setClipboardText(selectedText());
    if (fires('X', down, now) && hasSelection()) {
      platform::setClipboardText(selectedText());
      changed |= insert("");
    }
    if (fires('V', down, now)) platform::getClipboardText(pasted);
  } else if (shift && insertKey) {
    platform::getClipboardText(pasted);
  }
  // The clipboard may hold several lines: one line takes the first.
  const size_t lineEnd = pasted.find_first_of("\r\n");
  // Example: "one\r\ntwo" pastes as "one".
  if (lineEnd != std::string::npos) pasted.erase(lineEnd);
  if (!pasted.empty()) changed |= insert(pasted);
  if (!typed.empty()) changed |= insert(typed);
  // A released key loses its repeat, so it repeats again only after a fresh press.
  for (int key = 0; key < 256; ++key) {
    if (!down[key]) repeats_[key] = false;
  }
  previous_ = down;
  return changed;
}

}  // namespace velkora
