// UI widgets over the game: sliders (`slider`) and their removal (`uidel`).
// Widgets live in the stage's additional objects under "ui." + id, so they
// are updated and drawn above the layer tree.
#include <any>
#include <memory>
#include <string>

#include "engine/velkora.h"
#include "render/stage.h"
#include "ui/ui_slider.h"

namespace velkora {

namespace {

const char kBadSetup[] = "パラメータが不足しているか、間違っています。";

std::string widgetName(const std::string& id) { return "ui." + id; }

}  // namespace

void CVelkora::tagSlider(const CScriptBlock& b, bool) {
  CUISlider::Setup setup;
  setup["x"] = b.has("x") ? static_cast<float>(b.getFloat("x")) : 0.0f;
  setup["y"] = b.has("y") ? static_cast<float>(b.getFloat("y")) : 0.0f;
  if (b.has("width")) setup["width"] = static_cast<int>(b.getInt("width"));
  if (b.has("height")) setup["height"] = static_cast<int>(b.getInt("height"));
  if (b.has("background_path")) setup["background_path"] = b.get("background_path");
  if (b.has("controller_path")) setup["controller_path"] = b.get("controller_path");
  if (b.has("var_min")) setup["var_min"] = static_cast<int>(b.getInt("var_min"));
  if (b.has("var_max")) setup["var_max"] = static_cast<int>(b.getInt("var_max"));
  if (b.has("var_name")) {
    const std::string name = b.get("var_name");
    setup["var_now"] = static_cast<int>(variables_.asInteger(name));
    setup["onslide"] = CUISlider::SlideCallback([this, name](int value) { variables_.setInteger(name, value); });
  }
  auto slider = std::make_shared<CUISlider>(stage_->rendererPtr(), stage_->surfacesPtr());
  if (slider->setup(setup)) {
    tagMessage(1, b, kBadSetup);
    return;
  }
  stage_->setAdditionalObject(widgetName(b.get("id")), slider);
}

void CVelkora::tagUidel(const CScriptBlock& b, bool) { stage_->removeAdditionalObject(widgetName(b.get("id"))); }

}  // namespace velkora
