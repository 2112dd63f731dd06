#include "render/stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <type_traits>

#include "app/dynamic_variables.h"
#include "display/layer.h"
#include "display/tween_registry.h"
#include "display/velkora_layer.h"
#include "encoding/ascii.h"
#include "engine/tag_counter.h"
#include "engine/velkora.h"
#include "file/velkora_pack_file.h"
#include "image/image_loaders.h"
#include "render/blend.h"
#include "render/gdi_renderer.h"
#include "render/gpu_renderer.h"
#include "render/stage_transition.h"
#include "render/surface_manager.h"
#include "text/text_layer.h"

namespace velkora {

namespace {

// Whether a display object (a layer set with its whole page, or a plain
// node) shows a change.
bool objectDirty(const std::shared_ptr<IDisplayObject>& object) {
  if (!object) return false;
  if (auto* set = dynamic_cast<CLayerSet*>(object.get())) return set->isDirty(false);
  return object->getDirtyFlags() != 0;
}

// Whether a layer of the fore tree below (and including) layer has a
// player attached: a playing video changes every frame without a flag.
bool hasAttachedPlayer(const CLayerSet& layer) {
  if (auto* engineLayer = dynamic_cast<const CVelkoraLayer*>(&layer)) {
    if (engineLayer->attachedPlayer()) return true;
  }
  for (const auto& child : layer.foreChildren()) {
    if (auto* set = dynamic_cast<const CLayerSet*>(child.second.get())) {
      if (hasAttachedPlayer(*set)) return true;
    }
  }
  return false;
}

// Whether a set is a group: its page is the property holder that carries
// the group's own properties and draws its children.
bool isGroup(const CLayerSet& set) {
  return dynamic_cast<const CLayerSet::CPropertyHolder*>(set.forePage().get()) != nullptr;
}

// Whether the object and everything below it are plain image layers and
// groups of them, whose every visible change raises a dirty flag (a group's
// own properties are its page's). Text layers and other display objects
// change their pieces (characters fading in, a link's pulse) below the
// flags the stage sees.
bool plainTree(const IDisplayObject& object) {
  if (const auto* set = dynamic_cast<const CLayerSet*>(&object)) {
    if (!dynamic_cast<const CLayer*>(set->forePage().get()) && !isGroup(*set)) return false;
    for (const auto& child : set->foreChildren()) {
      if (!plainTree(*child.second)) return false;
    }
    return true;
  }
  return dynamic_cast<const CLayer*>(&object) != nullptr;
}

// The message layer an object is: itself, or the page of a set without
// children (a message layer the stage draws, or one in the tree as the page
// of its holder); else null. What it shows stays inside its area, and its
// pieces say what changed below the flags (CTextLayer::pieceChanges).
template <typename Object>
auto* textLayerOf(Object& object) {
  using Text = std::conditional_t<std::is_const_v<Object>, const CTextLayer, CTextLayer>;
  using Set = std::conditional_t<std::is_const_v<Object>, const CLayerSet, CLayerSet>;
  if (auto* set = dynamic_cast<Set*>(&object)) {
    return set->foreChildren().empty() ? dynamic_cast<Text*>(set->forePage().get()) : nullptr;
  }
  return dynamic_cast<Text*>(&object);
}

}  // namespace

CStage::CStage(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders,
               int64_t cacheLimit, CVelkora* engine)
    : engine_(engine),
      renderer_(std::move(renderer)),
      loaders_(std::move(loaders)),
      surfaces_(std::make_shared<CSurfaceManager>(renderer_, loaders_, cacheLimit)),
      root_(makeRoot()),
      stageWidth_(renderer_->width()),
      stageHeight_(renderer_->height()) {
  transition_ = std::make_unique<CStageTransition>(renderer_, loaders_, stageWidth_, stageHeight_);
}

namespace {
std::string& deviceRoot() {
  static std::string root = "/dev";
  return root;
}
}  // namespace

std::unique_ptr<CStage> CStage::createFromSettings(CVelkora* engine, IRenderWindow* window) {
  CDynamicVariables& settings = CDynamicVariables::instance();
  const int width = settings.getInt("ini.Width");
  const int height = settings.getInt("ini.Height");
  const bool headless = !window || !window->nativeHandle();
  std::shared_ptr<IGraphicsRenderer> renderer;
  bool software = true;
  if (wantsGpuRenderer(headless)) {
    auto gpu = std::make_shared<CGpuRenderer>(width, height);
    std::string why;
    if (gpu->init(window)) {
      why = gpu->failureReason();
    } else if (askedRenderer() != "gpu" && isSoftwareRasteriser(gpu->description())) {
      // OpenGL rasterised on the CPU costs far more than drawing in
      // software ourselves (only the changed rectangles are presented):
      // chosen only when asked for by name.
      why = "OpenGL is rasterised on the CPU here: " + gpu->description();
    } else {
      renderer = gpu;
      software = false;
      if (engine) engine->logger().write(3, "drawing on the GPU: " + gpu->description());
    }
    if (!why.empty()) {
      // One line says why; the game goes on in software.
      const std::string line = "the GPU renderer cannot start (" + why + "): drawing in software";
      std::fprintf(stderr, "velkora: %s\n", line.c_str());
      if (engine) engine->logger().write(2, line);
    }
  } else if (!headless && engine && askedRenderer().empty() && !hasGpuDevice(deviceRoot())) {
    engine->logger().write(3, "no GPU device here (/dev/dri, /dev/nvidia0): drawing in software");
  }
  if (!renderer) {
    auto gdi = std::make_shared<CGdiRenderer>(width, height);
    // A failed init (no size configured, no client area) still leaves a
    // renderer that makes surfaces and layers; only its screen is empty.
    gdi->init(window);
    renderer = gdi;
  }
  auto loaders = createEngineImageLoaders(std::make_shared<CVelkoraPackFileFactory>());
  auto stage = std::make_unique<CStage>(renderer, loaders, settings.getInt("ini.SurfaceCacheSize"), engine);
  stage->software_ = software;
  stage->window_ = window;
  stage->setStageSize(width > 0 ? width : renderer->width(), height > 0 ? height : renderer->height());
  stage->setSideCut(settings.getBool("ini.SideCut"));
  const std::string sidePicture = settings.getString("ini.SidePicture");
  if (!sidePicture.empty()) {
    std::shared_ptr<ISurface> picture = renderer->createSurface();
    if (picture && !loaders->load(*picture, sidePicture)) stage->setSidePicture(picture);
  }
  stage->setPowerSaving(settings.getInt("ini.PowerSaving"));
  stage->fitScreen();
  return stage;
}

std::string CStage::askedRenderer() {
  std::string asked;
  for (const auto& [key, value] : CDynamicVariables::instance().getStringMap("ApplicationArguments")) {
    if (key == "-renderer") asked = value;
  }
  return asked;
}

bool CStage::isSoftwareRasteriser(const std::string& glDescription) {
  const std::string lower = asciiLower(glDescription);
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

void CStage::setDeviceRootForTest(const std::string& devRoot) { deviceRoot() = devRoot; }

bool CStage::hasGpuDevice(const std::string& devRoot) {
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && std::strcmp(forced, "0") != 0 && asciiLower(forced) != "false") return false;
  std::error_code error;
  if (std::filesystem::exists(devRoot + "/nvidia0", error)) return true;
  std::filesystem::directory_iterator it(devRoot + "/dri", error);
  if (error) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return false;
    const std::string name = it->path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

bool CStage::wantsGpuRenderer(bool headless) {
  CDynamicVariables& settings = CDynamicVariables::instance();
  bool forceSoftware = settings.getBool("ini.ForceSoftwareRender");
  for (const auto& [key, value] : settings.getStringMap("ApplicationArguments")) {
    if (key == "fsr" || value == "fsr") forceSoftware = true;
  }
  const std::string asked = askedRenderer();
  if (asked == "gpu") return true;
  if (asked == "software") return false;
  return !headless && !forceSoftware && hasGpuDevice(deviceRoot());
}

CStage::~CStage() {
  // The transition's tween reaches back into the stage: it stops first.
  transition_.reset();
  additional_.clear();
  overlay_.reset();
  for (auto& entry : named_) stopNamedTweens(entry.first);
  named_.clear();
  root_.reset();
}

std::shared_ptr<CVelkoraLayer> CStage::makeRoot() {
  auto root = std::make_shared<CVelkoraLayer>(renderer_, surfaces_, CLayerSet::KIND_GROUP, nullptr, engine_);
  root->setSinglePage(true);
  return root;
}

void CStage::resetLayers() {
  transition_->stop();
  transitionEnd_ = nullptr;
  additional_.clear();
  for (auto& entry : named_) stopNamedTweens(entry.first);
  named_.clear();
  // The old tree goes after the new root is in place: destructors of its
  // layers may look at the stage.
  std::shared_ptr<CVelkoraLayer> old = std::move(root_);
  root_ = makeRoot();
  old.reset();
}

CStage::CNamedLayer* CStage::namedLayer(const std::string& name) {
  auto it = named_.find(name);
  return it == named_.end() ? nullptr : &it->second;
}

void CStage::setNamedLayer(const std::string& name, std::shared_ptr<IDisplayObject> object, bool layered) {
  CNamedLayer& entry = named_[name];
  entry.object = std::move(object);
  entry.layered = layered;
}

bool CStage::removeNamedLayer(const std::string& name) {
  auto it = named_.find(name);
  if (it == named_.end()) return true;
  stopNamedTweens(name);
  named_.erase(it);
  return false;
}

bool CStage::renameNamedLayer(const std::string& from, const std::string& to) {
  auto it = named_.find(from);
  if (it == named_.end()) return true;
  if (from == to) return false;
  CNamedLayer entry = std::move(it->second);
  named_.erase(it);
  removeNamedLayer(to);
  named_[to] = std::move(entry);
  return false;
}

void CStage::bindNamedTween(const std::string& name, int id) {
  CNamedLayer* entry = namedLayer(name);
  if (!entry) return;
  CTweenRegistry& registry = CTweenRegistry::instance();
  for (auto it = entry->tweens.begin(); it != entry->tweens.end();) {
    it = registry.contains(*it) ? std::next(it) : entry->tweens.erase(it);
  }
  entry->tweens.insert(id);
}

void CStage::stopNamedTweens(const std::string& name) {
  CNamedLayer* entry = namedLayer(name);
  if (!entry) return;
  std::set<int> ids;
  ids.swap(entry->tweens);
  for (int id : ids) CTweenRegistry::instance().stop(id);
}

void CStage::finishNamedTweens(const std::string& name) {
  CNamedLayer* entry = namedLayer(name);
  if (!entry) return;
  std::set<int> ids;
  ids.swap(entry->tweens);
  // entry may be gone after a completion: only the copy is used.
  for (int id : ids) CTweenRegistry::instance().finish(id);
}

void CStage::setAdditionalObject(const std::string& name, std::shared_ptr<IDisplayObject> object) {
  if (object) {
    additional_[name] = std::move(object);
  } else {
    additional_.erase(name);
  }
}

void CStage::removeAdditionalObject(const std::string& name) { additional_.erase(name); }

void CStage::update() {
  if (transition_->isRunning()) return;
  // Each object is held for its pass: a handler fired by the pass may
  // replace the root or remove an entry.
  std::shared_ptr<CVelkoraLayer> root = root_;
  root->update(screen_, 1.0f);
  for (const auto& entry : std::map<std::string, std::shared_ptr<IDisplayObject>>(additional_)) {
    entry.second->update(screen_, 1.0f);
  }
  for (const auto& entry : NamedLayers(named_)) {
    if (!entry.second.layered && entry.second.object) entry.second.object->update(screen_, 1.0f);
  }
  if (std::shared_ptr<IDisplayObject> overlay = overlay_) overlay->update(screen_, 1.0f);
}

bool CStage::windowMinimized() const { return window_ && window_->isMinimized(); }

bool CStage::needsRedraw() const {
  if (transition_->isRunning() || objectDirty(root_) || hasAttachedPlayer(*root_)) return true;
  for (const auto& entry : additional_) {
    if (objectDirty(entry.second)) return true;
  }
  for (const auto& entry : named_) {
    if (!entry.second.layered && objectDirty(entry.second.object)) return true;
  }
  if (objectDirty(overlay_)) return true;
  for (const auto& bar : sideBars_) {
    if (bar && bar->getDirtyFlags() != 0) return true;
  }
  return false;
}

void CStage::requestRedraw() {
  if (powerSaving_ != 0) powerSaving_ = 2;
  redrawRequested_ = true;
}

bool CStage::draw() {
  lastDrawn_ = SBlendRect();
  if (windowMinimized()) return true;
  const uint64_t tags = executedTagCount();
  const bool scriptRan = tags != tagsSeen_;
  tagsSeen_ = tags;
  const bool changed = powerSaving_ == 2 || needsRedraw() ||
                       (powerSaving_ == 0 && (redrawRequested_ || scriptRan || CTweenRegistry::instance().size() != 0));
  const bool settling = !changed;
  if (changed) {
    if (settleFrames_ == 0) {
      settleDamage_ = TRect<float>();
      settleFull_ = false;
    }
    settleFrames_ = kSettleFrames;
  } else if (powerSaving_ != 0 || settleFrames_ == 0) {
    return true;
  } else {
    --settleFrames_;
  }
  if (renderer_->beginFrame()) return true;
  const bool reset = renderer_->takeDeviceReset();
  if (reset) fitScreen();

  // Which part of the screen to draw: all of it unless only flagged
  // objects and tweens changed it; then the bounds of what changed.
  BoundsMap bounds;
  TextPiecesMap pieces;
  collectBounds(bounds, pieces);
  auto* software = dynamic_cast<CGdiRenderer*>(renderer_.get());
  bool full = !software || reset || powerSaving_ == 2 || redrawRequested_ || scriptRan || firstFrames_ > 0 ||
              root_->foreChildren().empty() || transition_->isRunning() || hasAttachedPlayer(*root_) ||
              root_->getDirtyFlags() != 0 || drawnBounds_.empty();
  for (const auto& bar : sideBars_) full = full || (bar && bar->getDirtyFlags() != 0);
  TRect<float> damage;
  auto add = [&damage](const TRect<float>& r) {
    if (r.isEmpty()) return;
    if (damage.isEmpty()) {
      damage = r;
      return;
    }
    damage.include(TPoint<float>(r.left(), r.top()));
    damage.include(TPoint<float>(r.right(), r.bottom()));
  };
  if (!full) {
    for (const auto& entry : bounds) {
      const auto previous = drawnBounds_.find(entry.first);
      const bool plain = plainTree(*entry.first);
      if (!plain && !textLayerOf(*entry.first)) {
        // Anything else (a slider, an animation, the backlog view, a
        // notice) has no bounds the stage can trust: the whole screen.
        full = true;
        break;
      }
      const auto* set = dynamic_cast<const CLayerSet*>(entry.first);
      if (set && plain && isGroup(*set)) {
        // Its children are entries of their own; the group as a whole
        // changed only when its own properties (its page's) did.
        if (previous == drawnBounds_.end()) {
          add(entry.second);
        } else if (entry.first->getDirtyFlags() != 0) {
          add(entry.second);
          add(previous->second);
        }
        continue;
      }
      if (previous == drawnBounds_.end()) {
        add(entry.second);
      } else if (previous->second != entry.second || entry.first->getDirtyFlags() != 0 ||
                 (set && set->isDirty(false))) {
        add(entry.second);
        add(previous->second);
      } else if (!plain && !entry.second.isEmpty()) {
        // A message layer that lies still: its pieces say what changed.
        const STextPieces& text = pieces[entry.first];
        if (text.change == CTextLayer::kPiecesInPlace) {
          add(text.rect);
        } else if (text.change != CTextLayer::kPiecesSame) {
          add(entry.second);
        }
      }
    }
    for (const auto& entry : drawnBounds_) {
      if (bounds.count(entry.first) == 0) add(entry.second);
    }
  }
  drawnBounds_.swap(bounds);
  if (settling) {
    full = full || settleFull_;
    add(settleDamage_);
  } else {
    settleFull_ = settleFull_ || full;
    if (!full) {
      const TRect<float> kept = settleDamage_;
      settleDamage_ = damage;
      if (!kept.isEmpty()) {
        settleDamage_.include(TPoint<float>(kept.left(), kept.top()));
        settleDamage_.include(TPoint<float>(kept.right(), kept.bottom()));
      }
    }
  }
  if (!full) {
    // Outlines, shadows and filtering reach a little beyond an object's
    // corners; a change over most of the screen is drawn whole.
    constexpr float kMargin = 8.0f;
    const int left = std::max(0, static_cast<int>(std::floor(damage.left() - kMargin)));
    const int top = std::max(0, static_cast<int>(std::floor(damage.top() - kMargin)));
    const int right = std::min(software->width(), static_cast<int>(std::ceil(damage.right() + kMargin)) + 1);
    const int bottom = std::min(software->height(), static_cast<int>(std::ceil(damage.bottom() + kMargin)) + 1);
    if (damage.isEmpty() || right <= left || bottom <= top) {
      // Nothing that shows changed (a sound's fade, a hidden layer's tween).
      if (powerSaving_ == 2) powerSaving_ = 1;
      redrawRequested_ = false;
      return false;
    }
    const int64_t area = static_cast<int64_t>(right - left) * (bottom - top);
    if (area * 4 > static_cast<int64_t>(software->width()) * software->height() * 3) {
      full = true;
    } else {
      software->setScreenClip(left, top, right - left, bottom - top);
      lastDrawn_ = SBlendRect{left, top, right - left, bottom - top};
    }
  }
  if (full) lastDrawn_ = SBlendRect{0, 0, renderer_->width(), renderer_->height()};
  if (powerSaving_ == 2) powerSaving_ = 1;
  redrawRequested_ = false;
  if (firstFrames_ > 0 || root_->foreChildren().empty()) renderer_->clear();
  if (firstFrames_ > 0) --firstFrames_;

  std::shared_ptr<CVelkoraLayer> root = root_;
  if (transition_->isRunning()) {
    transition_->draw(*root, screen_);
  } else {
    root->draw(screen_, 1.0f);
    root->clearHandledFlags();
  }
  for (const auto& entry : std::map<std::string, std::shared_ptr<IDisplayObject>>(additional_)) {
    entry.second->draw(screen_, 1.0f);
    entry.second->clearHandledFlags();
  }
  for (const auto& entry : NamedLayers(named_)) {
    if (entry.second.layered || !entry.second.object) continue;
    entry.second.object->draw(screen_, 1.0f);
    entry.second.object->clearHandledFlags();
  }
  if (std::shared_ptr<IDisplayObject> overlay = overlay_) {
    overlay->draw(screen_, 1.0f);
    overlay->clearHandledFlags();
  }
  if (fitting_.barsShown()) {
    const CMatrix2D identity;
    for (const auto& bar : sideBars_) {
      if (!bar) continue;
      bar->draw(identity, 1.0f);
      bar->clearHandledFlags();
    }
  }
  renderer_->endFrame();
  if (software) software->setScreenClip(0, 0, 0, 0);
  return false;
}

namespace {

// A text layer's whole text area besides its characters: the click-wait
// glyph it carries lies after the last character, outside their bounds.
void extendByTextArea(const CTextLayer* text, TRect<float>& rect, const CMatrix2D& parent) {
  // An empty layer (every engine has a few) shows neither text nor glyph.
  if (!text || text->getTextWidth() <= 0.0f) return;
  CMatrix2D m = parent;
  text->applyLocalTransform(m);
  const CFontProperty& area = text->getProperty();
  rect.include(m.transform(area.left, area.top));
  rect.include(m.transform(area.left + area.width, area.top));
  rect.include(m.transform(area.left, area.top + area.height));
  rect.include(m.transform(area.left + area.width, area.top + area.height));
}

}  // namespace

void CStage::collectBounds(BoundsMap& out, TextPiecesMap& pieces) const {
  std::function<void(IDisplayObject&, const CMatrix2D&)> one = [&](IDisplayObject& object, const CMatrix2D& matrix) {
    TRect<float> r;
    CTextLayer* text = textLayerOf(object);
    if (object.getVisible() && !(text && text->hiddenByEngine())) {
      object.extendBounds(r, matrix, false);
      extendByTextArea(text, r, matrix);
      if (text && !r.isEmpty()) {
        // The text layer's pieces lie under the set's and the layer's
        // transforms; a set's page is the layer itself.
        STextPieces& entry = pieces[&object];
        entry.change = text->pieceChanges(entry.rect, matrix);
      }
      // A plain group's children each have bounds of their own, so that one
      // moving child does not redraw the whole group.
      if (auto* set = dynamic_cast<CLayerSet*>(&object); set && isGroup(*set) && plainTree(*set)) {
        CMatrix2D inGroup = matrix;
        dynamic_cast<const CDisplayObject&>(*set->forePage()).applyLocalTransform(inGroup);
        for (const auto& child : set->foreChildren()) one(*child.second, inGroup);
      }
    }
    out[&object] = r;
  };
  // The root's children lie under the root's own transform.
  CMatrix2D inRoot = screen_;
  if (auto* page = dynamic_cast<const CDisplayObject*>(root_->foreLayer().get())) page->applyLocalTransform(inRoot);
  for (const auto& child : root_->foreChildren()) one(*child.second, inRoot);
  auto top = [&](const std::shared_ptr<IDisplayObject>& object) {
    if (object) one(*object, screen_);
  };
  for (const auto& entry : additional_) top(entry.second);
  for (const auto& entry : named_) {
    if (!entry.second.layered) top(entry.second.object);
  }
  top(overlay_);
}

void CStage::flip() {
  if (transition_->isRunning()) transition_->stop();
  // Whoever waits for the transition hears of its end, however it came.
  std::function<void()> onEnd;
  onEnd.swap(transitionEnd_);
  root_->flip();
  requestRedraw();
  if (onEnd) onEnd();
}

// ---------------------------------------------------------------------------
// Screen fitting

void CStage::setStageSize(int width, int height) {
  if (width == stageWidth_ && height == stageHeight_) return;
  stageWidth_ = width;
  stageHeight_ = height;
  transition_ = std::make_unique<CStageTransition>(renderer_, loaders_, stageWidth_, stageHeight_);
}

void CStage::setSidePicture(std::shared_ptr<ISurface> picture) {
  sidePicture_ = std::move(picture);
  buildSideBars();
}

void CStage::fitScreen() {
  fitting_ = CScreenFitting::compute(stageWidth_, stageHeight_, renderer_->width(), renderer_->height(), sideCut_);
  screen_ = fitting_.matrix();
  buildSideBars();
  if (engine_) {
    engine_->input().setScale(fitting_.inverseScale());
    engine_->input().setOffset(fitting_.offsetX(), fitting_.offsetY());
  }
  requestRedraw();
}

bool CStage::onWindowResized() {
  if (window_ && window_->clientWidth() == renderer_->width() && window_->clientHeight() == renderer_->height()) {
    requestRedraw();
    return false;
  }
  if (renderer_->init(window_)) return true;
  fitScreen();
  return false;
}

void CStage::buildSideBars() {
  for (int i = 0; i < 2; ++i) {
    sideBars_[i].reset();
    if (!fitting_.barsShown()) continue;
    const CScreenFitting::SBar& area = fitting_.bar(i);
    if (area.isEmpty()) continue;
    std::shared_ptr<ISurface> surface = renderer_->createSurface();
    if (!surface || surface->create(area.width, area.height, ISurface::PIXEL_X8R8G8B8)) continue;
    surface->lock();
    surface->fill(0xFF000000u);
    if (sidePicture_ && sidePicture_->width() > 0 && sidePicture_->height() > 0) {
      sidePicture_->lock();
      // Tiled from the bar's own top-left corner.
      for (int y = 0; y < area.height; y += sidePicture_->height()) {
        for (int x = 0; x < area.width; x += sidePicture_->width()) {
          blendImage(*surface, x, y, *sidePicture_, SBlendRect::of(*sidePicture_), kBlendNormal, 255);
        }
      }
    }
    std::shared_ptr<ILayer> bar = renderer_->createLayer();
    if (!bar) bar = std::make_shared<CLayer>(renderer_.get());
    bar->setSurface(surface);
    bar->setLeft(static_cast<float>(area.left));
    bar->setTop(static_cast<float>(area.top));
    sideBars_[i] = bar;
  }
}

// ---------------------------------------------------------------------------
// Transitions

void CStage::startCrossfade(unsigned int time, std::function<void()> onEnd) {
  std::function<void()> previous;
  previous.swap(transitionEnd_);
  transitionEnd_ = std::move(onEnd);
  transition_->startCrossfade(time, [this] { flip(); });
  if (previous) previous();
}

std::string CStage::startRuleTransition(const std::string& rule, int vague, unsigned int time,
                                        std::function<void()> onEnd) {
  std::function<void()> previous = transitionEnd_;
  std::function<void()> next = std::move(onEnd);
  transitionEnd_.swap(next);
  std::string message = transition_->startRule(rule, vague, time, [this] { flip(); });
  if (!message.empty()) {
    // Nothing started: the running transition (if any) goes on with its
    // own end.
    transitionEnd_ = previous;
    return message;
  }
  if (previous) previous();
  return message;
}

void CStage::finishTransition() { transition_->finish(); }

bool CStage::isTransitionRunning() const { return transition_->isRunning(); }

int CStage::transitionState() const { return transition_->state(); }

bool CStage::takeScreenshot() { return screenshot_.take(*renderer_, fitting_.offsetX(), fitting_.offsetY()); }

}  // namespace velkora
