// Pixel operations of lyedit: every mode on hand-computed pixels, the
// colour parameter, the blend stamp, and the separation of edited surfaces
// from the surface cache (shared files, animation frames, messages).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "file/file.h"
#include "image/image_loaders.h"
#include "image/png.h"
#include "render/memory_renderer.h"
#include "render/pixel_ops.h"
#include "render/surface_manager.h"
#include "support/test_support.h"

namespace velkora {
namespace {

constexpr int X8 = ISurface::PIXEL_X8R8G8B8;
constexpr int A8 = ISurface::PIXEL_A8R8G8B8;
constexpr int G8 = ISurface::PIXEL_A8;

uint32_t at(const ISurface& s, int x, int y) { return static_cast<uint32_t>(s.pixel(x, y)); }
void put(ISurface& s, int x, int y, uint32_t v) { std::memcpy(s.scanline(y) + x * 4, &v, 4); }

TEST(PixelOpsTest, ColorParameter) {
  struct Case {
    const char* text;
    uint32_t expected;
  };
  const Case cases[] = {
      {"FF0000", 0xFFFF0000},   {"0xFF0000", 0xFFFF0000}, {"0X00ff00", 0xFF00FF00},
      {"0x80FF0000", 0x80FF0000}, {"80FF0000", 0x80FF0000}, {"123", 0x00000123},
      {"", 0x00000000},          {"zz", 0x00000000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, parsePixelColor(c.text)) << c.text;
}

// One pixel through each mode; alpha 0x33 must survive where the mode
// leaves it alone.
TEST(PixelOpsTest, ModesOnOnePixel) {
  struct Case {
    const char* mode;
    const char* color;
    uint32_t before;
    uint32_t after;
  };
  const Case cases[] = {
      {"negative", "", 0x33102030, 0x33EFDFCF},
      // trunc(0.586611 * 100 + 0.298912 * 200 + 0.114478 * 50) = 124
      {"gray", "", 0x33C86432, 0x337C7C7C},
      // c = 124.17: R trunc(c * 240) >> 8 = 29800 >> 8 = 116, G 24833 >> 8 = 97,
      // B 18004 >> 8 = 70
      {"sepia", "", 0x33C86432, 0x33746146},
      // six digits: alpha gains 0xFF, red saturates
      {"add", "FF0000", 0x10204080, 0xFFFF4080},
      {"add", "0x01020304", 0x10204080, 0x11224384},
      // 255 * 255 >> 8 = 254; 128 * 255 >> 8 = 127
      {"multiply", "FFFFFFFF", 0x33FFFF80, 0x33FEFE7F},
      // B * 0x80 >> 8: 0x80 -> 0x40; G * 0 = 0; R * 0xFF >> 8
      {"multiply", "FF0080", 0x33C86480, 0x33C70040},
      {"unknown", "FF0000", 0x33102030, 0x33102030},
  };
  // Only "blend" asks the manager for anything.
  CSurfaceManager manager(std::make_shared<CMemoryRenderer>(1, 1),
                          std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>()), 0);
  for (const Case& c : cases) {
    CSurface s;
    ASSERT_FALSE(s.create(1, 1, A8));
    put(s, 0, 0, c.before);
    SPixelOperation op;
    op.mode = c.mode;
    op.color = c.color;
    EXPECT_EQ("", applyPixelOperation(s, op, manager));
    EXPECT_EQ(c.after, at(s, 0, 0)) << c.mode << " " << c.color;
  }
}

TEST(PixelOpsTest, EightBitSurfacesChangeWholeGroupsOfFourBytesOnly) {
  CSurface s;
  ASSERT_FALSE(s.create(5, 2, G8));
  s.fill(10);
  pixelNegative(s);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(245, s.pixel(0, y));
    EXPECT_EQ(245, s.pixel(2, y));
    EXPECT_EQ(10, s.pixel(3, y));  // the "alpha" byte of the group
    EXPECT_EQ(10, s.pixel(4, y));  // past the last whole group
  }
}

TEST(PixelOpsTest, BlendStampsAsNormalModeAndClips) {
  // Source 20 x 1 at left -10 on a 4 x 2 target: source columns 10..13 land
  // on row 0; row 1 stays.
  CSurface target, source;
  ASSERT_FALSE(target.create(4, 2, X8));
  target.fill(0x00000000);
  ASSERT_FALSE(source.create(20, 1, X8));
  for (int x = 0; x < 20; ++x) put(source, x, 0, 0x010101u * static_cast<uint32_t>(x));
  pixelBlend(target, source, -10, 0);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(0x010101u * static_cast<uint32_t>(x + 10), at(target, x, 0) & 0xFFFFFFu);
    EXPECT_EQ(0u, at(target, x, 1));
  }
  // With alpha onto a target with alpha: single precision source-over.
  CSurface alphaTarget, alphaSource;
  ASSERT_FALSE(alphaTarget.create(1, 1, A8));
  put(alphaTarget, 0, 0, 0xFF000000);
  ASSERT_FALSE(alphaSource.create(1, 1, A8));
  put(alphaSource, 0, 0, 0x80FFFFFF);
  pixelBlend(alphaTarget, alphaSource, 0, 0);
  EXPECT_EQ(0xFF808080u, at(alphaTarget, 0, 0));
  // Opaque source onto a target with alpha: colour copied, alpha 255.
  CSurface opaque;
  ASSERT_FALSE(opaque.create(1, 1, X8));
  put(opaque, 0, 0, 0x00123456);
  put(alphaTarget, 0, 0, 0x10000000);
  pixelBlend(alphaTarget, opaque, 0, 0);
  EXPECT_EQ(0xFF123456u, at(alphaTarget, 0, 0));
  // An 8-bit source changes nothing.
  CSurface grey;
  ASSERT_FALSE(grey.create(1, 1, G8));
  grey.fill(200);
  pixelBlend(alphaTarget, grey, 0, 0);
  EXPECT_EQ(0xFF123456u, at(alphaTarget, 0, 0));
}

// Surfaces that lose their addressable pixels on request, like texture
// surfaces loaded for drawing only.
class HidingSurface : public CSurface {
 public:
  uint8_t* scanline(int row) override { return hidden ? nullptr : CSurface::scanline(row); }
  const uint8_t* scanline(int row) const override { return hidden ? nullptr : CSurface::scanline(row); }
  bool hidden = false;
};

class HidingRenderer : public CMemoryRenderer {
 public:
  HidingRenderer() : CMemoryRenderer(4, 4) {}
  std::shared_ptr<ISurface> createSurface() override { return std::make_shared<HidingSurface>(); }
};

class PixelOpsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = std::make_unique<test::CurrentDirScope>(dir_.path());
    writeImage("a.png", 0xFF102030);
    writeImage("b.png", 0xFF405060);
    writeImage("stamp.png", 0xFFFFFFFF);
    renderer_ = std::make_shared<HidingRenderer>();
    auto loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
    loaders->add(std::make_shared<CPng>());
    surfaces_ = std::make_unique<CSurfaceManager>(renderer_, loaders, 1 << 20);
  }
  void TearDown() override {
    surfaces_.reset();
    scope_.reset();
  }
  void writeImage(const char* name, uint32_t value) {
    CSurface s;
    ASSERT_FALSE(s.create(2, 2, A8));
    s.fill(value);
    std::vector<uint8_t> png;
    ASSERT_FALSE(CPng::encode(s, png));
    test::writeFile(dir_.file(name), std::string(png.begin(), png.end()));
  }

  // A layer as the tag sees it: one surface slot.
  struct Slot {
    std::shared_ptr<ISurface> surface;
    SPixelTarget target() {
      return {surface, [this](const std::shared_ptr<ISurface>& s) { surface = s; }};
    }
  };

  std::string run(std::vector<SPixelTarget> targets, bool animation, const char* mode, const char* file = "") {
    SPixelOperation op;
    op.mode = mode;
    op.file = file;
    return runPixelOperation(targets, animation, op, *surfaces_, *renderer_);
  }

  test::TempDir dir_;
  std::unique_ptr<test::CurrentDirScope> scope_;
  std::shared_ptr<HidingRenderer> renderer_;
  std::unique_ptr<CSurfaceManager> surfaces_;
};

TEST_F(PixelOpsCacheTest, SharedFileGetsAPrivateCopy) {
  Slot first{surfaces_->get("a.png")};
  Slot second{surfaces_->get("a.png")};
  ASSERT_EQ(first.surface, second.surface);
  const std::shared_ptr<ISurface> original = first.surface;
  EXPECT_EQ("", run({first.target()}, false, "negative"));
  EXPECT_NE(original, first.surface);                  // the first layer now shows a copy
  EXPECT_EQ(0xFFEFDFCFu, at(*first.surface, 1, 1));    // changed
  EXPECT_EQ(0xFF102030u, at(*second.surface, 1, 1));   // the other layer keeps the file's pixels
  EXPECT_EQ(1, surfaces_->referenceCount(original));   // only the other layer's binding is left
  EXPECT_EQ(0, surfaces_->referenceCount(first.surface));
  // A new load of the file shows the unchanged image.
  auto again = surfaces_->get("a.png");
  EXPECT_EQ(0xFF102030u, at(*again, 0, 0));
}

TEST_F(PixelOpsCacheTest, SoleUserChangesInPlaceAndTheCacheForgetsIt) {
  Slot layer{surfaces_->get("a.png")};
  const std::shared_ptr<ISurface> original = layer.surface;
  EXPECT_EQ("", run({layer.target()}, false, "negative"));
  EXPECT_EQ(original, layer.surface);
  EXPECT_EQ(0xFFEFDFCFu, at(*layer.surface, 0, 0));
  EXPECT_EQ(0, surfaces_->referenceCount(original));
  EXPECT_EQ(0u, surfaces_->cacheMap().count("a.png"));
  auto fresh = surfaces_->get("a.png");
  EXPECT_NE(original, fresh);
  EXPECT_EQ(0xFF102030u, at(*fresh, 0, 0));
}

TEST_F(PixelOpsCacheTest, ImageLayerMessages) {
  EXPECT_EQ(kMsgNoSurface, run({SPixelTarget{}}, false, "negative"));
  auto hidden = std::make_shared<HidingSurface>();
  ASSERT_FALSE(hidden->create(2, 2, A8));
  hidden->hidden = true;
  EXPECT_EQ(kMsgNotEditable, run({SPixelTarget{hidden, nullptr}}, false, "negative"));
}

TEST_F(PixelOpsCacheTest, AnimationFramesStopAtTheFirstBadFrame) {
  std::vector<std::shared_ptr<ISurface>> frames;
  for (int i = 0; i < 4; ++i) {
    auto s = std::make_shared<CSurface>();
    ASSERT_FALSE(s->create(1, 1, A8));
    put(*s, 0, 0, 0xFF102030);
    frames.push_back(s);
  }
  std::vector<SPixelTarget> targets = {{frames[0], nullptr}, {frames[1], nullptr}, {nullptr, nullptr},
                                       {frames[3], nullptr}};
  EXPECT_EQ(kMsgAnimationFrameNoSurface, run(targets, true, "gray"));
  // trunc(0.586611 * 32 + 0.298912 * 16 + 0.114478 * 48) = trunc(29.05) = 29
  const uint32_t grey = 0xFF000000u | 0x010101u * 29u;
  EXPECT_EQ(grey, at(*frames[0], 0, 0));
  EXPECT_EQ(grey, at(*frames[1], 0, 0));
  EXPECT_EQ(0xFF102030u, at(*frames[3], 0, 0));

  auto hidden = std::make_shared<HidingSurface>();
  ASSERT_FALSE(hidden->create(1, 1, A8));
  hidden->hidden = true;
  EXPECT_EQ(kMsgAnimationFrameNotEditable, run({{frames[3], nullptr}, {hidden, nullptr}}, true, "negative"));
  EXPECT_EQ(0xFFEFDFCFu, at(*frames[3], 0, 0));
}

TEST_F(PixelOpsCacheTest, BlendMessagesAndStamp) {
  Slot layer{surfaces_->get("b.png")};
  EXPECT_EQ(kSurfaceFileNotFound, run({layer.target()}, false, "blend", "missing.png"));

  // A stamp whose surface has no addressable pixels.
  auto stamp = surfaces_->get("stamp.png");
  ASSERT_TRUE(stamp);
  static_cast<HidingSurface&>(*stamp).hidden = true;
  surfaces_->release(stamp);
  Slot other{surfaces_->get("a.png")};
  EXPECT_EQ(kMsgBlendSourceEconomized, run({other.target()}, false, "blend", "stamp.png"));
  static_cast<HidingSurface&>(*stamp).hidden = false;

  SPixelOperation op;
  op.mode = "blend";
  op.file = "stamp.png";
  op.left = 1;
  op.top = 0;
  EXPECT_EQ("", runPixelOperation({other.target()}, false, op, *surfaces_, *renderer_));
  // The source rectangle (1, 0, 2, 2) meets the target in column 1.
  EXPECT_EQ(0xFF102030u, at(*other.surface, 0, 0));
  EXPECT_EQ(0xFFFFFFFFu, at(*other.surface, 1, 0));
  EXPECT_EQ(0xFFFFFFFFu, at(*other.surface, 1, 1));
  // The stamp went back to the cache.
  EXPECT_EQ(0, surfaces_->referenceCount(stamp));
  EXPECT_EQ(1u, surfaces_->cacheMap().count("stamp.png"));
}

}  // namespace
}  // namespace velkora
