// CIme: text typed straight into a message layer. The engine draws the
// typed text, the input method's composition (underlined) and either a "_"
// cursor or, while the input method offers candidates, the candidate list
// on the next line, the selected one in square brackets:
//
//   名前へんかん
//   変換 [返還] 偏官
//
//   CIme ime;
//   ime.setChangeCallback(...);  ime.setCompletionCallback(...);
//   ime.open(layer, "initial", heldKeys, now);
//   each frame: ime.update(keys, typed, composition, candidates, selected, now);
//
// Backspace removes the last character and Ctrl+V / Shift+Insert paste,
// unless a composition is in progress (those keys are the input method's
// then). Enter completes the input, except within kEnterGuardMs of opening.
// Text is UTF-8; the layer is printed in its charset.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/text_edit.h"

namespace velkora {

class CTextLayer;

class CIme {
 public:
  using Callback = std::function<void(const std::string& utf8)>;
  static constexpr uint32_t kEnterGuardMs = 500;

  // Opens on layer (replacing any earlier use) and draws it.
  void open(std::shared_ptr<CTextLayer> layer, const std::string& initial, const std::array<bool, 256>& held,
            uint32_t now);
  // Forgets the text; the layer keeps what it shows.
  void close();
  bool isOpen() const { return layer_ != nullptr; }
  bool isFinished() const { return finished_; }
  void setChangeCallback(Callback callback) { onChange_ = std::move(callback); }
  void setCompletionCallback(Callback callback) { onComplete_ = std::move(callback); }

  // One frame of keyboard and input method. Returns true when Enter
  // completed the input (the callbacks ran).
  bool update(const std::array<bool, 256>& down, const std::string& typed, const std::string& composition,
              const std::vector<std::string>& candidates, int32_t selected, uint32_t now);

  // Whether the layer was drawn again since the last call (a message
  // layer's new text is no change the frame loop sees by itself).
  bool takeRedrawn() {
    const bool redrawn = redrawn_;
    redrawn_ = false;
    return redrawn;
  }

  const std::string& text() const { return edit_.text(); }
  const std::string& composition() const { return composition_; }
  const std::vector<std::string>& candidates() const { return candidates_; }

 private:
  // Runs the change callback and draws the layer again: the text, the
  // composition underlined, then the cursor or the candidates. cursor:
  // whether input goes on (the finished page has no cursor).
  void redraw(bool cursor);

  std::shared_ptr<CTextLayer> layer_;
  CTextEdit edit_;
  std::string composition_;
  std::vector<std::string> candidates_;
  int32_t selected_ = -1;
  bool finished_ = false;
  bool redrawn_ = false;
  bool enterWasDown_ = false;
  uint32_t openedAt_ = 0;
  Callback onChange_;
  Callback onComplete_;
};

}  // namespace velkora
