// The anime tag: frame animations built frame by frame. (animedel is lydel.)
#include <memory>
#include <string>

#include "display/animation_layer.h"
#include "display/layer_history.h"
#include "display/layer_properties.h"
#include "display/velkora_layer.h"
#include "engine/velkora.h"
#include "render/graphics_renderer.h"
#include "render/stage.h"
#include "render/surface_bindings.h"
#include "render/surface_manager.h"

namespace velkora {

namespace {

const char kFileNotFound[] = "指定されたファイルは見つからないか、非対応形式です。";
const char kAnimationNotFound[] = "指定されたアニメーションが見つかりません。";
const char kBadMode[] = "modeパラメータが不正です。";

struct CBuiltFrame {
  std::shared_ptr<ILayer> layer;
  std::shared_ptr<CSurfaceBindings> bindings;
};

// The animation at an id: the back page object of a content layer.
std::shared_ptr<CAnimationLayer> findAnimation(CStage& stage, const std::string& id) {
  auto* layer = dynamic_cast<CLayerSet*>(stage.root()->find(id).get());
  if (!layer || layer->kind() != CLayerSet::KIND_CONTENT) return nullptr;
  return std::dynamic_pointer_cast<CAnimationLayer>(layer->backPage());
}

// A frame from `file` (and `mask`): a renderer layer turning about its
// centre, with the display properties of the tag. Returns true after a
// message (nothing is kept then).
bool buildFrame(CVelkora& engine, const CScriptBlock& b, CBuiltFrame& out) {
  CStage& stage = engine.stage();
  CSurfaceManager& manager = stage.surfaces();
  auto bindings = std::make_shared<CSurfaceBindings>(stage.surfacesPtr());
  std::shared_ptr<ISurface> image = manager.get(b.get("file"));
  if (!image) {
    engine.tagMessage(1, b, kFileNotFound);
    return true;
  }
  bindings->hold(image);
  std::shared_ptr<ILayer> frame = stage.renderer().createLayer();
  if (!frame) frame = std::make_shared<CLayer>(stage.rendererPtr().get());
  frame->setSurface(image);
  if (b.has("mask")) {
    std::shared_ptr<ISurface> mask = manager.get(b.get("mask"));
    if (!mask) {
      engine.tagMessage(1, b, kFileNotFound);
      return true;
    }
    bindings->hold(mask);
    frame->setMaskSurface(mask);
    // A mask of another size is refused: its binding goes back at once.
    if (frame->getMaskSurface() != mask) bindings->release(mask);
  }
  frame->setAnchorX(static_cast<float>(image->width()) * 0.5f);
  frame->setAnchorY(static_cast<float>(image->height()) * 0.5f);
  applyDisplayProperties(*frame, b);
  out.layer = std::move(frame);
  out.bindings = std::move(bindings);
  return false;
}

}  // namespace

void CVelkora::tagAnime(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  const std::string& mode = b.get("mode");
  if (mode != "init" && mode != "add" && mode != "end") {
    tagMessage(1, b, kBadMode);
    return;
  }
  CStage& stage = *stage_;
  // The tags are kept while a debug skip passes them, so the state rebuilt
  // when it ends has the animation.
  const bool record = !restoring;
  if (isDebugSkipping()) {
    if (mode == "init") {
      removeLayer(id, restoring);
      stage.root()->setChildAtPath(
          id, std::make_shared<CVelkoraLayer>(stage.rendererPtr(), stage.surfacesPtr(), CLayerSet::KIND_IMAGE, nullptr,
                                              this));
      if (record) layerHistory_->replace(id, b);
    } else if (record) {
      layerHistory_->append(id, b);
    }
    return;
  }

  if (mode == "end") {
    std::shared_ptr<CAnimationLayer> animation = findAnimation(stage, id);
    if (!animation) {
      tagMessage(1, b, kAnimationNotFound);
      return;
    }
    animation->addFrame(nullptr, static_cast<uint32_t>(b.getInt("time")));
    if (record) layerHistory_->append(id, b);
    return;
  }

  CBuiltFrame frame;
  if (buildFrame(*this, b, frame)) return;
  if (mode == "add") {
    std::shared_ptr<CAnimationLayer> animation = findAnimation(stage, id);
    if (!animation) {
      tagMessage(1, b, kAnimationNotFound);
      return;
    }
    animation->addFrame(frame.layer, static_cast<uint32_t>(b.getInt("time")), frame.bindings);
    if (record) layerHistory_->append(id, b);
    return;
  }

  // Frames change on the frame clock, as every other timed effect.
  auto animation = std::make_shared<CAnimationLayer>([this] { return now_; });
  animation->reset(frame.layer, frame.bindings);
  if (b.has("loop")) animation->setLoopCount(b.getInt("loop"));
  removeLayer(id, restoring);
  auto layer = std::make_shared<CVelkoraLayer>(stage.rendererPtr(), stage.surfacesPtr(), CLayerSet::KIND_CONTENT,
                                               animation, this);
  // A path below an image or content layer leaves the tree as it is.
  if (stage.root()->setChildAtPath(id, layer)) return;
  if (record) layerHistory_->replace(id, b);
}

}  // namespace velkora
