// The layer tags (lyc, lydel, lyprop, flip), the layer listing of the var
// tag, and the engine's display entry points.
#include <cctype>
#include <cmath>
#include <climits>

#include "display/layer_history.h"
#include "display/layer_properties.h"
#include "display/velkora_layer.h"
#include "engine/velkora.h"
#include "render/graphics_renderer.h"
#include "render/stage.h"
#include "render/surface_manager.h"

namespace velkora {

namespace {

const char kLayerNotFound[] = "指定されたレイヤーが見つかりません。";
const char kFileNotFound[] = "指定されたファイルは見つからないか、非対応形式です。";
const char kBadParameter[] = "パラメータが不正です。";

// A float as the var tag's integers: truncated toward zero, clamped to the
// 32-bit range (NaN gives 0).
int32_t truncated(float value) {
  if (!(value == value)) return 0;
  const double v = std::trunc(static_cast<double>(value));
  if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// `color` of lyc: six hexadecimal digits, or "0x"/"0X" and six, give an
// opaque colour; any other text is the whole 0xAARRGGBB value.
bool isOpaqueColorText(const std::string& text) {
  std::string digits = text;
  if (text.size() == 8 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) digits = text.substr(2);
  if (digits.size() != 6) return false;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

void CVelkora::draw() { stage_->draw(); }

std::shared_ptr<IDisplayObject> CVelkora::findDisplayTarget(const std::string& id) {
  if (id == "!") return stage_->root();
  if (!id.empty() && id[0] == '~') {
    CStage::CNamedLayer* named = stage_->namedLayer(id.substr(1));
    return named ? named->object : nullptr;
  }
  return stage_->root()->find(id);
}

bool CVelkora::removeLayer(const std::string& path, bool restoring) {
  CVelkoraLayer::PathMap removed;
  stage_->root()->collectPaths(path, removed, "");
  if (removed.empty()) return true;
  // The removed layers live on in the fore page until the next flip.
  stage_->root()->setChildAtPath(path, nullptr);
  // A message layer taken out of the tree is no longer layered: chgmsg
  // layered=1 can put it back, and a save does not.
  for (const auto& entry : removed) {
    CStage::CNamedLayer* named = stage_->namedLayer(entry.first);
    const auto* set = dynamic_cast<const CLayerSet*>(entry.second.get());
    if (named && named->layered && set && set->forePage() == named->object) named->layered = false;
  }
  if (!restoring) {
    for (const auto& entry : removed) layerHistory_->forget(entry.first);
  }
  return false;
}

void CVelkora::tagLyc(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  CStage& stage = *stage_;
  auto layer =
      std::make_shared<CVelkoraLayer>(stage.rendererPtr(), stage.surfacesPtr(), CLayerSet::KIND_IMAGE, nullptr, this);
  if (isDebugSkipping()) {
    // The block is kept for the state restored when the skip ends; nothing
    // is loaded meanwhile.
    if (!restoring) layerHistory_->replace(id, b);
    removeLayer(id, restoring);
    stage.root()->setChildAtPath(id, layer);
    return;
  }

  CSurfaceManager& manager = stage.surfaces();
  std::shared_ptr<ISurface> surface;
  if (b.has("file")) {
    surface = manager.get(b.get("file"));
    if (!surface) {
      tagMessage(1, b, kFileNotFound);
      return;
    }
  } else {
    const std::string& color = b.get("color");
    const bool opaque = isOpaqueColorText(color);
    surface = stage.renderer().createSurface();
    if (!surface || surface->create(b.getInt("width"), b.getInt("height"),
                                    opaque ? ISurface::PIXEL_X8R8G8B8 : ISurface::PIXEL_A8R8G8B8)) {
      tagMessage(1, b, kBadParameter);
      return;
    }
    surface->lock();
    surface->fill(opaque ? (parseHex(color) | 0xFF000000u) : parseHex(color));
  }
  // From here the layer holds the surface: if the tag fails, dropping the
  // layer gives its bindings back.
  layer->setSurface(surface);
  if (b.has("mask")) {
    std::shared_ptr<ISurface> mask = manager.get(b.get("mask"));
    if (!mask) {
      tagMessage(1, b, kFileNotFound);
      return;
    }
    layer->replaceMask(mask);
  }
  layer->setAnchorX(static_cast<float>(surface->width()) * 0.5f);
  layer->setAnchorY(static_cast<float>(surface->height()) * 0.5f);

  removeLayer(id, restoring);
  // A path below an image or content layer leaves the tree as it is (and
  // nothing was removed there either: such a path finds nothing).
  if (stage.root()->setChildAtPath(id, layer)) return;
  if (!restoring) layerHistory_->replace(id, b);
}

void CVelkora::tagLydel(const CScriptBlock& b, bool restoring) { removeLayer(b.get("id"), restoring); }

void CVelkora::tagLyprop(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  std::shared_ptr<IDisplayObject> target = findDisplayTarget(id);
  if (!target) {
    tagMessage(1, b, kLayerNotFound);
    return;
  }
  if (auto* layer = dynamic_cast<CVelkoraLayer*>(target.get())) {
    layer->applyProperties(b);
  } else {
    applyDisplayProperties(*target, b);
  }
  if (!restoring) layerHistory_->mergeProperties(id, b);
}

void CVelkora::tagFlip(const CScriptBlock&, bool) {
  if (isDebugSkipping()) return;
  stage_->flip();
}

void CVelkora::queryLayerInfo(const CScriptBlock& block) {
  const std::string& name = block.get("name");
  const auto write = [this](const std::string& prefix, const IDisplayObject& layer) {
    variables_.setInteger(prefix + ".left", truncated(layer.getLeft()));
    variables_.setInteger(prefix + ".top", truncated(layer.getTop()));
    variables_.setInteger(prefix + ".width", truncated(layer.getWidth()));
    variables_.setInteger(prefix + ".height", truncated(layer.getHeight()));
    variables_.setInteger(prefix + ".alpha", truncated(layer.getAlpha() * 255.0f));
    variables_.setInteger(prefix + ".xscale", truncated(layer.getXScale() * 100.0f));
    variables_.setInteger(prefix + ".yscale", truncated(layer.getYScale() * 100.0f));
    variables_.setInteger(prefix + ".rotate", truncated(layer.getRotate()));
    variables_.setInteger(prefix + ".layermode", layer.getLayerMode());
    variables_.setInteger(prefix + ".negative", layer.getNegative() ? 1 : 0);
    variables_.setInteger(prefix + ".grayscale", layer.getGrayscale() ? 1 : 0);
    variables_.setInteger(prefix + ".colormultiply", static_cast<int32_t>(layer.getColorMultiply()));
    variables_.setInteger(prefix + ".visible", layer.getVisible() ? 1 : 0);
  };
  // An id that is present (even empty, as "$" expansion may leave it)
  // asks for that one layer.
  if (block.has("id")) {
    std::shared_ptr<ILayer> layer = stage_->root()->find(block.get("id"));
    if (layer) write(name, *layer);
    return;
  }
  CVelkoraLayer::PathMap layers;
  stage_->root()->collectAllPaths("", layers);
  const bool byName = block.get("style") == "map";
  variables_.setInteger(name + ".size", static_cast<int32_t>(layers.size()));
  int32_t index = 0;
  for (const auto& entry : layers) {
    const std::string prefix = name + "." + (byName ? entry.first : std::to_string(index++));
    variables_.setString(prefix + ".id", entry.first);
    write(prefix, *entry.second);
  }
}

}  // namespace velkora
