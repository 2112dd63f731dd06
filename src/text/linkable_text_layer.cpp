#include "text/linkable_text_layer.h"

#include <algorithm>

#include "display/layer.h"
#include "display/tween.h"
#include "display/tween_registry.h"

namespace velkora {

namespace {

// The hover pulse: the highlight goes to this and back, each way in
// kHoverMs, until the pointer leaves.
constexpr float kHoverHighlight = 0.5f;
constexpr unsigned int kHoverMs = 500;

}  // namespace

// ---------------------------------------------------------------------------
// Characters

CLinkableTextLayer::CLinkableOneChar::~CLinkableOneChar() {
  stopHover();
  if (link) {
    auto& chars = link->chars;
    chars.erase(std::remove(chars.begin(), chars.end(), this), chars.end());
  }
}

void CLinkableTextLayer::CLinkableOneChar::installHandlers() {
  const std::shared_ptr<ILayer>& layer = glyphLayer();
  if (!layer) return;
  // The glyph layer belongs to this character and goes with it.
  layer->setHandler(kLayerEventClick, [this] { clicked = true; });
  layer->setHandler(kLayerEventRollover, [this] { hovered = true; });
  layer->setHandler(kLayerEventRollout, [this] { hovered = false; });
}

void CLinkableTextLayer::CLinkableOneChar::removeHandlers() {
  const std::shared_ptr<ILayer>& layer = glyphLayer();
  if (!layer) return;
  for (int kind : {kLayerEventClick, kLayerEventRollover, kLayerEventRollout}) layer->setHandler(kind, nullptr);
}

void CLinkableTextLayer::CLinkableOneChar::setHighlightAlpha(float value) {
  if (highlightAlpha_ == value) return;
  highlightAlpha_ = value;
  // The glyph is drawn with a different alpha: what caches this node's
  // pixels must see a change.
  addDirtyFlags(kDirtyAlpha);
}

void CLinkableTextLayer::CLinkableOneChar::startHover() {
  stopHover();
  auto tween = std::make_unique<TTween<float>>(0.0, kHoverHighlight, kHoverMs,
                                               [this](float value) { setHighlightAlpha(value); });
  tween->setYoyoCount(-1);
  // A pulse that ran out forgets its id, which the registry may give out
  // again.
  tween->setCompletion([this] { hoverTween_ = -1; });
  hoverTween_ = CTweenRegistry::instance().add(std::move(tween));
}

void CLinkableTextLayer::CLinkableOneChar::stopRepeating() {
  if (hoverTween_ < 0) return;
  auto* tween = dynamic_cast<TTween<float>*>(CTweenRegistry::instance().find(hoverTween_));
  if (!tween) return;
  // The pulse ends where it began: a run going up gets one more turn down.
  tween->setYoyoCount(tween->reversed() ? 0 : 1);
}

void CLinkableTextLayer::CLinkableOneChar::stopHover() {
  if (hoverTween_ < 0) return;
  CTweenRegistry::instance().stop(hoverTween_);
  hoverTween_ = -1;
}

// ---------------------------------------------------------------------------
// The layer

CLinkableTextLayer::CLinkableTextLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CFontRenderer> font,
                                       int charset)
    : CTextLayer(std::move(renderer), std::move(font), charset) {}

CLinkableTextLayer::~CLinkableTextLayer() { dropLinks(); }

std::shared_ptr<IDisplayObject> CLinkableTextLayer::clone(bool withState) const {
  auto copy = std::make_shared<CLinkableTextLayer>(renderer(), font(), getCharset());
  if (withState) copy->CDisplayObject::operator=(*this);
  copySettingsTo(*copy);
  copy->state_ = state_;
  return copy;
}

std::unique_ptr<CTextLayer::COneChar> CLinkableTextLayer::newChar() {
  auto c = std::make_unique<CLinkableOneChar>();
  if (open_) {
    c->link = open_;
    open_->chars.push_back(c.get());
  }
  return c;
}

void CLinkableTextLayer::onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) {
  CTextLayer::onUpdate(world, alpha, flags);
  updateLinks();
}

void CLinkableTextLayer::arrange() {
  endLink();
  CTextLayer::arrange();
}

void CLinkableTextLayer::clearPage(const TweenList& steps) {
  dropLinks();
  CTextLayer::clearPage(steps);
}

void CLinkableTextLayer::beginLink(std::function<void()> action) {
  endLink();
  auto link = std::make_shared<COneLink>();
  link->layer = this;
  link->action = std::move(action);
  links_.push_back(link);
  open_ = link.get();
}

void CLinkableTextLayer::endLink() { open_ = nullptr; }

void CLinkableTextLayer::enableLinks() {
  for (const auto& link : links_) {
    for (CLinkableOneChar* c : link->chars) c->installHandlers();
  }
}

void CLinkableTextLayer::disableLinks() {
  for (const auto& link : links_) {
    for (CLinkableOneChar* c : link->chars) {
      c->stopHover();
      c->setHighlightAlpha(0.0f);
      c->removeHandlers();
      c->hovered = false;
      c->clicked = false;
    }
    link->hovered = false;
  }
}

void CLinkableTextLayer::dropLinks() {
  disableLinks();
  for (const auto& link : links_) {
    for (CLinkableOneChar* c : link->chars) c->link = nullptr;
  }
  links_.clear();
  open_ = nullptr;
}

void CLinkableTextLayer::updateLinks() {
  // The action may clear the page (and drop the links): the list is a
  // snapshot, and nothing of a link is touched after its action ran.
  const std::vector<std::shared_ptr<COneLink>> links = links_;
  for (const auto& link : links) {
    bool clicked = false;
    bool hovered = false;
    for (CLinkableOneChar* c : link->chars) {
      clicked = clicked || c->clicked;
      hovered = hovered || c->hovered;
      c->clicked = false;
    }
    if (clicked) {
      disableLinks();
      link->hovered = false;
      std::function<void()> action = link->action;
      if (action) action();
      return;
    }
    if (!link->hovered && hovered) {
      for (CLinkableOneChar* c : link->chars) c->startHover();
      link->hovered = true;
    } else if (link->hovered && !hovered) {
      for (CLinkableOneChar* c : link->chars) c->stopRepeating();
      link->hovered = false;
    }
  }
}

}  // namespace velkora
