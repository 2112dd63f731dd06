// CTextEdit: one line of editable text with a caret and a selection, and the
// keyboard that edits it (cursor keys with Shift, Home/End, Backspace,
// Delete, Ctrl+A/C/X/V, Shift+Insert), the way a single-line edit box
// behaves.
//
//   CTextEdit edit;
//   edit.setText("名前");                       // caret at the end
//   each frame: if (edit.applyKeys(down, typed, now)) textChanged();
//
// Text is UTF-8; the caret and the selection's anchor are byte offsets that
// always lie on character boundaries. Typed control characters are dropped
// (keys such as Backspace arrive as key state, not as characters).
//
// Held editing keys repeat: the first press acts at once, a key still held
// after kRepeatDelayMs acts again every kRepeatIntervalMs, counted on the
// clock handed to applyKeys (so fixed-clock runs repeat the same way).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velkora {

class CTextEdit {
 public:
  static constexpr uint32_t kRepeatDelayMs = 500;
  static constexpr uint32_t kRepeatIntervalMs = 50;

  // Replaces the text; the caret goes to the end, nothing is selected.
  void setText(const std::string& utf8);
  const std::string& text() const { return text_; }
  size_t caret() const { return caret_; }
  size_t anchor() const { return anchor_; }
  bool hasSelection() const { return caret_ != anchor_; }
  size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  std::string selectedText() const { return text_.substr(selectionStart(), selectionEnd() - selectionStart()); }

  // Puts text at the caret in place of the selection (control characters
  // and broken sequences dropped). Returns true when the text changed.
  bool insert(const std::string& utf8);
  // Remove the selection, else the character before / after the caret.
  bool backspace();
  bool deleteForward();
  // Caret moves; extend keeps the anchor (Shift), otherwise the selection
  // collapses (a move with a selection and no Shift lands on its edge).
  void moveLeft(bool extend);
  void moveRight(bool extend);
  void moveHome(bool extend);
  void moveEnd(bool extend);
  void selectAll();

  // The keys held this frame (virtual keys) and the text typed since the
  // last frame. The keys act before the text goes in. Returns true when the
  // text changed.
  bool applyKeys(const std::array<bool, 256>& down, const std::string& typed, uint32_t now);
  // The keys held when the editing began: they act only once released and
  // pressed again.
  void holdKeys(const std::array<bool, 256>& held);

  // Characters (not bytes) in text[0, bytes).
  static size_t countCharacters(const std::string& text, size_t bytes);

 private:
  // Whether key acts this frame: a new press, or a held one due to repeat.
  bool fires(int key, const std::array<bool, 256>& down, uint32_t now);

  std::string text_;
  size_t caret_ = 0;
  size_t anchor_ = 0;
  std::array<bool, 256> previous_{};
  std::array<uint32_t, 256> pressedAt_{};
  std::array<uint32_t, 256> repeatedAt_{};
  std::array<bool, 256> repeats_{};
};

}  // namespace velkora
