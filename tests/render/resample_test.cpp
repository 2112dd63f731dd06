// Layer resampling into intermediate images: exact identity and whole-pixel
// moves, bilinear weights at known sample points, rotations, masks, colour
// filters, the transition alpha and reuse of a built image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "render/blend.h"
#include "render/resample.h"
#include "render/surface.h"

namespace velkora {
namespace {

constexpr int X8 = ISurface::PIXEL_X8R8G8B8;
constexpr int A8 = ISurface::PIXEL_A8R8G8B8;
constexpr int G8 = ISurface::PIXEL_A8;

uint32_t at(const ISurface& s, int x, int y) { return static_cast<uint32_t>(s.pixel(x, y)); }

void put(ISurface& s, int x, int y, uint32_t v) {
  if (s.bytesPerPixel() == 1) {
    s.scanline(y)[x] = static_cast<uint8_t>(v);
  } else {
    std::memcpy(s.scanline(y) + x * 4, &v, 4);
  }
}

// w x h pixels with distinct values: 0xFF000000 | row << 16 | column << 8 | index.
void pattern(CSurface& s, int w, int h, int format = A8) {
  ASSERT_FALSE(s.create(w, h, format));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      put(s, x, y, 0xFF000000u | static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x) << 8 |
                       static_cast<uint32_t>(y * w + x + 1));
}

SAffine translation(float x, float y) {
  SAffine m;
  m.tx = x;
  m.ty = y;
  return m;
}

TEST(ResampleTest, TranslationWithoutMaskOrFilterDrawsTheSurfaceItself) {
  CSurface surface;
  pattern(surface, 4, 3);
  SSoftwareLayerInput input;
  input.surface = &surface;
  input.world = translation(3.4f, 2.6f);
  EXPECT_FALSE(needsSoftwareImage(input));
  const SSoftwareDraw draw = directSoftwareDraw(input);
  EXPECT_EQ(&surface, draw.image);
  EXPECT_EQ(3, draw.x);  // rounded to the nearest pixel
  EXPECT_EQ(3, draw.y);
  EXPECT_EQ(0, draw.from.left);
  EXPECT_EQ(4, draw.from.width);
  EXPECT_EQ(3, draw.from.height);

  // A clip draws its rectangle, cut to the surface.
  input.clipLeft = 1;
  input.clipTop = -1;
  input.clipWidth = 10;
  input.clipHeight = 2;
  const SSoftwareDraw clipped = directSoftwareDraw(input);
  EXPECT_EQ(1, clipped.from.left);
  EXPECT_EQ(0, clipped.from.top);
  EXPECT_EQ(3, clipped.from.width);
  EXPECT_EQ(1, clipped.from.height);
  EXPECT_EQ(3, clipped.x);
  EXPECT_EQ(4, clipped.y);  // local row 1 is surface row 0
}

TEST(ResampleTest, IdentityAndWholePixelMovesAreExact) {
  CSurface surface, mask;
  pattern(surface, 5, 4);
  ASSERT_FALSE(mask.create(5, 4, G8));
  mask.fill(255);
  for (const SAffine& world : {translation(0, 0), translation(7, -3)}) {
    SSoftwareLayerInput input;
    input.surface = &surface;
    input.mask = &mask;  // forces the intermediate image
    input.world = world;
    ASSERT_TRUE(needsSoftwareImage(input));
    auto image = buildSoftwareImage(input);
    ASSERT_TRUE(image);
    EXPECT_EQ(static_cast<int>(world.tx), image->originX);
    EXPECT_EQ(static_cast<int>(world.ty), image->originY);
    ASSERT_EQ(5, image->width());
    ASSERT_EQ(4, image->height());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(at(surface, x, y), at(*image, x, y)) << x << "," << y;
  }
}

// Grey levels in one channel make the weights easy to check by hand.
void greyQuad(CSurface& s, int p00, int p10, int p01, int p11) {
  ASSERT_FALSE(s.create(2, 2, X8));
  put(s, 0, 0, 0x010101u * static_cast<uint32_t>(p00));
  put(s, 1, 0, 0x010101u * static_cast<uint32_t>(p10));
  put(s, 0, 1, 0x010101u * static_cast<uint32_t>(p01));
  put(s, 1, 1, 0x010101u * static_cast<uint32_t>(p11));
}

TEST(ResampleTest, DoubleScaleSamplesAtQuarterPixels) {
  CSurface surface;
  greyQuad(surface, 0, 100, 200, 40);
  SSoftwareLayerInput input;
  input.surface = &surface;
  input.world.a = 2.0f;
  input.world.d = 2.0f;
  auto image = buildSoftwareImage(input);
  ASSERT_TRUE(image);
  ASSERT_EQ(4, image->width());
  ASSERT_EQ(4, image->height());
  EXPECT_EQ(A8, image->pixelBits());
  // Target centre x + 0.5 maps to (x + 0.5) / 2; the sample point is half a
  // pixel less: -0.25, 0.25, 0.75, 1.25. The outer ones leave the 2 x 2
  // neighbourhood and take the nearest pixel.
  struct Expect {
    int x, y, value;
  };
  const Expect cases[] = {
      {0, 0, 0},   // nearest (0, 0)
      {3, 3, 40},  // nearest (1, 1)
      {3, 0, 100}, // nearest (1, 0)
      // fx = fy = 64: w11 = 16, w10 = 48, w01 = 48, w00 = 144;
      // (0 * 144 + 100 * 48 + 200 * 48 + 40 * 16) >> 8 = 15040 >> 8 = 58
      {1, 1, 58},
      // fx = 192, fy = 64: w11 = 48, w10 = 144, w01 = 16, w00 = 48;
      // (100 * 144 + 200 * 16 + 40 * 48) >> 8 = 19520 >> 8 = 76
      {2, 1, 76},
      // fx = fy = 192: w11 = 144, w10 = 48, w01 = 48, w00 = 16;
      // (100 * 48 + 200 * 48 + 40 * 144) >> 8 = 20160 >> 8 = 78
      {2, 2, 78},
  };
  for (const Expect& e : cases) {
    EXPECT_EQ(0xFF000000u | 0x010101u * static_cast<uint32_t>(e.value), at(*image, e.x, e.y)) << e.x << "," << e.y;
  }
}

TEST(ResampleTest, HalfPixelShiftAveragesNeighbours) {
  CSurface surface, mask;
  ASSERT_FALSE(surface.create(3, 2, X8));
  for (int y = 0; y < 2; ++y) {
    put(surface, 0, y, 0x000000);
    put(surface, 1, y, 0x646464);  // 100
    put(surface, 2, y, 0xC8C8C8);  // 200
  }
  ASSERT_FALSE(mask.create(3, 2, G8));
  mask.fill(255);
  SSoftwareLayerInput input;
  input.surface = &surface;
  input.mask = &mask;
  input.world = translation(0.5f, 0.0f);
  auto image = buildSoftwareImage(input);
  ASSERT_TRUE(image);
  // Box [0.5, 3.5) -> pixels 0..3. Centre 0.5 maps to local 0: sample -0.5,
  // nearest pixel 0. Centre 1.5 -> sample 0.5: fx = 128 between 0 and 100.
  // Centre 2.5 -> between 100 and 200. Centre 3.5 -> local 3: outside.
  ASSERT_EQ(4, image->width());
  EXPECT_EQ(0xFF000000u, at(*image, 0, 0));
  EXPECT_EQ(0xFF323232u, at(*image, 1, 0));  // (0 * 128 + 100 * 128) >> 8 = 50
  EXPECT_EQ(0xFF969696u, at(*image, 2, 0));  // (100 * 128 + 200 * 128) >> 8 = 150
  EXPECT_EQ(0u, at(*image, 3, 0));           // transparent
}

TEST(ResampleTest, QuarterTurnsLandOnWholePixels) {
  CSurface surface;
  pattern(surface, 3, 2);
  SSoftwareLayerInput input;
  input.surface = &surface;
  // 90 degrees clockwise on screen: (x, y) -> (-y, x), then moved right by
  // the image height so that it starts at x = 0.
  input.world.a = 0.0f;
  input.world.b = -1.0f;
  input.world.c = 1.0f;
  input.world.d = 0.0f;
  input.world.tx = 2.0f;
  auto image = buildSoftwareImage(input);
  ASSERT_TRUE(image);
  EXPECT_EQ(0, image->originX);
  EXPECT_EQ(0, image->originY);
  ASSERT_EQ(2, image->width());
  ASSERT_EQ(3, image->height());
  // Target (X, Y) shows source (Y, 1 - X).
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(at(surface, y, 1 - x), at(*image, x, y)) << x << "," << y;

  // Half a turn about the centre of a 4 x 4 image is a point mirror.
  CSurface square;
  pattern(square, 4, 4);
  input.surface = &square;
  input.world.a = -1.0f;
  input.world.b = 0.0f;
  input.world.c = 0.0f;
  input.world.d = -1.0f;
  input.world.tx = 4.0f;
  input.world.ty = 4.0f;
  auto turned = buildSoftwareImage(input);
  ASSERT_TRUE(turned);
  ASSERT_EQ(4, turned->width());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(square, 3 - x, 3 - y), at(*turned, x, y)) << x << "," << y;
}

TEST(ResampleTest, RotationLeavesCornersClearAndKeyFillsThemInColourKeyMode) {
  CSurface surface;
  ASSERT_FALSE(surface.create(10, 10, X8));
  surface.fill(0x00FFFFFF);
  SSoftwareLayerInput input;
  input.surface = &surface;
  // 45 degrees about the origin.
  const float k = 0.70710678f;
  input.world.a = k;
  input.world.b = -k;
  input.world.c = k;
  input.world.d = k;
  auto image = buildSoftwareImage(input);
  ASSERT_TRUE(image);
  // The diagonal of 10 * sqrt(2) = 14.14 pixels: box -7.07..7.07 by
  // 0..14.14, in whole pixels -8..8 by 0..15.
  EXPECT_EQ(-8, image->originX);
  EXPECT_EQ(0, image->originY);
  EXPECT_EQ(16, image->width());
  EXPECT_EQ(15, image->height());
  EXPECT_EQ(0u, at(*image, 0, 0));                   // top-left corner of the box: outside
  EXPECT_EQ(0xFFFFFFFFu, at(*image, 8, 7));          // the middle: inside, opaque
  input.mode = kBlendColorKey;
  input.keyColor = 0x123456;
  auto keyed = buildSoftwareImage(input);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(0x00123456u, at(*keyed, 0, 0));
  EXPECT_EQ(0xFFFFFFFFu, at(*keyed, 8, 7));
}

TEST(ResampleTest, MaskMultipliesAlphaAndFiltersApplyInOrder) {
  CSurface surface, mask;
  ASSERT_FALSE(surface.create(2, 1, A8));
  put(surface, 0, 0, 0xFFC86432);  // R 200, G 100, B 50
  put(surface, 1, 0, 0x80C86432);
  ASSERT_FALSE(mask.create(2, 1, G8));
  put(mask, 0, 0, 128);
  put(mask, 1, 0, 255);
  SSoftwareLayerInput input;
  input.surface = &surface;
  input.mask = &mask;
  auto image = buildSoftwareImage(input);
  ASSERT_TRUE(image);
  EXPECT_EQ(0x80C86432u, at(*image, 0, 0));  // (255 * 128 + 127) / 255 = 128
  EXPECT_EQ(0x80C86432u, at(*image, 1, 0));  // 128 * 255 / 255

  struct FilterCase {
    SColorFilters filters;
    uint32_t expected;
  };
  // grey = trunc(0.586611 * 100 + 0.298912 * 200 + 0.114478 * 50) = trunc(124.17) = 124
  // multiply 0x80FF00: R (200 * 128 + 127) / 255 = 100, G 100, B 0
  const FilterCase cases[] = {
      {{true, false, 0}, 0xFF7C7C7C},
      {{false, true, 0}, 0xFF379BCD},
      {{true, true, 0}, 0xFF838383},  // grey first, then 255 - 124 = 131
      {{false, false, 0x80FF00}, 0xFF646400},
  };
  for (const FilterCase& c : cases) {
    SSoftwareLayerInput filtered;
    filtered.surface = &surface;
    filtered.filters = c.filters;
    filtered.world = translation(2, 3);
    ASSERT_TRUE(needsSoftwareImage(filtered));
    auto out = buildSoftwareImage(filtered);
    ASSERT_TRUE(out);
    EXPECT_EQ(2, out->originX);
    EXPECT_EQ(3, out->originY);
    EXPECT_EQ(c.expected, at(*out, 0, 0));
    EXPECT_EQ(A8, out->pixelBits());
  }
}

TEST(ResampleTest, TransitionAlphaFollowsVagueAndStep) {
  CSurface mask, out;
  const int values[] = {0, 90, 91, 100, 109, 110, 255};
  ASSERT_FALSE(mask.create(7, 1, G8));
  for (int i = 0; i < 7; ++i) put(mask, i, 0, static_cast<uint32_t>(values[i]));
  // vague 10, step 100: 255 up to 90, 0 from 110, between
  // floor((110 - m) * 256 / 20): 91 -> 243, 100 -> 128, 109 -> 12.
  ASSERT_FALSE(buildTransitionAlpha(mask, 10, 100, out));
  const int expected[] = {255, 255, 243, 128, 12, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], at(out, i, 0)) << values[i];
  // vague 0: a hard edge at the step.
  ASSERT_FALSE(buildTransitionAlpha(mask, 0, 100, out));
  const int hard[] = {255, 255, 255, 255, 0, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(hard[i], at(out, i, 0)) << values[i];
  // A 32-bit mask is read through its alpha byte.
  CSurface colour;
  ASSERT_FALSE(colour.create(1, 1, A8));
  put(colour, 0, 0, 0x64FFFFFF);  // alpha 100
  ASSERT_FALSE(buildTransitionAlpha(colour, 10, 100, out));
  EXPECT_EQ(128u, at(out, 0, 0));
}

TEST(ResampleTest, BuiltImageIsReusedOnWholePixelMovesOnly) {
  CSurface surface;
  pattern(surface, 6, 6);
  SSoftwareLayerInput input;
  input.surface = &surface;
  input.world.a = 2.0f;
  input.world.d = 2.0f;
  auto first = buildSoftwareImage(input);
  ASSERT_TRUE(first);
  input.world.tx = 5.0f;
  input.world.ty = -2.0f;
  auto moved = buildSoftwareImage(input, first);
  EXPECT_EQ(first, moved);
  EXPECT_EQ(5, moved->originX);
  EXPECT_EQ(-2, moved->originY);
  input.world.tx = 5.5f;
  auto rebuilt = buildSoftwareImage(input, moved);
  EXPECT_NE(moved, rebuilt);
  input.world.a = 3.0f;
  EXPECT_NE(rebuilt, buildSoftwareImage(input, rebuilt));
}

TEST(ResampleTest, ImagesAreCutToTheTargetArea) {
  CSurface surface;
  pattern(surface, 100, 100);
  SSoftwareLayerInput input;
  input.surface = &surface;
  input.world.a = 50.0f;  // 5000 x 5000 pixels
  input.world.d = 50.0f;
  input.world.tx = -100.0f;
  input.bounds = {0, 0, 64, 48};
  auto image = buildSoftwareImage(input);
  ASSERT_TRUE(image);
  EXPECT_EQ(0, image->originX);
  EXPECT_EQ(0, image->originY);
  EXPECT_EQ(64, image->width());
  EXPECT_EQ(48, image->height());
  // Target x 0 is local 100 / 50 = 2.01: source column 2.
  EXPECT_EQ(at(surface, 2, 0) & 0x00FFFF00u, at(*image, 0, 0) & 0x00FFFF00u);
  // A cut image is not reused at another position.
  input.world.tx = -150.0f;
  EXPECT_NE(image, buildSoftwareImage(input, image));
}

TEST(ResampleTest, SingularMatrixOrEmptyClipDrawsNothing) {
  CSurface surface;
  pattern(surface, 4, 4);
  SSoftwareLayerInput input;
  input.surface = &surface;
  input.world.a = 0.0f;
  EXPECT_FALSE(buildSoftwareImage(input));
  input.world = SAffine();
  input.filters.negative = true;
  input.clipLeft = 10;
  input.clipWidth = 2;
  input.clipHeight = 2;
  EXPECT_FALSE(buildSoftwareImage(input));
}

// The vector and the plain bilinear give the same bytes on random images
// under an arbitrary rotation and scale, with and without alpha.
TEST(ResampleTest, SimdMatchesScalar) {
  if (!blendSimdAvailable()) GTEST_SKIP() << "no SIMD routines in this build";
  std::mt19937 rng(99);
  for (int format : {X8, A8}) {
    CSurface surface;
    ASSERT_FALSE(surface.create(53, 31, format));
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 53; ++x) put(surface, x, y, rng());
    SSoftwareLayerInput input;
    input.surface = &surface;
    input.world.a = 1.3f * 0.9659258f;
    input.world.b = -1.1f * 0.2588190f;
    input.world.c = 1.3f * 0.2588190f;
    input.world.d = 1.1f * 0.9659258f;
    input.world.tx = 7.25f;
    input.world.ty = -3.5f;
    setBlendPath(BlendPath::Scalar);
    auto plain = buildSoftwareImage(input);
    setBlendPath(defaultBlendPath());
    auto vector = buildSoftwareImage(input);
    ASSERT_TRUE(plain && vector);
    ASSERT_EQ(plain->width(), vector->width());
    ASSERT_EQ(plain->height(), vector->height());
    for (int y = 0; y < plain->height(); ++y)
      ASSERT_EQ(0, std::memcmp(plain->scanline(y), vector->scanline(y), plain->pitch())) << "row " << y;
  }
}

}  // namespace
}  // namespace velkora
