// CVelkoraLayer: tag properties, bound tweens, path listings, dragging
// suspension and the surfaces it gives back to the surface manager.
#include <gtest/gtest.h>

#include "display/tween.h"
#include "display/tween_registry.h"
#include "display/velkora_layer.h"
#include "file/file.h"
#include "image/image_loaders.h"
#include "image/png.h"
#include "render/memory_renderer.h"
#include "render/surface_manager.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// Fixture that gives each test a temporary current directory holding three solid PNGs, two 8x8 and
// one 16x16, and a surface manager that loads them through a PNG loader for a 32x32 memory
// renderer.
class VelkoraLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scope makes the temporary directory the current one, so the bare file names later passed
    // to the manager resolve inside it.
    scope_ = std::make_unique<test::CurrentDirScope>(dir_.path());
    for (const auto& file : {std::make_pair("img.png", 8), std::make_pair("mask.png", 8), std::make_pair("big.png", 16)}) {
      CSurface surface;
      // The assertions treat a false return from create and encode as success. img.png and
      // mask.png share the size 8, so an image layer made from img.png can take mask.png as its
      // mask while big.png, at 16, is refused.
      ASSERT_FALSE(surface.create(file.second, file.second, ISurface::PIXEL_A8R8G8B8));
      surface.fill(0xFF102030u);
      std::vector<uint8_t> png;
      ASSERT_FALSE(CPng::encode(surface, png));
      test::writeFile(dir_.file(file.first), std::string(png.begin(), png.end()));
    }
    auto loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
    loaders->add(std::make_shared<CPng>());
    renderer_ = std::make_shared<CMemoryRenderer>(32, 32);
    renderer_->init(nullptr);
    manager_ = std::make_shared<CSurfaceManager>(renderer_, loaders, 1 << 20);
  }
  void TearDown() override {
    // The manager is released while the directory scope is still active. The tween registry is a
    // process-wide singleton, so clearing it keeps one test's tweens out of the next.
    manager_.reset();
    scope_.reset();
    CTweenRegistry::instance().clear();
  }

  std::shared_ptr<CVelkoraLayer> make(int kind) {
    return std::make_shared<CVelkoraLayer>(renderer_, manager_, kind);
  }
  // Each call binds the named surface once more, so two layers from the same file give a reference
  // count of 2.
  std::shared_ptr<CVelkoraLayer> imageFrom(const std::string& file) {
    auto layer = make(CLayerSet::KIND_IMAGE);
    layer->setSurface(manager_->get(file));
    return layer;
  }
  // Returns the reference count of the surface bound under the name, or 0 once the name has left
  // the bound map, which is how the tests see a binding released.
  int count(const std::string& name) {
    auto bound = manager_->boundMap();
    auto it = bound.find(name);
    return it == bound.end() ? 0 : manager_->referenceCount(it->second);
  }

  test::TempDir dir_;
  std::unique_ptr<test::CurrentDirScope> scope_;
  std::shared_ptr<CMemoryRenderer> renderer_;
  std::shared_ptr<CSurfaceManager> manager_;
};

// A group that is not single-page writes tag values to its back page only, so the fore page keeps
// left at 0. The block converts each value: alpha 51 becomes 51/255 = 0.2, xscale 250 becomes 2.5,
// and rotate 370 wraps to 10. A single-page root takes the values directly and reports its pages
// as shared.
TEST_F(VelkoraLayerTest, TagPropertiesGoToTheBackPageUnlessSinglePage) {
  auto layer = make(CLayerSet::KIND_GROUP);
  const CScriptBlock block("lyprop", {{"left", "12"}, {"alpha", "51"}, {"xscale", "250"}, {"rotate", "370"},
                                      {"clip", "0,0,100,50"}, {"layermode", "screen"}, {"colormultiply", "0xFF8000"},
                                      {"visible", "0"}},
                           1);
  layer->applyProperties(block);
  EXPECT_EQ(layer->getLeft(), 0);
  const IDisplayObject& back = *layer->backPage();
  EXPECT_EQ(back.getLeft(), 12);
  EXPECT_FLOAT_EQ(back.getAlpha(), 0.2f);
  EXPECT_FLOAT_EQ(back.getXScale(), 2.5f);
  EXPECT_FLOAT_EQ(back.getRotate(), 10);
  EXPECT_EQ(back.getClip(), TRect<float>::fromSize(0, 0, 100, 50));
  EXPECT_EQ(back.getLayerMode(), kLayerModeScreen);
  EXPECT_EQ(back.getColorMultiply(), 0xFF8000u);
  EXPECT_FALSE(back.getVisible());

  auto root = make(CLayerSet::KIND_GROUP);
  root->setSinglePage(true);
  root->applyProperties(block);
  EXPECT_EQ(root->getLeft(), 12);
  EXPECT_TRUE(root->pagesShared());
}

// The first block sets a valid clip and the add mode. Each later block pairs a clip that has the
// wrong item count, non-numbers or no text with the unknown mode colorkey, and both earlier values
// must survive.
TEST_F(VelkoraLayerTest, MalformedClipAndModeLeaveThePropertyAlone) {
  auto layer = make(CLayerSet::KIND_GROUP);
  layer->setSinglePage(true);
  layer->applyProperties(CScriptBlock("lyprop", {{"clip", "1,2,3,4"}, {"layermode", "add"}}, 1));
  for (const char* clip : {"1,2,3", "1,2,3,4,5", "a,b,c,d", ""}) {
    layer->applyProperties(CScriptBlock("lyprop", {{"clip", clip}, {"layermode", "colorkey"}}, 1));
    EXPECT_EQ(layer->getClip(), TRect<float>::fromSize(1, 2, 3, 4)) << clip;
    EXPECT_EQ(layer->getLayerMode(), kLayerModeAdd) << clip;
  }
}

// For an image layer these pointer settings reach both the fore layer and the back page's own
// layer. The drag area's last two items act as inclusive edges, so 0,0,99,49 becomes a 100 by 50
// rect. A group ignores all of them.
TEST_F(VelkoraLayerTest, PointerSettingsAreForImageLayersOnBothPages) {
  auto layer = imageFrom("img.png");
  layer->applyProperties(CScriptBlock(
      "lyprop", {{"left", "1"}, {"clickablethreshold", "128"}, {"draggable", "1"}, {"dragarea", "0,0,99,49"}}, 1));
  ASSERT_NE(layer->backOwnLayer(), nullptr);
  for (const std::shared_ptr<ILayer>& page : {layer->foreLayer(), layer->backOwnLayer()}) {
    EXPECT_EQ(page->getClickableThreshold(), 128);
    EXPECT_TRUE(page->isDraggable());
    EXPECT_EQ(page->getDragArea(), TRect<float>::fromSize(0, 0, 100, 50));
  }
  // An escaped comma is not a separator: three items, area unchanged.
  layer->applyProperties(CScriptBlock("lyprop", {{"dragarea", "1\\,5,2,3"}}, 1));
  EXPECT_EQ(layer->getDragArea(), TRect<float>::fromSize(0, 0, 100, 50));

  auto group = make(CLayerSet::KIND_GROUP);
  group->applyProperties(CScriptBlock("lyprop", {{"clickablethreshold", "9"}, {"draggable", "1"}}, 1));
  EXPECT_EQ(group->getClickableThreshold(), 0);
  EXPECT_FALSE(group->isDraggable());
}

// Any nonzero value turns intermediate rendering on. In these steps 2 and 7 select X8R8G8B8 and 1
// selects A8R8G8B8, while 0 turns it off and leaves the format from the step before. An image
// layer ignores the setting.
TEST_F(VelkoraLayerTest, IntermediateRenderValues) {
  auto group = make(CLayerSet::KIND_GROUP);
  const struct {
    const char* value;
    bool on;
    int format;
  } steps[] = {{"2", true, ISurface::PIXEL_X8R8G8B8}, {"7", true, ISurface::PIXEL_X8R8G8B8},
               {"0", false, ISurface::PIXEL_X8R8G8B8}, {"1", true, ISurface::PIXEL_A8R8G8B8}};
  for (const auto& step : steps) {
    group->applyProperties(CScriptBlock("lyprop", {{"intermediate_render", step.value}}, 1));
    EXPECT_EQ(group->intermediateRender(), step.on) << step.value;
    EXPECT_EQ(group->intermediateFormat(), step.format) << step.value;
  }
  auto image = imageFrom("img.png");
  image->applyProperties(CScriptBlock("lyprop", {{"intermediate_render", "1"}}, 1));
  EXPECT_FALSE(image->intermediateRender());
}

// Reapplying the same mask file keeps a single binding. Switching files releases the old one, and
// a file that cannot be loaded drops both the mask and the previous binding. After both layers are
// destroyed, no binding remains and img.png sits in the manager's cache map.
TEST_F(VelkoraLayerTest, MasksKeepTheLayersBindingsBalanced) {
  auto group = make(CLayerSet::KIND_GROUP);
  group->applyProperties(CScriptBlock("lyprop", {{"intermediate_render_mask", "mask.png"}}, 1));
  EXPECT_NE(group->getMaskSurface(), nullptr);
  EXPECT_EQ(count("mask.png"), 1);
  group->applyProperties(CScriptBlock("lyprop", {{"intermediate_render_mask", "mask.png"}}, 1));
  EXPECT_EQ(count("mask.png"), 1);
  group->applyProperties(CScriptBlock("lyprop", {{"intermediate_render_mask", "big.png"}}, 1));
  EXPECT_EQ(count("mask.png"), 0);
  EXPECT_EQ(count("big.png"), 1);
  // A file that cannot be loaded leaves the group without a mask, silently.
  group->applyProperties(CScriptBlock("lyprop", {{"intermediate_render_mask", "missing.png"}}, 1));
  EXPECT_EQ(group->getMaskSurface(), nullptr);
  EXPECT_EQ(count("big.png"), 0);

  // An image layer takes a mask of its own size only.
  auto image = imageFrom("img.png");
  image->applyProperties(CScriptBlock("lyprop", {{"intermediate_render_mask", "big.png"}}, 1));
  EXPECT_EQ(image->getMaskSurface(), nullptr);
  EXPECT_EQ(count("big.png"), 0);
  image->applyProperties(CScriptBlock("lyprop", {{"intermediate_render_mask", "mask.png"}}, 1));
  EXPECT_NE(image->getMaskSurface(), nullptr);
  EXPECT_EQ(count("mask.png"), 1);
  image.reset();
  group.reset();
  EXPECT_EQ(count("mask.png"), 0);
  EXPECT_EQ(count("img.png"), 0);
  EXPECT_EQ(manager_->cacheMap().count("img.png"), 1u);  // back in the cache
}

// Writing through backPageForWrite gives the first layer a back page that uses the same surface
// without adding a binding. Destroying that layer therefore removes exactly one of the two
// bindings.
TEST_F(VelkoraLayerTest, APageCloneHoldsNoBindingOfItsOwn) {
  auto first = imageFrom("img.png");
  auto second = imageFrom("img.png");
  EXPECT_EQ(count("img.png"), 2);
  first->backPageForWrite()->setLeft(3);  // the back page shares the surface
  first.reset();
  EXPECT_EQ(count("img.png"), 1);  // the other layer still has its binding
  second.reset();
  EXPECT_EQ(count("img.png"), 0);
}

// The setter holds only a weak pointer, so a tween never keeps the layer alive. finishTweens runs
// each bound tween to its end value and its completion callback, and the final left of 50 shows
// that b's setter ran last. A tween still bound when the layer is destroyed is marked finished but
// never calls its completion.
TEST_F(VelkoraLayerTest, BoundTweensStopWithTheLayerAndFinishOnRequest) {
  CTweenRegistry& registry = CTweenRegistry::instance();
  auto layer = make(CLayerSet::KIND_GROUP);
  std::weak_ptr<IDisplayObject> weak = layer;
  auto setter = [weak](float v) {
    if (auto target = weak.lock()) target->setLeft(v);
  };
  int completions = 0;
  const int a = registry.add(std::make_unique<TTween<float>>(0, 100, 1000, setter, [&] { ++completions; }));
  const int b = registry.add(std::make_unique<TTween<float>>(0, 50, 1000, setter, [&] { ++completions; }));
  layer->bindTween(a);
  layer->bindTween(b);
  layer->finishTweens();
  EXPECT_EQ(completions, 2);
  EXPECT_EQ(layer->getLeft(), 50);
  EXPECT_TRUE(layer->boundTweens().empty());

  const int c = registry.add(std::make_unique<TTween<float>>(0, 100, 1000, setter, [&] { ++completions; }));
  layer->bindTween(c);
  layer.reset();
  auto* tween = dynamic_cast<TTween<float>*>(registry.find(c));
  ASSERT_NE(tween, nullptr);
  EXPECT_TRUE(tween->finished());
  EXPECT_EQ(completions, 2);  // stopped, not finished
}

// setChildAtPath creates the missing groups, so a.b.c adds a, a.b and a.b.c. A listing from ""
// therefore holds 4 paths, a listing from a.b holds a.b and a.b.c, and an unknown start path gives
// an empty map.
TEST_F(VelkoraLayerTest, PathListingsCoverTheSubtree) {
  auto root = make(CLayerSet::KIND_GROUP);
  root->setChildAtPath("a.b.c", imageFrom("img.png"));
  root->setChildAtPath("d", imageFrom("img.png"));
  CVelkoraLayer::PathMap all;
  root->collectAllPaths("", all);
  EXPECT_EQ(all.size(), 4u);
  for (const char* path : {"a", "a.b", "a.b.c", "d"}) EXPECT_EQ(all.count(path), 1u) << path;
  CVelkoraLayer::PathMap below;
  root->collectAllPaths("a.b", below);
  EXPECT_EQ(below.size(), 2u);
  EXPECT_EQ(below.count("a.b.c"), 1u);
  CVelkoraLayer::PathMap none;
  root->collectAllPaths("zz", none);
  EXPECT_TRUE(none.empty());
}

// Suspending from the root reaches layers nested under g. Restoring turns dragging back on only
// for layers that had it, so still stays not draggable.
TEST_F(VelkoraLayerTest, DraggingIsSuspendedAndRestoredPerPage) {
  auto root = make(CLayerSet::KIND_GROUP);
  auto drag = imageFrom("img.png");
  auto still = imageFrom("img.png");
  drag->setDraggable(true);
  root->setChildAtPath("g.drag", drag);
  root->setChildAtPath("g.still", still);
  root->suspendDragging(true);
  EXPECT_FALSE(drag->isDraggable());
  root->suspendDragging(false);
  EXPECT_TRUE(drag->isDraggable());
  EXPECT_FALSE(still->isDraggable());
}

}  // namespace
}  // namespace velkora
