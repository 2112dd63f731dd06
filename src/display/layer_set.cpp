/*
 * Implements a double-buffered layer: two page slots and two child maps, chosen by fore and back
 * indices that start equal, split on the first back-side write (backPageForWrite,
 * backChildrenForWrite) and meet again at flip(). A group's pages are CPropertyHolder objects
 * whose update and draw hooks call back into updateChildren and drawGroupPage, so a pass on the
 * set runs through the page's properties into the named children in name order. The forwarding_
 * flag, raised by the *Back methods for one scope, makes those child passes and extents use the
 * back child map and the children's back pages. Groups may draw through drawIntermediate, which
 * renders the children into a cached render target and shows it through a renderer layer. Property
 * setters reach both page objects when they differ, while getters and ILayer reads use the fore
 * page.
 */
#include "display/layer_set.h"

#include <cmath>

#include "render/graphics_renderer.h"

namespace velkora {

namespace {

// Sets a flag for the duration of a scope and restores its previous value
// (back-page passes may nest).
class CFlagScope {
 public:
  // Saves the current value before forcing it to true, so a nested back pass restores true rather
  // than false when it ends.
  explicit CFlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~CFlagScope() { flag_ = previous_; }
  CFlagScope(const CFlagScope&) = delete;
  CFlagScope& operator=(const CFlagScope&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

// Sign and magnitude digits (no leading zeros) of a numeric name; zero is
// never negative.
void splitNumber(const std::string& name, bool& negative, std::string& digits) {
  // Only a leading '-' counts as the sign; the callers have already checked that the rest is
  // digits.
  negative = !name.empty() && name[0] == '-';
  size_t start = negative ? 1 : 0;
  while (start < name.size() && name[start] == '0') ++start;
  digits = name.substr(start);
  // An empty or all-zero magnitude ("", "-", "0", "-000") becomes unsigned zero, so "-0" and "0"
  // compare equal.
  if (digits.empty()) negative = false;
}

// Returns -1, 0 or 1. With equal signs, a longer digit string is the larger magnitude, and equal
// lengths compare digit by digit; negatives flip the result. Example: "-5" vs "-12" has magnitudes
// of 1 and 2 digits, giving -1, which is negated to 1, so -5 sorts after -12.
int compareNumbers(const std::string& a, const std::string& b) {
  bool negA = false, negB = false;
  std::string da, db;
  splitNumber(a, negA, da);
  splitNumber(b, negB, db);
  if (negA != negB) return negA ? -1 : 1;
  int magnitude = 0;
  if (da.size() != db.size()) {
    magnitude = da.size() < db.size() ? -1 : 1;
  } else {
    const int c = da.compare(db);
    magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return negA ? -magnitude : magnitude;
}

// Null for children that are not layer sets, which then get the plain ILayer passes.
CLayerSet* asSet(const std::shared_ptr<ILayer>& layer) { return dynamic_cast<CLayerSet*>(layer.get()); }

}  // namespace

// ---------------------------------------------------------------------------
// Names

bool CLayerSet::isNumericName(const std::string& name) {
  // "" and "-" pass as numeric; '-' anywhere after the first character, or '+', makes the name
  // non-numeric ("1-2" compares bytewise).
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9') continue;
    if (i == 0 && c == '-') continue;
    return false;
  }
  return true;
}

int CLayerSet::compareNames(const std::string& a, const std::string& b) {
  // Numeric equality makes names such as "07" and "7" the same ChildMap key.
  if (isNumericName(a) && isNumericName(b)) return compareNumbers(a, b);
  // std::string compares its bytes as unsigned char, shorter first on a
  // common prefix.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Property holder

std::shared_ptr<IDisplayObject> CLayerSet::CPropertyHolder::clone(bool withState) const {
  // With state, the copy constructor copies the properties and the owner pointer; without, a fresh
  // holder gets the same owner. CLayerSet::clone re-points the owner afterwards.
  return std::shared_ptr<CPropertyHolder>(withState ? new CPropertyHolder(*this) : new CPropertyHolder(owner_));
}

void CLayerSet::CPropertyHolder::onUpdate(const CMatrix2D& world, float alpha, uint32_t) {
  // A holder detached by the set's destructor runs its own page properties but reaches no
  // children.
  if (owner_) owner_->updateChildren(world, alpha);
}

void CLayerSet::CPropertyHolder::onDraw(const CMatrix2D& world, float alpha, uint32_t) {
  if (owner_) owner_->drawGroupPage(world, alpha);
}

// ---------------------------------------------------------------------------
// Construction

CLayerSet::CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces, int kind,
                     std::shared_ptr<IDisplayObject> content)
    : renderer_(std::move(renderer)),
      surfaces_(std::move(surfaces)),
      kind_(kind == KIND_CONTENT || kind == KIND_IMAGE ? kind : KIND_GROUP) {
  // Any kind other than content or image has already become a group in the initializer, e.g. kind
  // 7 builds a group.
  switch (kind_) {
    case KIND_CONTENT:
      pages_[0] = content ? std::move(content) : std::make_shared<CDisplayObject>();
      break;
    case KIND_IMAGE:
      // The image page is stored twice: as the page object and as the ILayer that the ILayer
      // forwarders use.
      pageLayers_[0] = makeRendererLayer();
      pages_[0] = pageLayers_[0];
      break;
    default:
      // Only slot 0 is filled; slot 1 is made by copy-on-write.
      pages_[0] = std::make_shared<CPropertyHolder>(this);
      break;
  }
}

CLayerSet::~CLayerSet() {
  // Holders that outlive the set (a clone kept somewhere) must not reach
  // back into it.
  for (auto& page : pages_) {
    // Both slots are checked, since a back page cloned from the fore holder also points at this
    // set.
    if (auto* holder = dynamic_cast<CPropertyHolder*>(page.get())) holder->setOwner(nullptr);
  }
}

std::shared_ptr<ILayer> CLayerSet::makeRendererLayer() const {
  // Falls back to a plain CLayer when there is no renderer or createLayer yields null, so callers
  // always get a layer.
  std::shared_ptr<ILayer> layer = renderer_ ? renderer_->createLayer() : nullptr;
  if (!layer) layer = std::make_shared<CLayer>(renderer_.get());
  return layer;
}

std::shared_ptr<CLayerSet> CLayerSet::createEmpty(int kind, std::shared_ptr<IDisplayObject> content) const {
  // Uses this set's renderer and surface manager; being virtual, a subclass can return its own
  // type.
  return std::make_shared<CLayerSet>(renderer_, surfaces_, kind, std::move(content));
}

std::shared_ptr<IDisplayObject> CLayerSet::clone(bool withState) const {
  // Only the fore page is cloned, so a pending back page and back child map are not carried into
  // the copy.
  std::shared_ptr<IDisplayObject> page = pages_[forePage_]->clone(withState);
  // A content copy takes the cloned page through the constructor; the other kinds start from the
  // constructor's own page.
  std::shared_ptr<CLayerSet> copy = createEmpty(kind_, kind_ == KIND_CONTENT ? page : nullptr);
  // Without state, a group or image copy is a fresh default set and the cloned page is dropped.
  if (!withState) return copy;
  if (kind_ == KIND_GROUP) {
    // The cloned holder still points at this set, so it is re-pointed at the copy before being
    // installed.
    if (auto* holder = dynamic_cast<CPropertyHolder*>(page.get())) holder->setOwner(copy.get());
    copy->pages_[0] = page;
    // The map copy shares the child layers themselves; only the name-to-layer entries are new.
    copy->children_[0] = children_[foreChildren_];
  } else if (kind_ == KIND_IMAGE) {
    copy->pageLayers_[0] = std::dynamic_pointer_cast<ILayer>(page);
    if (copy->pageLayers_[0]) copy->pages_[0] = page;
  }
  // Intermediate settings are copied but the render targets are not, so the copy renders its own
  // target on first draw.
  copy->intermediate_ = intermediate_;
  copy->intermediateFormat_ = intermediateFormat_;
  copy->intermediateMask_ = intermediateMask_;
  return copy;
}

// ---------------------------------------------------------------------------
// Passes

void CLayerSet::update(const CMatrix2D& parent, float parentAlpha) {
  // Held for the pass: a pointer handler it fires may flip or replace the
  // pages while the page object is still inside its update.
  const std::shared_ptr<IDisplayObject> page = pages_[forePage_];
  // The local copy keeps the page alive even if a handler replaces pages_[forePage_] during the
  // call.
  page->update(parent, parentAlpha);
}

void CLayerSet::draw(const CMatrix2D& parent, float parentAlpha) { pages_[forePage_]->draw(parent, parentAlpha); }

void CLayerSet::updateBack(const CMatrix2D& parent, float parentAlpha) {
  // With forwarding_ raised, the page's holder reads the back child map in updateChildren.
  CFlagScope scope(forwarding_);
  const std::shared_ptr<IDisplayObject> page = pages_[backPage_];
  page->update(parent, parentAlpha);
}

void CLayerSet::drawBack(const CMatrix2D& parent, float parentAlpha) {
  CFlagScope scope(forwarding_);
  pages_[backPage_]->draw(parent, parentAlpha);
}

// Copies the entries in map order, i.e. the drawing order from lowest to topmost.
std::vector<std::shared_ptr<ILayer>> CLayerSet::snapshot(const ChildMap& map) {
  std::vector<std::shared_ptr<ILayer>> out;
  out.reserve(map.size());
  for (const auto& entry : map) out.push_back(entry.second);
  return out;
}

void CLayerSet::updateChildren(const CMatrix2D& world, float alpha) {
  // The flag is read once, so a flag change during the loop does not switch maps halfway.
  const bool back = forwarding_;
  const std::vector<std::shared_ptr<ILayer>> children = snapshot(back ? backChildren() : foreChildren());
  // Topmost first: upper layers see the pointer before the ones below.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CLayerSet* set = asSet(*it);
    // In a back pass, only child sets have a separate back page; other children run their ordinary
    // update.
    if (back && set) {
      set->updateBack(world, alpha);
    } else {
      (*it)->update(world, alpha);
    }
  }
}

void CLayerSet::drawChildren(const CMatrix2D& world, float alpha) {
  const bool back = forwarding_;
  // Draws lowest first so that later, higher-named children paint over earlier ones.
  for (const std::shared_ptr<ILayer>& child : snapshot(back ? backChildren() : foreChildren())) {
    CLayerSet* set = asSet(child);
    if (back && set) {
      set->drawBack(world, alpha);
    } else {
      child->draw(world, alpha);
    }
  }
}

void CLayerSet::drawGroupPage(const CMatrix2D& world, float alpha) {
  // Without a renderer there is no way to make targets, so intermediate rendering falls back to
  // direct drawing.
  if (intermediate_ && renderer_) {
    drawIntermediate(world, alpha);
  } else {
    drawChildren(world, alpha);
  }
}

void CLayerSet::drawIntermediate(const CMatrix2D& world, float alpha) {
  const bool back = forwarding_;
  // Fore and back each keep their own target and target layer, so drawing one side does not
  // overwrite the other's picture.
  IDisplayObject& page = *(back ? pages_[backPage_] : pages_[forePage_]);
  std::shared_ptr<ISurface>& target = back ? backTarget_ : foreTarget_;
  std::shared_ptr<ILayer>& targetLayer = back ? backTargetLayer_ : foreTargetLayer_;

  // The area drawn: the mask's size, else the page's clip, else what the
  // children cover.
  TRect<float> area;
  const TRect<float> clip = page.getClip();
  if (intermediateMask_) {
    area = TRect<float>::fromSize(0.0f, 0.0f, static_cast<float>(intermediateMask_->width()),
                                  static_cast<float>(intermediateMask_->height()));
  } else if (clip.width() > 0.0f && clip.height() > 0.0f) {
    // The clip size is rounded up to whole pixels, e.g. a 100.4 by 50.2 clip gives a 101 by 51
    // target area.
    area = TRect<float>::fromSize(clip.left(), clip.top(), std::ceil(clip.width()), std::ceil(clip.height()));
  } else {
    // Children bounds are measured with the identity matrix, i.e. in the page's own space,
    // matching the offset used when drawing into the target.
    extendChildrenBounds(area, CMatrix2D());
    area = TRect<float>::fromSize(area.left(), area.top(), std::ceil(area.width()), std::ceil(area.height()));
  }
  // Written as !(x <= max) so that a NaN size is refused as well as one over CSurface::kMaxSide.
  if (area.isEmpty() || !(area.width() <= static_cast<float>(CSurface::kMaxSide)) ||
      !(area.height() <= static_cast<float>(CSurface::kMaxSide))) {
    return;
  }
  const int width = static_cast<int>(area.width());
  const int height = static_cast<int>(area.height());

  bool redraw = false;
  // A masked target must match the mask exactly (a mask of another size is
  // refused by the layer); otherwise a larger target is reused.
  const bool exact = intermediateMask_ != nullptr;
  // Without a mask, a target at least as large is kept: an 80x40 area reuses a 100x50 target, and
  // the unused part is clipped below.
  if (!target || target->width() < width || target->height() < height ||
      (exact && (target->width() != width || target->height() != height))) {
    std::shared_ptr<ISurface> surface = renderer_->createSurface();
    if (!surface) return;
    if (surface->create(width, height, intermediateFormat_, ISurface::FLAG_RENDER_TARGET) &&
        surface->create(width, height, intermediateFormat_)) {
      return;
    }
    // A new surface always starts a redraw since it holds no picture yet.
    target = surface;
    redraw = true;
  }
  if (!targetLayer) targetLayer = makeRendererLayer();
  // Also catches a target replaced above or a target layer made for the first time.
  if (targetLayer->getSurface() != target) {
    targetLayer->setSurface(target);
    redraw = true;
  }
  // The cached picture is redrawn only when a new target or surface was set, this side's page or
  // any child below is dirty, or the target layer itself carries dirty flags; otherwise the old
  // target is shown as is.
  if (redraw || isDirty(back) || targetLayer->getDirtyFlags() != 0) {
    // The renderer's current target and clear state are saved so an outer intermediate pass, or
    // the screen, continues unchanged afterwards.
    const std::shared_ptr<ISurface> previousTarget = renderer_->renderTarget();
    const int previousClear = renderer_->clearPending();
    renderer_->setRenderTarget(target);
    renderer_->setClearPending(1);
    CMatrix2D offset;
    // Moves the area's top-left corner to the target's origin, e.g. an area at (20, 30) puts child
    // point (20, 30) at (0, 0).
    offset.translate(-area.left(), -area.top());
    // Children draw at full alpha into the target; the page alpha is applied once, when the target
    // layer draws with alpha below.
    drawChildren(offset, 1.0f);
    // Nothing drew (every child hidden): the target must not keep the
    // previous picture.
    if (renderer_->clearPending() != 0) {
      renderer_->clear();
      renderer_->setClearPending(0);
    }
    // Called on the target before the previous render target is restored.
    target->finishLoading();
    renderer_->setRenderTarget(previousTarget);
    renderer_->setClearPending(previousClear);
    // Marks the target layer so anything relying on its dirty flags sees new content.
    targetLayer->addDirtyFlags(kDirtyContent);
  }

  targetLayer->setLeft(area.left());
  targetLayer->setTop(area.top());
  // An exactly sized target gets an empty TRect; a larger reused one is clipped to the area's
  // width and height.
  targetLayer->setClip(target->width() == width && target->height() == height
                           ? TRect<float>()
                           : TRect<float>::fromSize(0.0f, 0.0f, area.width(), area.height()));
  // The page's blending and colour properties move to the target layer so they apply to the whole
  // rendered group once.
  targetLayer->setLayerMode(page.getLayerMode());
  targetLayer->setNegative(page.getNegative());
  targetLayer->setGrayscale(page.getGrayscale());
  targetLayer->setColorMultiply(page.getColorMultiply());
  targetLayer->setMaskSurface(intermediateMask_);
  targetLayer->draw(world, alpha);
}

// ---------------------------------------------------------------------------
// Properties

#define VELKORA_SET_PAGES(name, type) \
  void CLayerSet::name(type v) {      \
    forEachPage([&](IDisplayObject& page) { page.name(v); }); \
  }

// Each setter writes the fore page object and also the back one when it is a separate object; a
// shared page is written once. Target layers are not touched.
VELKORA_SET_PAGES(setLeft, float)
VELKORA_SET_PAGES(setTop, float)
VELKORA_SET_PAGES(setAlpha, float)
VELKORA_SET_PAGES(setAnchorX, float)
VELKORA_SET_PAGES(setAnchorY, float)
VELKORA_SET_PAGES(setXScale, float)
VELKORA_SET_PAGES(setYScale, float)
VELKORA_SET_PAGES(setRotate, float)
VELKORA_SET_PAGES(setReverseX, bool)
VELKORA_SET_PAGES(setReverseY, bool)
VELKORA_SET_PAGES(setClip, const TRect<float>&)
VELKORA_SET_PAGES(setLayerMode, int)
VELKORA_SET_PAGES(setNegative, bool)
VELKORA_SET_PAGES(setGrayscale, bool)
VELKORA_SET_PAGES(setColorMultiply, uint32_t)
VELKORA_SET_PAGES(setVisible, bool)
VELKORA_SET_PAGES(addDirtyFlags, uint32_t)

#undef VELKORA_SET_PAGES

void CLayerSet::extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) {
  // forwarding_ picks the back page during extendBoundsBack, otherwise the fore page.
  IDisplayObject& page = *(forwarding_ ? pages_[backPage_] : pages_[forePage_]);
  page.extendBounds(rect, matrix, skipLocal);
  if (kind_ != KIND_GROUP) return;
  CMatrix2D m = matrix;
  // Children are placed by the page's own transform unless the caller has already applied it; a
  // CPropertyHolder is a CDisplayObject, so groups always get it.
  if (!skipLocal) {
    if (auto* local = dynamic_cast<CDisplayObject*>(&page)) local->applyLocalTransform(m);
  }
  extendChildrenBounds(rect, m);
}

void CLayerSet::collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) {
  IDisplayObject& page = *(forwarding_ ? pages_[backPage_] : pages_[forePage_]);
  page.collectOutline(out, matrix, skipLocal);
  // The same flow as extendBounds, collecting polygons instead of growing a rectangle.
  if (kind_ != KIND_GROUP) return;
  CMatrix2D m = matrix;
  if (!skipLocal) {
    if (auto* local = dynamic_cast<CDisplayObject*>(&page)) local->applyLocalTransform(m);
  }
  collectChildrenOutline(out, m);
}

void CLayerSet::extendBoundsBack(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) {
  // Raises forwarding_ so the page choice and the child maps both come from the back side.
  CFlagScope scope(forwarding_);
  extendBounds(rect, matrix, skipLocal);
}

void CLayerSet::collectOutlineBack(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) {
  CFlagScope scope(forwarding_);
  collectOutline(out, matrix, skipLocal);
}

void CLayerSet::extendChildrenBounds(TRect<float>& rect, const CMatrix2D& matrix) {
  const bool back = forwarding_;
  for (const std::shared_ptr<ILayer>& child : snapshot(back ? backChildren() : foreChildren())) {
    CLayerSet* set = asSet(child);
    // Children are always measured with their local transforms (false for skipLocal).
    if (back && set) {
      set->extendBoundsBack(rect, matrix, false);
    } else {
      child->extendBounds(rect, matrix, false);
    }
  }
}

void CLayerSet::collectChildrenOutline(TPolygonList& out, const CMatrix2D& matrix) {
  const bool back = forwarding_;
  for (const std::shared_ptr<ILayer>& child : snapshot(back ? backChildren() : foreChildren())) {
    CLayerSet* set = asSet(child);
    if (back && set) {
      set->collectOutlineBack(out, matrix, false);
    } else {
      child->collectOutline(out, matrix, false);
    }
  }
}

void CLayerSet::clearHandledFlags() {
  // Each distinct object is cleared once: the pages, the target layers unless they are the same
  // layer, and the back map only when it is a separate map.
  forEachPage([](IDisplayObject& page) { page.clearHandledFlags(); });
  if (foreTargetLayer_) foreTargetLayer_->clearHandledFlags();
  if (backTargetLayer_ && backTargetLayer_ != foreTargetLayer_) backTargetLayer_->clearHandledFlags();
  for (const auto& entry : children_[foreChildren_]) entry.second->clearHandledFlags();
  if (backChildren_ != foreChildren_) {
    for (const auto& entry : children_[backChildren_]) entry.second->clearHandledFlags();
  }
}

// ---------------------------------------------------------------------------
// ILayer

std::shared_ptr<ISurface> CLayerSet::getSurface() const {
  // Image layers read the fore renderer layer; a group shows its fore target only while
  // intermediate rendering is on.
  if (kind_ == KIND_IMAGE) return foreLayer()->getSurface();
  if (kind_ == KIND_GROUP && intermediate_) return foreTarget_;
  return nullptr;
}

std::shared_ptr<ISurface> CLayerSet::getMaskSurface() const {
  if (kind_ == KIND_IMAGE) return foreLayer()->getMaskSurface();
  // A group answers with its intermediate mask even while intermediate rendering is off.
  if (kind_ == KIND_GROUP) return intermediateMask_;
  return nullptr;
}

uint32_t CLayerSet::getKeyColor() const { return kind_ == KIND_IMAGE ? foreLayer()->getKeyColor() : 0; }

void CLayerSet::getMaskPair(int& vague, int& step) const {
  if (kind_ == KIND_IMAGE) {
    foreLayer()->getMaskPair(vague, step);
    return;
  }
  vague = 0;
  step = 0;
}

int CLayerSet::getClickableThreshold() const {
  return kind_ == KIND_IMAGE ? foreLayer()->getClickableThreshold() : 0;
}

// Groups and content layers are never draggable.
bool CLayerSet::isDraggable() const { return kind_ == KIND_IMAGE && foreLayer()->isDraggable(); }

TRect<float> CLayerSet::getDragArea() const {
  return kind_ == KIND_IMAGE ? foreLayer()->getDragArea() : TRect<float>();
}

LayerHandler CLayerSet::getHandler(int kind) const {
  return kind_ == KIND_IMAGE ? foreLayer()->getHandler(kind) : LayerHandler();
}

bool CLayerSet::isHandlerEnabled(int kind) const {
  return kind_ == KIND_IMAGE && foreLayer()->isHandlerEnabled(kind);
}

void CLayerSet::setSurface(const std::shared_ptr<ISurface>& surface) {
  // Only image layers have page layers, so on groups and content this and the forwarders below do
  // nothing.
  forEachPageLayer([&](ILayer& layer) { layer.setSurface(surface); });
}

void CLayerSet::setMaskSurface(const std::shared_ptr<ISurface>& mask) {
  if (kind_ == KIND_GROUP) {
    // Setting the same mask does not dirty the group; a new one forces the target to be redrawn,
    // and to be resized exactly to the mask.
    if (intermediateMask_ == mask) return;
    intermediateMask_ = mask;
    addDirtyFlags(kDirtyContent);
    return;
  }
  forEachPageLayer([&](ILayer& layer) { layer.setMaskSurface(mask); });
}

void CLayerSet::setKeyColor(uint32_t rgb) {
  forEachPageLayer([&](ILayer& layer) { layer.setKeyColor(rgb); });
}

void CLayerSet::setMaskPair(int vague, int step) {
  forEachPageLayer([&](ILayer& layer) { layer.setMaskPair(vague, step); });
}

void CLayerSet::setClickableThreshold(int threshold) {
  forEachPageLayer([&](ILayer& layer) { layer.setClickableThreshold(threshold); });
}

void CLayerSet::setDraggable(bool draggable) {
  forEachPageLayer([&](ILayer& layer) { layer.setDraggable(draggable); });
}

void CLayerSet::setDragArea(const TRect<float>& area) {
  forEachPageLayer([&](ILayer& layer) { layer.setDragArea(area); });
}

void CLayerSet::setHandler(int kind, LayerHandler handler) {
  forEachPageLayer([&](ILayer& layer) { layer.setHandler(kind, handler); });
}

void CLayerSet::setHandlerEnabled(int kind, bool enabled) {
  forEachPageLayer([&](ILayer& layer) { layer.setHandlerEnabled(kind, enabled); });
}

void CLayerSet::beginDrag(const TPoint<float>& pointer) {
  // Only the fore renderer layer starts the drag.
  if (kind_ == KIND_IMAGE) foreLayer()->beginDrag(pointer);
}

// ---------------------------------------------------------------------------
// Pages and children

const std::shared_ptr<IDisplayObject>& CLayerSet::backPageForWrite() {
  // Copy-on-write: while both indices point at one slot, the fore page is cloned with state into
  // the other slot. Example: fore 0 and back 0 clones into slot 1 and sets back to 1; later calls
  // return slot 1 without copying again.
  if (backPage_ == forePage_) {
    const int other = 1 - forePage_;
    if (kind_ == KIND_IMAGE) {
      std::shared_ptr<IDisplayObject> copy = pageLayers_[forePage_]->clone(true);
      // The image clone is kept both as page and as ILayer so the ILayer setters reach it too.
      pageLayers_[other] = std::dynamic_pointer_cast<ILayer>(copy);
      pages_[other] = copy;
    } else {
      pages_[other] = pages_[forePage_]->clone(true);
    }
    backPage_ = other;
  }
  return pages_[backPage_];
}

std::shared_ptr<ILayer> CLayerSet::backOwnLayer() const {
  // Null while the pages are shared, so callers see whether the back page has its own renderer
  // layer.
  return backPage_ != forePage_ ? pageLayers_[backPage_] : nullptr;
}

CLayerSet::ChildMap& CLayerSet::backChildrenForWrite() {
  // The copied map shares its child layers with the fore map; edits to a shared child go through
  // that child's own back page and maps.
  if (backChildren_ == foreChildren_) {
    const int other = 1 - foreChildren_;
    children_[other] = children_[foreChildren_];
    backChildren_ = other;
  }
  return children_[backChildren_];
}

std::shared_ptr<ILayer> CLayerSet::find(const std::string& path) const {
  // Only the first segment is resolved here; e.g. "a.b.c" looks up "a" and recurses with "b.c".
  const size_t dot = path.find('.');
  // Looks in the back map, so a child added with setChildAtPath is found before flip().
  const ChildMap& map = backChildren();
  // The lookup uses the name order, so "07" finds a child named "7", and an empty path finds a
  // child named "0".
  auto it = map.find(path.substr(0, dot));
  if (it == map.end()) return nullptr;
  if (dot == std::string::npos) return it->second;
  CLayerSet* set = asSet(it->second);
  // A path cannot continue through a non-group, even a layer set.
  if (!set || !set->isGroup()) return nullptr;
  return set->find(path.substr(dot + 1));
}

bool CLayerSet::isDirty(bool back) const {
  const std::shared_ptr<IDisplayObject>& page = back ? pages_[backPage_] : pages_[forePage_];
  if (page && page->getDirtyFlags() != 0) return true;
  for (const auto& entry : back ? backChildren() : foreChildren()) {
    const CLayerSet* set = asSet(entry.second);
    // Child sets are checked on the same side (fore or back) recursively; other children report
    // their own dirty flags.
    if (set ? set->isDirty(back) : entry.second->getDirtyFlags() != 0) return true;
  }
  return false;
}

bool CLayerSet::setChildAtPath(const std::string& path, const std::shared_ptr<ILayer>& layer) {
  // Returns true on failure and false on success; non-groups cannot hold children.
  if (kind_ != KIND_GROUP) return true;
  const size_t dot = path.find('.');
  const std::string head = path.substr(0, dot);
  if (dot == std::string::npos) {
    if (layer) {
      // Inserting always succeeds and copies the back map first if it is still shared with the
      // fore map.
      ChildMap& map = backChildrenForWrite();
      // A replaced entry keeps its key; the new layer takes its place.
      map[head] = layer;
      return false;
    }
    // Checked before copying, so a failed removal leaves the maps shared.
    if (backChildren().count(head) == 0) return true;
    backChildrenForWrite().erase(head);
    return false;
  }
  // An existing group on the path is entered without copying this map; the change lands in that
  // group's own back map.
  auto it = backChildren().find(head);
  std::shared_ptr<CLayerSet> child;
  if (it != backChildren().end()) {
    child = std::dynamic_pointer_cast<CLayerSet>(it->second);
    if (!child || !child->isGroup()) return true;
  } else {
    // A removal never makes groups, so a missing group on the way is a failure.
    if (!layer) return true;
    // A new group is inserted into this set's back map, and it becomes visible only after flip().
    child = createEmpty(KIND_GROUP, nullptr);
    backChildrenForWrite()[head] = child;
  }
  return child->setChildAtPath(path.substr(dot + 1), layer);
}

bool CLayerSet::setChildNow(const std::string& path, const std::shared_ptr<ILayer>& layer) {
  if (kind_ != KIND_GROUP) return true;
  const size_t dot = path.find('.');
  const std::string head = path.substr(0, dot);
  // When fore and back share one map, the second entry is null so the shared map is edited once.
  ChildMap* maps[2] = {&children_[foreChildren_], foreChildren_ != backChildren_ ? &children_[backChildren_] : nullptr};
  if (dot == std::string::npos) {
    bool found = false;
    for (ChildMap* map : maps) {
      if (!map) continue;
      if (layer) {
        (*map)[head] = layer;
      } else {
        // Removal succeeds if either map held the name.
        found = map->erase(head) != 0 || found;
      }
    }
    // An insert always succeeds; a removal fails only when neither map had the entry.
    return !layer && !found;
  }
  bool failed = true;
  std::shared_ptr<CLayerSet> done;
  for (ChildMap* map : maps) {
    if (!map) continue;
    auto it = map->find(head);
    if (it == map->end()) continue;
    auto child = std::dynamic_pointer_cast<CLayerSet>(it->second);
    // The same child set often sits in both maps; done keeps it from being edited twice.
    if (!child || child == done) continue;
    done = child;
    // Succeeds if any map led to a child set where the rest of the path succeeded; a non-group
    // child fails on its own kind check.
    if (!child->setChildNow(path.substr(dot + 1), layer)) failed = false;
  }
  return failed;
}

void CLayerSet::setIntermediateRender(bool on) {
  // Only groups render through a target, and an unchanged setting dirties nothing.
  if (kind_ != KIND_GROUP || intermediate_ == on) return;
  intermediate_ = on;
  if (!on) {
    // Turning off releases all targets and target layers; turning on makes them at the next draw.
    foreTarget_.reset();
    backTarget_.reset();
    foreTargetLayer_.reset();
    backTargetLayer_.reset();
  }
  addDirtyFlags(kDirtyContent);
}

void CLayerSet::setIntermediateFormat(int pixelBits) {
  // Not limited to groups. Target layers are kept; a new surface is made at the next draw, and
  // because it differs from the layer's surface, the picture is redrawn.
  if (intermediateFormat_ == pixelBits) return;
  intermediateFormat_ = pixelBits;
  foreTarget_.reset();
  backTarget_.reset();
  addDirtyFlags(kDirtyContent);
}

void CLayerSet::flip() {
  // Children in the back map are flipped first, so every set below settles its pages before this
  // one switches.
  for (const std::shared_ptr<ILayer>& child : snapshot(backChildren())) {
    if (CLayerSet* set = asSet(child)) set->flip();
  }
  // Whatever is released here may run destructors that look at this set;
  // the indices are settled first.
  std::shared_ptr<IDisplayObject> oldPage;
  std::shared_ptr<ILayer> oldLayer;
  ChildMap oldChildren;
  // The old fore slot is emptied only when it is separate; when shared, it stays as the new fore
  // page.
  if (forePage_ != backPage_) {
    oldPage = std::move(pages_[forePage_]);
    oldLayer = std::move(pageLayers_[forePage_]);
    pages_[forePage_].reset();
    pageLayers_[forePage_].reset();
  }
  if (foreChildren_ != backChildren_) {
    // swap leaves the old fore map empty and moves its entries into oldChildren, which is released
    // when the function returns.
    oldChildren.swap(children_[foreChildren_]);
  }
  // Afterwards both indices are equal again, so the next back-side write starts a new copy.
  forePage_ = backPage_;
  foreChildren_ = backChildren_;
  // Both sides now share the back target and target layer, like the pages.
  foreTarget_ = backTarget_;
  foreTargetLayer_ = backTargetLayer_;
}

}  // namespace velkora
