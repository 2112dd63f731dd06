// CTextField: a one-line text box over the game, drawn by the engine: a
// framed white box, the text in the engine's own glyphs, the selection
// highlighted, a caret, and the input method's composition shown at the
// caret, underlined.
//
//   auto field = std::make_shared<CTextField>(renderer, font, charset, fontRecord);
//   field->setChangeCallback([](const std::string& utf8) { ... });
//   field->setCompletionCallback([](const std::string& utf8) { ... });
//   field->open(x, y, width, height, "initial", heldKeys, now);
//   stage.setAdditionalObject("textfield", field);
//   each frame: field->update(keys, typedText, composition, compositionCaret, now);
//
// Editing is CTextEdit's (cursor keys, Shift selection, Home/End,
// Backspace/Delete, clipboard). Enter completes the input, except within
// kEnterGuardMs of opening: that Enter is still the press that led to the
// field. The field scrolls sideways to keep the caret in view; characters
// cut by an edge are not drawn.
//
// Positions and sizes are game pixels. Text handed in and out is UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/display_object.h"
#include "text/font_property.h"
#include "ui/text_edit.h"

namespace velkora {

class CFontRenderer;
class CTextLayer;
class IGraphicsRenderer;
class ILayer;

class CTextField : public CDisplayObject {
 public:
  using Callback = std::function<void(const std::string& utf8)>;
  static constexpr uint32_t kEnterGuardMs = 1000;
  // Space between the frame and the text, in pixels.
  static constexpr int kPadding = 3;

  // record: the font the text is drawn with (face, colour); its size is
  // taken from the field's height.
  CTextField(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CFontRenderer> font, int charset,
             const CFontProperty& record);
  ~CTextField() override;

  // Places the field. A field already open is moved and resized and keeps
  // its text; a new one takes initial (UTF-8) and the time it opened.
  // held: the keys down at this moment (they count once released).
  void open(int x, int y, int width, int height, const std::string& initial, const std::array<bool, 256>& held,
            uint32_t now);
  bool isOpen() const { return open_; }
  void close();
  void setChangeCallback(Callback callback) { onChange_ = std::move(callback); }
  void setCompletionCallback(Callback callback) { onComplete_ = std::move(callback); }
  // A disabled field ignores the keyboard.
  void setDisabled(bool disabled) { disabled_ = disabled; }

  // One frame of keyboard: held keys, text typed since the last frame and
  // the input method's composition. Returns true when Enter completed the
  // input (the callbacks ran).
  bool update(const std::array<bool, 256>& down, const std::string& typed, const std::string& composition,
              int32_t compositionCaret, uint32_t now);
  // The display object's update pass stays callable beside the keyboard's.
  using CDisplayObject::update;

  const std::string& getText() const { return edit_.text(); }
  const CTextEdit& edit() const { return edit_; }
  // Where the text area lies in game pixels (for the input method's own
  // windows) and the caret's x in it.
  int left() const { return x_; }
  int top() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  float caretX() const { return caretX_; }
  float scroll() const { return scroll_; }

  uint32_t getDirtyFlags() const override;
  void clearHandledFlags() override;
  void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
  void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;

 private:
  // Lays the text out again and places the caret, selection and scroll.
  void rebuild();
  std::shared_ptr<ILayer> solidLayer(int width, int height, uint32_t argb);

  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::shared_ptr<CFontRenderer> font_;
  int charset_;
  CFontProperty record_;
  std::shared_ptr<CTextLayer> text_;
  std::shared_ptr<ILayer> frame_;
  std::shared_ptr<ILayer> selection_;
  std::shared_ptr<ILayer> caret_;
  CTextEdit edit_;
  std::string composition_;
  int32_t compositionCaret_ = 0;
  bool open_ = false;
  bool disabled_ = false;
  bool completed_ = false;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  uint32_t openedAt_ = 0;
  bool enterWasDown_ = false;
  float caretX_ = 0;
  float scroll_ = 0;
  Callback onChange_;
  Callback onComplete_;
};

}  // namespace velkora
