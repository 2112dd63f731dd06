// The dialog tag: a modal box drawn by the engine; the script waits in
// DIALOG until it is answered.
#include <array>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/text_state.h"
#include "engine/velkora.h"
#include "file/velkora_pack_file.h"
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
    line(dialog_->text() + (dialog_->focus() == F::EDIT ? "_" : ""));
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
  const bool closed = dialog_->update(down, source.takeTypedText(), now, answer);
  drawDialog();
  if (!closed) return;
  if (!dialogVarName_.empty()) variables_.setInteger(dialogVarName_, answer.accepted ? 1 : 0);
  if (!dialogTextField_.empty()) {
    std::string text = answer.text;
    if (dialogTextSize_ > 0) text = cutToCharacters(text, static_cast<size_t>(dialogTextSize_));
    variables_.setString(dialogTextField_, utf8ToCharset(text, engineCharset()));
  }
  setStatus(STATUS::RUN);
}

}  // namespace velkora
