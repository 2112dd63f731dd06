// CLayerSet: a layer with two pages (fore and back) and, for groups,
// named children.
//
// The fore page is what is drawn; tags build the next picture on the back
// page, and flip() makes the back page the new fore page. Each page holds a
// display object and, for groups, a child map:
//   kind 0, group:   a CPropertyHolder (the page's properties) whose passes
//                    run the page's children;
//   kind 1, content: a display object that is not an ILayer (an animation,
//                    a text layer);
//   kind 2, image:   a renderer layer (CLayer) made by the renderer, also
//                    kept as the page's ILayer.
// Both pages start as one (indices 0): the first write to the back page
// copies the fore page into the other slot (copy-on-write), so fore and
// back differ only between an edit and the next flip.
//
//   auto root = std::make_shared<CVelkoraLayer>(renderer, surfaces, CLayerSet::KIND_GROUP);
//   root->setChildAtPath("bg", image);       // back child map; shows after flip
//   root->backPageForWrite()->setLeft(10);   // back page only
//   root->setAlpha(0.5f);                    // both pages, at once
//   root->flip();
//
// Property getters read the fore page; property setters called on the set
// write the fore page and, when it is a different object, the back page
// too (tweens animate this way and show at once).
//
// Child names order the drawing (first drawn is lowest): two numeric names
// (all decimal digits, the first may be '-'; the empty name counts) compare
// by integer value, any other pair bytewise. So "9" draws before "10", and
// "9" before "a".
//
// Paths are dotted ("a.b" is child b of child a), resolved in the back
// child maps. Only groups have children.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/layer.h"

namespace velkora {

class CSurfaceManager;
class IGraphicsRenderer;

class CLayerSet : public ILayer {
 public:
  enum Kind : int {
    KIND_GROUP = 0,
    KIND_CONTENT = 1,
    KIND_IMAGE = 2,
  };

  // The drawing order of child names.
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return compareNames(a, b) < 0; }
  };
  using ChildMap = std::map<std::string, std::shared_ptr<ILayer>, NameLess>;

  // The property block of one page of a group; its passes run the page's
  // children. Points back to its set without owning it.
  class CPropertyHolder : public CDisplayObject {
   public:
    explicit CPropertyHolder(CLayerSet* owner) : owner_(owner) {}
    std::shared_ptr<IDisplayObject> clone(bool withState) const override;
    void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
    void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;
    CLayerSet* owner() const { return owner_; }
    void setOwner(CLayerSet* owner) { owner_ = owner; }

   private:
    CPropertyHolder(const CPropertyHolder&) = default;
    CLayerSet* owner_;
  };

  // renderer makes the image layers and intermediate render targets (null:
  // plain CLayers, no intermediate rendering); surfaces is the surface
  // manager the engine's layers give their images back to (may be null).
  // content is the page object of a content layer (ignored otherwise; a
  // content layer without one gets a plain display object).
  CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces, int kind,
            std::shared_ptr<IDisplayObject> content = nullptr);
  ~CLayerSet() override;
  CLayerSet(const CLayerSet&) = delete;
  CLayerSet& operator=(const CLayerSet&) = delete;

  // -1, 0 or 1 by the child-name order.
  static int compareNames(const std::string& a, const std::string& b);
  static bool isNumericName(const std::string& name);

  // ---- IDisplayObject: the fore page ----------------------------------
  std::shared_ptr<IDisplayObject> clone(bool withState) const override;
  void update(const CMatrix2D& parent, float parentAlpha) override;
  void draw(const CMatrix2D& parent, float parentAlpha) override;
  float getLeft() const override { return fore().getLeft(); }
  float getTop() const override { return fore().getTop(); }
  float getRight() const override { return fore().getRight(); }
  float getBottom() const override { return fore().getBottom(); }
  float getWidth() const override { return fore().getWidth(); }
  float getHeight() const override { return fore().getHeight(); }
  float getAlpha() const override { return fore().getAlpha(); }
  float getAnchorX() const override { return fore().getAnchorX(); }
  float getAnchorY() const override { return fore().getAnchorY(); }
  float getXScale() const override { return fore().getXScale(); }
  float getYScale() const override { return fore().getYScale(); }
  float getRotate() const override { return fore().getRotate(); }
  bool getReverseX() const override { return fore().getReverseX(); }
  bool getReverseY() const override { return fore().getReverseY(); }
  TRect<float> getClip() const override { return fore().getClip(); }
  int getLayerMode() const override { return fore().getLayerMode(); }
  bool getNegative() const override { return fore().getNegative(); }
  bool getGrayscale() const override { return fore().getGrayscale(); }
  uint32_t getColorMultiply() const override { return fore().getColorMultiply(); }
  bool getVisible() const override { return fore().getVisible(); }
  uint32_t getDirtyFlags() const override { return fore().getDirtyFlags(); }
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
  void addDirtyFlags(uint32_t bits) override;
  void extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) override;
  void collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) override;
  // Both pages, both child maps and the intermediate target layers.
  void clearHandledFlags() override;

  // ---- ILayer: image layers forward to their renderer layers (reading
  // the fore one, writing it and the back one when that is its own); a
  // group's surface is its fore intermediate render target and its mask the
  // intermediate mask; everything else is empty on groups and content.
  std::shared_ptr<ISurface> getSurface() const override;
  std::shared_ptr<ISurface> getMaskSurface() const override;
  uint32_t getKeyColor() const override;
  void getMaskPair(int& vague, int& step) const override;
  int getClickableThreshold() const override;
  bool isDraggable() const override;
  TRect<float> getDragArea() const override;
  LayerHandler getHandler(int kind) const override;
  bool isHandlerEnabled(int kind) const override;
  void setSurface(const std::shared_ptr<ISurface>& surface) override;
  void setMaskSurface(const std::shared_ptr<ISurface>& mask) override;
  void setKeyColor(uint32_t rgb) override;
  void setMaskPair(int vague, int step) override;
  void setClickableThreshold(int threshold) override;
  void setDraggable(bool draggable) override;
  void setDragArea(const TRect<float>& area) override;
  void setHandler(int kind, LayerHandler handler) override;
  void setHandlerEnabled(int kind, bool enabled) override;
  void beginDrag(const TPoint<float>& pointer) override;

  // ---- pages ------------------------------------------------------------
  // The passes on the back page (while it is rendered, e.g. into a
  // transition target): children are reached through their own back pages.
  void updateBack(const CMatrix2D& parent, float parentAlpha);
  void drawBack(const CMatrix2D& parent, float parentAlpha);
  int kind() const { return kind_; }
  bool isGroup() const { return kind_ == KIND_GROUP; }
  const std::shared_ptr<IDisplayObject>& forePage() const { return pages_[forePage_]; }
  const std::shared_ptr<IDisplayObject>& backPage() const { return pages_[backPage_]; }
  // The back page's object after copy-on-write: writing it leaves the fore
  // page unchanged until flip().
  const std::shared_ptr<IDisplayObject>& backPageForWrite();
  // The renderer layers of an image layer's pages (null for other kinds).
  const std::shared_ptr<ILayer>& foreLayer() const { return pageLayers_[forePage_]; }
  std::shared_ptr<ILayer> backOwnLayer() const;
  bool pagesShared() const { return forePage_ == backPage_; }

  // The layer at a dotted path (back child maps), or null.
  std::shared_ptr<ILayer> find(const std::string& path) const;
  const ChildMap& foreChildren() const { return children_[foreChildren_]; }
  const ChildMap& backChildren() const { return children_[backChildren_]; }
  // Whether the page (fore, or back) or anything below it has a dirty flag.
  bool isDirty(bool back) const;
  // Inserts (or replaces) the layer at path in the back child maps, making
  // missing groups on the way with createEmpty(); a null layer removes the
  // entry. Returns true on failure: the path passes a layer that is not a
  // group (nothing changes), or there is nothing to remove.
  bool setChildAtPath(const std::string& path, const std::shared_ptr<ILayer>& layer);
  // The same in the fore and the back child maps at once, for layers that
  // appear or go without a flip (message layers, the carried click-wait
  // glyph). Groups on the way must exist. Returns true on failure.
  bool setChildNow(const std::string& path, const std::shared_ptr<ILayer>& layer);

  // Intermediate rendering (groups): the children are drawn into a render
  // target of this pixel format first and the target is drawn as one image.
  // Turning it off releases the targets; a new format empties them.
  void setIntermediateRender(bool on);
  bool intermediateRender() const { return intermediate_; }
  void setIntermediateFormat(int pixelBits);
  int intermediateFormat() const { return intermediateFormat_; }
  // The fore target (null until drawn, or while off).
  const std::shared_ptr<ISurface>& intermediateTarget() const { return foreTarget_; }

  void extendBoundsBack(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal);
  void collectOutlineBack(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal);
  // Flips every child of the back child map, then makes the back page and
  // child map the fore ones (the old fore ones go when they were separate).
  virtual void flip();

  // The passes and extents over the children of the page in use (the fore
  // child map, or the back one while a back-page pass runs).
  void updateChildren(const CMatrix2D& world, float alpha);
  void drawChildren(const CMatrix2D& world, float alpha);
  void extendChildrenBounds(TRect<float>& rect, const CMatrix2D& matrix);
  void collectChildrenOutline(TPolygonList& out, const CMatrix2D& matrix);
  bool isForwarding() const { return forwarding_; }

  const std::shared_ptr<IGraphicsRenderer>& renderer() const { return renderer_; }
  const std::shared_ptr<CSurfaceManager>& surfaceManager() const { return surfaces_; }

 protected:
  // A new, empty set of this class (groups made for missing path parts,
  // clones).
  virtual std::shared_ptr<CLayerSet> createEmpty(int kind, std::shared_ptr<IDisplayObject> content) const;
  // The back child map after copy-on-write.
  ChildMap& backChildrenForWrite();
  // The renderer layer in page slot 0 or 1 (null when the slot is unused).
  const std::shared_ptr<ILayer>& pageLayerAt(int slot) const { return pageLayers_[slot & 1]; }
  // Calls f on the fore page object and on the back one when it differs.
  template <typename F>
  void forEachPage(F f) {
    if (pages_[forePage_]) f(*pages_[forePage_]);
    if (backPage_ != forePage_ && pages_[backPage_]) f(*pages_[backPage_]);
  }
  template <typename F>
  void forEachPageLayer(F f) {
    if (pageLayers_[forePage_]) f(*pageLayers_[forePage_]);
    if (backPage_ != forePage_ && pageLayers_[backPage_]) f(*pageLayers_[backPage_]);
  }
  // The children of a map in drawing order, as a snapshot (handlers run
  // by a pass may edit the maps).
  static std::vector<std::shared_ptr<ILayer>> snapshot(const ChildMap& map);

 private:
  friend class CPropertyHolder;
  const IDisplayObject& fore() const { return *pages_[forePage_]; }
  // The page content of a group: the children, directly or through the
  // intermediate target.
  void drawGroupPage(const CMatrix2D& world, float alpha);
  void drawIntermediate(const CMatrix2D& world, float alpha);
  std::shared_ptr<ILayer> makeRendererLayer() const;

  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::shared_ptr<CSurfaceManager> surfaces_;
  const int kind_;
  std::shared_ptr<IDisplayObject> pages_[2];
  std::shared_ptr<ILayer> pageLayers_[2];
  ChildMap children_[2];
  int forePage_ = 0;
  int backPage_ = 0;
  int foreChildren_ = 0;
  int backChildren_ = 0;

  bool intermediate_ = false;
  int intermediateFormat_ = ISurface::PIXEL_A8R8G8B8;
  std::shared_ptr<ISurface> intermediateMask_;
  std::shared_ptr<ISurface> foreTarget_;
  std::shared_ptr<ISurface> backTarget_;
  // The renderer layers that show the targets (made on first use).
  std::shared_ptr<ILayer> foreTargetLayer_;
  std::shared_ptr<ILayer> backTargetLayer_;
  bool forwarding_ = false;
};

}  // namespace velkora
