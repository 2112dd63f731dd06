// The per-layer event tags (setonclick ... delondragout, lyevent), lydrag and
// lyrename.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/layer_history.h"
#include "display/velkora_layer.h"
#include "engine/layer_events.h"
#include "engine/velkora.h"
#include "render/stage.h"

namespace velkora {

namespace {

const char kLayerNotFound[] = "指定されたレイヤーが見つかりません。";
const char kBadParameter[] = "パラメータが不正です。";

bool isImageLayer(const std::shared_ptr<ILayer>& layer) {
  const auto* set = dynamic_cast<const CLayerSet*>(layer.get());
  return set && set->kind() == CLayerSet::KIND_IMAGE;
}

// `penetration` is off when absent or "0"; it matters for click and
// rollover only.
bool penetrates(const CScriptBlock& b) { return b.has("penetration") && b.get("penetration") != "0"; }

}  // namespace

void CVelkora::tagSetOnLayerEvent(const CScriptBlock& b, bool) {
  const int kind = CLayerEvents::kindByName(b.name().substr(5));
  std::shared_ptr<ILayer> layer = stage_->root()->find(b.get("id"));
  if (kind < 0 || !layer) return;
  // Groups and content layers take no handler (the set does nothing there).
  layer->setHandler(kind, layerEvents_->makeHandler(kind, b, penetrates(b)));
}

void CVelkora::tagDelOnLayerEvent(const CScriptBlock& b, bool) {
  const int kind = CLayerEvents::kindByName(b.name().substr(5));
  std::shared_ptr<ILayer> layer = stage_->root()->find(b.get("id"));
  if (kind < 0 || !layer) return;
  layer->setHandler(kind, nullptr);
}

void CVelkora::tagLyevent(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  const int kind = CLayerEvents::kindByName(b.get("type"));
  std::shared_ptr<ILayer> layer = stage_->root()->find(id);
  if (kind < 0 || !layer) return;
  const std::string& mode = b.get("mode");
  // Handlers live on image layers only; enabling and disabling also reach
  // through groups to every layer below them.
  if (mode == "init") {
    if (isImageLayer(layer)) {
      layer->setHandler(kind, layerEvents_->makeHandler(kind, b, penetrates(b)));
      layer->setHandlerEnabled(kind, true);
    }
  } else if (mode == "reset") {
    if (isImageLayer(layer)) {
      layer->setHandler(kind, nullptr);
      layer->setHandlerEnabled(kind, true);
    }
  } else if (mode == "enable" || mode == "disable") {
    layer->setHandlerEnabled(kind, mode == "enable");
  } else {
    return;
  }
  if (!restoring) layerHistory_->recordEvent(id, b);
}

void CVelkora::tagLydrag(const CScriptBlock& b, bool) {
  std::shared_ptr<ILayer> layer = stage_->root()->find(b.get("id"));
  if (!layer) {
    tagMessage(1, b, kLayerNotFound);
    return;
  }
  layer->beginDrag(layerEvents_->samplePointer().scene);
}

void CVelkora::tagLyrename(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  const std::string& to = b.get("to");
  CVelkoraLayer& root = *stage_->root();
  std::shared_ptr<ILayer> layer = root.find(id);
  if (!layer) {
    tagMessage(1, b, kLayerNotFound);
    return;
  }
  if (to == id) return;
  // A layer cannot move into its own subtree (it would contain itself),
  // and the new path must lie below groups only.
  if (to.empty() || to.compare(0, id.size() + 1, id + ".") == 0) {
    tagMessage(1, b, kBadParameter);
    return;
  }
  for (size_t dot = to.find('.'); dot != std::string::npos; dot = to.find('.', dot + 1)) {
    std::shared_ptr<ILayer> parent = root.find(to.substr(0, dot));
    const auto* set = dynamic_cast<const CLayerSet*>(parent.get());
    if (parent && (!set || !set->isGroup())) {
      tagMessage(1, b, kBadParameter);
      return;
    }
  }

  // What is kept under the moved paths is taken out first: removing the
  // layer at `to` (as lydel does) may forget some of those paths.
  CVelkoraLayer::PathMap moved;
  root.collectAllPaths(id, moved);
  std::vector<std::pair<std::string, CLayerHistory::Blocks>> histories;
  if (!restoring) {
    for (const auto& entry : moved) {
      if (const CLayerHistory::Blocks* blocks = layerHistory_->find(entry.first)) {
        histories.emplace_back(entry.first, *blocks);
        layerHistory_->forget(entry.first);
      }
    }
  }

  root.setChildAtPath(id, nullptr);
  removeLayer(to, restoring);
  root.setChildAtPath(to, layer);

  if (restoring) return;
  const auto renamed = [&](const std::string& path) { return to + path.substr(id.size()); };
  for (auto& entry : histories) {
    const std::string path = renamed(entry.first);
    // Replaying the list rebuilds the layer where it is now.
    for (CScriptBlock& block : entry.second) {
      if (block.has("id")) block.set("id", path);
      layerHistory_->append(path, block);
    }
  }
  // A message layer shown in the tree goes on under its new name, with the
  // page it has shown so far.
  for (const auto& entry : moved) {
    const CStage::CNamedLayer* named = stage_->namedLayer(entry.first);
    if (!named || !named->layered) continue;
    const std::string path = renamed(entry.first);
    stage_->renameNamedLayer(entry.first, path);
    auto page = records_.pages.find(entry.first);
    if (page != records_.pages.end()) {
      std::vector<CScriptBlock> blocks = std::move(page->second);
      records_.pages.erase(page);
      records_.pages[path] = std::move(blocks);
    } else {
      records_.pages.erase(path);
    }
  }
}

}  // namespace velkora
