// Video players on their own: MJA timing, looping and damaged files; Theora
// frames, the mask companion and the colour conversion; full-screen movies
// with their sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "image/image_loaders.h"
#include "platform/clock.h"
#include "render/memory_renderer.h"
#include "render/surface.h"
#include "sound/sound_mixer.h"
#include "support/test_support.h"
#include "video/mja.h"
#include "video/mja_writer.h"
#include "video/theora.h"
#include "video/video.h"

namespace velkora {
namespace {

using test::TempDir;

// A w x h frame of one colour (0xAARRGGBB).
std::unique_ptr<CSurface> solid(int w, int h, uint32_t argb) {
  auto s = std::make_unique<CSurface>();
  s->create(w, h, ISurface::PIXEL_A8R8G8B8);
  s->lock();
  s->fill(argb);
  return s;
}

// The bytes of an MJA of `frames` frames; frame i is red while i is even and
// blue while odd, with alpha 0x80.
std::string makeMja(int frames, uint32_t fps = 30, bool alpha = true) {
  CMjaWriter writer(fps, alpha);
  for (int i = 0; i < frames; ++i) writer.addFrame(*solid(8, 8, i % 2 ? 0x800000FFu : 0x80FF0000u));
  return std::string(writer.bytes().begin(), writer.bytes().end());
}

std::shared_ptr<CFile> openFile(const std::string& path) {
  auto file = std::make_shared<CFile>();
  if (file->open(path)) return nullptr;
  return file;
}

// Channel of a pixel: 24 alpha, 16 red, 8 green, 0 blue.
int channel(const ISurface& s, int x, int y, int shift) {
  return static_cast<int>((static_cast<uint32_t>(s.pixel(x, y)) >> shift) & 0xFF);
}

struct ManualClock {
  uint32_t now = 5000;
  IVideoLayer::Clock fn() {
    return [this] { return now; };
  }
};

TEST(MjaTest, NinetyFramesAtThirtyEndOnTheLastFrameAfter2970MsAndCompleteOnce) {
  TempDir dir;
  test::writeFile(dir.file("m.mja"), makeMja(90));
  ManualClock clock;
  CMja mja(clock.fn());
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(mja.open(surface, openFile(dir.file("m.mja")), false));
  EXPECT_EQ(mja.frameCount(), 90u);
  EXPECT_EQ(mja.currentFrame(), 0);
  EXPECT_EQ(surface->pixelBits(), ISurface::PIXEL_A8R8G8B8);
  int completions = 0;
  mja.setCompletionHandler([&] { ++completions; });

  mja.update();  // the clock starts here
  clock.now += 34;  // frame 1 (blue)
  mja.update();
  EXPECT_EQ(mja.currentFrame(), 1);
  EXPECT_GT(channel(*surface, 4, 4, 0), 200);
  EXPECT_NEAR(channel(*surface, 4, 4, 24), 0x80, 4);
  clock.now = 5000 + 2966;  // floor(2966 / 33.33) = 88
  mja.update();
  EXPECT_TRUE(mja.isPlaying());
  EXPECT_EQ(completions, 0);
  clock.now = 5000 + 2970;
  mja.update();
  EXPECT_FALSE(mja.isPlaying());
  EXPECT_EQ(mja.currentFrame(), 89);
  EXPECT_EQ(completions, 1);
  clock.now += 5000;
  mja.update();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(mja.currentFrame(), 89);
}

TEST(MjaTest, ALoopingMovieStartsOverAtItsLastFrame) {
  TempDir dir;
  test::writeFile(dir.file("m.mja"), makeMja(10, 10));
  ManualClock clock;
  CMja mja(clock.fn());
  int completions = 0;
  mja.setCompletionHandler([&] { ++completions; });
  ASSERT_FALSE(mja.open(std::make_shared<CSurface>(), openFile(dir.file("m.mja")), true));
  mja.update();
  clock.now += 900;  // frame 9, the last: the clock restarts
  mja.update();
  EXPECT_EQ(mja.currentFrame(), 9);
  clock.now += 250;
  mja.update();
  EXPECT_EQ(mja.currentFrame(), 2);
  EXPECT_TRUE(mja.isPlaying());
  EXPECT_EQ(completions, 0);
}

TEST(MjaTest, TheToolMakesAMovieFromImagesWithTheirAlpha) {
  TempDir dir;
  const std::string frame = test::testDataPath("image/pngsuite/basn6a08.png");  // 32 x 32 RGBA
  std::string output;
  const std::string command = std::string(VELKORA_MJA_EXE) + " --fps 12 --alpha " + test::shellQuote(dir.file("a.mja")) +
                              " " + test::shellQuote(frame) + " " + test::shellQuote(frame);
  ASSERT_EQ(test::runCommand(command, &output, true), 0) << output;
  ManualClock clock;
  CMja mja(clock.fn());
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(mja.open(surface, openFile(dir.file("a.mja")), false));
  EXPECT_EQ(mja.frameCount(), 2u);
  EXPECT_TRUE(mja.hasAlpha());
  EXPECT_NEAR(mja.frameDuration(), 1000.0f / 12.0f, 0.01f);
  ASSERT_EQ(surface->width(), 32);
  // The alpha frame carries the image's alpha (JPEG is lossy).
  CSurface png;
  ASSERT_FALSE(createEngineImageLoaders(std::make_shared<CFileFactory>())->load(png, frame));
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 32; x += 7) EXPECT_NEAR(channel(*surface, x, y, 24), channel(png, x, y, 24), 12) << x << "," << y;

  // A frame of another size is refused, an unreadable one too; neither
  // leaves a file behind.
  for (const std::string& second : {test::testDataPath("image/jpeg/testorig.jpg"), dir.file("none.png")}) {
    EXPECT_NE(test::runCommand(std::string(VELKORA_MJA_EXE) + " " + test::shellQuote(dir.file("b.mja")) + " " +
                                   test::shellQuote(frame) + " " + test::shellQuote(second),
                               nullptr, true),
              0)
        << second;
  }
  EXPECT_TRUE(test::readFile(dir.file("b.mja")).empty());
}

TEST(MjaTest, DamagedFilesFailToOpenOrPlayTheWholeFramesTheyHold) {
  const std::string good = makeMja(3, 30, true);
  std::string badSize = good;
  badSize[8] = '\xFF';  // the first colour size far beyond the file
  badSize[9] = badSize[10] = badSize[11] = '\x7F';
  std::string badJpeg = good;
  std::memset(&badJpeg[12], 0x55, 40);  // the first frame's JPEG broken
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
    size_t frames;
  } cases[] = {
      {"empty", "", false, 0},
      {"short header", "MJA\x01", false, 0},
      {"wrong signature", "MJB" + good.substr(3), false, 0},
      {"zero fps", good.substr(0, 4) + std::string(4, '\0') + good.substr(8), false, 0},
      {"header only", good.substr(0, 8), false, 0},
      {"size beyond the file", badSize, false, 0},
      {"broken first frame", badJpeg, false, 0},
      {"last frame cut", good.substr(0, good.size() - 10), true, 2},
      {"whole", good, true, 3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    test::writeFile(dir.file("m.mja"), c.bytes);
    CMja mja;
    EXPECT_EQ(!mja.open(std::make_shared<CSurface>(), openFile(dir.file("m.mja")), false), c.opens) << c.name;
    if (c.opens) {
      EXPECT_EQ(mja.frameCount(), c.frames) << c.name;
    }
  }
}

TEST(TheoraTest, FullRangeConversionInFixedPoint) {
  // Against the formulas in double precision: the 16.16 tables may round a
  // channel by one step at most.
  const int cases[][3] = {{0, 128, 128},  {255, 128, 128}, {128, 128, 128}, {76, 85, 255},
                          {150, 44, 21},  {29, 255, 107},  {255, 0, 255},   {16, 0, 0}};
  for (const auto& c : cases) {
    const double r = c[0] + 1.402 * (c[2] - 128);
    const double g = c[0] - 0.344 * (c[1] - 128) - 0.714 * (c[2] - 128);
    const double b = c[0] + 1.772 * (c[1] - 128);
    const uint32_t got = CTheora::convertPixel(c[0], c[1], c[2]);
    EXPECT_EQ(got >> 24, 0xFFu);
    const double expected[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
      const double clamped = expected[k] < 0 ? 0 : expected[k] > 255 ? 255 : expected[k];
      EXPECT_NEAR(static_cast<double>((got >> (16 - 8 * k)) & 0xFF), clamped, 1.0) << c[0] << "," << c[1] << "," << c[2];
    }
  }
  EXPECT_EQ(CTheora::convertPixel(128, 128, 128), 0xFF808080u);
  EXPECT_EQ(CTheora::convertPixel(255, 128, 128), 0xFFFFFFFFu);
  EXPECT_EQ(CTheora::convertPixel(0, 128, 128), 0xFF000000u);
}

class VirtualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setVirtualClock(true); }
  void TearDown() override { platform::setVirtualClock(false); }
};

using TheoraPlayTest = VirtualClockTest;

TEST_F(TheoraPlayTest, FramesFollowTheClockWithTheMaskAsAlphaAndEndOnce) {
  ManualClock clock;
  CTheora movie(clock.fn(), std::make_shared<CFileFactory>());
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(movie.open(surface, openFile(test::testDataPath("video/clip.ogv")), false));
  ASSERT_TRUE(movie.hasMask());
  EXPECT_EQ(surface->width(), 64);
  EXPECT_EQ(surface->pixelBits(), ISurface::PIXEL_A8R8G8B8);
  int completions = 0;
  movie.setCompletionHandler([&] { ++completions; });
  movie.update();
  EXPECT_GT(channel(*surface, 10, 20, 16), 200);  // red
  EXPECT_LT(channel(*surface, 10, 20, 0), 60);
  // The mask's luma is the alpha as it stands: its encoder kept video levels
  // (white 235, black 16).
  EXPECT_GE(channel(*surface, 10, 20, 24), 230);  // left half opaque
  EXPECT_LE(channel(*surface, 50, 20, 24), 20);   // right half clear
  // One frame a call (no delay margin): step to frame 20 (blue).
  for (int i = 1; i <= 20; ++i) {
    clock.now += 34;
    movie.update();
  }
  EXPECT_GT(channel(*surface, 10, 20, 0), 200);
  EXPECT_LT(channel(*surface, 10, 20, 16), 60);
  for (int i = 0; i < 40 && movie.isPlaying(); ++i) {
    clock.now += 34;
    movie.update();
  }
  // 30 frames, asked for one an update: the 31st update (at 30 x 34 ms)
  // finds the end.
  EXPECT_FALSE(movie.isPlaying());
  EXPECT_EQ(clock.now - 5000, 30u * 34u);
  EXPECT_EQ(movie.framesShown(), 30u);
  EXPECT_EQ(completions, 1);
  movie.update();
  EXPECT_EQ(completions, 1);
}

TEST_F(TheoraPlayTest, WithoutItsCompanionAMovieIsOpaqueAndADelayMarginSkipsAhead) {
  ManualClock clock;
  CTheora movie(clock.fn());  // no file factory: no companion is looked for
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(movie.open(surface, openFile(test::testDataPath("video/clip.ogv")), false));
  EXPECT_FALSE(movie.hasMask());
  EXPECT_EQ(surface->pixelBits(), ISurface::PIXEL_X8R8G8B8);
  movie.setDelayMargin(0);
  movie.update();
  clock.now += 700;  // frame 21 is due: the margin lets the player jump there
  movie.update();
  EXPECT_GT(channel(*surface, 10, 20, 0), 200);  // blue already
  EXPECT_LT(movie.framesShown(), 5u);
}

TEST_F(TheoraPlayTest, DamagedClipsFailToOpenOrEnd) {
  TempDir dir;
  const std::string bytes = test::readFile(test::testDataPath("video/clip.ogv"));
  std::vector<std::string> copies;
  for (size_t cut : {size_t{30}, size_t{200}, bytes.size() / 2, bytes.size() - 5}) copies.push_back(bytes.substr(0, cut));
  std::string scribbled = bytes;
  for (size_t i = 300; i < bytes.size(); i += 61) scribbled[i] = static_cast<char>(scribbled[i] ^ 0x33);
  copies.push_back(scribbled);
  for (const std::string& copy : copies) {
    test::writeFile(dir.file("c.ogv"), copy);
    ManualClock clock;
    CTheora movie(clock.fn());
    if (movie.open(std::make_shared<CSurface>(), openFile(dir.file("c.ogv")), false)) continue;
    for (int i = 0; i < 100 && movie.isPlaying(); ++i) {
      clock.now += 34;
      movie.update();
    }
    EXPECT_FALSE(movie.isPlaying()) << copy.size();
  }
}

TEST_F(TheoraPlayTest, NotATheoraFileFailsToOpen) {
  TempDir dir;
  test::writeFile(dir.file("x.ogv"), makeMja(2));
  CTheora movie;
  EXPECT_TRUE(movie.open(std::make_shared<CSurface>(), openFile(dir.file("x.ogv")), false));
  EXPECT_TRUE(movie.open(std::make_shared<CSurface>(), openFile(test::testDataPath("video/movie.webm")), false));
}

TEST(VideoTest, VolumeSettingToAttenuation) {
  const std::pair<int, int> cases[] = {{1000, 0}, {5000, 0}, {500, -602}, {100, -2000}, {1, -6000}, {0, -10000},
                                       {-3, -10000}};
  for (const auto& c : cases) EXPECT_EQ(CVideo::attenuationFromVolume(c.first), c.second) << c.first;
}

// Plays a movie to its end on a manual clock, mixing its sound; returns the
// mixed samples.
std::vector<int16_t> playToEnd(CVideo& video, ManualClock& clock, const std::shared_ptr<CSoundMixer>& mixer) {
  std::vector<int16_t> mixed;
  for (int frame = 0; frame < 600 && video.isPlaying(); ++frame) {
    video.update();
    // 1/60 s of output per frame, as the null device pulls it.
    std::vector<int16_t> out(735 * 2);
    mixer->mix(out.data(), 735);
    mixed.insert(mixed.end(), out.begin(), out.end());
    clock.now += 16 + (frame % 3 == 0 ? 1 : 0);
  }
  return mixed;
}

TEST(VideoTest, WebmAndMp4PlayToTheEndWithTheirSound) {
  for (const char* name : {"video/movie.webm", "video/movie.mp4"}) {
    ManualClock clock;
    auto mixer = CSoundMixer::create();
    CMemoryRenderer renderer(640, 480);
    CVideo video(clock.fn());
    ASSERT_FALSE(video.open(openFile(test::testDataPath(name)), renderer, 640, 480, mixer, 0)) << name;
    EXPECT_EQ(video.width(), 64);
    const uint32_t start = clock.now;
    std::vector<int16_t> mixed = playToEnd(video, clock, mixer);
    EXPECT_FALSE(video.isPlaying()) << name;
    EXPECT_GE(clock.now - start, 950u) << name;
    EXPECT_LE(clock.now - start, 1700u) << name;
    EXPECT_GE(video.framesShown(), 25u) << name;
    int16_t peak = 0;
    for (int16_t s : mixed) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 2000) << name;
  }
}

// Cut and scribbled-over copies of a movie: each either fails to open or
// plays to an end, without a crash (the sanitizer build checks the rest).
std::vector<std::string> damagedCopies(const std::string& bytes) {
  std::vector<std::string> out;
  for (size_t cut : {size_t{0}, size_t{20}, bytes.size() / 3, bytes.size() - 7}) out.push_back(bytes.substr(0, cut));
  std::string scribbled = bytes;
  for (size_t i = bytes.size() / 4; i < bytes.size(); i += 97) scribbled[i] = static_cast<char>(scribbled[i] ^ 0x5A);
  out.push_back(scribbled);
  return out;
}

TEST(VideoTest, DamagedMoviesFailToOpenOrEndEarly) {
  TempDir dir;
  for (const char* name : {"movie.webm", "movie.mp4", "clip.ogv"}) {
    const std::string bytes = test::readFile(test::testDataPath(std::string("video/") + name));
    ASSERT_FALSE(bytes.empty());
    for (const std::string& copy : damagedCopies(bytes)) {
      test::writeFile(dir.file(name), copy);
      ManualClock clock;
      auto mixer = CSoundMixer::create();
      CMemoryRenderer renderer(64, 48);
      CVideo video(clock.fn());
      if (video.open(openFile(dir.file(name)), renderer, 64, 48, mixer, 0)) continue;  // refused: fine
      playToEnd(video, clock, mixer);
      EXPECT_FALSE(video.isPlaying()) << name << " " << copy.size();
    }
  }
}

}  // namespace
}  // namespace velkora
