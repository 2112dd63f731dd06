// CDisplayObject: the property block, dirty and handled words, the local
// transform, and the rules of a render pass.
#include <gtest/gtest.h>

#include <functional>

#include "display/display_object.h"
#include "display/layer.h"
#include "render/surface.h"

namespace velkora {
namespace {

// Records the hooks' calls.
class Probe : public CDisplayObject {
 public:
  // Both hooks write lastFlags and lastAlpha, so these hold the values from whichever hook ran
  // last, while the counters tell how often each ran.
  void onUpdate(const CMatrix2D&, float alpha, uint32_t flags) override {
    ++updates;
    lastFlags = flags;
    lastAlpha = alpha;
  }
  void onDraw(const CMatrix2D&, float alpha, uint32_t flags) override {
    ++draws;
    lastFlags = flags;
    lastAlpha = alpha;
  }
  int updates = 0;
  int draws = 0;
  uint32_t lastFlags = 0;
  float lastAlpha = 0;
};

// One full frame: update, draw, clear.
void frame(IDisplayObject& o, const CMatrix2D& parent = CMatrix2D()) {
  // Clearing after both passes drops the bits the passes handled, so a test can start from a
  // settled object by calling this once.
  o.update(parent, 1.0f);
  o.draw(parent, 1.0f);
  o.clearHandledFlags();
}

TEST(DisplayObjectTest, DefaultsOfANewObject) {
  CDisplayObject o;
  EXPECT_EQ(o.getLeft(), 0);
  EXPECT_EQ(o.getTop(), 0);
  EXPECT_EQ(o.getAlpha(), 1.0f);
  EXPECT_EQ(o.getAnchorX(), 0);
  EXPECT_EQ(o.getAnchorY(), 0);
  EXPECT_EQ(o.getXScale(), 1.0f);
  EXPECT_EQ(o.getYScale(), 1.0f);
  EXPECT_EQ(o.getRotate(), 0);
  EXPECT_FALSE(o.getReverseX());
  EXPECT_FALSE(o.getReverseY());
  EXPECT_TRUE(o.getClip().isZero());
  EXPECT_EQ(o.getLayerMode(), kLayerModeNormal);
  EXPECT_FALSE(o.getNegative());
  EXPECT_FALSE(o.getGrayscale());
  EXPECT_EQ(o.getColorMultiply(), 0u);
  EXPECT_TRUE(o.getVisible());
  // 5 is 1 | 4, the bits a scale change raises, so a new object's first pass sees it as changed.
  EXPECT_EQ(o.getDirtyFlags(), 5u);
  EXPECT_EQ(o.handledFlags(), 0u);
  // A plain object has no size.
  EXPECT_EQ(o.getWidth(), 0);
  EXPECT_EQ(o.getRight(), 0);
  EXPECT_EQ(o.worldMatrix(), CMatrix2D());
}

// Bit 1 comes with position, anchor, scale, rotation and mirroring. Bit 2 comes with alpha alone,
// and bit 4 with scale, rotation, mirroring, clip and the colour effects. Bit 8 comes with layer
// mode, plus 0x10 for the colour key mode, and 0x20 with visibility.
TEST(DisplayObjectTest, EachSetterRaisesItsBitsOnlyOnChange) {
  struct Case {
    const char* what;
    std::function<void(IDisplayObject&)> set;
    uint32_t bits;
  } cases[] = {
      {"left", [](IDisplayObject& o) { o.setLeft(3); }, 1},
      {"top", [](IDisplayObject& o) { o.setTop(3); }, 1},
      {"alpha", [](IDisplayObject& o) { o.setAlpha(0.5f); }, 2},
      {"anchorx", [](IDisplayObject& o) { o.setAnchorX(3); }, 1},
      {"anchory", [](IDisplayObject& o) { o.setAnchorY(3); }, 1},
      {"xscale", [](IDisplayObject& o) { o.setXScale(2); }, 1 | 4},
      {"yscale", [](IDisplayObject& o) { o.setYScale(2); }, 1 | 4},
      {"rotate", [](IDisplayObject& o) { o.setRotate(45); }, 1 | 4},
      {"reversex", [](IDisplayObject& o) { o.setReverseX(true); }, 1 | 4},
      {"reversey", [](IDisplayObject& o) { o.setReverseY(true); }, 1 | 4},
      {"clip", [](IDisplayObject& o) { o.setClip(TRect<float>::fromSize(0, 0, 4, 4)); }, 4},
      {"layermode add", [](IDisplayObject& o) { o.setLayerMode(kLayerModeAdd); }, 8},
      {"layermode colour key", [](IDisplayObject& o) { o.setLayerMode(kLayerModeColorKey); }, 8 | 0x10},
      {"negative", [](IDisplayObject& o) { o.setNegative(true); }, 4},
      {"grayscale", [](IDisplayObject& o) { o.setGrayscale(true); }, 4},
      {"colormultiply", [](IDisplayObject& o) { o.setColorMultiply(0xFF8000); }, 4},
      {"visible", [](IDisplayObject& o) { o.setVisible(false); }, 0x20},
  };
  for (const Case& c : cases) {
    CDisplayObject o;
    frame(o);
    // The frame beforehand makes rawDirtyFlags show only the setter's own bits.
    ASSERT_EQ(o.getDirtyFlags(), 0u) << c.what;
    c.set(o);
    EXPECT_EQ(o.rawDirtyFlags(), c.bits) << c.what;
    // The same value again raises nothing (here: after a frame cleared it;
    // an invisible object still has its visibility handled).
    frame(o);
    const uint32_t after = o.rawDirtyFlags();
    c.set(o);
    // The comparison is with the value after the second frame rather than 0, because an invisible
    // object keeps a bit.
    EXPECT_EQ(o.rawDirtyFlags(), after) << c.what;
  }
}

TEST(DisplayObjectTest, RotateDropsWholeTurnsOfItsIntegerPart) {
  const struct {
    float in;
    float out;
  } cases[] = {{370, 10}, {-725, -5}, {725.5f, 5.5f}, {-370, -10}, {360, 0}, {359.5f, 359.5f}, {-359, -359}};
  for (const auto& c : cases) {
    CDisplayObject o;
    o.setRotate(c.in);
    EXPECT_FLOAT_EQ(o.getRotate(), c.out) << c.in;
  }
  // 370 after 10 is no change.
  CDisplayObject o;
  o.setRotate(10);
  frame(o);
  // 370 reduces to 10, which equals the stored value, so no bit is raised.
  o.setRotate(370);
  EXPECT_EQ(o.getDirtyFlags(), 0u);
}

TEST(DisplayObjectTest, AlphaZeroHidesContentOnlyChanges) {
  CDisplayObject o;
  o.setAlpha(0);
  frame(o);
  o.setNegative(true);
  // At alpha 0, getDirtyFlags hides a change that raised only bit 4, while rawDirtyFlags still
  // holds it.
  EXPECT_EQ(o.rawDirtyFlags(), 4u);
  EXPECT_EQ(o.getDirtyFlags(), 0u);
  o.setLeft(1);
  // Once bit 1 joins, the pending 4 is reported too, giving 5.
  EXPECT_EQ(o.getDirtyFlags(), 5u);
}

// A zero scale skips both hooks and handles no bits, so the dirty state waits until the scale is
// non-zero again.
TEST(DisplayObjectTest, ZeroScaleNeitherUpdatesNorDraws) {
  Probe p;
  p.setXScale(0);
  frame(p);
  EXPECT_EQ(p.updates, 0);
  EXPECT_EQ(p.draws, 0);
  EXPECT_NE(p.rawDirtyFlags(), 0u);  // nothing was handled
  p.setXScale(1);
  frame(p);
  EXPECT_EQ(p.updates, 1);
  EXPECT_EQ(p.draws, 1);
  EXPECT_EQ(p.getDirtyFlags(), 0u);
}

TEST(DisplayObjectTest, InvisibleOrTransparentNodesSkipTheirHooks) {
  Probe p;
  p.setVisible(false);
  frame(p);
  EXPECT_EQ(p.updates + p.draws, 0);
  p.setVisible(true);
  p.setAlpha(0.5f);
  // Alpha 0.5 still updates; only drawing depends on the effective alpha.
  p.update(CMatrix2D(), 1.0f);
  EXPECT_EQ(p.updates, 1);
  // Below the epsilon of effective alpha nothing is drawn, and the content
  // change stays pending.
  p.draw(CMatrix2D(), 1e-8f);
  EXPECT_EQ(p.draws, 0);
  p.clearHandledFlags();
  EXPECT_NE(p.rawDirtyFlags() & kDirtyContent, 0u);  // still to be drawn
  p.setNegative(true);
  p.draw(CMatrix2D(), 0.5f);
  // onDraw receives the parent's alpha times the object's own: 0.5 × 0.5 = 0.25.
  EXPECT_FLOAT_EQ(p.lastAlpha, 0.25f);
  p.clearHandledFlags();
  // The draw that ran handled the pending content change, so clearing leaves no bits.
  EXPECT_EQ(p.rawDirtyFlags(), 0u);
}

TEST(DisplayObjectTest, ChangesAfterTheNodeWasProcessedSurviveTheFrame) {
  CDisplayObject o;
  frame(o);
  o.setAlpha(0.5f);
  o.update(CMatrix2D(), 1.0f);
  o.draw(CMatrix2D(), 1.0f);
  o.setLeft(7);  // after this node was drawn
  o.clearHandledFlags();
  // Clearing removes only bits the passes handled: the alpha change was consumed, while setLeft
  // came after the draw and waits for the next frame.
  EXPECT_EQ(o.rawDirtyFlags(), static_cast<uint32_t>(kDirtyTransform));
}

TEST(DisplayObjectTest, ParentMatrixChangesRaiseTransformOrAlsoContent) {
  Probe p;
  frame(p);
  CMatrix2D moved;
  moved.translate(5, 0);
  p.update(moved, 1.0f);
  // A parent that only translates raises just the transform bit.
  EXPECT_EQ(p.lastFlags, static_cast<uint32_t>(kDirtyTransform));
  p.draw(moved, 1.0f);
  p.clearHandledFlags();
  CMatrix2D scaled = moved;
  scaled.scale(2, 2);
  p.update(scaled, 1.0f);
  // A parent scale raises content as well, as the object's own scale change does.
  EXPECT_EQ(p.lastFlags, static_cast<uint32_t>(kDirtyTransform | kDirtyContent));
  // The world matrix follows the parent.
  EXPECT_FLOAT_EQ(p.worldMatrix().transform(1, 1).x, 7);
}

// Left and top put the anchor at (110, 70), and rotation (clockwise with y down), scale and
// mirroring pivot about it. For rotate 90, local (0, 0) sits at (-10, -20) from the anchor, turns
// to (20, -10) and lands at (130, 60).
TEST(DisplayObjectTest, WorldMatrixTurnsScalesAndMirrorsAboutTheAnchor) {
  struct Case {
    const char* what;
    std::function<void(CDisplayObject&)> set;
    TPoint<float> origin;  // where local (0, 0) lands
  } cases[] = {
      {"plain", [](CDisplayObject&) {}, {100, 50}},
      {"rotate 90 (clockwise)", [](CDisplayObject& o) { o.setRotate(90); }, {130, 60}},
      {"rotate -270 = 90", [](CDisplayObject& o) { o.setRotate(-270); }, {130, 60}},
      {"xscale 2", [](CDisplayObject& o) { o.setXScale(2); }, {90, 50}},
      {"reversex", [](CDisplayObject& o) { o.setReverseX(true); }, {120, 50}},
      {"reversey", [](CDisplayObject& o) { o.setReverseY(true); }, {100, 90}},
      {"rotate 180", [](CDisplayObject& o) { o.setRotate(180); }, {120, 90}},
  };
  for (const Case& c : cases) {
    CDisplayObject o;
    o.setLeft(100);
    o.setTop(50);
    o.setAnchorX(10);
    o.setAnchorY(20);
    c.set(o);
    o.update(CMatrix2D(), 1.0f);
    const TPoint<float> anchor = o.worldMatrix().transform(10, 20);
    EXPECT_NEAR(anchor.x, 110, 1e-4) << c.what;  // the fixed point
    EXPECT_NEAR(anchor.y, 70, 1e-4) << c.what;
    const TPoint<float> origin = o.worldMatrix().transform(0, 0);
    EXPECT_NEAR(origin.x, c.origin.x, 1e-4) << c.what;
    EXPECT_NEAR(origin.y, c.origin.y, 1e-4) << c.what;
  }
}

TEST(DisplayObjectTest, CloneCopiesStateOnlyWhenAsked) {
  CDisplayObject o;
  o.setLeft(5);
  o.setRotate(30);
  frame(o);
  // clone(true) copies the properties and the cleared dirty state; clone(false) gives a default
  // object with the new-object bits 5.
  auto copy = o.clone(true);
  EXPECT_EQ(copy->getLeft(), 5);
  EXPECT_EQ(copy->getRotate(), 30);
  EXPECT_EQ(copy->getDirtyFlags(), 0u);
  auto fresh = o.clone(false);
  EXPECT_EQ(fresh->getLeft(), 0);
  EXPECT_EQ(fresh->getDirtyFlags(), 5u);
}

TEST(DisplayObjectTest, BoundsAndOutlineCoverTheTransformedCorners) {
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(surface->create(10, 4));
  CLayer layer;
  layer.setSurface(surface);
  layer.setLeft(5);

  TRect<float> bounds;
  layer.extendBounds(bounds, CMatrix2D(), false);
  // Bound edges are inclusive: a width of 10 at left 5 ends at 14, and a height of 4 ends at 3.
  EXPECT_EQ(bounds, TRect<float>::fromEdges(5, 0, 14, 3));
  TRect<float> unmoved;
  // Passing true leaves out the object's own placement, measuring it as if at (0, 0).
  layer.extendBounds(unmoved, CMatrix2D(), true);
  EXPECT_EQ(unmoved, TRect<float>::fromEdges(0, 0, 9, 3));

  TPolygonList outline;
  layer.setRotate(90);  // about (0, 0): the box turns down the y axis
  layer.collectOutline(outline, CMatrix2D(), false);
  // A single layer yields one polygon of four corners.
  ASSERT_EQ(outline.size(), 1u);
  ASSERT_EQ(outline[0].size(), 4u);
  EXPECT_NEAR(outline[0][1].x, 5, 1e-4);   // (9, 0) -> (0, 9) + left
  EXPECT_NEAR(outline[0][1].y, 9, 1e-4);

  // Without a size nothing is added.
  CDisplayObject plain;
  TRect<float> none;
  plain.extendBounds(none, CMatrix2D(), false);
  // An object without a size leaves the rectangle empty.
  EXPECT_TRUE(none.isEmpty());
}

}  // namespace
}  // namespace velkora
