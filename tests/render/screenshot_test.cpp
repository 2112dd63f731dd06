// Screenshots: the halving bilinear scaler on hand-computed values, takess
// and savess with their messages, the PNG written to the save folder and
// the surface cache forgetting the old picture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "file/file.h"
#include "image/image_loaders.h"
#include "image/png.h"
#include "platform/fs.h"
#include "render/gdi_renderer.h"
#include "render/screenshot.h"
#include "render/surface_manager.h"
#include "support/game_folders_test.h"
#include "support/test_support.h"

namespace velkora {
namespace {

constexpr int X8 = ISurface::PIXEL_X8R8G8B8;

uint32_t at(const ISurface& s, int x, int y) { return static_cast<uint32_t>(s.pixel(x, y)); }

void put(ISurface& s, int x, int y, uint32_t v) { std::memcpy(s.scanline(y) + x * 4, &v, 4); }

uint32_t grey(int v) { return 0x010101u * static_cast<uint32_t>(v); }

TEST(ScreenshotResampleTest, BilinearPassOnHandComputedValues) {
  CSurface source;
  ASSERT_FALSE(source.create(4, 1, X8));
  const int row[] = {0, 100, 200, 40};
  for (int x = 0; x < 4; ++x) put(source, x, 0, grey(row[x]));

  // To 2 pixels: step trunc(4 * 65535 / 2) = 131070. Pixel 1 starts at
  // 131070: column 1, fraction (131070 >> 8) & 0xFF = 255:
  // 100 + floor(100 * 255 / 256) = 199.
  CSurface two;
  ASSERT_FALSE(two.create(2, 1, X8));
  resampleScreenshot(source, 0, 0, 4, 1, two);
  EXPECT_EQ(grey(0), at(two, 0, 0));
  EXPECT_EQ(grey(199), at(two, 1, 0));

  // To 3 pixels: step 87380. Pixel 1: column 1, fraction 85:
  // 100 + floor(100 * 85 / 256) = 133. Pixel 2 at 174760: column 2, fraction
  // 170: 200 + floor(-160 * 170 / 256) = 200 - 107 = 93.
  CSurface three;
  ASSERT_FALSE(three.create(3, 1, X8));
  resampleScreenshot(source, 0, 0, 4, 1, three);
  EXPECT_EQ(grey(0), at(three, 0, 0));
  EXPECT_EQ(grey(133), at(three, 1, 0));
  EXPECT_EQ(grey(93), at(three, 2, 0));

  // Nothing happens for an empty rectangle.
  three.fill(0x11111111);
  resampleScreenshot(source, 0, 0, 0, 1, three);
  EXPECT_EQ(0x11111111u, at(three, 0, 0));
}

TEST(ScreenshotResampleTest, LargeReductionsHalveFirst) {
  // 1280 x 8 to 160 x 1: halved to 640 x 4 and to 320 x 2, then one last
  // bilinear pass.
  CSurface source;
  ASSERT_FALSE(source.create(1280, 8, X8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 1280; ++x) put(source, x, y, grey((x * 37 + y * 91) % 256));
  CSurface result;
  ASSERT_FALSE(result.create(160, 1, X8));
  resampleScreenshot(source, 0, 0, 1280, 8, result);

  CSurface half, quarter, chained, direct;
  ASSERT_FALSE(half.create(640, 4, X8));
  ASSERT_FALSE(quarter.create(320, 2, X8));
  ASSERT_FALSE(chained.create(160, 1, X8));
  ASSERT_FALSE(direct.create(160, 1, X8));
  resampleScreenshotPass(source, 0, 0, 1280, 8, half);
  resampleScreenshotPass(half, 0, 0, 640, 4, quarter);
  resampleScreenshotPass(quarter, 0, 0, 320, 2, chained);
  resampleScreenshotPass(source, 0, 0, 1280, 8, direct);
  EXPECT_EQ(0, std::memcmp(chained.scanline(0), result.scanline(0), chained.pitch()));
  EXPECT_NE(0, std::memcmp(direct.scanline(0), result.scanline(0), direct.pitch()));
}

TEST(ScreenshotResampleTest, RectanglePastTheCaptureReadsTheEdge) {
  CSurface source;
  ASSERT_FALSE(source.create(2, 2, X8));
  source.fill(grey(80));
  CSurface target;
  ASSERT_FALSE(target.create(4, 4, X8));
  resampleScreenshot(source, -1, -1, 4, 4, target);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(grey(80), at(target, x, y));
}

TEST(ScreenshotTest, FileNames) {
  EXPECT_EQ("shot.png", CScreenshot::fileNameFor("shot"));
  EXPECT_EQ("shot.jpg", CScreenshot::fileNameFor("shot.jpg"));
  EXPECT_EQ("dir.x/shot.png", CScreenshot::fileNameFor("dir.x/shot"));
  EXPECT_EQ("dir\\shot.png", CScreenshot::fileNameFor("dir\\shot"));
}

class ScreenshotSaveTest : public test::GameFoldersTest {};

TEST_F(ScreenshotSaveTest, SavessBeforeTakessAndBadSizes) {
  CScreenshot shot;
  EXPECT_EQ(kMsgSavessWithoutTakess, shot.save("a", 10, 10, nullptr));
  EXPECT_EQ(kMsgSavessBadParameter, shot.save("a", 0, 10, nullptr));
  EXPECT_EQ(kMsgSavessBadParameter, shot.save("a", 10, -1, nullptr));
  EXPECT_FALSE(platform::pathExists(save.file("a.png")));
}

TEST_F(ScreenshotSaveTest, SavesTheGameImageWithoutSideBarsAsPng) {
  auto renderer = std::make_shared<CGdiRenderer>(8, 6);
  ASSERT_FALSE(renderer->init(nullptr));
  // Side bars (columns 0 and 7) red, the game image green.
  CSurface& screen = renderer->bitmap();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) put(screen, x, y, (x == 0 || x == 7) ? 0x00FF0000u : 0x0000FF00u);

  // An older picture of the name sits in the surface cache.
  CSurface older;
  ASSERT_FALSE(older.create(2, 2, X8));
  std::vector<uint8_t> olderPng;
  ASSERT_FALSE(CPng::encode(older, olderPng));
  test::writeFile(game.file("shot.png"), std::string(olderPng.begin(), olderPng.end()));
  auto loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
  loaders->add(std::make_shared<CPng>());
  CSurfaceManager surfaces(renderer, loaders, 1 << 20);
  auto old = surfaces.get("shot.png");
  ASSERT_TRUE(old);
  surfaces.release(old);
  ASSERT_EQ(1u, surfaces.cacheMap().count("shot.png"));

  CScreenshot shot;
  ASSERT_FALSE(shot.take(*renderer, 1.0f, 0.0f));
  EXPECT_EQ(8, shot.surface().width());
  bool writeFailed = true;
  EXPECT_EQ("", shot.save("shot", 3, 3, &surfaces, &writeFailed));
  EXPECT_FALSE(writeFailed);
  EXPECT_EQ(0u, surfaces.cacheMap().count("shot.png"));
  EXPECT_EQ(game.path(), platform::currentDirectory());

  // Source rectangle (1, 0, 6, 6) to 3 x 3: step 131070 from 65535, so the
  // first column mixes in 1/256 of the red bar: red 255 + floor(-255 * 255
  // / 256) = 0, green floor(255 * 255 / 256) = 254.
  const std::string bytes = test::readFile(save.file("shot.png"));
  ASSERT_FALSE(bytes.empty());
  test::writeFile(game.file("read.png"), bytes);
  CSurface decoded;
  ASSERT_FALSE(loaders->load(decoded, "read.png"));
  ASSERT_EQ(3, decoded.width());
  ASSERT_EQ(3, decoded.height());
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(0x00FE00u, at(decoded, 0, y) & 0xFFFFFFu);
    EXPECT_EQ(0x00FF00u, at(decoded, 1, y) & 0xFFFFFFu);
    EXPECT_EQ(0x00FF00u, at(decoded, 2, y) & 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace velkora
