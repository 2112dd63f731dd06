/*
 * Implements the shared node behaviour: setters that store a changed property and raise its dirty
 * bits, the local transform built from those properties, one render step used by both passes, and
 * corner mapping for bounds and outlines. render() refreshes the world matrix when needed and
 * calls the subclass hooks. It records what each pass consumed in handled_. clearHandledFlags()
 * then removes only those bits from dirty_, so it belongs after both passes of a frame.
 */
#include "display/display_object.h"

#include <cmath>

namespace velkora {

// Without state, the new node has default properties and a dirty word of transform plus content.
// With state, the defaulted copy constructor copies every member, including the handled word and
// both matrices.
std::shared_ptr<IDisplayObject> CDisplayObject::clone(bool withState) const {
  return std::shared_ptr<CDisplayObject>(withState ? new CDisplayObject(*this) : new CDisplayObject());
}

uint32_t CDisplayObject::getDirtyFlags() const {
  // The mask ignores only the content bit. At alpha 0, a dirty word of 0x04 reports 0, while 0x06
  // still reports 0x06.
  if (alpha_ == 0.0f && (dirty_ & ~static_cast<uint32_t>(kDirtyContent)) == 0) return 0;
  return dirty_;
}

float CDisplayObject::reduceRotation(float degrees) {
  // The integer part is taken in a wide type: an angle beyond the int range
  // must not make the conversion undefined. Non-finite angles stay as they
  // are.
  if (!std::isfinite(degrees)) return degrees;
  const double whole = std::trunc(static_cast<double>(degrees));
  // Example: 725.5 gives whole 725 and turns 2, so 725.5 - 720 = 5.5. For -370.7, whole is -370
  // and turns is -1, so the result is -10.7.
  const double turns = std::trunc(whole / 360.0);
  return static_cast<float>(static_cast<double>(degrees) - turns * 360.0);
}

// Each generated setter returns before touching the dirty word when the value is equal, so
// re-setting a property raises nothing.
#define VELKORA_SETTER(name, member, type, bits) \
  void CDisplayObject::name(type v) {            \
    if (member == v) return;                     \
    member = v;                                  \
    dirty_ |= (bits);                            \
  }

VELKORA_SETTER(setLeft, left_, float, kDirtyTransform)
VELKORA_SETTER(setTop, top_, float, kDirtyTransform)
VELKORA_SETTER(setAlpha, alpha_, float, kDirtyAlpha)
VELKORA_SETTER(setAnchorX, anchorX_, float, kDirtyTransform)
VELKORA_SETTER(setAnchorY, anchorY_, float, kDirtyTransform)
VELKORA_SETTER(setXScale, xScale_, float, kDirtyTransform | kDirtyContent)
VELKORA_SETTER(setYScale, yScale_, float, kDirtyTransform | kDirtyContent)
VELKORA_SETTER(setReverseX, reverseX_, bool, kDirtyTransform | kDirtyContent)
VELKORA_SETTER(setReverseY, reverseY_, bool, kDirtyTransform | kDirtyContent)
VELKORA_SETTER(setNegative, negative_, bool, kDirtyContent)
VELKORA_SETTER(setGrayscale, grayscale_, bool, kDirtyContent)
VELKORA_SETTER(setColorMultiply, colorMultiply_, uint32_t, kDirtyContent)
VELKORA_SETTER(setVisible, visible_, bool, kDirtyVisible)

#undef VELKORA_SETTER

void CDisplayObject::setRotate(float v) {
  // The angle is reduced before comparing, so setting 370 on a node already at 10 changes nothing
  // and raises no bits.
  v = reduceRotation(v);
  if (rotate_ == v) return;
  rotate_ = v;
  dirty_ |= kDirtyTransform | kDirtyContent;
}

void CDisplayObject::setClip(const TRect<float>& v) {
  if (clip_ == v) return;
  clip_ = v;
  dirty_ |= kDirtyContent;
}

void CDisplayObject::setLayerMode(int v) {
  if (layerMode_ == v) return;
  layerMode_ = v;
  dirty_ |= kDirtyLayerMode;
  // Leaving mode 3 raises only kDirtyLayerMode.
  if (v == kLayerModeColorKey) dirty_ |= kDirtyKeyColor;
}

void CDisplayObject::applyLocalTransform(CMatrix2D& m) const {
  m.translate(left_, top_);
  m.translate(anchorX_, anchorY_);
  m.rotate(rotate_);
  m.scale(xScale_, yScale_);
  m.mirror(reverseX_, reverseY_);
  m.translate(-anchorX_, -anchorY_);
}

void CDisplayObject::updateWorldMatrix() {
  // Starts from the kept parent matrix instead of multiplying onto world_, so repeated updates
  // never compound the local transform.
  world_ = parent_;
  applyLocalTransform(world_);
  markHandled(kDirtyTransform);
}

void CDisplayObject::render(const CMatrix2D& parent, float parentAlpha, bool drawPass) {
  // The negated comparisons also reject NaN scales. Such a node records no parent matrix and marks
  // nothing handled.
  if (!(xScale_ > 0.0f) || !(yScale_ > 0.0f)) return;
  if (!parent.nearlyEquals(parent_)) {
    // A moved parent only moves this node; anything else also changes how
    // its image is resampled.
    dirty_ |= parent.sameLinearPart(parent_) ? kDirtyTransform : (kDirtyTransform | kDirtyContent);
    parent_ = parent;
  }
  // markHandled() never changes dirty_, so a bit stays raised through both passes. The draw hook
  // sees the same transform bit that the update hook saw.
  const uint32_t flags = dirty_;
  if (flags & kDirtyTransform) updateWorldMatrix();
  // Visibility counts as consumed even for a hidden node. A hidden node still gets its world
  // matrix refreshed before returning.
  markHandled(kDirtyVisible);
  if (!visible_) return;
  const float alpha = alpha_ * parentAlpha;
  if (drawPass) {
    // Below the epsilon the draw hook is skipped and kDirtyContent stays pending, so a content
    // change made while transparent is still reported later. Alpha and layer-mode bits are
    // consumed either way.
    if (alpha >= CMatrix2D::kEpsilon) {
      onDraw(world_, alpha, flags);
      markHandled(kDirtyContent);
    }
    markHandled(kDirtyAlpha | kDirtyLayerMode);
  } else {
    onUpdate(world_, alpha, flags);
  }
}

void CDisplayObject::onUpdate(const CMatrix2D&, float, uint32_t) {}

void CDisplayObject::onDraw(const CMatrix2D&, float, uint32_t) {}

void CDisplayObject::clearHandledFlags() {
  // Bits never consumed this frame stay set, and handled_ starts empty for the next frame.
  dirty_ &= ~handled_;
  handled_ = 0;
}

namespace {

// The four corners of a w x h node, mapped.
bool corners(const IDisplayObject& node, const CDisplayObject* local, const CMatrix2D& matrix, bool skipLocal,
             TPoint<float> out[4]) {
  const float w = node.getWidth();
  const float h = node.getHeight();
  // A zero width or height yields no corners, so base nodes, whose size is 0, add nothing.
  if (w == 0.0f || h == 0.0f) return false;
  CMatrix2D m = matrix;
  if (!skipLocal && local) local->applyLocalTransform(m);
  out[0] = m.transform(0.0f, 0.0f);
  // Corners are inclusive pixel positions: a 100 x 50 node spans (0, 0) to (99, 49) before
  // mapping.
  out[1] = m.transform(w - 1.0f, 0.0f);
  out[2] = m.transform(w - 1.0f, h - 1.0f);
  out[3] = m.transform(0.0f, h - 1.0f);
  return true;
}

}  // namespace

void CDisplayObject::extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) {
  TPoint<float> p[4];
  if (!corners(*this, this, matrix, skipLocal, p)) return;
  for (const TPoint<float>& point : p) rect.include(point);
}

void CDisplayObject::collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) {
  TPoint<float> p[4];
  if (!corners(*this, this, matrix, skipLocal, p)) return;
  out.push_back(TPolygon(p, p + 4));
}

}  // namespace velkora
