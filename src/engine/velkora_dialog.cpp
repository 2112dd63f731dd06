// The dialog tag: a modal box drawn by the engine; the script waits in
// DIALOG until it is answered.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "display/layer.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/text_state.h"
#include "engine/velkora.h"
#include "file/velkora_pack_file.h"
#include "input/key_codes.h"
#include "input/multi_touch.h"
#include "input/velkora_input.h"
#include "render/graphics_renderer.h"
#include "render/stage.h"
#include "text/linkable_text_layer.h"
#include "ui/dialog.h"

namespace velkora {

namespace {

// Over the stage in this order (the stage draws its objects by name): the
// panel, the text, the buttons' labels.
const char kPanelObject[] = "dialog 0 panel";
const char kDialogObject[] = "dialog 1 text";
const char* const kButtonObjects[] = {"dialog 2 ok", "dialog 3 cancel"};
const CDialog::Focus kButtons[] = {CDialog::Focus::OK, CDialog::Focus::CANCEL};

constexpr uint32_t kFrameColour = 0xFFC8C8C8u;
constexpr uint32_t kFaceColour = 0xFF1E2430u;
constexpr uint32_t kButtonColour = 0xFF2E3646u;
constexpr uint32_t kFocusedButtonColour = 0xFF4A6496u;
constexpr uint32_t kTextColour = 0xFFFFFF;

// The box's font record from the engine's defaults: white text on rows of
// exactly one line height (no ruby band), so the rows fall where the box's
// layout puts them.
CFontProperty dialogFont(CFontProperty prop) {
  prop.size = CDialog::kLineHeight - 4;
  prop.rubySize = 0;
  prop.spaceTop = 0;
  prop.spaceMiddle = 0;
  prop.spaceBottom = static_cast<float>(CDialog::kLineHeight - prop.size);
  prop.color = kTextColour;
  prop.vertical = false;
  return prop;
}

// A rectangle with a one-pixel frame: rect in surface pixels, clipped.
void frameRect(ISurface& surface, const CDialog::CRect& rect, uint32_t face) {
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, surface.height()); ++y) {
    auto* pixels = reinterpret_cast<uint32_t*>(surface.scanline(y));
    if (!pixels) continue;
    const bool edge = y == rect.y || y == rect.y + rect.height - 1;
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, surface.width()); ++x) {
      pixels[x] = edge || x == rect.x || x == rect.x + rect.width - 1 ? kFrameColour : face;
    }
  }
}

// The box's panel with the buttons' cells, the focused one lit, so that its
// text reads over any scene.
std::shared_ptr<ILayer> makePanel(const std::shared_ptr<IGraphicsRenderer>& renderer, const CDialog& dialog) {
  const CDialog::CRect box = dialog.box();
  std::shared_ptr<ISurface> surface = renderer->createSurface();
  if (!surface || surface->create(std::max(box.width, 1), std::max(box.height, 1), ISurface::PIXEL_A8R8G8B8)) {
    return nullptr;
  }
  surface->lock();
  frameRect(*surface, {0, 0, box.width, box.height}, kFaceColour);
  for (CDialog::Focus button : kButtons) {
    CDialog::CRect cell = dialog.buttonRect(button);
    if (cell.width == 0) continue;
    cell.x -= box.x;
    cell.y -= box.y;
    frameRect(*surface, cell, dialog.focus() == button ? kFocusedButtonColour : kButtonColour);
  }
  std::shared_ptr<ILayer> layer = renderer->createLayer();
  if (!layer) layer = std::make_shared<CLayer>(renderer.get());
  layer->setSurface(surface);
  layer->setLeft(static_cast<float>(box.x));
  layer->setTop(static_cast<float>(box.y));
  return layer;
}

// The panel and the buttons' labels centred in their cells: rebuilt when
// the focus changes. prop: the engine's default font record.
void drawDialogButtons(CStage& stage, const CDialog& dialog, CFontProperty prop, int charset) {
  const std::shared_ptr<IGraphicsRenderer>& renderer = stage.rendererPtr();
  stage.setAdditionalObject(kPanelObject, makePanel(renderer, dialog));
  prop = dialogFont(prop);
  prop.align = CFontProperty::ALIGN_CENTER;
  for (size_t i = 0; i < 2; ++i) {
    const CDialog::CRect cell = dialog.buttonRect(kButtons[i]);
    if (cell.width == 0) {
      stage.removeAdditionalObject(kButtonObjects[i]);
      continue;
    }
    auto font = std::make_shared<CFontRenderer>(renderer, std::make_shared<CVelkoraPackFileFactory>(), charset);
    auto label = std::make_shared<CTextLayer>(renderer, font, charset);
    prop.left = static_cast<float>(cell.x);
    prop.top = static_cast<float>(cell.y + (cell.height - CDialog::kLineHeight) / 2 + 2);
    prop.width = static_cast<float>(cell.width);
    prop.height = static_cast<float>(CDialog::kLineHeight);
    label->setProperty(prop);
    label->printText(CDialog::buttonLabel(kButtons[i], dialog.focus() == kButtons[i]));
    label->showText({}, false);
    label->finishShow();
    stage.setAdditionalObject(kButtonObjects[i], label);
  }
}

}  // namespace

// The box is a panel over the stage with text on it: the title, the message
// lines or the input line with its caret; the buttons are drawn in their
// cells, the focused one lit and bracketed. The text is rebuilt each served
// frame.
void CVelkora::drawDialog() {
  if (!dialog_ || !dialog_->isOpen()) {
    for (const char* name : {kPanelObject, kDialogObject, kButtonObjects[0], kButtonObjects[1]}) {
      stage_->removeAdditionalObject(name);
    }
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
  CFontProperty prop = dialogFont(text_->defaults);
  const CDialog::CRect box = dialog_->box();
  // The text keeps clear of the frame and of the buttons' row.
  prop.width = static_cast<float>(box.width - 8);
  prop.height = static_cast<float>(dialog_->buttonRect(CDialog::Focus::OK).y - box.y - 2);
  prop.left = static_cast<float>(box.x + 4);
  prop.top = static_cast<float>(box.y + 2);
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
  drawDialogButtons(*stage_, *dialog_, text_->defaults, engineCharset());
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
  if (source.areButtonsSwapped()) std::swap(down[kVkLeftButton], down[kVkRightButton]);
  int32_t clientX = 0;
  int32_t clientY = 0;
  source.getCursorPosition(clientX, clientY);
  // One finger is the pointer with the left button down.
  const CMultiTouchBase::TouchMap fingers = touch_->getTouches();
  if (fingers.size() == 1) {
    clientX = fingers.begin()->second.point.x;
    clientY = fingers.begin()->second.point.y;
    down[kVkLeftButton] = true;
  }
  // Client pixels to game pixels, as the engine's own pointer.
  const float scale = input_->getScale() > 0 ? input_->getScale() : 1.0f;
  dialog_->setPointer(static_cast<int>(std::floor((static_cast<float>(clientX) - input_->getOffsetX()) * scale)),
                      static_cast<int>(std::floor((static_cast<float>(clientY) - input_->getOffsetY()) * scale)));
  CDialog::CAnswer answer;
  auto state = [&] {
    return dialog_->text() + '\0' + dialog_->composition() + '\0' + std::to_string(dialog_->edit().caret()) + '\0' +
           std::to_string(static_cast<int>(dialog_->focus()));
  };
  const std::string before = state();
  dialog_->setComposition(source.composition());
  const CDialog::Focus focus = dialog_->focus();
  const bool closed = dialog_->update(down, source.takeTypedText(), now, answer);
  if (!closed && dialog_->focus() != focus) drawDialogButtons(*stage_, *dialog_, text_->defaults, engineCharset());
  // The box's text layer marks nothing dirty when it is printed again.
  if (closed || state() != before) stage_->requestRedraw();
  drawDialog();
  if (!closed) return;
  source.stopTextInput();
  // The fingers' reactions were queued while the box was up (the tap that
  // answered it among them): they were the box's, and must not reach the
  // game as its own click, hold or flick.
  touch_->dropReactions();
  if (!dialogVarName_.empty()) variables_.setInteger(dialogVarName_, answer.accepted ? 1 : 0);
  if (!dialogTextField_.empty()) {
    std::string text = answer.text;
    if (dialogTextSize_ > 0) text = cutToCharacters(text, static_cast<size_t>(dialogTextSize_));
    variables_.setString(dialogTextField_, utf8ToCharset(text, engineCharset()));
  }
  setStatus(STATUS::RUN);
}

}  // namespace velkora
