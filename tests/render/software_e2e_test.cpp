// The engine drawing with the software renderer, end to end: a tiny game
// builds layers with lyc and lyprop, and the input timeline's "shot" writes
// the headless screen as PNG.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "file/file.h"
#include "image/image_loaders.h"
#include "image/png.h"
#include "render/surface.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora {
namespace {

TEST(SoftwareRendererE2eTest, LayersShowInTheHeadlessShot) {
  test::TempDir game;
  test::writeFile(game.file("system.ini"), "[WINDOWS]\nCHARSET=UTF-8\nWIDTH=64\nHEIGHT=48\n");
  test::writeFile(game.file("main.iet"),
                  "[lyc id=bg width=64 height=48 color=000080]\n"
                  "[lyc id=box width=16 height=8 color=FF0000]\n"
                  "[lyprop id=box left=8 top=4]\n"
                  "[lyc id=half width=8 height=8 color=FFFFFF]\n"
                  "[lyprop id=half left=40 top=20 alpha=128]\n"
                  "[lyc id=turned width=4 height=2 color=00FF00]\n"
                  "[lyprop id=turned left=20 top=30 rotate=90]\n"
                  "[flip]\n"
                  "[wait time=100000]\n");
  test::GameRun run = test::runGame(game.path(), 4, "2 shot @OUT@/frame2.png\n");
  ASSERT_EQ(0, run.exitCode) << run.output;
  const std::string png = run.scratchFile("frame2.png");
  ASSERT_FALSE(test::readFile(png).empty()) << run.output;

  test::TempDir read;
  test::CurrentDirScope inRead(read.path());
  test::writeFile(read.file("shot.png"), test::readFile(png));
  CImageLoaders loaders(std::make_shared<CFileFactory>());
  loaders.add(std::make_shared<CPng>());
  CSurface shot;
  ASSERT_FALSE(loaders.load(shot, "shot.png"));
  ASSERT_EQ(64, shot.width());
  ASSERT_EQ(48, shot.height());
  auto rgb = [&shot](int x, int y) { return static_cast<uint32_t>(shot.pixel(x, y)) & 0xFFFFFFu; };
  EXPECT_EQ(0x000080u, rgb(0, 0));    // background
  EXPECT_EQ(0xFF0000u, rgb(8, 4));    // the box's corners
  EXPECT_EQ(0xFF0000u, rgb(23, 11));
  EXPECT_EQ(0x000080u, rgb(24, 11));
  // White at alpha 128 over 0x80 blue: 0 + (128 * 255 >> 8) = 127 for red
  // and green, 128 + (128 * 127 >> 8) = 191 for blue.
  EXPECT_EQ(0x7F7FBFu, rgb(40, 20));
  EXPECT_EQ(0x7F7FBFu, rgb(47, 27));
  EXPECT_EQ(0x000080u, rgb(48, 27));
  // 4 x 2 turned a quarter about its centre (22, 31): 2 wide, 4 tall at
  // (21, 29)..(22, 32). The resampled image carries alpha 255:
  // 0 + (255 * 255 >> 8) = 254 green; 128 + (255 * -128 >> 8) = 0 blue.
  EXPECT_EQ(0x00FE00u, rgb(21, 29));
  EXPECT_EQ(0x00FE00u, rgb(22, 32));
  EXPECT_EQ(0x000080u, rgb(20, 30));
  EXPECT_EQ(0x000080u, rgb(23, 30));
  EXPECT_EQ(0x000080u, rgb(21, 33));
}

}  // namespace
}  // namespace velkora
