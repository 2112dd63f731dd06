// Video end to end: video layers (MJA and Theora with its mask) and
// full-screen movies in headless fixed-clock runs, checked through the
// marks the scripts set (engine:now()), screenshots and --audio-out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/surface.h"
#include "support/audio_capture.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::gameFixture;
using test::GameRun;
using test::runGame;

int mark(const GameRun& run, const std::string& name) { return std::atoi(run.var(name).c_str()); }

// 0xRRGGBB of a screenshot's pixel.
uint32_t rgbAt(const std::string& png, int x, int y) {
  CSurface picture;
  if (test::loadPngFile(png, picture)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(picture.pixel(x, y)) & 0xFFFFFFu;
}

// Whether c is close to 0xRRGGBB expected (JPEG and Theora are lossy).
::testing::AssertionResult near(uint32_t c, uint32_t expected, int tolerance = 40) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((c >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << c << " is not near 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

TEST(VideoLayerTest, MjaEndsOnItsLastFrameLoopsTheoraTakesItsMaskAndMjaComesFirst) {
  GameRun run = runGame(gameFixture("video"), 330,
                        "5 shot @OUT@/early.png\n40 shot @OUT@/blue.png\n200 shot @OUT@/late.png\n");
  // 90 frames at 30 fps: the last frame is due 2966.7 ms after the start
  // (shown in the frame at 2983 ms); the finish event runs in the next
  // frame's update and the wait sees the end in the one after.
  const int waited = mark(run, "waited") - mark(run, "start");
  EXPECT_GE(waited, 2967);
  EXPECT_LE(waited, 3034);
  EXPECT_EQ(run.var("finished"), "1");
  EXPECT_GE(mark(run, "finishedat") - mark(run, "start"), 2967);
  EXPECT_LE(mark(run, "finishedat"), mark(run, "waited"));
  EXPECT_EQ(run.var("ended"), "1");
  // op.mja (16 x 16) is chosen over op.ogv (64 x 48).
  EXPECT_EQ(run.var("op.width"), "16");
  EXPECT_TRUE(run.logHas("指定されたファイルは見つかりません。"));
  EXPECT_TRUE(run.logHas("指定されたファイルは非対応形式です。"));

  const std::string early = run.scratchFile("early.png"), blue = run.scratchFile("blue.png"),
                    late = run.scratchFile("late.png");
  // MJA at 8,8: left half opaque red; right half red at alpha 128 over white.
  EXPECT_TRUE(near(rgbAt(early, 10, 12), 0xFF0000));
  EXPECT_TRUE(near(rgbAt(early, 20, 12), 0xFF7F7F));
  // Theora with its mask at 0,40: left half red, right half the white behind.
  EXPECT_TRUE(near(rgbAt(early, 10, 60), 0xFF0000, 60));
  EXPECT_TRUE(near(rgbAt(early, 50, 60), 0xFFFFFF, 20));
  // Without a companion the movie is opaque.
  EXPECT_TRUE(near(rgbAt(early, 64 + 50, 60), 0xFF0000, 60));
  // Frame 19 of the Theora clip is blue.
  EXPECT_TRUE(near(rgbAt(blue, 10, 60), 0x0000FF, 60));
  // Late: the finished MJA keeps its last frame (blue), the looping one has
  // started over (red).
  EXPECT_TRUE(near(rgbAt(late, 10, 12), 0x0000FF));
  EXPECT_TRUE(near(rgbAt(late, 42, 12), 0xFF0000));
}

TEST(FullScreenVideoTest, WebmAndMp4PlayWithSoundAtTheirVolumeAndInputEndsThemWhenAllowed) {
  test::TempDir dir;
  GameRun run = runGame(gameFixture("video_full"), 330,
                        "20 shot @OUT@/playing.png\n150 click 10 10\n170 click 10 10\n180 click 10 10\n",
                        {"--audio-out", dir.file("out.wav")});
  const int start = mark(run, "start");
  const int webm = mark(run, "webm") - start;
  const int half = mark(run, "half") - mark(run, "webm");
  EXPECT_GE(webm, 1000);
  EXPECT_LE(webm, 1100);
  EXPECT_GE(half, 1000);
  EXPECT_LE(half, 1100);
  // The skippable movie ends at the click made at frame 150 (the button
  // comes up, and the click counts, at frame 151).
  EXPECT_EQ(mark(run, "mp4"), 10000 + 151 * 1000 / 60);
  EXPECT_EQ(run.var("clickskip"), "1");
  // The other one plays to its end through two clicks.
  EXPECT_GE(mark(run, "unskippable") - mark(run, "mp4"), 1000);
  EXPECT_TRUE(run.logHas("指定されたファイルは見つかりません。"));
  EXPECT_TRUE(run.logHas("指定されたファイルは非対応形式です。"));

  // The movie (green) fills the game screen's width over black bars above
  // and below: 64 x 48 scaled by 2 into 128 x 96 leaves no bars here.
  EXPECT_TRUE(near(rgbAt(run.scratchFile("playing.png"), 64, 48), 0x008000, 50));

  // The tone is in the output; at s.videovol 500 it is half as loud.
  const test::Capture capture = test::readCapture(dir.file("out.wav"));
  const auto at = [](int ms) { return static_cast<size_t>(ms) * 44100 / 1000; };
  const int full = test::capturePeak(capture, at(200), at(800));
  const int halved = test::capturePeak(capture, at(webm + 200), at(webm + 800));
  EXPECT_GT(full, 2000);
  EXPECT_NEAR(static_cast<double>(halved) / full, 0.5, 0.08);
  // The MP4's tone plays too (the movie that ran to its end).
  const int mp4 = mark(run, "mp4") - start;
  EXPECT_GT(test::capturePeak(capture, at(mp4 + 200), at(mp4 + 800)), 2000);
}

}  // namespace
}  // namespace velkora
