// Pointer events in the update pass: clicks, rollover and rollout, drags
// inside their area, the order in which a group's children see the pointer,
// and the hit state a layer takes when it gets its first handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/layer.h"
#include "display/layer_set.h"
#include "display/pointer_source.h"
#include "render/surface.h"

namespace velkora {
namespace {

// A pointer the test moves by hand, installed for the test's lifetime.
class FakePointer : public IPointerSource {
 public:
  FakePointer() { IPointerSource::setCurrent(this); }
  ~FakePointer() override { IPointerSource::clearCurrent(this); }
  CPointerSample samplePointer() const override { return sample; }

  void at(float x, float y) {
    sample.point = TPoint<float>(x, y);
    sample.scene = sample.point;
    sample.clicked = sample.pressed = sample.down = false;
  }
  CPointerSample sample;
};

std::shared_ptr<ISurface> makeSurface(int w, int h, uint32_t fill = 0xFF000000u) {
  auto s = std::make_shared<CSurface>();
  EXPECT_FALSE(s->create(w, h, ISurface::PIXEL_A8R8G8B8));
  s->fill(fill);
  return s;
}

// One frame of passes.
void frame(IDisplayObject& o) {
  o.update(CMatrix2D(), 1.0f);
  o.draw(CMatrix2D(), 1.0f);
  o.clearHandledFlags();
}

class LayerPointerTest : public ::testing::Test {
 protected:
  std::shared_ptr<CLayer> button(float left, float top, int size = 10) {
    auto layer = std::make_shared<CLayer>();
    layer->setSurface(makeSurface(size, size));
    layer->setLeft(left);
    layer->setTop(top);
    return layer;
  }
  LayerHandler record(const std::string& what) {
    return [this, what] { events.push_back(what); };
  }

  FakePointer pointer;
  std::vector<std::string> events;
};

TEST_F(LayerPointerTest, ClickFiresOnlyOnAnOpaqueEnoughPixel) {
  auto surface = makeSurface(4, 1);
  surface->lock();
  reinterpret_cast<uint32_t*>(surface->scanline(0))[0] = 0x7F000000u;  // alpha 127
  reinterpret_cast<uint32_t*>(surface->scanline(0))[1] = 0x80000000u;  // alpha 128
  CLayer layer;
  layer.setSurface(surface);
  layer.setClickableThreshold(128);
  layer.setHandler(kLayerEventClick, record("click"));

  const struct {
    float x;
    bool clicked;
    bool fires;
  } cases[] = {{0, true, false}, {1, true, true}, {1, false, false}, {2, true, true}, {4, true, false}};
  for (const auto& c : cases) {
    events.clear();
    pointer.at(c.x, 0);
    pointer.sample.clicked = c.clicked;
    frame(layer);
    EXPECT_EQ(events.size(), c.fires ? 1u : 0u) << "x " << c.x << " clicked " << c.clicked;
  }
  // A disabled handler, and a draggable layer, take no clicks.
  pointer.at(1, 0);
  pointer.sample.clicked = true;
  events.clear();
  layer.setHandlerEnabled(kLayerEventClick, false);
  frame(layer);
  layer.setHandlerEnabled(kLayerEventClick, true);
  layer.setDraggable(true);
  frame(layer);
  EXPECT_TRUE(events.empty());
}

TEST_F(LayerPointerTest, RolloverAndRolloutFollowTheHitState) {
  auto layer = button(10, 10);
  layer->setHandler(kLayerEventRollover, record("over"));
  layer->setHandler(kLayerEventRollout, record("out"));
  const struct {
    float x, y;
    const char* fired;
  } path[] = {{0, 0, ""},   {12, 12, "over"}, {15, 15, ""},  {19, 19, ""}, {20, 19, "out"},
              {30, 30, ""}, {10, 10, "over"}, {9, 10, "out"}};
  for (const auto& step : path) {
    events.clear();
    pointer.at(step.x, step.y);
    frame(*layer);
    EXPECT_EQ(events.empty() ? std::string() : events[0], step.fired) << step.x << "," << step.y;
    EXPECT_LE(events.size(), 1u);
  }
  // An invisible layer is not updated: it keeps its state until shown.
  pointer.at(12, 12);
  frame(*layer);
  layer->setVisible(false);
  pointer.at(0, 0);
  events.clear();
  frame(*layer);
  EXPECT_TRUE(events.empty());
  layer->setVisible(true);
  frame(*layer);
  EXPECT_EQ(events, std::vector<std::string>{"out"});
}

TEST_F(LayerPointerTest, FirstHandlerTakesTheHitStateAtOnce) {
  pointer.at(12, 12);
  // Under the resting pointer: no rollover on the first frame.
  auto under = button(10, 10);
  under->setHandler(kLayerEventRollover, record("under"));
  EXPECT_TRUE(under->wasHit());
  frame(*under);
  EXPECT_TRUE(events.empty());

  // A draggable or hidden layer waits for its first update.
  auto draggable = button(10, 10);
  draggable->setDraggable(true);
  draggable->setHandler(kLayerEventRollover, record("draggable"));
  EXPECT_FALSE(draggable->wasHit());
  auto hidden = button(10, 10);
  hidden->setVisible(false);
  hidden->setHandler(kLayerEventRollover, record("hidden"));
  EXPECT_FALSE(hidden->wasHit());

  // Only the first handler evaluates: a layer moved away keeps its state.
  under->setLeft(100);
  under->setHandler(kLayerEventClick, record("click"));
  EXPECT_TRUE(under->wasHit());
}

TEST_F(LayerPointerTest, DragFollowsThePointerInsideItsArea) {
  auto layer = button(10, 10);
  layer->setDraggable(true);
  layer->setDragArea(TRect<float>::fromEdges(0, 0, 99, 49));
  layer->setHandler(kLayerEventDragIn, record("in"));
  layer->setHandler(kLayerEventDrag, record("drag"));
  layer->setHandler(kLayerEventDragOut, record("out"));
  layer->setHandler(kLayerEventClick, record("click"));

  // Press on the layer: drag-in, and the drag starts from here.
  pointer.at(15, 15);
  pointer.sample.pressed = pointer.sample.down = pointer.sample.clicked = true;
  frame(*layer);
  EXPECT_EQ(events, std::vector<std::string>{"in"});  // no click while draggable
  ASSERT_TRUE(layer->isDragging());

  const struct {
    float x, y;
    float left, top;
  } moves[] = {{25, 20, 20, 15}, {200, 15, 99, 10}, {-50, 100, 0, 49}, {40, 40, 35, 35}};
  for (const auto& m : moves) {
    events.clear();
    pointer.at(m.x, m.y);
    pointer.sample.down = true;
    frame(*layer);
    EXPECT_EQ(layer->getLeft(), m.left) << m.x << "," << m.y;
    EXPECT_EQ(layer->getTop(), m.top) << m.x << "," << m.y;
    EXPECT_EQ(events, std::vector<std::string>{"drag"});
  }
  // The matrix of the frame moved along: the pointer is over the layer now.
  EXPECT_TRUE(layer->hitTest({36, 36}));

  // Letting go ends the drag with drag-out.
  events.clear();
  pointer.at(40, 40);
  frame(*layer);
  EXPECT_EQ(events, std::vector<std::string>{"out"});
  EXPECT_FALSE(layer->isDragging());
  frame(*layer);
  EXPECT_EQ(layer->getLeft(), 35);

  // Pressing beside the layer starts nothing.
  events.clear();
  pointer.at(0, 0);
  pointer.sample.pressed = pointer.sample.down = true;
  frame(*layer);
  EXPECT_FALSE(layer->isDragging());
  EXPECT_TRUE(events.empty());
}

TEST_F(LayerPointerTest, ZeroDragAreaLeavesTheDragUnbounded) {
  for (const TRect<float>& area : {TRect<float>(), TRect<float>::fromEdges(0, 0, 0, 0)}) {
    auto layer = button(10, 10);
    layer->setDraggable(true);
    layer->setDragArea(area);
    pointer.at(10, 10);
    pointer.sample.pressed = pointer.sample.down = true;
    frame(*layer);
    pointer.at(510, -90);
    pointer.sample.down = true;
    frame(*layer);
    EXPECT_EQ(layer->getLeft(), 510);
    EXPECT_EQ(layer->getTop(), -90);
  }
}

TEST_F(LayerPointerTest, GroupChildrenSeeThePointerTopmostFirst) {
  CLayerSet group(nullptr, nullptr, CLayerSet::KIND_GROUP);
  for (const char* name : {"2", "10", "a"}) {
    auto child = std::make_shared<CLayerSet>(nullptr, nullptr, CLayerSet::KIND_IMAGE);
    child->setSurface(makeSurface(10, 10));
    child->setHandler(kLayerEventClick, record(name));
    ASSERT_FALSE(group.setChildAtPath(name, child));
  }
  group.flip();
  pointer.at(5, 5);
  pointer.sample.clicked = true;
  frame(group);
  EXPECT_EQ(events, (std::vector<std::string>{"a", "10", "2"}));
}

TEST_F(LayerPointerTest, WithoutAPointerSourceNothingFires) {
  auto layer = button(0, 0);
  layer->setHandler(kLayerEventClick, record("click"));
  pointer.at(5, 5);
  pointer.sample.clicked = true;
  IPointerSource::clearCurrent(&pointer);
  frame(*layer);
  EXPECT_TRUE(events.empty());
  IPointerSource::setCurrent(&pointer);
  frame(*layer);
  EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace velkora
