// The ime tag: the player types text, either into a field over the game
// (type=field) or straight into the current message layer. The script waits
// (TIME_WAIT) until Enter ends the input; the variable named by varname
// follows the text as it changes.
#include <algorithm>
#include <array>
#include <cmath>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/text_state.h"
#include "engine/velkora.h"
#include "file/velkora_pack_file.h"
#include "input/velkora_input.h"
#include "render/stage.h"
#include "text/linkable_text_layer.h"
#include "ui/ime.h"
#include "ui/text_field.h"

namespace velkora {

namespace {

const char kTextFieldObject[] = "textfield";

}  // namespace

bool CVelkora::isTextInputOpen() const {
  return (textField_ && textField_->isOpen()) || (ime_ && ime_->isOpen());
}

void CVelkora::closeTextInput() {
  if (textField_) {
    textField_->close();
    stage_->removeAdditionalObject(kTextFieldObject);
    textField_.reset();
  }
  if (ime_) ime_->close();
  imeVarName_.clear();
  stage_->requestRedraw();
  input_->source().stopTextInput();
}

void CVelkora::tagIme(const CScriptBlock& b, bool restoring) {
  // Nothing to ask while a saved game is rebuilt or a debugger skip runs
  // through.
  if (restoring || isDebugSkipping()) return;
  const int charset = engineCharset();
  const std::string initial = charsetToUtf8(b.get("default"), charset);
  const bool field = b.get("type") == "field";
  // A new input replaces the other kind; a field already open is moved.
  if (field && ime_) ime_->close();
  if (!field && textField_) {
    textField_->close();
    stage_->removeAdditionalObject(kTextFieldObject);
    textField_.reset();
  }
  imeVarName_ = b.get("varname");
  std::array<bool, 256> held{};
  IInputSource& source = input_->source();
  source.readKeys(held);
  // Text typed before the input opened is not part of it.
  source.takeTypedText();
  auto onChange = [this](const std::string& utf8) {
    if (!imeVarName_.empty()) variables_.setString(imeVarName_, utf8ToCharset(utf8, engineCharset()));
  };
  auto onComplete = [this](const std::string&) { setStatus(STATUS::RUN); };
  float areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
  if (field) {
    if (!textField_) {
      const std::shared_ptr<IGraphicsRenderer>& renderer = stage_->rendererPtr();
      auto font = std::make_shared<CFontRenderer>(renderer, std::make_shared<CVelkoraPackFileFactory>(), charset);
      textField_ = std::make_shared<CTextField>(renderer, font, charset, text_->defaults);
      stage_->setAdditionalObject(kTextFieldObject, textField_);
    }
    textField_->setChangeCallback(onChange);
    textField_->setCompletionCallback(onComplete);
    textField_->open(static_cast<int>(b.getInt("left")), static_cast<int>(b.getInt("top")),
                     static_cast<int>(b.getInt("width")), static_cast<int>(b.getInt("height")), initial, held, now_);
    onChange(textField_->getText());
    areaX = static_cast<float>(textField_->left());
    areaY = static_cast<float>(textField_->top());
    areaWidth = static_cast<float>(textField_->width());
    areaHeight = static_cast<float>(textField_->height());
  } else {
    if (!ime_) ime_ = std::make_unique<CIme>();
    ime_->setChangeCallback(onChange);
    ime_->setCompletionCallback(onComplete);
    CLinkableTextLayer& layer = currentMessageLayer();
    ime_->open(messageLayer(text_->current), initial, held, now_);
    const CFontProperty& prop = layer.getProperty();
    areaX = layer.getLeft() + prop.left;
    areaY = layer.getTop() + prop.top;
    areaWidth = prop.width;
    areaHeight = prop.height;
  }
  // The input method's windows go beside the text, in window pixels.
  const float scale = input_->getScale() > 0 ? input_->getScale() : 1.0f;
  auto client = [](float v) { return static_cast<int32_t>(std::clamp(std::floor(v), -1.0e9f, 1.0e9f)); };
  source.startTextInput(client(areaX / scale + input_->getOffsetX()), client(areaY / scale + input_->getOffsetY()),
                        client(areaWidth / scale), client(areaHeight / scale));
  setStatus(STATUS::TIME_WAIT);
}

void CVelkora::serveTextInput(uint32_t now) {
  // The keys the engine polled this frame (reading the source again would
  // lose presses shorter than a frame).
  std::array<bool, 256> down{};
  for (int vk = 0; vk < 256; ++vk) down[vk] = input_->isDown(vk);
  IInputSource& source = input_->source();
  const std::string typed = source.takeTypedText();
  bool done = false;
  if (textField_ && textField_->isOpen()) {
    done = textField_->update(down, typed, source.composition(), source.compositionCaret(), now);
  } else if (ime_ && ime_->isOpen()) {
    done = ime_->update(down, typed, source.composition(), source.candidates(), source.selectedCandidate(), now);
    // Text printed into a message layer marks nothing dirty.
    if (ime_->takeRedrawn()) stage_->requestRedraw();
  }
  if (done) closeTextInput();
}

}  // namespace velkora
