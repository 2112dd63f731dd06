// The backlog's side of the engine: pages written at rp, page mode (the
// BACKLOG status, opened by the player's backlog keys), the scrolling view
// bound into the layer tree, and the backlog and backloglayer tags.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/layer_history.h"
#include "display/velkora_layer.h"
#include "encoding/charset.h"
#include "engine/velkora.h"
#include "render/stage.h"
#include "text/backlog.h"
#include "text/linkable_text_layer.h"
#include "variables/tag_text.h"

namespace velkora {

namespace {

bool flagOn(const CScriptBlock& b, const char* key) { return b.has(key) && b.get(key) != "0"; }

// backloglayer's write and includefont: an empty value is off too.
bool valueOn(const CScriptBlock& b, const char* key) {
  const std::string& value = b.get(key);
  return !value.empty() && value != "0";
}

// A float for scripts: integers without a fraction, else up to nine
// significant digits.
std::string floatText(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

}  // namespace

void CVelkora::createBacklog() {
  backlog_ = std::make_shared<CBackLog>(engineCharset());
  // A voice is heard again on its own channel, as the seplay it was, and
  // is not recorded again.
  backlog_->setVoicePlayer([this](const CScriptBlock& voice) { tagSePlay(voice, true); });
  backlog_->setScreenArea([this] {
    const CStage& stage = *stage_;
    const CMatrix2D& screen = stage.screenMatrix();
    const TPoint<float> a = screen.transform(0.0f, 0.0f);
    const TPoint<float> b =
        screen.transform(static_cast<float>(stage.stageWidth()), static_cast<float>(stage.stageHeight()));
    return TRect<float>::fromSize(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
  });
}

void CVelkora::resetBacklog() {
  // The stage's layers were made afresh: what page mode and the view held
  // belongs to layers that are gone.
  backlog_->leavePageMode();
  backlog_->leaveView();
  backlogView_.reset();
  backlogViewName_.clear();
  backlogHidden_.clear();
  if (std::shared_ptr<CLinkableTextLayer> current = messageLayer(text_->current)) {
    backlog_->setTemplate(std::dynamic_pointer_cast<CLinkableTextLayer>(current->clone(false)));
  }
}

void CVelkora::writeBacklogPage(const std::string& name) {
  std::shared_ptr<CLinkableTextLayer> layer = messageLayer(name);
  if (!layer) return;
  static const std::vector<CFontProperty> kNoFonts;
  static const std::vector<CScriptBlock> kNoBlocks;
  const auto fonts = records_.pageStartFonts.find(name);
  const auto blocks = records_.pages.find(name);
  backlog_->writePage(fonts != records_.pageStartFonts.end() ? fonts->second : kNoFonts,
                      blocks != records_.pages.end() ? blocks->second : kNoBlocks, text_->backlog.includeFont,
                      variables_.asString("s.backlog.annotation"), *layer);
}

// ---------------------------------------------------------------------------
// Page mode

bool CVelkora::serveBacklogKey() {
  const bool requested = backlogRequest_;
  backlogRequest_ = false;
  if (!requested && !(text_->backlog.allow && keys_->isRoleTriggered(CVelkoraKeyConfig::kRoleBacklog))) return false;
  return openBacklog();
}

std::shared_ptr<IDisplayObject> CVelkora::backlogHideTarget(const std::string& name) {
  if (std::shared_ptr<ILayer> layer = stage_->root()->find(name)) return layer;
  CStage::CNamedLayer* named = stage_->namedLayer(name);
  return named ? named->object : nullptr;
}

bool CVelkora::openBacklog() {
  if (backlog_->enterPageMode(ensureMessageLayer(text_->backlog.id))) return false;
  setStatus(STATUS::BACKLOG);
  // Only what was showing is hidden, so only that comes back.
  backlogHidden_.clear();
  for (const std::string& name : text_->backlog.hide) {
    std::shared_ptr<IDisplayObject> target = backlogHideTarget(name);
    if (!target || !target->getVisible()) continue;
    target->setVisible(false);
    backlogHidden_.push_back(target);
  }
  currentMessageLayer().disableLinks();
  stage_->requestRedraw();
  return true;
}

void CVelkora::serveBacklog() {
  using K = CVelkoraKeyConfig;
  if (keys_->isRoleTriggered(K::kRoleBacklogCancel)) {
    closeBacklog();
  } else if (keys_->isRoleTriggered(K::kRoleBacklogOlder)) {
    backlog_->flipPage(true);
    // A key, not a tag, changed the page: the frame loop must draw it.
    stage_->requestRedraw();
  } else if (keys_->isRoleTriggered(K::kRoleBacklogNewer)) {
    if (backlog_->flipPage(false)) {
      closeBacklog();
    } else {
      stage_->requestRedraw();
    }
  }
}

void CVelkora::closeBacklog() {
  if (isStatus(STATUS::BACKLOG)) leaveSpecialStatus();
  for (const std::shared_ptr<IDisplayObject>& target : backlogHidden_) target->setVisible(true);
  backlogHidden_.clear();
  CLinkableTextLayer& layer = currentMessageLayer();
  layer.enableLinks();
  layer.stopAndUnarrange();
  layer.showText(text_->showSteps[text_->current], false);
  const auto companion = text_->backlog.companions.find(text_->current);
  if (companion != text_->backlog.companions.end()) {
    if (std::shared_ptr<ILayer> shown = stage_->root()->find(companion->second)) shown->setVisible(false);
  }
  backlog_->leavePageMode();
  stage_->requestRedraw();
}

// ---------------------------------------------------------------------------
// The scrolling view

// Where the bound view is in the tree: under the name it was bound as, or
// wherever lyrename moved it. Empty when it is not in the tree.
std::string CVelkora::backlogViewPath() const {
  if (!backlogView_) return std::string();
  const std::shared_ptr<CVelkoraLayer>& root = stage_->root();
  if (root->find(backlogViewName_) == backlogView_) return backlogViewName_;
  CVelkoraLayer::PathMap layers;
  root->collectAllPaths("", layers);
  for (const auto& entry : layers) {
    if (entry.second == backlogView_) return entry.first;
  }
  return std::string();
}

void CVelkora::bindBacklogView(bool bind) {
  const std::shared_ptr<CVelkoraLayer>& root = stage_->root();
  const std::string path = backlogViewPath();
  const bool inTree = !path.empty();
  if (!bind) {
    if (inTree) root->setChildNow(path, nullptr);
    backlogView_.reset();
    backlogViewName_.clear();
    backlog_->leaveView();
    return;
  }
  if (inTree) return;
  const std::string& id = text_->backlog.id;
  // The pages show in the backlog message layer's own settings (record,
  // kinsoku): what scripts set up for the backlog applies to both ways of
  // showing it.
  if (std::shared_ptr<CLinkableTextLayer> layer = messageLayer(id)) {
    backlog_->setTemplate(std::dynamic_pointer_cast<CLinkableTextLayer>(layer->clone(false)));
  }
  backlog_->leaveView();
  auto view = std::make_shared<CVelkoraLayer>(stage_->rendererPtr(), stage_->surfacesPtr(), CLayerSet::KIND_CONTENT,
                                              backlog_, this);
  view->setSinglePage(true);
  // A path through a layer that is not a group binds nothing.
  if (root->setChildNow(id, view)) return;
  layerHistory_->forget(id);
  backlogView_ = view;
  backlogViewName_ = id;
}

void CVelkora::dropBacklogBinding(const std::string& name) {
  if (backlogView_ && name == backlogViewPath()) bindBacklogView(false);
}

// ---------------------------------------------------------------------------
// Tags

void CVelkora::tagBacklog(const CScriptBlock& b, bool) {
  CBackLogSettings& settings = text_->backlog;
  if (b.has("allow")) settings.allow = b.get("allow") != "0";
  if (b.has("includefont")) settings.includeFont = b.get("includefont") != "0";
  if (b.has("messagelayer")) {
    settings.id = b.get("messagelayer");
    // Made for page mode; the current message layer stays.
    ensureMessageLayer(settings.id);
  }
  if (b.has("layer")) {
    if (b.get("layer").empty()) {
      settings.companions.erase(text_->current);
    } else {
      settings.companions[text_->current] = b.get("layer");
    }
  }
  if (b.has("hide")) {
    const std::vector<std::string> names = splitList(b.get("hide"), ",", "\\", engineCharset());
    settings.hide.clear();
    for (const std::string& name : names) {
      if (!name.empty()) settings.hide.insert(name);
    }
  }
  if (flagOn(b, "clear")) backlog_->clearPages();
}

void CVelkora::tagBacklogLayer(const CScriptBlock& b, bool) {
  CBackLogSettings& settings = text_->backlog;
  CBackLog& backlog = *backlog_;
  if (b.has("id")) settings.id = b.get("id");
  if (b.has("write")) text_->writeBacklog = valueOn(b, "write");
  if (b.has("includefont")) settings.includeFont = valueOn(b, "includefont");
  if (b.has("bind")) bindBacklogView(b.get("bind") != "0");
  // Pages are deleted only while the view shows none of them.
  if (flagOn(b, "clear") && backlog.displayedMin() < 0) backlog.clearPages();
  if (b.has("get_page_size")) variables_.setInteger(b.get("get_page_size"), static_cast<int32_t>(backlog.pageCount()));
  if (b.has("get_displayed_page_min")) variables_.setInteger(b.get("get_displayed_page_min"), backlog.displayedMin());
  if (b.has("get_displayed_page_max")) variables_.setInteger(b.get("get_displayed_page_max"), backlog.displayedMax());
  if (b.has("get_scroll_max")) variables_.setString(b.get("get_scroll_max"), floatText(backlog.scrollMax()));
  if (b.has("page")) {
    const int32_t index = b.getInt("page");
    if (index >= 0 && static_cast<size_t>(index) < backlog.pageCount()) {
      const CBackLog::CPage& page = backlog.page(static_cast<size_t>(index));
      if (b.has("get_page_annotation")) variables_.setString(b.get("get_page_annotation"), page.annotation);
      if (b.has("get_page_offset")) variables_.setString(b.get("get_page_offset"), floatText(page.offset));
    }
  }
  if (b.has("set_margin_top")) backlog.setMarginTop(static_cast<float>(b.getFloat("set_margin_top")));
  if (b.has("set_margin_middle")) backlog.setMarginMiddle(static_cast<float>(b.getFloat("set_margin_middle")));
  if (b.has("set_margin_bottom")) backlog.setMarginBottom(static_cast<float>(b.getFloat("set_margin_bottom")));
}

}  // namespace velkora
