// CDialog: the engine's modal dialog box: a message or an input line and one
// or two buttons, answered with the keyboard or the mouse.
//
// The box is engine-drawn state, not a native window: one look on every
// platform and playable headless. The engine feeds it once per frame with
// the keyboard state and the text typed since the last frame; it reports the
// answer once (accepted or refused, and the input line's text).
//
// Sizes are in game pixels. Text is UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/text_edit.h"

namespace velkora {

class CDialog {
 public:
  enum class Focus { EDIT, OK, CANCEL };

  struct CAnswer {
    std::string text;
    bool accepted = false;
  };

  // Line height and the extra height around the lines (buttons, margins).
  static constexpr int kLineHeight = 20;
  static constexpr int kMinWidth = 240;
  // Keys pressed this soon after the box appears are still the press that
  // led to it.
  static constexpr uint32_t kGuardMs = 500;
  // The buttons' cells, side by side and centred at the foot of the box.
  static constexpr int kButtonWidth = 80;
  static constexpr int kButtonHeight = 24;
  static constexpr int kButtonGap = 16;

  struct CRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  };

  // message: lines separated by "\n", or the input line's initial text when
  // editable. held: the keys already down (they must be released before
  // they count). clientWidth/Height: the game screen the box must fit.
  void show(const std::string& title, const std::string& message, bool twoButtons, bool editable,
            const std::array<bool, 256>& held, int clientWidth, int clientHeight, uint32_t now);
  bool isOpen() const { return open_; }
  void close() { open_ = false; }

  // The pointer in game pixels, read before each update. Moving onto a
  // button gives it the focus; a left-button press on it presses it.
  void setPointer(int x, int y);

  // One frame of keyboard (and the mouse buttons, codes 1 and 2): the state of every virtual key and the text typed
  // since the last call. The input line edits like a text field (cursor
  // keys, Shift selection, Home/End, Backspace/Delete, clipboard). Returns
  // true when the box closed; answer is then filled.
  bool update(const std::array<bool, 256>& down, const std::string& typed, uint32_t now, CAnswer& answer);

  const std::string& title() const { return title_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // The input method's composition: while there is one, the keys are the
  // input method's and answer nothing.
  void setComposition(const std::string& utf8) { composition_ = utf8; }
  const std::string& composition() const { return composition_; }
  const std::string& text() const { return edit_.text(); }
  const CTextEdit& edit() const { return edit_; }
  bool editable() const { return editable_; }
  bool twoButtons() const { return twoButtons_; }
  Focus focus() const { return focus_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool horizontalScroll() const { return hScroll_; }
  bool verticalScroll() const { return vScroll_; }
  // Where the box and its buttons are on the game screen (the box centred
  // on the screen given to show). The drawing and the mouse both use these.
  CRect box() const { return {left_, top_, width_, height_}; }
  // Empty for Cancel when there is only OK, and for EDIT.
  CRect buttonRect(Focus button) const;
  static std::string buttonLabel(Focus button, bool focused);

  // The width of a line in the dialog's font: 10 pixels for a one-byte
  // character, 20 for any other (half the line height, and the full height
  // for wide characters).
  static int measure(const std::string& line);

 private:
  bool finish(bool accepted, uint32_t now, CAnswer& answer);

  bool open_ = false;
  std::string title_;
  std::vector<std::string> lines_;
  CTextEdit edit_;
  std::string composition_;
  bool editable_ = false;
  bool twoButtons_ = false;
  Focus focus_ = Focus::OK;
  int width_ = 0;
  int height_ = 0;
  bool hScroll_ = false;
  bool vScroll_ = false;
  int left_ = 0;
  int top_ = 0;
  int pointerX_ = -1;
  int pointerY_ = -1;
  bool pointerKnown_ = false;  // where the pointer rested when the box appeared does not count
  bool pointerMoved_ = false;
  uint32_t shownAt_ = 0;
  std::array<bool, 256> previous_{};
};

// Cuts UTF-8 text to at most count characters (whole sequences only).
std::string cutToCharacters(const std::string& text, size_t count);

}  // namespace velkora
