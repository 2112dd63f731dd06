/*
 * Implements the engine layer on top of CLayerSet. Drawing advances an attached player,
 * group-level calls fan out over the child maps, and tag parameters go to the back page or, on a
 * single-page layer, to the fore page. Surfaces and masks bound in the surface manager are
 * gathered without duplicates, so each binding is released once; replaceMask and runPixelOperation
 * compare heldMasks before and after a change to keep that balance. Tween ids live in the
 * process-wide CTweenRegistry, and the destructor stops them before releasing surfaces.
 */
#include "display/velkora_layer.h"

#include <algorithm>

#include "display/animation_layer.h"
#include "display/layer_properties.h"
#include "display/tween_registry.h"
#include "encoding/charset.h"
#include "render/graphics_renderer.h"
#include "render/surface_manager.h"

namespace velkora {

namespace {

// Null surfaces and ones already listed are skipped, so a surface found on both pages is released
// only once.
void addDistinct(std::vector<std::shared_ptr<ISurface>>& list, const std::shared_ptr<ISurface>& surface) {
  if (surface && std::find(list.begin(), list.end(), surface) == list.end()) list.push_back(surface);
}

bool contains(const std::vector<std::shared_ptr<ISurface>>& list, const std::shared_ptr<ISurface>& surface) {
  return std::find(list.begin(), list.end(), surface) != list.end();
}

// Walks the back child map depth-first, storing each child under prefix plus its name and
// descending into child groups with a dot appended; with prefix "", group "a" holding "b" yields
// "a" and "a.b".
void collectInto(const CLayerSet& set, const std::string& prefix, CVelkoraLayer::PathMap& map) {
  for (const auto& entry : set.backChildren()) {
    const std::string path = prefix + entry.first;
    map[path] = entry.second;
    // Children that are not CLayerSet groups are stored as leaves and not descended into.
    const auto* child = dynamic_cast<const CLayerSet*>(entry.second.get());
    if (child && child->isGroup()) collectInto(*child, path + ".", map);
  }
}

}  // namespace

CVelkoraLayer::CVelkoraLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces,
                             int kind, std::shared_ptr<IDisplayObject> content, CVelkora* engine)
    : CLayerSet(std::move(renderer), std::move(surfaces), kind, std::move(content)), engine_(engine) {}

CVelkoraLayer::~CVelkoraLayer() {
  stopTweens();
  releaseSurfaces();
}

// Children created through the base class are CVelkoraLayers sharing this layer's renderer,
// surface manager and engine pointer.
std::shared_ptr<CLayerSet> CVelkoraLayer::createEmpty(int kind, std::shared_ptr<IDisplayObject> content) const {
  return std::make_shared<CVelkoraLayer>(renderer(), surfaceManager(), kind, std::move(content), engine_);
}

void CVelkoraLayer::releaseSurfaces() {
  const std::shared_ptr<CSurfaceManager>& manager = surfaceManager();
  // With no manager there is nothing to give surfaces back to.
  if (!manager) return;
  // One binding per role: a back page that shares its image or mask with
  // the fore page (a copy-on-write clone) holds no binding of its own.
  std::vector<std::shared_ptr<ISurface>> images;
  std::vector<std::shared_ptr<ISurface>> masks;
  for (const std::shared_ptr<ILayer>& layer : {foreLayer(), backOwnLayer()}) {
    if (!layer) continue;
    addDistinct(images, layer->getSurface());
    addDistinct(masks, layer->getMaskSurface());
  }
  std::vector<std::shared_ptr<ISurface>> frames;
  // When pagesShared() is true the back page is left out, so frames are collected from the fore
  // page alone.
  for (const std::shared_ptr<IDisplayObject>& page : {forePage(), pagesShared() ? nullptr : backPage()}) {
    if (const auto* holder = dynamic_cast<const ISurfaceHolder*>(page.get())) holder->collectSurfaces(frames);
  }
  // A group's own mask joins the same list as the page masks, so a mask held in both places is
  // released once.
  if (isGroup()) addDistinct(masks, getMaskSurface());
  for (const auto& surface : images) manager->release(surface);
  for (const auto& surface : masks) manager->release(surface);
  for (const auto& surface : frames) manager->release(surface);
}

// The player is advanced and content marked dirty before the base draw, so the frame drawn is the
// one just produced.
void CVelkoraLayer::draw(const CMatrix2D& parent, float parentAlpha) {
  if (player_) {
    player_->advance();
    addDirtyFlags(kDirtyContent);
  }
  CLayerSet::draw(parent, parentAlpha);
}

void CVelkoraLayer::setHandlerEnabled(int kind, bool enabled) {
  if (!isGroup()) {
    CLayerSet::setHandlerEnabled(kind, enabled);
    return;
  }
  for (const std::shared_ptr<ILayer>& child : snapshot(foreChildren())) child->setHandlerEnabled(kind, enabled);
  // Compared by address: when fore and back use one child map it is walked only once.
  if (&backChildren() != &foreChildren()) {
    for (const std::shared_ptr<ILayer>& child : snapshot(backChildren())) child->setHandlerEnabled(kind, enabled);
  }
}

void CVelkoraLayer::collectPaths(const std::string& id, PathMap& map, const std::string& prefix) const {
  if (id.empty()) {
    collectInto(*this, prefix, map);
    return;
  }
  // An id that find() does not resolve leaves the map unchanged.
  std::shared_ptr<ILayer> layer = find(id);
  if (!layer) return;
  // The found layer is stored under the id itself; prefix is used only in the empty-id case.
  map[id] = layer;
  const auto* set = dynamic_cast<const CLayerSet*>(layer.get());
  if (set && set->isGroup()) collectInto(*set, id + ".", map);
}

void CVelkoraLayer::applyProperties(const CScriptBlock& block) {
  // Single-page layers edit the fore page directly; others write through backPageForWrite.
  IDisplayObject& target = singlePage_ ? *forePage() : *backPageForWrite();
  applyDisplayProperties(target, block);
  if (block.has("clickablethreshold")) setClickableThreshold(block.getInt("clickablethreshold"));
  if (block.has("draggable")) setDraggable(block.getBool("draggable"));
  if (block.has("dragarea")) {
    TRect<float> area;
    // The area is applied only when parseDragArea returns false.
    if (!parseDragArea(block.get("dragarea"), engineCharset(), area)) setDragArea(area);
  }
  // Only groups honour this; any value other than "0" turns it on, and only "1" and "2" set the
  // pixel format, so "3" enables it with the format left as it was.
  if (block.has("intermediate_render") && isGroup()) {
    const std::string& mode = block.get("intermediate_render");
    if (mode == "0") {
      setIntermediateRender(false);
    } else {
      if (mode == "1") setIntermediateFormat(ISurface::PIXEL_A8R8G8B8);
      if (mode == "2") setIntermediateFormat(ISurface::PIXEL_X8R8G8B8);
      setIntermediateRender(true);
    }
  }
  // Content layers ignore the parameter; without a manager null is passed, which clears the mask.
  if (block.has("intermediate_render_mask") && kind() != KIND_CONTENT) {
    const std::shared_ptr<CSurfaceManager>& manager = surfaceManager();
    // A file that cannot be loaded leaves the layer without a mask.
    replaceMask(manager ? manager->get(block.get("intermediate_render_mask")) : nullptr);
  }
}

// A group reports its own mask; other layers report the distinct masks of their fore and back-own
// page layers.
std::vector<std::shared_ptr<ISurface>> CVelkoraLayer::heldMasks() const {
  std::vector<std::shared_ptr<ISurface>> masks;
  if (isGroup()) {
    addDistinct(masks, getMaskSurface());
  } else {
    for (const std::shared_ptr<ILayer>& layer : {foreLayer(), backOwnLayer()}) {
      if (layer) addDistinct(masks, layer->getMaskSurface());
    }
  }
  return masks;
}

void CVelkoraLayer::replaceMask(const std::shared_ptr<ISurface>& mask) {
  const std::vector<std::shared_ptr<ISurface>> before = heldMasks();
  setMaskSurface(mask);
  const std::vector<std::shared_ptr<ISurface>> after = heldMasks();
  const std::shared_ptr<CSurfaceManager>& manager = surfaceManager();
  if (!manager) return;
  // Masks held before but not after are no longer shown, so their bindings go back.
  for (const auto& old : before) {
    if (!contains(after, old)) manager->release(old);
  }
  // The caller passes one binding for mask. It is released when setMaskSurface did not take it, or
  // when the layer already held it, so the earlier binding covers it; setting the same mask twice
  // thus leaves one binding.
  if (mask && (!contains(after, mask) || contains(before, mask))) manager->release(mask);
}

std::string CVelkoraLayer::runPixelOperation(const SPixelOperation& op) {
  const std::shared_ptr<CSurfaceManager>& manager = surfaceManager();
  const std::shared_ptr<IGraphicsRenderer>& painter = renderer();
  std::vector<SPixelTarget> targets;
  const auto animation = std::dynamic_pointer_cast<CAnimationLayer>(forePage());
  // Every frame with a non-null entry becomes a target whose callback drops the shared image from
  // that frame's bindings and then installs the copy.
  if (animation) {
    for (const auto& entry : animation->frames()) {
      if (!entry.second) continue;  // the end marker
      std::shared_ptr<ILayer> frame = std::dynamic_pointer_cast<ILayer>(entry.second);
      std::shared_ptr<CSurfaceBindings> bindings = animation->frameResources(entry.first);
      std::shared_ptr<ISurface> image = frame ? frame->getSurface() : nullptr;
      // A private copy replaces the frame's image; the binding of the
      // shared one was given back by the separation.
      targets.push_back({image, [frame, bindings, image](const std::shared_ptr<ISurface>& copy) {
                           if (bindings) bindings->forget(image);
                           frame->setSurface(copy);
                         }});
    }
  } else {
    // A plain layer has one target, its own surface; the callback first clears the mask through
    // replaceMask so the mask's binding is released, then installs the copy.
    targets.push_back({getSurface(), [this](const std::shared_ptr<ISurface>& copy) {
                         // The mask goes with the old image: its binding too.
                         replaceMask(nullptr);
                         setSurface(copy);
                       }});
  }
  // The targets are built even without a manager or renderer; then only the not-editable message
  // is returned and no callback runs.
  if (!manager || !painter) return animation ? kMsgAnimationFrameNotEditable : kMsgNotEditable;
  return velkora::runPixelOperation(targets, animation != nullptr, op, *manager, *painter);
}

void CVelkoraLayer::bindTween(int id) {
  // Ids of tweens that have ended are dropped on the way, so a long-lived
  // layer does not collect them.
  CTweenRegistry& registry = CTweenRegistry::instance();
  // erase returns the next iterator, so the walk stays valid while ids missing from the registry
  // are removed.
  for (auto it = tweens_.begin(); it != tweens_.end();) {
    it = registry.contains(*it) ? std::next(it) : tweens_.erase(it);
  }
  // Adding an id already in the set leaves a single entry.
  tweens_.insert(id);
}

void CVelkoraLayer::stopTweens() {
  std::set<int> ids;
  // The member is emptied before any stop call, so the layer holds no ids once the loop starts.
  ids.swap(tweens_);
  CTweenRegistry& registry = CTweenRegistry::instance();
  for (int id : ids) registry.stop(id);
}

void CVelkoraLayer::finishTweens() {
  // Completions may delete this layer's subtree or bind new tweens: the set
  // is taken over first.
  std::set<int> ids;
  ids.swap(tweens_);
  CTweenRegistry& registry = CTweenRegistry::instance();
  for (int id : ids) registry.finish(id);
}

void CVelkoraLayer::suspendDragging(bool suspend) {
  // A group passes the call on through its back child map; children that are not CVelkoraLayers
  // are skipped.
  if (isGroup()) {
    for (const std::shared_ptr<ILayer>& child : snapshot(backChildren())) {
      if (auto* layer = dynamic_cast<CVelkoraLayer*>(child.get())) layer->suspendDragging(suspend);
    }
    return;
  }
  // Slot 0 and slot 1 each hold a page layer taken from pageLayerAt.
  for (int slot = 0; slot < 2; ++slot) {
    const std::shared_ptr<ILayer>& layer = pageLayerAt(slot);
    if (suspend) {
      // Only layers draggable at this moment are marked, so restoring never makes a layer
      // draggable that was not.
      if (layer && layer->isDraggable()) {
        dragSuspended_[slot] = true;
        layer->setDraggable(false);
      }
    } else {
      // The mark is cleared even when the slot has no layer, so the next suspend starts clean.
      if (layer && dragSuspended_[slot]) layer->setDraggable(true);
      dragSuspended_[slot] = false;
    }
  }
}

}  // namespace velkora
