/*
 * Implements the layer that owns one surface and an optional mask, draws it with the node's
 * transform, and tests the pointer against it each update. onUpdate compares this frame's hit with
 * lastHit_ from the previous frame to fire click, rollover and rollout handlers. It also runs a
 * drag through beginDrag and followPointer, which moves the layer and patches its world matrix and
 * inverse_ within the same frame. hitTest maps the pointer through the inverse that
 * updateWorldMatrix keeps. On the software path, onDraw and prepareSoftwareImage rebuild the
 * transition alpha when the image is stale and pass the layer to CGdiRenderer through
 * softwareInput.
 */
#include "display/layer.h"

#include <algorithm>
#include <cmath>

#include "render/gdi_renderer.h"
#include "render/resample.h"

namespace velkora {

std::shared_ptr<IDisplayObject> CLayer::clone(bool withState) const {
  // Without state, the copy is a fresh layer that shares only the renderer: it has no surface,
  // handlers or settings.
  if (!withState) return std::make_shared<CLayer>(renderer_);
  std::shared_ptr<CLayer> copy(new CLayer(*this));
  // The transformed image belongs to this layer's own transform.
  copy->cachedImage_.reset();
  // Forces the copy's first software draw to rebuild its transition alpha and its image.
  copy->softwareStale_ = true;
  return copy;
}

float CLayer::getWidth() const {
  if (!surface_) return 0.0f;
  const float clipWidth = getClip().width();
  // A zero clip width means no clip, so a 640-pixel surface gives 640, while a clip 200 wide gives
  // 200 whatever the surface size.
  return clipWidth != 0.0f ? clipWidth : static_cast<float>(surface_->width());
}

float CLayer::getHeight() const {
  if (!surface_) return 0.0f;
  const float clipHeight = getClip().height();
  return clipHeight != 0.0f ? clipHeight : static_cast<float>(surface_->height());
}

// The edge is inclusive: a layer at left 10 that is 100 wide has its right at 109.
float CLayer::getRight() const { return surface_ ? getLeft() + getWidth() - 1.0f : 0.0f; }

float CLayer::getBottom() const { return surface_ ? getTop() + getHeight() - 1.0f : 0.0f; }

LayerHandler CLayer::getHandler(int kind) const { return validKind(kind) ? handlers_[kind] : LayerHandler(); }

bool CLayer::isHandlerEnabled(int kind) const { return validKind(kind) && enabled_[kind]; }

void CLayer::setSurface(const std::shared_ptr<ISurface>& surface) {
  surface_ = surface;
  // The mask was accepted for the old surface's size only, so it cannot be kept with a new
  // surface.
  mask_.reset();
  cachedImage_.reset();
  addDirtyFlags(getLayerMode() == kLayerModeColorKey ? (kDirtyContent | kDirtyKeyColor) : kDirtyContent);
}

void CLayer::setMaskSurface(const std::shared_ptr<ISurface>& mask) {
  if (mask == mask_) return;
  // A non-null mask is ignored unless a surface exists with exactly its width and height; a null
  // mask passes and removes the current one.
  if (mask && (!surface_ || mask->width() != surface_->width() || mask->height() != surface_->height())) return;
  mask_ = mask;
  cachedImage_.reset();
  addDirtyFlags(kDirtyContent);
}

void CLayer::setKeyColor(uint32_t rgb) {
  if (keyColor_ == rgb) return;
  keyColor_ = rgb;
  addDirtyFlags(kDirtyKeyColor);
}

void CLayer::setMaskPair(int vague, int step) {
  if (vague_ == vague && step_ == step) return;
  vague_ = vague;
  step_ = step;
  addDirtyFlags(kDirtyContent);
}

bool CLayer::hasAnyHandler() const {
  for (const LayerHandler& handler : handlers_) {
    if (handler) return true;
  }
  return false;
}

void CLayer::setHandler(int kind, LayerHandler handler) {
  if (!validKind(kind)) return;
  // Taken before the assignment, so only the step from no handler at all to one triggers the
  // immediate test.
  const bool first = !hasAnyHandler();
  handlers_[kind] = std::move(handler);
  if (first && handlers_[kind] && getVisible() && !draggable_) evaluateHitNow();
}

void CLayer::evaluateHitNow() {
  const IPointerSource* source = IPointerSource::current();
  if (!source) return;
  if (rawDirtyFlags() & kDirtyTransform) {
    // Not placed by a pass since the last change: place it under the
    // parent matrix it has (the identity for a new layer). The pass
    // recomputes it anyway, as the transform bit stays raised.
    CMatrix2D world = parentMatrix();
    applyLocalTransform(world);
    setWorldMatrix(world);
    inverse_ = world.inverse();
  }
  // With lastHit_ already true under a resting pointer, the next update sees no change of hit
  // state and fires no rollover.
  lastHit_ = hitTest(source->samplePointer().point);
}

void CLayer::fire(int kind) {
  LayerHandler handler = handlers_[kind];
  if (handler && enabled_[kind]) handler();
}

void CLayer::onUpdate(const CMatrix2D&, float, uint32_t) {
  const bool click = enabledHandler(kLayerEventClick);
  const bool rollover = enabledHandler(kLayerEventRollover);
  const bool rollout = enabledHandler(kLayerEventRollout);
  // With nothing listening, the pointer is not tested and lastHit_ keeps its old value.
  if (!draggable_ && !click && !rollover && !rollout) return;
  const IPointerSource* source = IPointerSource::current();
  if (!source) return;
  const CPointerSample sample = source->samplePointer();

  const bool hit = hitTest(sample.point);
  const bool wasHit = lastHit_;
  if (click && hit && !draggable_ && sample.clicked) fire(kLayerEventClick);
  // Rollover and rollout fire only on a change against the previous frame's hit, so a pointer
  // resting on the layer fires rollover once.
  if (rollover && hit && !wasHit) fire(kLayerEventRollover);
  if (rollout && !hit && wasHit) fire(kLayerEventRollout);
  // A handler above may have changed the layer's drag settings.
  if (draggable_) {
    if (dragging_) {
      followPointer(sample);
    } else if (hit && sample.pressed) {
      beginDrag(sample.scene);
    }
  }
  lastHit_ = hit;
}

void CLayer::followPointer(const CPointerSample& sample) {
  // The start position plus the pointer's travel: a drag begun at pointer (100, 50) with the layer
  // at (10, 20), with the pointer now at (130, 45), gives (40, 15).
  float x = sample.scene.x - dragStartPointer_.x + dragStartPosition_.x;
  float y = sample.scene.y - dragStartPointer_.y + dragStartPosition_.y;
  const TRect<float>& area = dragArea_;
  const bool bounded =
      !area.isZero() && !(area.left() == 0.0f && area.top() == 0.0f && area.right() == 0.0f && area.bottom() == 0.0f);
  if (bounded) {
    // An inverted area pins the position to its left / top edge.
    x = std::max(area.left(), std::min(x, area.right()));
    y = std::max(area.top(), std::min(y, area.bottom()));
  }
  const float dx = x - getLeft();
  const float dy = y - getTop();
  setLeft(x);
  setTop(y);
  if (dx != 0.0f || dy != 0.0f) {
    // This frame's matrix moves with the layer (the move is in the parent's
    // space), so hit tests later in the frame see it where it is drawn.
    const CMatrix2D& p = parentMatrix();
    const CMatrix2D& w = worldMatrix();
    // Only the translation changes, by the move mapped through the parent's linear part: under a
    // parent scaled by 2, dx = 10 shifts tx by 20.
    const CMatrix2D moved(w.a(), w.b(), w.tx() + p.a() * dx + p.b() * dy, w.c(), w.d(),
                          w.ty() + p.c() * dx + p.d() * dy);
    setWorldMatrix(moved);
    inverse_ = moved.inverse();
  }
  // A released button ends the drag after this frame's move and fires drag-out; otherwise the drag
  // handler fires each frame.
  if (!sample.down) {
    fire(kLayerEventDragOut);
    dragging_ = false;
  } else {
    fire(kLayerEventDrag);
  }
}

void CLayer::setHandlerEnabled(int kind, bool enabled) {
  if (validKind(kind)) enabled_[kind] = enabled;
}

void CLayer::beginDrag(const TPoint<float>& pointer) {
  if (!draggable_) return;
  // The handler may change the layer; the drag starts from where it is
  // afterwards.
  fire(kLayerEventDragIn);
  dragging_ = true;
  dragStartPointer_ = pointer;
  dragStartPosition_ = TPoint<float>(getLeft(), getTop());
}

void CLayer::updateWorldMatrix() {
  CDisplayObject::updateWorldMatrix();
  // Kept in step with every recomputed world matrix, because hitTest maps the pointer through
  // inverse_.
  inverse_ = worldMatrix().inverse();
}

bool CLayer::hitTest(const TPoint<float>& pointer) const {
  if (!surface_) return false;
  // Adding 0.5 tests the centre of the pointer's pixel.
  const TPoint<float> local = inverse_.transform(pointer.x + 0.5f, pointer.y + 0.5f);
  // The negated comparisons also reject NaN coordinates, since any comparison with NaN is false.
  if (!(local.x >= 0.0f) || !(local.y >= 0.0f) || !(local.x < getWidth()) || !(local.y < getHeight())) return false;
  const TRect<float> clip = getClip();
  // Local coordinates start at the clip's corner: local x 3.7 with a clip left of 10 reads surface
  // column 13.
  const double px = std::trunc(static_cast<double>(clip.left()) + local.x);
  const double py = std::trunc(static_cast<double>(clip.top()) + local.y);
  if (px < 0.0 || py < 0.0 || px >= surface_->width() || py >= surface_->height()) return false;
  if (clickableThreshold_ <= 0) return true;
  surface_->lock();
  const int64_t pixel = surface_->pixel(static_cast<int>(px), static_cast<int>(py));
  if (pixel < 0) return false;
  // One-byte surfaces hold alpha in the low byte; other surfaces carry it in bits 24 to 31.
  const int alpha = surface_->bytesPerPixel() == 1 ? static_cast<int>(pixel & 0xFF)
                                                   : static_cast<int>((pixel >> 24) & 0xFF);
  return alpha >= clickableThreshold_;
}

namespace {

// What the software renderer needs of a layer for one draw. The surfaces
// stay owned by the layer for the length of the draw.
SSoftwareLayerInput softwareInput(const CLayer& layer, const CMatrix2D& world, const ISurface* surface,
                                  const ISurface* mask) {
  SSoftwareLayerInput input;
  input.surface = surface;
  input.mask = mask;
  const TRect<float> clip = layer.getClip();
  input.clipLeft = clip.left();
  input.clipTop = clip.top();
  input.clipWidth = clip.width();
  input.clipHeight = clip.height();
  input.world.a = world.a();
  input.world.b = world.b();
  input.world.tx = world.tx();
  input.world.c = world.c();
  input.world.d = world.d();
  input.world.ty = world.ty();
  input.filters.grayscale = layer.getGrayscale();
  input.filters.negative = layer.getNegative();
  // Only the RGB bits reach the renderer, so 0xFF336699 becomes 0x336699.
  input.filters.colorMultiply = layer.getColorMultiply() & 0xFFFFFFu;
  input.mode = layer.getLayerMode();
  input.keyColor = layer.getKeyColor();
  return input;
}

}  // namespace

void CLayer::prepareSoftwareImage() {
  auto* software = dynamic_cast<CGdiRenderer*>(renderer_);
  if (!software || !surface_) return;
  if (softwareStale_) buildTransitionAlpha();
  surface_->lock();
  // A negative vague uses the mask directly; otherwise the transition alpha stands in, and it is
  // null when none was built.
  const ISurface* mask = vague_ < 0 ? mask_.get() : transitionAlpha_.get();
  auto cache = std::dynamic_pointer_cast<CSoftwareImage>(cachedImage_);
  software->prepareLayer(softwareInput(*this, worldMatrix(), surface_.get(), mask), cache, softwareStale_);
  // The layer takes back whatever cache holds after the call, so a new image is kept for later
  // frames.
  cachedImage_ = cache;
  softwareStale_ = false;
}

void CLayer::buildTransitionAlpha() {
  // Reset first, so an old alpha never outlives a removed mask or a vague set back to negative.
  transitionAlpha_.reset();
  if (!mask_ || vague_ < 0) return;
  mask_->lock();
  auto alpha = std::make_shared<CSurface>();
  // The new alpha is kept only when the builder returns false; otherwise transitionAlpha_ stays
  // null.
  if (!velkora::buildTransitionAlpha(*mask_, vague_, step_, *alpha)) transitionAlpha_ = alpha;
}

void CLayer::onDraw(const CMatrix2D& world, float alpha, uint32_t flags) {
  auto* software = dynamic_cast<CGdiRenderer*>(renderer_);
  if (!software) return;
  // Content, key colour and mode changes make the kept image stale; moves
  // are told apart by the image itself (whole-pixel moves keep it).
  if (flags & (kDirtyContent | kDirtyKeyColor | kDirtyLayerMode)) softwareStale_ = true;
  if (softwareStale_) buildTransitionAlpha();
  if (surface_) surface_->lock();
  const ISurface* mask = vague_ < 0 ? mask_.get() : transitionAlpha_.get();
  auto cache = std::dynamic_pointer_cast<CSoftwareImage>(cachedImage_);
  software->drawLayer(softwareInput(*this, world, surface_.get(), mask), alpha, cache, softwareStale_);
  cachedImage_ = cache;
  // Cleared so the next frame reuses the cached image until a dirty flag marks it stale again.
  softwareStale_ = false;
}

}  // namespace velkora
