#include "render/stage.h"

#include "app/dynamic_variables.h"
#include "display/tween_registry.h"
#include "display/velkora_layer.h"
#include "file/velkora_pack_file.h"
#include "image/image_loaders.h"
#include "render/gdi_renderer.h"
#include "render/surface_manager.h"

namespace velkora {

CStage::CStage(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders,
               int64_t cacheLimit, CVelkora* engine)
    : engine_(engine),
      renderer_(std::move(renderer)),
      loaders_(std::move(loaders)),
      surfaces_(std::make_shared<CSurfaceManager>(renderer_, loaders_, cacheLimit)),
      root_(makeRoot()) {}

std::unique_ptr<CStage> CStage::createFromSettings(CVelkora* engine) {
  CDynamicVariables& settings = CDynamicVariables::instance();
  auto renderer = std::make_shared<CGdiRenderer>(settings.getInt("ini.Width"), settings.getInt("ini.Height"));
  // A failed init (no size configured) still leaves a renderer that makes
  // surfaces and layers; only its screen is empty.
  renderer->init(nullptr);
  auto loaders = createEngineImageLoaders(std::make_shared<CVelkoraPackFileFactory>());
  return std::make_unique<CStage>(renderer, loaders, settings.getInt("ini.SurfaceCacheSize"), engine);
}

CStage::~CStage() {
  additional_.clear();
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
}

bool CStage::draw() {
  if (renderer_->beginFrame()) return true;
  if (firstFrames_ > 0 || root_->foreChildren().empty()) renderer_->clear();
  if (firstFrames_ > 0) --firstFrames_;
  std::shared_ptr<CVelkoraLayer> root = root_;
  root->draw(screen_, 1.0f);
  root->clearHandledFlags();
  for (const auto& entry : std::map<std::string, std::shared_ptr<IDisplayObject>>(additional_)) {
    entry.second->draw(screen_, 1.0f);
    entry.second->clearHandledFlags();
  }
  for (const auto& entry : NamedLayers(named_)) {
    if (entry.second.layered || !entry.second.object) continue;
    entry.second.object->draw(screen_, 1.0f);
    entry.second.object->clearHandledFlags();
  }
  renderer_->endFrame();
  return false;
}

void CStage::flip() { root_->flip(); }

}  // namespace velkora
