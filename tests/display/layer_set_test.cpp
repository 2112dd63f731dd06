// CLayerSet: child order, pages with copy-on-write, flip, paths, events on
// groups and intermediate rendering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/layer_set.h"
#include "display/velkora_layer.h"
#include "render/memory_renderer.h"

namespace velkora {
namespace {

// A content object that logs its passes under a name.
class Recorder : public CDisplayObject {
 public:
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  // Each pass appends "u:" or "d:" plus the name to the shared log, so a test reads the visit
  // order of update and draw straight from log_.
  void onUpdate(const CMatrix2D&, float, uint32_t) override { log_->push_back("u:" + name_); }
  void onDraw(const CMatrix2D&, float, uint32_t) override { log_->push_back("d:" + name_); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Counts switches of the render target.
class CountingRenderer : public CMemoryRenderer {
 public:
  CountingRenderer() : CMemoryRenderer(64, 64) { init(nullptr); }
  void setRenderTarget(const std::shared_ptr<ISurface>& target) override {
    // Only non-null targets are counted. Restoring the default null target after an intermediate
    // render adds nothing, so the count equals the number of intermediate redraws.
    if (target) ++targetSwitches;
    CMemoryRenderer::setRenderTarget(target);
  }
  int targetSwitches = 0;
};

class LayerSetTest : public ::testing::Test {
 protected:
  // Every layer the fixture makes shares renderer_ and passes null as the second constructor
  // argument.
  std::shared_ptr<CVelkoraLayer> group() {
    return std::make_shared<CVelkoraLayer>(renderer_, nullptr, CLayerSet::KIND_GROUP);
  }
  std::shared_ptr<CVelkoraLayer> image(int w, int h) {
    auto layer = std::make_shared<CVelkoraLayer>(renderer_, nullptr, CLayerSet::KIND_IMAGE);
    auto surface = renderer_->createSurface();
    EXPECT_FALSE(surface->create(w, h));
    layer->setSurface(surface);
    return layer;
  }
  // Content layers wrap a Recorder that logs into log_, which lets a test trace passes by name.
  std::shared_ptr<CVelkoraLayer> recorder(const std::string& name) {
    return std::make_shared<CVelkoraLayer>(renderer_, nullptr, CLayerSet::KIND_CONTENT,
                                           std::make_shared<Recorder>(name, &log_));
  }
  // One frame runs update, then draw, then clears the handled flags, so isDirty reads false until
  // something changes again.
  void frame(IDisplayObject& root) {
    root.update(CMatrix2D(), 1.0f);
    root.draw(CMatrix2D(), 1.0f);
    root.clearHandledFlags();
  }

  std::shared_ptr<CountingRenderer> renderer_ = std::make_shared<CountingRenderer>();
  std::vector<std::string> log_;
};

// Numeric names come before other names and compare by value, so "007" equals "7" and "-0" equals
// "0". Other names compare bytewise as unsigned bytes, so "x10" precedes "x9" and a UTF-8 lead
// byte sorts after "z". The two 20- and 21-digit names exceed the 64-bit range yet still order by
// value. Each case is checked both ways, so the expected orders must be antisymmetric.
TEST(LayerNameOrderTest, NumericNamesCompareByValueOthersBytewise) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"9", "10", -1},  {"2", "10", -1}, {"-1", "0", -1},   {"-10", "-9", -1}, {"9", "a", -1},
      {"a", "b", -1},   {"a", "ab", -1}, {"", "1", -1},     {"007", "7", 0},   {"-0", "0", 0},
      {"99999999999999999999", "100000000000000000000", -1}, {"x10", "x9", -1}, {"\xE3\x81\x82", "z", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLayerSet::compareNames(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(CLayerSet::compareNames(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
  // An empty name and a lone minus sign count as numeric; a trailing minus or a leading plus does
  // not.
  EXPECT_TRUE(CLayerSet::isNumericName(""));
  EXPECT_TRUE(CLayerSet::isNumericName("-"));
  EXPECT_FALSE(CLayerSet::isNumericName("1-"));
  EXPECT_FALSE(CLayerSet::isNumericName("+1"));
}

// The children are inserted unsorted. After flip, draw visits the lowest name first (-1, 0, 9, 10,
// a, b), while update runs in reverse so the topmost child is updated first.
TEST_F(LayerSetTest, ChildrenDrawLowestFirstAndUpdateTopmostFirst) {
  auto root = group();
  for (const char* name : {"10", "a", "9", "-1", "b", "0"}) root->setChildAtPath(name, recorder(name));
  root->flip();
  root->update(CMatrix2D(), 1.0f);
  EXPECT_EQ(log_, (std::vector<std::string>{"u:b", "u:a", "u:10", "u:9", "u:0", "u:-1"}));
  log_.clear();
  root->draw(CMatrix2D(), 1.0f);
  EXPECT_EQ(log_, (std::vector<std::string>{"d:-1", "d:0", "d:9", "d:10", "d:a", "d:b"}));
}

// A fresh layer has shared pages. backPageForWrite copies on write, so after it the fore page
// still reads left 0 while the back page reads 10. flip shows the back values and makes the pages
// shared again.
TEST_F(LayerSetTest, BackPageWritesStayInvisibleUntilFlip) {
  auto layer = image(8, 8);
  EXPECT_TRUE(layer->pagesShared());
  layer->backPageForWrite()->setLeft(10);
  EXPECT_FALSE(layer->pagesShared());
  EXPECT_EQ(layer->getLeft(), 0);
  EXPECT_EQ(layer->backPage()->getLeft(), 10);
  // The back page's renderer layer is a clone sharing the surface.
  ASSERT_NE(layer->backOwnLayer(), nullptr);
  // The clone shares the surface, so a back-page write changes placement without duplicating
  // pixels.
  EXPECT_EQ(layer->backOwnLayer()->getSurface(), layer->foreLayer()->getSurface());
  // Setters on the set write both pages.
  layer->setTop(5);
  EXPECT_EQ(layer->getTop(), 5);
  EXPECT_EQ(layer->backPage()->getTop(), 5);
  layer->flip();
  EXPECT_TRUE(layer->pagesShared());
  EXPECT_EQ(layer->getLeft(), 10);
  EXPECT_EQ(layer->getTop(), 5);
}

TEST_F(LayerSetTest, ChildrenAddedOrRemovedOnTheBackMapShowAfterFlip) {
  auto root = group();
  auto child = image(4, 4);
  std::weak_ptr<CVelkoraLayer> watch = child;
  // setChildAtPath returns false when it succeeds and true when it does nothing, as the last line
  // of this test shows.
  ASSERT_FALSE(root->setChildAtPath("x", child));
  // Dropping the test's own reference leaves the set as the only owner, so watch shows when the
  // set lets the child go.
  child.reset();
  EXPECT_TRUE(root->foreChildren().empty());
  // Children change only in the back map. The fore list stays empty until flip, yet find already
  // resolves "x".
  EXPECT_NE(root->find("x"), nullptr);  // paths resolve in the back maps
  root->flip();
  EXPECT_EQ(root->foreChildren().size(), 1u);

  EXPECT_FALSE(root->setChildAtPath("x", nullptr));
  EXPECT_EQ(root->find("x"), nullptr);
  EXPECT_EQ(root->foreChildren().size(), 1u);  // still shown
  // After removal, the fore list still holds the child alive until the next flip drops that last
  // reference.
  EXPECT_FALSE(watch.expired());
  root->flip();
  EXPECT_TRUE(root->foreChildren().empty());
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(root->setChildAtPath("x", nullptr));  // nothing to remove
}

// Missing intermediate names in a path become group layers. An image layer cannot be passed
// through, so "img.b" fails and adds nothing. A removal on a missing path also fails without
// creating a "nothing" group.
TEST_F(LayerSetTest, PathsMakeMissingGroupsButNeverPassImageLayers) {
  auto root = group();
  ASSERT_FALSE(root->setChildAtPath("a.b.c", image(2, 2)));
  auto a = std::dynamic_pointer_cast<CVelkoraLayer>(root->find("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isGroup());
  EXPECT_NE(root->find("a.b.c"), nullptr);

  ASSERT_FALSE(root->setChildAtPath("img", image(2, 2)));
  EXPECT_TRUE(root->setChildAtPath("img.b", image(2, 2)));
  EXPECT_EQ(root->find("img.b"), nullptr);
  EXPECT_EQ(root->backChildren().size(), 2u);  // a and img only
  EXPECT_EQ(root->find("a.nothing"), nullptr);
  EXPECT_EQ(root->find("nothing.b"), nullptr);
  EXPECT_TRUE(root->setChildAtPath("nothing.b", nullptr));
  EXPECT_EQ(root->find("nothing"), nullptr);  // removal makes no groups
}

// Flipping the root flips its descendants too: the back-page alpha written two levels down shows
// only after the root's flip.
TEST_F(LayerSetTest, FlipReachesTheWholeSubtree) {
  auto root = group();
  root->setChildAtPath("a.b", image(2, 2));
  root->flip();
  auto b = std::dynamic_pointer_cast<CLayerSet>(root->find("a.b"));
  b->backPageForWrite()->setAlpha(0.5f);
  EXPECT_EQ(b->getAlpha(), 1.0f);
  root->flip();
  EXPECT_EQ(b->getAlpha(), 0.5f);
}

// The disable on g reaches both pages of "one", whose pages now differ. It also reaches the nested
// "two" and "three", which exists only in g's back map. Other event kinds stay enabled, and
// re-enabling reaches the same layers.
TEST_F(LayerSetTest, DisablingAnEventOnAGroupReachesEveryLayerOnBothPages) {
  auto root = group();
  root->setChildAtPath("g.one", image(2, 2));
  root->setChildAtPath("g.sub.two", image(2, 2));
  root->flip();
  auto g = std::dynamic_pointer_cast<CVelkoraLayer>(root->find("g"));
  auto one = std::dynamic_pointer_cast<CLayerSet>(root->find("g.one"));
  one->backPageForWrite();  // its pages now differ
  g->setChildAtPath("three", image(2, 2));  // only in g's back map
  auto three = std::dynamic_pointer_cast<CLayerSet>(root->find("g.three"));
  auto two = std::dynamic_pointer_cast<CLayerSet>(root->find("g.sub.two"));

  g->setHandlerEnabled(kLayerEventClick, false);
  EXPECT_FALSE(one->foreLayer()->isHandlerEnabled(kLayerEventClick));
  EXPECT_FALSE(one->backOwnLayer()->isHandlerEnabled(kLayerEventClick));
  EXPECT_FALSE(two->isHandlerEnabled(kLayerEventClick));
  EXPECT_FALSE(three->isHandlerEnabled(kLayerEventClick));
  EXPECT_TRUE(one->isHandlerEnabled(kLayerEventRollover));
  g->setHandlerEnabled(kLayerEventClick, true);
  EXPECT_TRUE(two->isHandlerEnabled(kLayerEventClick));
}

// A change on a grandchild marks the root dirty, and the next frame's clearHandledFlags resets it.
TEST_F(LayerSetTest, DirtinessCoversThePageAndItsChildren) {
  auto root = group();
  root->setChildAtPath("a.b", image(2, 2));
  root->flip();
  frame(*root);
  EXPECT_FALSE(root->isDirty(false));
  std::dynamic_pointer_cast<CLayerSet>(root->find("a.b"))->setLeft(3);
  EXPECT_TRUE(root->isDirty(false));
  frame(*root);
  EXPECT_FALSE(root->isDirty(false));
}

// A group ignores setSurface, setClickableThreshold and setDraggable. It keeps a mask, but its
// width stays 0 because it has no surface.
TEST_F(LayerSetTest, GroupsHaveNoImageSettings) {
  auto g = group();
  auto surface = renderer_->createSurface();
  ASSERT_FALSE(surface->create(2, 2));
  g->setSurface(surface);
  g->setClickableThreshold(9);
  g->setDraggable(true);
  EXPECT_EQ(g->getSurface(), nullptr);
  EXPECT_EQ(g->getClickableThreshold(), 0);
  EXPECT_FALSE(g->isDraggable());
  // ... except the intermediate mask.
  g->setMaskSurface(surface);
  EXPECT_EQ(g->getMaskSurface(), surface);
  EXPECT_EQ(g->getWidth(), 0);
}

// The target is sized to the children's bounds. "a" covers x 0..9 and y 0..5; "b" at left 20 and
// top 2 covers x 20..23 and y 2..5, giving 24 by 6. Drawing switches the target once and restores
// null afterwards.
TEST_F(LayerSetTest, IntermediateTargetIsSizedAndRedrawnOnlyWhenDirty) {
  auto root = group();
  root->setChildAtPath("g.a", image(10, 6));
  root->setChildAtPath("g.b", image(4, 4));
  root->flip();
  auto g = std::dynamic_pointer_cast<CVelkoraLayer>(root->find("g"));
  auto b = std::dynamic_pointer_cast<CLayerSet>(root->find("g.b"));
  b->setLeft(20);
  b->setTop(2);
  g->setIntermediateRender(true);
  frame(*root);
  // The children cover x 0..23 and y 0..5.
  ASSERT_NE(g->intermediateTarget(), nullptr);
  EXPECT_EQ(g->intermediateTarget()->width(), 24);
  EXPECT_EQ(g->intermediateTarget()->height(), 6);
  EXPECT_EQ(g->intermediateTarget()->pixelBits(), ISurface::PIXEL_A8R8G8B8);
  EXPECT_EQ(g->getSurface(), g->intermediateTarget());
  EXPECT_EQ(renderer_->targetSwitches, 1);
  EXPECT_EQ(renderer_->renderTarget(), nullptr);  // restored

  // A clean frame reuses the target without redrawing. Changing b's alpha dirties the group and
  // costs exactly one more switch.
  frame(*root);  // nothing changed
  EXPECT_EQ(renderer_->targetSwitches, 1);
  b->setAlpha(0.5f);
  frame(*root);
  EXPECT_EQ(renderer_->targetSwitches, 2);
  // Reaching above the group's origin: the box is 9 high, the target grows.
  b->setTop(-3);
  frame(*root);
  EXPECT_EQ(g->intermediateTarget()->height(), 9);

  // A clip on the group's page sizes the target.
  g->setClip(TRect<float>::fromSize(0, 0, 7.5f, 3));
  frame(*root);
  EXPECT_EQ(g->intermediateTarget()->width(), 24);  // large enough: kept

  // A new format empties the target; turning off releases it.
  g->setIntermediateFormat(ISurface::PIXEL_X8R8G8B8);
  EXPECT_EQ(g->intermediateTarget(), nullptr);
  frame(*root);
  EXPECT_EQ(g->intermediateTarget()->width(), 8);
  EXPECT_EQ(g->intermediateTarget()->height(), 3);
  EXPECT_EQ(g->intermediateTarget()->pixelBits(), ISurface::PIXEL_X8R8G8B8);
  // Turning intermediate render off releases the target, and getSurface goes back to null, so a
  // group's surface is only ever its intermediate target.
  g->setIntermediateRender(false);
  EXPECT_EQ(g->intermediateTarget(), nullptr);
  EXPECT_EQ(g->getSurface(), nullptr);
}

// The mask decides the size: the target is the mask's 16 by 12 rather than a's 10 by 6.
TEST_F(LayerSetTest, IntermediateMaskSizesTheTarget) {
  auto root = group();
  root->setChildAtPath("g.a", image(10, 6));
  root->flip();
  auto g = std::dynamic_pointer_cast<CVelkoraLayer>(root->find("g"));
  g->setIntermediateRender(true);
  auto mask = renderer_->createSurface();
  ASSERT_FALSE(mask->create(16, 12, ISurface::PIXEL_A8));
  g->setMaskSurface(mask);
  frame(*root);
  ASSERT_NE(g->intermediateTarget(), nullptr);
  EXPECT_EQ(g->intermediateTarget()->width(), 16);
  EXPECT_EQ(g->intermediateTarget()->height(), 12);
}

// Child "2" is added after the flip, so it exists only in the back map. draw reaches only "old",
// while drawBack reaches the back pages of both children, in the same name order.
TEST_F(LayerSetTest, BackPagePassesReachTheChildrensBackPages) {
  auto root = group();
  root->setChildAtPath("1", recorder("old"));
  root->flip();
  root->setChildAtPath("2", recorder("new"));
  root->draw(CMatrix2D(), 1.0f);
  EXPECT_EQ(log_, (std::vector<std::string>{"d:old"}));
  log_.clear();
  root->drawBack(CMatrix2D(), 1.0f);
  EXPECT_EQ(log_, (std::vector<std::string>{"d:old", "d:new"}));
  EXPECT_FALSE(root->isForwarding());

  // A default rect starts empty. The back bounds are therefore exactly img's 5 by 5 box, 0..4 on
  // each axis, while the fore page, without img and with only the recorder, adds no area.
  TRect<float> back;
  auto img = image(5, 5);
  root->setChildAtPath("3", img);
  root->extendBoundsBack(back, CMatrix2D(), false);
  EXPECT_EQ(back, TRect<float>::fromEdges(0, 0, 4, 4));
  TRect<float> fore;
  root->extendBounds(fore, CMatrix2D(), false);
  EXPECT_TRUE(fore.isEmpty());
}

}  // namespace
}  // namespace velkora
