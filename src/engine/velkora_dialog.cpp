// The dialog tag: a modal box drawn by the engine; the script waits in
// DIALOG until it is answered.
#include <array>
#include <string>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/text_state.h"
#include "engine/velkora.h"
#include "file/velkora_pack_file.h"
#include "input/velkora_input.h"
#include "render/stage.h"
#include "text/linkable_text_layer.h"
#include "ui/dialog.h"

namespace velkora {

namespace {

const char kDialogObject[] = "dialog";

// A button as drawn: the focused one in brackets.
std::string buttonLabel(const char* name, bool focused) {
  return focused ? std::string("[") + name + "]" : std::string(" ") + name + " ";
}

}  // namespace

// The box is text over the stage: the title, the message lines or the input
// line with its caret, and the buttons, the focused one bracketed. It is
// rebuilt whenever the box changes (each served frame).
void CVelkora::drawDialog() {
  if (!dialog_ || !dialog_->isOpen()) {
    stage_->removeAdditionalObject(kDialogObject);
    dialogLayer_.reset();
    return;
  }
  const int charset = engineCharset();
  if (!dialogLayer_) {
    const std::shared_ptr<IGraphicsRenderer>& renderer = stage_->rendererPtr();
    auto font = std::make_shared<CFontRenderer>(renderer, std::make_shared<CVelkoraPackFileFactory>(), charset);
    dialogLayer_ = std::make_shared<CLinkableTextLayer>(renderer, font, charset);
    stage_->setAdditionalObject(kDialogObject, dialogLayer_);
  }
  CFontProperty prop = text_->defaults;
  prop.size = CDialog::kLineHeight - 4;
  prop.width = static_cast<float>(dialog_->width());
  prop.height = static_cast<float>(dialog_->height() + CDialog::kLineHeight);
  prop.left = static_cast<float>((stage_->stageWidth() - dialog_->width()) / 2);
  prop.top = static_cast<float>((stage_->stageHeight() - dialog_->height()) / 2);
  prop.vertical = false;
  dialogLayer_->setProperty(prop);
  dialogLayer_->clearPageNow();
  auto line = [&](const std::string& utf8) {
    if (!utf8.empty()) dialogLayer_->printText(utf8ToCharset(utf8, charset));
    dialogLayer_->newLine(false);
  };
  using F = CDialog::Focus;
  line(dialog_->title());
  if (dialog_->editable()) {
    // The input line: the composition at the caret, underlined, and the
    // caret as "_" while the line has the focus.
    const std::string& text = dialog_->text();
    const size_t caret = dialog_->edit().caret();
    auto print = [&](const std::string& utf8) {
      if (!utf8.empty()) dialogLayer_->printText(utf8ToCharset(utf8, charset));
    };
    print(text.substr(0, caret));
    if (!dialog_->composition().empty()) {
      CFontProperty underlined = prop;
      underlined.style |= CFontProperty::STYLE_UNDERLINE;
      dialogLayer_->setProperty(underlined);
      print(dialog_->composition());
      dialogLayer_->setProperty(prop);
    }
    if (dialog_->focus() == F::EDIT) print("_");
    line(text.substr(caret));
  } else {
    for (const std::string& text : dialog_->lines()) line(text);
  }
  std::string buttons = buttonLabel("OK", dialog_->focus() == F::OK);
  if (dialog_->twoButtons()) buttons += "  " + buttonLabel("Cancel", dialog_->focus() == F::CANCEL);
  line(buttons);
  dialogLayer_->showText({}, false);
  dialogLayer_->finishShow();
}

void CVelkora::tagDialog(const CScriptBlock& b, bool) {
  // A debugger skip runs through without asking.
  if (isDebugSkipping()) return;
  const int charset = engineCharset();
  dialogVarName_ = b.get("varname");
  dialogTextField_ = b.get("textfield");
  dialogTextSize_ = b.has("textfieldsize") ? b.getInt("textfieldsize") : 0;
  std::array<bool, 256> held{};
  IInputSource& source = input_->source();
  source.readKeys(held);
  // Text typed before the box appeared is not the answer.
  source.takeTypedText();
  if (!dialog_) dialog_ = std::make_unique<CDialog>();
  dialog_->show(charsetToUtf8(b.get("title"), charset), charsetToUtf8(b.get("message"), charset),
                !dialogVarName_.empty(), !dialogTextField_.empty(), held, stage_->stageWidth(),
                stage_->stageHeight(), now_);
  setStatus(STATUS::DIALOG);
  drawDialog();
  if (dialog_->editable()) {
    // The input method's windows go beside the box (window pixels).
    const float scale = input_->getScale() > 0 ? input_->getScale() : 1.0f;
    source.startTextInput(static_cast<int32_t>((stage_->stageWidth() - dialog_->width()) / 2 / scale + input_->getOffsetX()),
                          static_cast<int32_t>((stage_->stageHeight() - dialog_->height()) / 2 / scale + input_->getOffsetY()),
                          static_cast<int32_t>(dialog_->width() / scale), static_cast<int32_t>(dialog_->height() / scale));
  }
}

void CVelkora::serveDialog(uint32_t now) {
  if (!dialog_ || !dialog_->isOpen()) {
    setStatus(STATUS::RUN);
    return;
  }
  // The engine's input is not polled while the box is up: the box reads the
  // keyboard itself.
  std::array<bool, 256> down{};
  IInputSource& source = input_->source();
  source.readKeys(down);
  CDialog::CAnswer answer;
  auto state = [&] {
    return dialog_->text() + '\0' + dialog_->composition() + '\0' + std::to_string(dialog_->edit().caret()) + '\0' +
           std::to_string(static_cast<int>(dialog_->focus()));
  };
  const std::string before = state();
  dialog_->setComposition(source.composition());
  const bool closed = dialog_->update(down, source.takeTypedText(), now, answer);
  // The box's text layer marks nothing dirty when it is printed again.
  if (closed || state() != before) stage_->requestRedraw();
  drawDialog();
  if (!closed) return;
  source.stopTextInput();
  if (!dialogVarName_.empty()) variables_.setInteger(dialogVarName_, answer.accepted ? 1 : 0);
  if (!dialogTextField_.empty()) {
    std::string text = answer.text;
    if (dialogTextSize_ > 0) text = cutToCharacters(text, static_cast<size_t>(dialogTextSize_));
    variables_.setString(dialogTextField_, utf8ToCharset(text, engineCharset()));
  }
  setStatus(STATUS::RUN);
}

}  // namespace velkora
