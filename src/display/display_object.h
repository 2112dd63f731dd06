// IDisplayObject and CDisplayObject: the nodes of the display tree.
//
// Every node the engine shows (layers, text, animation frames, video)
// carries the same visual properties - position, anchor, scale, rotation,
// mirroring, alpha, clip, layer mode, colour filters, visibility - composes
// them into a 2D affine matrix, and keeps a dirty word saying what changed
// since the last frame, so that renderers redo only what is stale.
//
// A frame runs two passes over the tree, then clears what was handled:
//   root->update(screen, 1.0f);   // pointer events, animation clocks
//   root->draw(screen, 1.0f);     // drawing through the renderer
//   root->clearHandledFlags();
// Both passes go through CDisplayObject::render(), which recomputes the
// world matrix when the transform is dirty and calls the subclass hooks
// onUpdate() / onDraw() with the world matrix, the effective alpha and the
// dirty word. A bit is cleared only when the pass that consumes it ran
// (the handled word), so a change made during a frame after its node was
// processed survives into the next frame.
//
// Units: positions and anchors in pixels of the parent's space, scales as
// factors (1 = 100 %), rotation in degrees (clockwise on screen, reduced by
// whole turns when set), alpha 0..1, colours 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/matrix_2d.h"
#include "display/rect.h"

namespace velkora {

// Bits of a node's dirty word.
enum DirtyFlag : uint32_t {
  kDirtyTransform = 0x01,   // position, anchor, scale, rotation, mirroring, parent matrix
  kDirtyAlpha = 0x02,
  kDirtyContent = 0x04,     // image, clip, filters, scale (resampling)
  kDirtyLayerMode = 0x08,
  kDirtyKeyColor = 0x10,
  kDirtyVisible = 0x20,
};

// Layer modes (blending). 3 is set by the engine, never by `layermode`.
enum LayerMode : int {
  kLayerModeNormal = 0,
  kLayerModeAdd = 1,
  kLayerModeMultiply = 2,
  kLayerModeColorKey = 3,
  kLayerModeScreen = 4,
};

using TPolygon = std::vector<TPoint<float>>;
using TPolygonList = std::vector<TPolygon>;

class IDisplayObject {
 public:
  virtual ~IDisplayObject() = default;
  // A new object of the same class; with withState every property, the
  // dirty word and the matrices are copied, otherwise it starts fresh.
  virtual std::shared_ptr<IDisplayObject> clone(bool withState) const = 0;

  // The two passes of a frame, with the parent's world matrix and effective
  // alpha.
  virtual void update(const CMatrix2D& parent, float parentAlpha) = 0;
  virtual void draw(const CMatrix2D& parent, float parentAlpha) = 0;

  virtual float getLeft() const = 0;
  virtual float getTop() const = 0;
  // right = left + width - 1, bottom = top + height - 1 for nodes with a
  // size; 0 for nodes without one.
  virtual float getRight() const = 0;
  virtual float getBottom() const = 0;
  virtual float getWidth() const = 0;
  virtual float getHeight() const = 0;
  virtual float getAlpha() const = 0;
  virtual float getAnchorX() const = 0;
  virtual float getAnchorY() const = 0;
  virtual float getXScale() const = 0;
  virtual float getYScale() const = 0;
  virtual float getRotate() const = 0;
  virtual bool getReverseX() const = 0;
  virtual bool getReverseY() const = 0;
  virtual TRect<float> getClip() const = 0;
  virtual int getLayerMode() const = 0;
  virtual bool getNegative() const = 0;
  virtual bool getGrayscale() const = 0;
  virtual uint32_t getColorMultiply() const = 0;
  virtual bool getVisible() const = 0;
  // The dirty word, except that a node at alpha 0 whose only change is its
  // content (bit 4) reports 0: nothing of it would show.
  virtual uint32_t getDirtyFlags() const = 0;

  // Each setter raises its dirty bits only when the value changes.
  virtual void setLeft(float v) = 0;
  virtual void setTop(float v) = 0;
  virtual void setAlpha(float v) = 0;
  virtual void setAnchorX(float v) = 0;
  virtual void setAnchorY(float v) = 0;
  virtual void setXScale(float v) = 0;
  virtual void setYScale(float v) = 0;
  // Whole turns are removed first: 725.5 is stored as 5.5, -370 as -10.
  virtual void setRotate(float v) = 0;
  virtual void setReverseX(bool v) = 0;
  virtual void setReverseY(bool v) = 0;
  // An all-zero rectangle means no clip.
  virtual void setClip(const TRect<float>& v) = 0;
  // Mode 3 (colour key) also raises kDirtyKeyColor.
  virtual void setLayerMode(int v) = 0;
  virtual void setNegative(bool v) = 0;
  virtual void setGrayscale(bool v) = 0;
  virtual void setColorMultiply(uint32_t v) = 0;
  virtual void setVisible(bool v) = 0;

  virtual void addDirtyFlags(uint32_t bits) = 0;
  // Grows rect to contain the node's corners (0, 0) .. (w - 1, h - 1)
  // mapped through matrix, preceded by the node's own local transform
  // unless skipLocal. Nodes without a size add nothing.
  virtual void extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) = 0;
  // Appends the same four corners as one polygon.
  virtual void collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) = 0;
  // Clears from the dirty word exactly the bits the passes consumed.
  virtual void clearHandledFlags() = 0;
};

class CDisplayObject : public virtual IDisplayObject {
 public:
  CDisplayObject() = default;
  ~CDisplayObject() override = default;

  std::shared_ptr<IDisplayObject> clone(bool withState) const override;

  void update(const CMatrix2D& parent, float parentAlpha) override { render(parent, parentAlpha, false); }
  void draw(const CMatrix2D& parent, float parentAlpha) override { render(parent, parentAlpha, true); }

  float getLeft() const override { return left_; }
  float getTop() const override { return top_; }
  float getRight() const override { return 0.0f; }
  float getBottom() const override { return 0.0f; }
  float getWidth() const override { return 0.0f; }
  float getHeight() const override { return 0.0f; }
  float getAlpha() const override { return alpha_; }
  float getAnchorX() const override { return anchorX_; }
  float getAnchorY() const override { return anchorY_; }
  float getXScale() const override { return xScale_; }
  float getYScale() const override { return yScale_; }
  float getRotate() const override { return rotate_; }
  bool getReverseX() const override { return reverseX_; }
  bool getReverseY() const override { return reverseY_; }
  TRect<float> getClip() const override { return clip_; }
  int getLayerMode() const override { return layerMode_; }
  bool getNegative() const override { return negative_; }
  bool getGrayscale() const override { return grayscale_; }
  uint32_t getColorMultiply() const override { return colorMultiply_; }
  bool getVisible() const override { return visible_; }
  uint32_t getDirtyFlags() const override;

  void setLeft(float v) override;
  void setTop(float v) override;
  void setAlpha(float v) override;
  void setAnchorX(float v) override;
  void setAnchorY(float v) override;
  void setXScale(float v) override;
  void setYScale(float v) override;
  void setRotate(float v) override;
  void setReverseX(bool v) override;
  void setReverseY(bool v) override;
  void setClip(const TRect<float>& v) override;
  void setLayerMode(int v) override;
  void setNegative(bool v) override;
  void setGrayscale(bool v) override;
  void setColorMultiply(uint32_t v) override;
  void setVisible(bool v) override;

  void addDirtyFlags(uint32_t bits) override { dirty_ |= bits; }
  void extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) override;
  void collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) override;
  void clearHandledFlags() override;

  // m = m * T(left, top) * T(anchor) * R * S * F * T(-anchor): the anchor is
  // the fixed point of rotation, scaling and mirroring.
  virtual void applyLocalTransform(CMatrix2D& m) const;
  // One pass over this node (see the file comment). A node with a scale
  // <= 0 neither updates nor draws.
  virtual void render(const CMatrix2D& parent, float parentAlpha, bool drawPass);
  // world = the kept parent matrix * local transform; marks kDirtyTransform
  // handled.
  virtual void updateWorldMatrix();
  // The hooks of the two passes: world matrix, effective alpha (own alpha
  // times the parent's) and the dirty word as it was when the pass began.
  virtual void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags);
  virtual void onDraw(const CMatrix2D& world, float alpha, uint32_t flags);

  const CMatrix2D& worldMatrix() const { return world_; }
  const CMatrix2D& parentMatrix() const { return parent_; }
  // The dirty word without the alpha-0 rule, and the bits handled so far
  // this frame.
  uint32_t rawDirtyFlags() const { return dirty_; }
  uint32_t handledFlags() const { return handled_; }

  // Turns an angle into (-360, 360) by removing whole turns of its integer
  // part.
  static float reduceRotation(float degrees);

 protected:
  CDisplayObject(const CDisplayObject&) = default;
  CDisplayObject& operator=(const CDisplayObject&) = default;

  void markHandled(uint32_t bits) { handled_ |= bits; }
  // For subclasses that move the world matrix themselves (dragging).
  void setWorldMatrix(const CMatrix2D& m) { world_ = m; }

 private:
  // The property block, in declaration order of the tag parameters.
  float left_ = 0.0f;
  float top_ = 0.0f;
  float alpha_ = 1.0f;
  float anchorX_ = 0.0f;
  float anchorY_ = 0.0f;
  float xScale_ = 1.0f;
  float yScale_ = 1.0f;
  float rotate_ = 0.0f;
  bool reverseX_ = false;
  bool reverseY_ = false;
  TRect<float> clip_;
  int layerMode_ = kLayerModeNormal;
  bool negative_ = false;
  bool grayscale_ = false;
  uint32_t colorMultiply_ = 0;
  bool visible_ = true;

  uint32_t dirty_ = kDirtyTransform | kDirtyContent;
  uint32_t handled_ = 0;
  CMatrix2D world_;
  CMatrix2D parent_;
};

}  // namespace velkora
