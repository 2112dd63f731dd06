// CLayer: clip-aware size, what setting a surface or mask does, hit tests
// and the start of a drag.
#include <gtest/gtest.h>

#include "display/layer.h"
#include "render/surface.h"

namespace velkora {
namespace {

std::shared_ptr<ISurface> makeSurface(int w, int h, uint32_t fill = 0xFF000000u, int format = ISurface::PIXEL_A8R8G8B8) {
  auto s = std::make_shared<CSurface>();
  EXPECT_FALSE(s->create(w, h, format));
  s->fill(fill);
  return s;
}

void clean(IDisplayObject& o) {
  o.update(CMatrix2D(), 1.0f);
  o.draw(CMatrix2D(), 1.0f);
  o.clearHandledFlags();
}

TEST(LayerTest, SizeComesFromTheClipOrTheSurface) {
  CLayer layer;
  layer.setLeft(10);
  EXPECT_EQ(layer.getWidth(), 0);
  EXPECT_EQ(layer.getRight(), 0);  // no surface: all four are 0
  layer.setSurface(makeSurface(40, 30));
  EXPECT_EQ(layer.getWidth(), 40);
  EXPECT_EQ(layer.getHeight(), 30);
  EXPECT_EQ(layer.getRight(), 49);
  EXPECT_EQ(layer.getBottom(), 29);
  layer.setClip(TRect<float>::fromSize(5, 5, 20, 0));
  EXPECT_EQ(layer.getWidth(), 20);
  EXPECT_EQ(layer.getHeight(), 30);  // a zero clip height keeps the surface's
}

TEST(LayerTest, SettingASurfaceDropsTheMaskAndRaisesContent) {
  CLayer layer;
  auto surface = makeSurface(8, 8);
  layer.setSurface(surface);
  auto mask = makeSurface(8, 8, 0x80, ISurface::PIXEL_A8);
  layer.setMaskSurface(makeSurface(4, 8, 0, ISurface::PIXEL_A8));  // wrong size: refused
  EXPECT_EQ(layer.getMaskSurface(), nullptr);
  layer.setMaskSurface(mask);
  EXPECT_EQ(layer.getMaskSurface(), mask);
  clean(layer);
  layer.setSurface(surface);  // even the same one
  EXPECT_EQ(layer.getMaskSurface(), nullptr);
  EXPECT_EQ(layer.rawDirtyFlags(), static_cast<uint32_t>(kDirtyContent));
  layer.setLayerMode(kLayerModeColorKey);
  clean(layer);
  layer.setSurface(surface);
  EXPECT_EQ(layer.rawDirtyFlags() & (kDirtyContent | kDirtyKeyColor), kDirtyContent | kDirtyKeyColor);
}

TEST(LayerTest, KeyColourAndMaskPairRaiseTheirBits) {
  CLayer layer;
  int vague = 0, step = 0;
  layer.getMaskPair(vague, step);
  EXPECT_EQ(vague, -1);
  EXPECT_EQ(step, 0);
  clean(layer);
  layer.setKeyColor(0x00FF00);
  EXPECT_EQ(layer.rawDirtyFlags(), static_cast<uint32_t>(kDirtyKeyColor));
  layer.clearHandledFlags();
  layer.setMaskPair(-1, 0);  // unchanged
  EXPECT_EQ(layer.rawDirtyFlags() & kDirtyContent, 0u);
  layer.setMaskPair(16, 40);
  EXPECT_NE(layer.rawDirtyFlags() & kDirtyContent, 0u);
}

TEST(LayerTest, HitTestFollowsTheTransformClipAndThreshold) {
  auto surface = makeSurface(4, 4, 0xFF000000u);
  surface->lock();
  // Pixel (1, 0) has alpha 127, pixel (2, 0) alpha 128.
  reinterpret_cast<uint32_t*>(surface->scanline(0))[1] = 0x7F000000u;
  reinterpret_cast<uint32_t*>(surface->scanline(0))[2] = 0x80000000u;
  CLayer layer;
  layer.setSurface(surface);
  layer.setLeft(10);
  layer.setTop(20);
  layer.update(CMatrix2D(), 1.0f);
  EXPECT_TRUE(layer.hitTest({10, 20}));
  EXPECT_TRUE(layer.hitTest({13, 23}));
  EXPECT_FALSE(layer.hitTest({14, 20}));
  EXPECT_FALSE(layer.hitTest({9, 20}));
  EXPECT_TRUE(layer.hitTest({11, 20}));  // threshold 0: the whole rectangle
  layer.setClickableThreshold(128);
  EXPECT_FALSE(layer.hitTest({11, 20}));  // alpha 127
  EXPECT_TRUE(layer.hitTest({12, 20}));   // alpha 128

  // A clip shifts the pixels looked at and shrinks the hit area.
  layer.setClip(TRect<float>::fromSize(2, 0, 2, 2));
  layer.update(CMatrix2D(), 1.0f);
  EXPECT_TRUE(layer.hitTest({10, 20}));  // surface pixel (2, 0)
  EXPECT_FALSE(layer.hitTest({12, 20}));

  // Mirrored about its centre, the layer's pixel (3, 0) is at screen x 10.
  CLayer mirrored;
  mirrored.setSurface(surface);
  mirrored.setAnchorX(2);
  mirrored.setReverseX(true);
  mirrored.setClickableThreshold(128);
  mirrored.update(CMatrix2D(), 1.0f);
  EXPECT_FALSE(mirrored.hitTest({2, 0}));  // surface pixel (1, 0): alpha 127
  EXPECT_TRUE(mirrored.hitTest({1, 0}));   // surface pixel (2, 0)
}

TEST(LayerTest, HandlersStartEnabledAndDragRemembersWhereItBegan) {
  CLayer layer;
  for (int kind = 0; kind < kLayerEventCount; ++kind) EXPECT_TRUE(layer.isHandlerEnabled(kind));
  EXPECT_FALSE(layer.isHandlerEnabled(kLayerEventCount));
  int dragIns = 0;
  layer.setHandler(kLayerEventDragIn, [&] { ++dragIns; });
  layer.setLeft(5);
  layer.beginDrag({100, 100});  // not draggable: nothing
  EXPECT_FALSE(layer.isDragging());
  EXPECT_EQ(dragIns, 0);
  layer.setDraggable(true);
  layer.beginDrag({100, 100});
  EXPECT_TRUE(layer.isDragging());
  EXPECT_EQ(dragIns, 1);
  EXPECT_EQ(layer.dragStartPosition(), TPoint<float>(5, 0));
  layer.setHandlerEnabled(kLayerEventDragIn, false);
  layer.beginDrag({0, 0});
  EXPECT_EQ(dragIns, 1);
}

}  // namespace
}  // namespace velkora
