// Software blend routines: the per-mode formulas on hand-computed values,
// clipping, and the SIMD routines against the plain ones.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/blend.h"
#include "render/surface.h"

namespace velkora {
namespace {

constexpr int X8 = ISurface::PIXEL_X8R8G8B8;
constexpr int A8 = ISurface::PIXEL_A8R8G8B8;
constexpr int G8 = ISurface::PIXEL_A8;

// Restores the process-wide path after each test.
class BlendTest : public ::testing::Test {
 protected:
  void TearDown() override { setBlendPath(defaultBlendPath()); }
};

// Every path this build and processor can run, the plain one first.
std::vector<BlendPath> availablePaths() {
  std::vector<BlendPath> paths{BlendPath::Scalar};
  if (blendSimdAvailable()) paths.push_back(BlendPath::Simd);
  if (blendAvx2Available()) paths.push_back(BlendPath::Avx2);
  return paths;
}

const char* pathName(BlendPath path) {
  switch (path) {
    case BlendPath::Simd: return "sse2";
    case BlendPath::Avx2: return "avx2";
    default: return "scalar";
  }
}

uint32_t at(const ISurface& s, int x, int y) { return static_cast<uint32_t>(s.pixel(x, y)); }

void fillWith(CSurface& s, int w, int h, int format, uint32_t value) {
  ASSERT_FALSE(s.create(w, h, format));
  s.fill(value);
}

struct Case {
  const char* name;
  int targetFormat;
  uint32_t target;
  int sourceFormat;
  uint32_t source;  // an 8-bit source uses the low byte
  int mode;
  int alpha;
  uint32_t key;
  uint32_t expected;
};

// Every expected value below is worked out from the formulas by hand; the
// arithmetic is in the comments. Shifts of negative values floor.
const Case kCases[] = {
    // --- targets without alpha: the fourth byte is never written (0x4D).
    // normal, opaque source, a = 255: copy.
    {"normal/opaque/255", X8, 0x4D1E140A, X8, 0x99006400 | 0xC8, kBlendNormal, 255, 0, 0x4D0064C8},
    // 0 + (128 * 255 >> 8) = 127
    {"normal/opaque/128 white on black", X8, 0x4D000000, X8, 0xFFFFFFFF, kBlendNormal, 128, 0, 0x4D7F7F7F},
    // 255 + (128 * -255 >> 8) = 255 - 128 = 127
    {"normal/opaque/128 black on white", X8, 0x4DFFFFFF, X8, 0x00000000, kBlendNormal, 128, 0, 0x4D7F7F7F},
    // 0 + (128 * 255 >> 8) = 127
    {"normal/alpha/255 half", X8, 0x4D000000, A8, 0x80FFFFFF, kBlendNormal, 255, 0, 0x4D7F7F7F},
    // 0 + (255 * 255 >> 8) = 254: an opaque source pixel with alpha does not quite cover
    {"normal/alpha/255 opaque", X8, 0x4D000000, A8, 0xFFFFFFFF, kBlendNormal, 255, 0, 0x4DFEFEFE},
    // 255 + (255 * -255 >> 8) = 255 - 255 = 0
    {"normal/alpha/255 black", X8, 0x4DFFFFFF, A8, 0xFF000000, kBlendNormal, 255, 0, 0x4D000000},
    // (128 * 255 >> 8) = 127; 0 + (255 * 127 >> 8) = 126
    {"normal/alpha/128", X8, 0x4D000000, A8, 0xFFFFFFFF, kBlendNormal, 128, 0, 0x4D7E7E7E},
    // sa = 0: skipped
    {"normal/alpha/clear", X8, 0x4D102030, A8, 0x00FFFFFF, kBlendNormal, 255, 0, 0x4D102030},
    // min(255, 200 + 100), min(255, 10 + 20)
    {"add/opaque/255", X8, 0x4DC80A0A, X8, 0x00641414, kBlendAdd, 255, 0, 0x4DFF1E1E},
    // 10 + (128 * 255 >> 8) = 137
    {"add/opaque/128", X8, 0x4D0A0A0A, X8, 0x00FFFFFF, kBlendAdd, 128, 0, 0x4D898989},
    // 10 + (200 * 128 >> 8) = 110
    {"add/alpha/255", X8, 0x4D0A0A0A, A8, 0x80C8C8C8, kBlendAdd, 255, 0, 0x4D6E6E6E},
    // 128 * 200 >> 8 = 100; 10 + (128 * 100 >> 8) = 60
    {"add/alpha/128", X8, 0x4D0A0A0A, A8, 0x80C8C8C8, kBlendAdd, 128, 0, 0x4D3C3C3C},
    // 128 * 200 >> 8 = 100
    {"multiply/opaque/255", X8, 0x4DC8C8C8, X8, 0x00808080, kBlendMultiply, 255, 0, 0x4D646464},
    // 200 * (255 - (128 * 255 >> 8)) >> 8 = 200 * 128 >> 8 = 100
    {"multiply/opaque/128", X8, 0x4DC8C8C8, X8, 0x00000000, kBlendMultiply, 128, 0, 0x4D646464},
    // 200 * (255 - (255 * 128 >> 8)) >> 8 = 200 * 128 >> 8 = 100
    {"multiply/alpha/255", X8, 0x4DC8C8C8, A8, 0x80000000, kBlendMultiply, 255, 0, 0x4D646464},
    // 128 * 255 >> 8 = 127; 255 * 127 >> 8 = 126; 200 * 129 >> 8 = 100
    {"multiply/alpha/128", X8, 0x4DC8C8C8, A8, 0xFF000000, kBlendMultiply, 128, 0, 0x4D646464},
    // sa = 0 is skipped (the formula would give 200 * 255 >> 8 = 199)
    {"multiply/alpha/clear", X8, 0x4DC8C8C8, A8, 0x00000000, kBlendMultiply, 255, 0, 0x4DC8C8C8},
    // 100 + 100 - (10000 >> 8) = 161; 255 + 255 - 254 = 256 -> 255
    {"screen/opaque/255", X8, 0x4D6464FF, X8, 0x006464FF, kBlendScreen, 255, 0, 0x4DA1A1FF},
    // t = 128 * 200 >> 8 = 100 -> 161
    {"screen/opaque/128", X8, 0x4D646464, X8, 0x00C8C8C8, kBlendScreen, 128, 0, 0x4DA1A1A1},
    // t = 200 * 128 >> 8 = 100 -> 161
    {"screen/alpha/255", X8, 0x4D646464, A8, 0x80C8C8C8, kBlendScreen, 255, 0, 0x4DA1A1A1},
    // t = 255 * (128 * 255 >> 8) >> 8 = 255 * 127 >> 8 = 126; 0 + 126 - 0
    {"screen/alpha/128", X8, 0x4D000000, A8, 0xFFFFFFFF, kBlendScreen, 128, 0, 0x4D7E7E7E},
    // key colour skipped; others copied; alpha of the source not used
    {"key/opaque/255 key", X8, 0x4D010203, X8, 0x0000FF00, kBlendColorKey, 255, 0x00FF00, 0x4D010203},
    {"key/opaque/255 other", X8, 0x4D010203, X8, 0x0000FF01, kBlendColorKey, 255, 0x00FF00, 0x4D00FF01},
    {"key/alpha/255 clear source", X8, 0x4D000000, A8, 0x00463C32, kBlendColorKey, 255, 0x00FF00, 0x4D463C32},
    // 0 + ((255 - 0) * 128 >> 8) = 127
    {"key/opaque/128", X8, 0x4D000000, X8, 0x00FFFFFF, kBlendColorKey, 128, 0x00FF00, 0x4D7F7F7F},
    // an 8-bit source: not drawn, except as grey in colour-key mode
    {"grey/normal", X8, 0x4D010203, G8, 0x5A, kBlendNormal, 255, 0, 0x4D010203},
    {"grey/add", X8, 0x4D010203, G8, 0x5A, kBlendAdd, 255, 0, 0x4D010203},
    {"grey/key drawn", X8, 0x4D010203, G8, 0x5A, kBlendColorKey, 255, 0x000000, 0x4D5A5A5A},
    {"grey/key skipped", X8, 0x4D010203, G8, 0x5A, kBlendColorKey, 255, 0x5A5A5A, 0x4D010203},
    // unknown modes draw as normal
    {"mode 9 as normal", X8, 0x4D000000, X8, 0x00FFFFFF, 9, 128, 0, 0x4D7F7F7F},

    // --- targets with alpha.
    // αs = 255: opaque copy, alpha 255
    {"A normal/opaque/255", A8, 0x281E140A, X8, 0x990064C8, kBlendNormal, 255, 0, 0xFF0064C8},
    // αs = 128, αd = 255: αo = 128 + (255 * 127 >> 8) = 254;
    // (128 * 200 >> 8) + ((127 * 255 >> 8) * 100 >> 8) = 100 + 49 = 149; 149 / (254 / 255) = 149.59
    {"A normal/opaque/128 on opaque", A8, 0xFF646464, X8, 0x00C8C8C8, kBlendNormal, 128, 0, 0xFE959595},
    // αd = 0: αo = 128; 100 / (128 / 255) = 199.2
    {"A normal/opaque/128 on clear", A8, 0x00646464, X8, 0x00C8C8C8, kBlendNormal, 128, 0, 0x80C7C7C7},
    // single precision: l = 127/255, αo = 255 l + 128 = 255, (128/255 * 255) / 1 = 128
    {"A normal/alpha/255 float", A8, 0xFF000000, A8, 0x80FFFFFF, kBlendNormal, 255, 0, 0xFF808080},
    // αd = 0: αo = 128; (128/255 * 255) / (128/255) = 254.99998 -> 254
    {"A normal/alpha/255 float on clear", A8, 0x00000000, A8, 0x80FFFFFF, kBlendNormal, 255, 0, 0x80FEFEFE},
    // l = 191/255, αo = 128 l + 64 = 159.87; (64/255*100 + 128/255*l*200) / (αo/255) = 159.97
    {"A normal/alpha/255 float mixed", A8, 0x80C8C8C8, A8, 0x40646464, kBlendNormal, 255, 0, 0x9F9F9F9F},
    // αs = 255 * 128 >> 8 = 127, αd = 0: αo = 127; (127 * 255 >> 8) = 126; 126 / (127/255) = 252.99
    {"A normal/alpha/128", A8, 0x00000000, A8, 0xFFFFFFFF, kBlendNormal, 128, 0, 0x7FFCFCFC},
    // αs = 1 * 128 >> 8 = 0: nothing changes
    {"A normal/alpha/128 vanishing", A8, 0xFF646464, A8, 0x01FFFFFF, kBlendNormal, 128, 0, 0xFF646464},
    {"A normal/alpha/clear", A8, 0x40646464, A8, 0x00FFFFFF, kBlendNormal, 255, 0, 0x40646464},
    // αs = 255, αd = 255, no division: ((255 * 255 >> 8) * min(255, 300) >> 8) = 254 * 255 >> 8 = 253
    {"A add/opaque/255 on opaque", A8, 0xFF646464, X8, 0x00C8C8C8, kBlendAdd, 255, 0, 0xFFFDFDFD},
    // αs = 255, αd = 0: ((255 * 255 >> 8) * 200 >> 8) = 254 * 200 >> 8 = 198
    {"A add/opaque/255 on clear", A8, 0x00646464, X8, 0x00C8C8C8, kBlendAdd, 255, 0, 0xFFC6C6C6},
    // αs = 128, αd = 255: αo = 254; B = 128 * 200 >> 8 = 100;
    // (128*255>>8 = 127) * 100 >> 8 = 49, + 0, + (127*255>>8 = 126) * 200 >> 8 = 98 -> 147 / (254/255) = 147.58
    {"A multiply/alpha/255", A8, 0xFFC8C8C8, A8, 0x80808080, kBlendMultiply, 255, 0, 0xFE939393},
    // αs = 128, αd = 128: αo = 128 + (128 * 127 >> 8) = 191; B = 200 - 39 = 161;
    // (64 * 161 >> 8) + (63 * 100 >> 8) + (63 * 100 >> 8) = 40 + 24 + 24 = 88; 88 / (191/255) = 117.49
    {"A screen/opaque/128", A8, 0x80646464, X8, 0x00646464, kBlendScreen, 128, 0, 0xBF757575},
    // colour key: key pixels skipped, others as normal
    {"A key/opaque/255 key", A8, 0x40646464, X8, 0x00123456, kBlendColorKey, 255, 0x123456, 0x40646464},
    {"A key/alpha/255 other", A8, 0xFF000000, A8, 0x80FFFFFF, kBlendColorKey, 255, 0x123456, 0xFF808080},
    {"A grey/key drawn", A8, 0x00000000, G8, 0x5A, kBlendColorKey, 255, 0x000001, 0xFF5A5A5A},
    {"A grey/normal", A8, 0x00000000, G8, 0x5A, kBlendNormal, 255, 0, 0x00000000},
};

TEST_F(BlendTest, FormulasOnHandComputedValues) {
  for (BlendPath path : availablePaths()) {
    setBlendPath(path);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " (" + pathName(path) + ")");
      // Fifteen pixels: eight through the AVX2 loop, four through the SSE2
      // one, three through the row tail.
      CSurface target, source;
      fillWith(target, 15, 2, c.targetFormat, c.target);
      fillWith(source, 15, 2, c.sourceFormat, c.source);
      blendImage(target, 0, 0, source, SBlendRect::of(source), c.mode, c.alpha, c.key);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 15; ++x) EXPECT_EQ(c.expected, at(target, x, y)) << x << "," << y;
    }
  }
}

TEST_F(BlendTest, AddSaturates) {
  CSurface target, source;
  fillWith(target, 1, 1, X8, 0x00F0F0F0);
  fillWith(source, 1, 1, X8, 0x00202020);
  blendImage(target, 0, 0, source, SBlendRect::of(source), kBlendAdd, 255);
  EXPECT_EQ(0x00FFFFFFu, at(target, 0, 0));
}

TEST_F(BlendTest, LayerAlphaRoundsHalfUp) {
  EXPECT_EQ(0, layerAlpha255(0.0f));
  EXPECT_EQ(0, layerAlpha255(0.0019f));
  EXPECT_EQ(128, layerAlpha255(0.5f));
  EXPECT_EQ(255, layerAlpha255(1.0f));
  EXPECT_EQ(255, layerAlpha255(2.0f));
  EXPECT_EQ(0, layerAlpha255(-1.0f));
}

TEST_F(BlendTest, ClipsToSourceAndTarget) {
  CSurface target, source;
  fillWith(target, 4, 3, X8, 0);
  ASSERT_FALSE(source.create(3, 3, X8));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t v = 0x00010101u * static_cast<uint32_t>(10 * y + x + 1);
      std::memcpy(source.scanline(y) + x * 4, &v, 4);
    }
  // Placed at (-1, 2): only source column 1..2 of row 0 lands, at (0..1, 2).
  EXPECT_TRUE(blendImage(target, -1, 2, source, SBlendRect::of(source), kBlendNormal, 255));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t expected = 0;
      if (y == 2 && x < 2) expected = 0x00010101u * static_cast<uint32_t>(x + 2);
      EXPECT_EQ(expected, at(target, x, y)) << x << "," << y;
    }
  // A source rectangle reaching outside the source is cut to it.
  fillWith(target, 4, 3, X8, 0);
  EXPECT_TRUE(blendImage(target, 0, 0, source, SBlendRect{2, -1, 5, 2}, kBlendNormal, 255));
  EXPECT_EQ(0x00030303u, at(target, 0, 1));  // source (2, 0) lands one row down
  EXPECT_EQ(0u, at(target, 0, 0));
  EXPECT_EQ(0u, at(target, 1, 1));
  // Entirely outside: nothing.
  EXPECT_FALSE(blendImage(target, 4, 0, source, SBlendRect::of(source), kBlendNormal, 255));
  EXPECT_FALSE(blendImage(target, 0, 0, source, SBlendRect::of(source), kBlendNormal, 0));
}

// The same random images through the plain and every vector path, for
// every mode, both target kinds, every source kind, both alpha forms, odd
// widths and offsets.
TEST_F(BlendTest, SimdMatchesScalar) {
  if (!blendSimdAvailable()) GTEST_SKIP() << "no SIMD routines in this build";
  const std::vector<BlendPath> paths = availablePaths();
  std::mt19937 rng(1234);
  auto randomize = [&rng](CSurface& s, bool sparseAlpha) {
    const int bytes = s.bytesPerPixel();
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x) {
        uint32_t v = rng();
        // Many fully clear and fully opaque pixels, and some key-coloured.
        const uint32_t r = rng() % 8;
        if (sparseAlpha && r == 0) v &= 0x00FFFFFFu;
        if (sparseAlpha && r == 1) v |= 0xFF000000u;
        if (r == 2) v = (v & 0xFF000000u) | 0x00123456u;
        if (bytes == 1 && r == 2) v = 0x56;
        std::memcpy(s.scanline(y) + x * bytes, &v, static_cast<size_t>(bytes));
      }
  };
  for (int targetFormat : {X8, A8}) {
    for (int mode : {0, 1, 2, 3, 4}) {
      for (int sourceFormat : {X8, A8, G8}) {
        for (int alpha : {255, 254, 128, 1}) {
          CSurface source, a, b;
          ASSERT_FALSE(source.create(37, 5, sourceFormat));
          ASSERT_FALSE(a.create(41, 6, targetFormat));
          randomize(source, true);
          randomize(a, targetFormat == A8);
          setBlendPath(BlendPath::Scalar);
          CSurface original;
          ASSERT_FALSE(original.create(41, 6, targetFormat));
          for (int y = 0; y < 6; ++y) std::memcpy(original.scanline(y), a.scanline(y), a.pitch());
          const uint32_t key = sourceFormat == G8 ? 0x565656 : 0x123456;
          blendImage(a, 3, 1, source, SBlendRect{1, 0, 36, 5}, mode, alpha, key);
          for (BlendPath path : paths) {
            ASSERT_FALSE(b.create(41, 6, targetFormat));
            for (int y = 0; y < 6; ++y) std::memcpy(b.scanline(y), original.scanline(y), a.pitch());
            setBlendPath(path);
            blendImage(b, 3, 1, source, SBlendRect{1, 0, 36, 5}, mode, alpha, key);
            for (int y = 0; y < 6; ++y)
              ASSERT_EQ(0, std::memcmp(a.scanline(y), b.scanline(y), a.pitch()))
                  << pathName(path) << " target " << targetFormat << " mode " << mode << " source " << sourceFormat
                  << " alpha " << alpha << " row " << y;
          }
        }
      }
    }
  }
}

// Targets with alpha on every pair of target and source alpha (random
// colours): each vector path gives the plain routine's bytes.
TEST_F(BlendTest, AlphaTargetsMatchScalarOnEveryAlphaPair) {
  const std::vector<BlendPath> paths = availablePaths();
  std::mt19937 rng(99);
  // The same pixels as an opaque and as an alpha source.
  CSurface sources[2], original, want, got;
  ASSERT_FALSE(sources[0].create(256, 256, X8));
  ASSERT_FALSE(sources[1].create(256, 256, A8));
  ASSERT_FALSE(original.create(256, 256, A8));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Target alpha x, source alpha y.
      const uint32_t s = static_cast<uint32_t>(y) << 24 | (rng() & 0xFFFFFFu);
      const uint32_t d = static_cast<uint32_t>(x) << 24 | (rng() & 0xFFFFFFu);
      for (CSurface& source : sources) std::memcpy(source.scanline(y) + x * 4, &s, 4);
      std::memcpy(original.scanline(y) + x * 4, &d, 4);
    }
  auto copyOf = [&original](CSurface& s) {
    ASSERT_FALSE(s.create(256, 256, A8));
    for (int y = 0; y < 256; ++y) std::memcpy(s.scanline(y), original.scanline(y), 256 * 4);
  };
  for (int mode : {kBlendNormal, kBlendAdd, kBlendMultiply, kBlendColorKey, kBlendScreen}) {
    for (const CSurface& source : sources) {
      for (int a : {255, 200, 77}) {
        copyOf(want);
        setBlendPath(BlendPath::Scalar);
        blendImage(want, 0, 0, source, SBlendRect::of(source), mode, a);
        for (BlendPath path : paths) {
          copyOf(got);
          setBlendPath(path);
          blendImage(got, 0, 0, source, SBlendRect::of(source), mode, a);
          for (int y = 0; y < 256; ++y)
            ASSERT_EQ(0, std::memcmp(want.scanline(y), got.scanline(y), 256 * 4))
                << pathName(path) << " mode " << mode << " source " << source.pixelBits() << " a " << a << " source alpha "
                << y;
        }
      }
    }
  }
}

// A second opinion on targets without alpha: the formulas exactly as
// written (signed products, flooring shifts), on every byte value pair.
int floorShift8(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

int reference(int mode, bool sourceAlpha, int d, int s, int sa, int a) {
  const bool full = a == 255;
  switch (mode) {
    case kBlendNormal:
      if (!sourceAlpha) return full ? s : d + floorShift8(a * (s - d));
      return full ? d + floorShift8(sa * (s - d)) : d + floorShift8(sa * floorShift8(a * (s - d)));
    case kBlendAdd:
      if (!sourceAlpha) return std::min(255, d + (full ? s : (a * s >> 8)));
      return std::min(255, d + (full ? (s * sa >> 8) : (sa * (a * s >> 8) >> 8)));
    case kBlendMultiply:
      if (!sourceAlpha) return full ? (s * d >> 8) : (d * (255 - (a * (255 - s) >> 8)) >> 8);
      return full ? (d * (255 - ((255 - s) * sa >> 8)) >> 8) : (d * (255 - (sa * (a * (255 - s) >> 8) >> 8)) >> 8);
    default: {
      int t;
      if (!sourceAlpha) {
        t = full ? s : (a * s >> 8);
      } else {
        t = full ? (s * sa >> 8) : (sa * (a * s >> 8) >> 8);
      }
      return std::min(255, d + t - (d * t >> 8));
    }
  }
}

TEST_F(BlendTest, OpaqueTargetsFollowTheFormulasOnEveryByte) {
  // 256 x 256 pixels: target byte = x, source byte = y.
  CSurface source, target;
  ASSERT_FALSE(source.create(256, 256, A8));
  for (BlendPath path : availablePaths()) {
    setBlendPath(path);
    for (int mode : {kBlendNormal, kBlendAdd, kBlendMultiply, kBlendScreen}) {
      for (bool sourceAlpha : {false, true}) {
        for (int a : {255, 200, 77}) {
          const int sa = sourceAlpha ? 173 : 255;
          ASSERT_FALSE(source.create(256, 256, sourceAlpha ? A8 : X8));
          ASSERT_FALSE(target.create(256, 256, X8));
          for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
              const uint32_t s = static_cast<uint32_t>(sa) << 24 | 0x010101u * static_cast<uint32_t>(y);
              const uint32_t d = 0x010101u * static_cast<uint32_t>(x);
              std::memcpy(source.scanline(y) + x * 4, &s, 4);
              std::memcpy(target.scanline(y) + x * 4, &d, 4);
            }
          blendImage(target, 0, 0, source, SBlendRect::of(source), mode, a);
          for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
              const int expected = reference(mode, sourceAlpha, x, y, sa, a);
              const int got = target.scanline(y)[x * 4 + 1];
              if (expected != got) {
                FAIL() << pathName(path) << " mode " << mode << " alpha source " << sourceAlpha << " a " << a << " d " << x << " s "
                       << y << ": " << got << " != " << expected;
              }
            }
        }
      }
    }
  }
}

// Targets with alpha, read straight from the compositing rules: the
// effective source alpha, the resulting alpha, the three weighted terms with
// every product of two bytes shifted when it is formed, the division in
// single precision; the opaque-source case without division; normal mode
// with a source alpha at layer alpha 255 in single precision. The pixel
// (colour byte c, alpha byte) that the rules give for one channel.
struct SComposite {
  int c;
  int alpha;
};

int blendOf(int mode, int s, int d) {
  switch (mode) {
    case kBlendAdd: return std::min(255, s + d);
    case kBlendMultiply: return s * d >> 8;
    case kBlendScreen: return s + d - (s * d >> 8);
    default: return s;
  }
}

SComposite compositeReference(int mode, bool sourceAlpha, int d, int ad, int s, int sa, int a) {
  if (sourceAlpha && sa == 0) return {d, ad};  // a clear source pixel is skipped
  if (mode == kBlendNormal && sourceAlpha && a == 255) {
    const float l = static_cast<float>(255 - sa) / 255.0f;
    const float ao = static_cast<float>(ad) * l + static_cast<float>(sa);
    if (ao < 0.5f) return {d, ad};
    const float v = (static_cast<float>(sa) / 255.0f * static_cast<float>(s) +
                     static_cast<float>(ad) / 255.0f * l * static_cast<float>(d)) /
                    (ao / 255.0f);
    return {std::min(255, static_cast<int>(v)), static_cast<int>(ao)};
  }
  const int as = !sourceAlpha ? a : (a == 255 ? sa : sa * a >> 8);
  // Nothing of the source shows: the target stays (the formula would only
  // add its own rounding).
  if (as == 0) return {d, ad};
  const int b = blendOf(mode, s, d);
  if (as == 255) {
    if (mode == kBlendNormal) return {s, 255};
    return {std::min(255, ((255 * ad >> 8) * b >> 8) + ((255 * (255 - ad) >> 8) * s >> 8)), 255};
  }
  const int ao = as + (ad * (255 - as) >> 8);
  if (ao == 0) return {d, ad};
  const int sourceTerms =
      mode == kBlendNormal ? (as * s >> 8) : ((as * ad >> 8) * b >> 8) + ((as * (255 - ad) >> 8) * s >> 8);
  const int sum = sourceTerms + (((255 - as) * ad >> 8) * d >> 8);
  const float v = static_cast<float>(sum) / (static_cast<float>(ao) / 255.0f);
  return {std::min(255, static_cast<int>(v)), ao};
}

TEST_F(BlendTest, AlphaTargetsFollowTheCompositingRules) {
  const int bytes[] = {0, 1, 77, 128, 200, 254, 255};
  const int alphas[] = {0, 1, 64, 128, 254, 255};
  // One row holds every (target colour, target alpha, source colour, source
  // alpha) of the grid.
  struct SPair {
    int d, ad, s, sa;
  };
  std::vector<SPair> grid;
  for (int d : bytes)
    for (int ad : alphas)
      for (int s : bytes)
        for (int sa : alphas) grid.push_back({d, ad, s, sa});
  const int n = static_cast<int>(grid.size());
  for (BlendPath path : availablePaths()) {
    setBlendPath(path);
    for (int mode : {kBlendNormal, kBlendAdd, kBlendMultiply, kBlendScreen}) {
      for (bool sourceAlpha : {false, true}) {
        for (int a : {255, 200, 128, 1}) {
          CSurface source, target;
          ASSERT_FALSE(source.create(n, 1, sourceAlpha ? A8 : X8));
          ASSERT_FALSE(target.create(n, 1, A8));
          for (int i = 0; i < n; ++i) {
            const SPair& p = grid[static_cast<size_t>(i)];
            const uint32_t sv = static_cast<uint32_t>(p.sa) << 24 | 0x010101u * static_cast<uint32_t>(p.s);
            const uint32_t dv = static_cast<uint32_t>(p.ad) << 24 | 0x010101u * static_cast<uint32_t>(p.d);
            std::memcpy(source.scanline(0) + i * 4, &sv, 4);
            std::memcpy(target.scanline(0) + i * 4, &dv, 4);
          }
          blendImage(target, 0, 0, source, SBlendRect::of(source), mode, a);
          for (int i = 0; i < n; ++i) {
            const SPair& p = grid[static_cast<size_t>(i)];
            const SComposite want = compositeReference(mode, sourceAlpha, p.d, p.ad, p.s, sourceAlpha ? p.sa : 255, a);
            const uint8_t* got = target.scanline(0) + i * 4;
            if (got[1] != want.c || got[3] != want.alpha) {
              FAIL() << pathName(path) << " mode " << mode << " alpha source "
                     << sourceAlpha << " a " << a << " d " << p.d << " da " << p.ad << " s " << p.s << " sa " << p.sa
                     << ": " << int(got[1]) << "/" << int(got[3]) << " != " << want.c << "/" << want.alpha;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velkora
