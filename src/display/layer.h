// ILayer and CLayer: display nodes that own a surface.
//
// ILayer is the interface of every layer that can show an image and take
// pointer events: its surface and mask, the colour key, the mask pair of
// rule transitions, hit and drag settings, and one handler per pointer
// event kind. CLayerSet (layer_set.h) implements it by forwarding to its
// pages; CLayer is the renderer-level layer, one surface drawn with the
// node's transform.
//
// Renderers create their layers (IGraphicsRenderer::createLayer): the
// software renderer and the memory renderer use CLayer itself, the GPU
// renderer a subclass that draws through its device. A CLayer keeps a raw
// pointer to the renderer that made it; the renderer outlives its layers
// (the stage destroys the tree before the renderer).
//
// Pointer events run in the update pass (onUpdate): a layer that is
// draggable or has an enabled click, rollover or rollout handler tests the
// pointer of this frame (pointer_source.h) against its image and fires its
// handlers: click on a completed click over it (not while draggable),
// rollover and rollout when the hit state changes, and drag-in / drag /
// drag-out around a drag, during which the layer follows the pointer
// inside its drag area. The handlers are what the engine bound: the rules
// of penetration, blocking and queueing live there, not here.
//
// A plain CLayer draws itself only when the software renderer made it:
// onDraw() hands the surface, transform, mask and filters to
// CGdiRenderer::drawLayer (render/gdi_renderer.h), which keeps the
// transformed image in the layer's cached software image. A plain CLayer of
// any other renderer (the memory renderer) draws nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "display/display_object.h"
#include "display/pointer_source.h"
#include "render/surface.h"

namespace velkora {

class IGraphicsRenderer;

// Pointer event kinds of a layer.
enum LayerEvent : int {
  kLayerEventClick = 0,
  kLayerEventRollover = 1,
  kLayerEventRollout = 2,
  kLayerEventDragIn = 3,
  kLayerEventDrag = 4,
  kLayerEventDragOut = 5,
  kLayerEventCount = 6,
};

// What runs when a pointer event fires (the engine binds the script
// handler, its penetration rule and its queueing into it).
using LayerHandler = std::function<void()>;

class ILayer : public virtual IDisplayObject {
 public:
  ~ILayer() override = default;

  virtual std::shared_ptr<ISurface> getSurface() const = 0;
  virtual std::shared_ptr<ISurface> getMaskSurface() const = 0;
  // RGB of the transparent colour of layer mode 3.
  virtual uint32_t getKeyColor() const = 0;
  // The mask's vague (softness) and step; a negative vague makes the mask a
  // plain alpha mask.
  virtual void getMaskPair(int& vague, int& step) const = 0;
  // Minimum pixel alpha that counts as a hit; 0 makes the whole rectangle
  // hit.
  virtual int getClickableThreshold() const = 0;
  virtual bool isDraggable() const = 0;
  // Bounds of the position while dragging (all zero = unbounded).
  virtual TRect<float> getDragArea() const = 0;
  virtual LayerHandler getHandler(int kind) const = 0;
  virtual bool isHandlerEnabled(int kind) const = 0;

  virtual void setSurface(const std::shared_ptr<ISurface>& surface) = 0;
  // Accepted only when its size equals the surface's (null removes it).
  virtual void setMaskSurface(const std::shared_ptr<ISurface>& mask) = 0;
  virtual void setKeyColor(uint32_t rgb) = 0;
  virtual void setMaskPair(int vague, int step) = 0;
  virtual void setClickableThreshold(int threshold) = 0;
  virtual void setDraggable(bool draggable) = 0;
  virtual void setDragArea(const TRect<float>& area) = 0;
  virtual void setHandler(int kind, LayerHandler handler) = 0;
  virtual void setHandlerEnabled(int kind, bool enabled) = 0;
  // Starts a drag with the pointer at `pointer` (scene coordinates): on a
  // draggable layer, fires the drag-in handler (when set and enabled) and
  // remembers the pointer and the layer's position.
  virtual void beginDrag(const TPoint<float>& pointer) = 0;
};

class CLayer : public ILayer, public CDisplayObject {
 public:
  explicit CLayer(IGraphicsRenderer* renderer = nullptr) : renderer_(renderer) {}
  ~CLayer() override = default;

  std::shared_ptr<IDisplayObject> clone(bool withState) const override;

  // Clip-aware size: the clip's width / height where non-zero, else the
  // surface's; 0 without a surface.
  float getRight() const override;
  float getBottom() const override;
  float getWidth() const override;
  float getHeight() const override;

  std::shared_ptr<ISurface> getSurface() const override { return surface_; }
  std::shared_ptr<ISurface> getMaskSurface() const override { return mask_; }
  uint32_t getKeyColor() const override { return keyColor_; }
  void getMaskPair(int& vague, int& step) const override {
    vague = vague_;
    step = step_;
  }
  int getClickableThreshold() const override { return clickableThreshold_; }
  bool isDraggable() const override { return draggable_; }
  TRect<float> getDragArea() const override { return dragArea_; }
  LayerHandler getHandler(int kind) const override;
  bool isHandlerEnabled(int kind) const override;

  // Raises kDirtyContent (and kDirtyKeyColor in mode 3) and drops the mask
  // and the cached software image.
  void setSurface(const std::shared_ptr<ISurface>& surface) override;
  void setMaskSurface(const std::shared_ptr<ISurface>& mask) override;
  void setKeyColor(uint32_t rgb) override;
  void setMaskPair(int vague, int step) override;
  void setClickableThreshold(int threshold) override { clickableThreshold_ = threshold; }
  void setDraggable(bool draggable) override { draggable_ = draggable; }
  void setDragArea(const TRect<float>& area) override { dragArea_ = area; }
  // The first handler a visible, non-draggable layer gets makes it test the
  // pointer at once, so a layer made under a resting pointer knows it is
  // rolled over without an event.
  void setHandler(int kind, LayerHandler handler) override;
  void setHandlerEnabled(int kind, bool enabled) override;
  void beginDrag(const TPoint<float>& pointer) override;

  // The pointer events of this frame (see the file comment).
  void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;

  // The transformed image the software renderer keeps between frames
  // (null until it made one, and after anything that makes it stale).
  std::shared_ptr<ISurface> getCachedSoftwareImage() const { return cachedImage_; }
  // Sets the rollout handler without the side effects of setHandler (used
  // to carry a handler over to a replacing layer).
  void setRolloutHandlerDirect(LayerHandler handler) { handlers_[kLayerEventRollout] = std::move(handler); }
  // Whether the pointer (scene coordinates, pixel at x, y) hits the layer:
  // its centre mapped back into the layer lies inside the (clipped) image
  // and, with a clickable threshold, on a pixel at least that opaque.
  bool hitTest(const TPoint<float>& pointer) const;
  // Software renderer: brings the transformed image up to date for the
  // current target (onDraw does it on its way).
  virtual void prepareSoftwareImage();
  // Software renderer: the alpha image of a rule transition from the mask
  // and the mask pair (none without a mask or for a plain alpha mask).
  virtual void buildTransitionAlpha();

  IGraphicsRenderer* renderer() const { return renderer_; }
  // The inverse of the world matrix, kept with it.
  const CMatrix2D& inverseWorldMatrix() const { return inverse_; }

  // Pointer state kept between updates for the event hook.
  bool wasHit() const { return lastHit_; }
  void setWasHit(bool hit) { lastHit_ = hit; }
  bool isDragging() const { return dragging_; }
  void endDrag() { dragging_ = false; }
  const TPoint<float>& dragStartPointer() const { return dragStartPointer_; }
  const TPoint<float>& dragStartPosition() const { return dragStartPosition_; }

  void updateWorldMatrix() override;
  // Software renderer: blends the layer onto the renderer's current target.
  void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;

 protected:
  CLayer(const CLayer&) = default;
  void setCachedSoftwareImage(std::shared_ptr<ISurface> image) { cachedImage_ = std::move(image); }

 private:
  static bool validKind(int kind) { return kind >= 0 && kind < kLayerEventCount; }
  bool hasAnyHandler() const;
  bool enabledHandler(int kind) const { return handlers_[kind] && enabled_[kind]; }
  // Runs a copy of the handler (it may replace the layer's handlers).
  void fire(int kind);
  // The hit state from the kept parent matrix, before the first pass has
  // placed the layer.
  void evaluateHitNow();
  // One frame of a drag in progress.
  void followPointer(const CPointerSample& sample);

  IGraphicsRenderer* renderer_;
  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<ISurface> mask_;
  std::shared_ptr<ISurface> cachedImage_;
  uint32_t keyColor_ = 0;
  int vague_ = -1;
  int step_ = 0;
  int clickableThreshold_ = 0;
  bool draggable_ = false;
  TRect<float> dragArea_;
  std::array<LayerHandler, kLayerEventCount> handlers_;
  std::array<bool, kLayerEventCount> enabled_{{true, true, true, true, true, true}};
  CMatrix2D inverse_;
  bool lastHit_ = false;
  bool dragging_ = false;
  TPoint<float> dragStartPointer_;
  TPoint<float> dragStartPosition_;
  // Software path: the rule transition's alpha image (used in place of the
  // mask while the vague value is not negative), and whether the cached
  // image must be rebuilt (content changed since it was made).
  std::shared_ptr<ISurface> transitionAlpha_;
  bool softwareStale_ = true;
};

}  // namespace velkora
