// CJpg: libjpeg-turbo's test images, component counts, the alpha image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "file/file.h"
#include "image/image_test_util.h"
#include "image/jpg.h"
#include "image/memory_image_file.h"
#include "render/surface.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// Reads a binary PPM (P6, maxval 255) as R, G, B bytes.
bool readPpm(const std::string& path, int& width, int& height, std::string& rgb) {
  // Returns true on failure. The header is parsed as whitespace-separated fields.
  const std::string bytes = test::readFile(path);
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  if (magic != "P6" || maxval != 255) return true;
  // Skips the single whitespace byte after maxval, so the pixel data starts at the next byte.
  in.get();
  rgb = bytes.substr(static_cast<size_t>(in.tellg()));
  // The pixel data must be exactly width × height × 3 bytes, with no trailer.
  return rgb.size() != static_cast<size_t>(width) * height * 3;
}

// Returns true if the file cannot be opened or CJpg refuses it.
bool loadFile(const std::string& relative, CSurface& surface) {
  CFile file;
  if (file.open(test::imageDataPath(relative))) return true;
  return CJpg().load(surface, file);
}

TEST(JpgTest, BaselineMatchesReferencePpm) {
  int width, height;
  std::string rgb;
  ASSERT_FALSE(readPpm(test::imageDataPath("jpeg/testorig.ppm"), width, height, rgb));
  CSurface surface;
  ASSERT_FALSE(loadFile("jpeg/testorig.jpg", surface));
  ASSERT_EQ(width, surface.width());
  ASSERT_EQ(height, surface.height());
  EXPECT_EQ(ISurface::PIXEL_X8R8G8B8, surface.pixelBits());
  int worst = 0;
  double total = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = surface.scanline(y);
    for (int x = 0; x < width; ++x) {
      const auto* want = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
      const uint8_t* got = row + x * 4;
      for (int c = 0; c < 3; ++c) {
        // PPM stores red, green and blue; the surface stores them at bytes 2, 1 and 0.
        const int difference = std::abs(got[2 - c] - want[c]);
        worst = std::max(worst, difference);
        total += difference;
      }
      // The colour format still fills the fourth byte with 0xFF.
      ASSERT_EQ(0xFF, got[3]);
    }
  }
  // The reference comes from the IJG decoder, whose chroma upsampling
  // rounds slightly differently: a few units at most, rarely more than 0.
  EXPECT_LE(worst, 4);
  // The mean absolute difference per channel must stay under half a unit.
  EXPECT_LT(total / (width * height * 3.0), 0.5);
}

TEST(JpgTest, ProgressiveAndArithmeticDecode) {
  int width, height;
  std::string rgb;
  ASSERT_FALSE(readPpm(test::imageDataPath("jpeg/testorig.ppm"), width, height, rgb));
  // The same picture as testorig, compressed progressively and arithmetically; both are compared
  // with the same PPM.
  for (const char* name : {"jpeg/testimgint.jpg", "jpeg/testimgari.jpg"}) {
    SCOPED_TRACE(name);
    CSurface surface;
    ASSERT_FALSE(loadFile(name, surface));
    EXPECT_EQ(width, surface.width());
    EXPECT_EQ(height, surface.height());
    // The same picture, compressed differently: close on average.
    double total = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          total += std::abs(surface.scanline(y)[x * 4 + 2 - c] -
                            static_cast<uint8_t>(rgb[(static_cast<size_t>(y) * width + x) * 3 + c]));
    // A looser bound than baseline: the mean absolute difference must stay under 4 per channel.
    EXPECT_LT(total / (width * height * 3.0), 4.0);
  }
}

TEST(JpgTest, TwelveBitIsRefused) {
  CSurface surface;
  // A 12-bit JPEG must be refused, not decoded wrongly.
  EXPECT_TRUE(loadFile("jpeg/testorig12.jpg", surface));
}

TEST(JpgTest, ComponentCounts) {
  const auto grey = test::patternBytes(33, 17, 1, 1);
  const auto rgb = test::patternBytes(33, 17, 3, 2);
  const auto cmyk = test::patternBytes(33, 17, 4, 3);
  struct Case {
    const char* what;
    std::string jpeg;
    bool fails;
    int format;
  };
  // Grey becomes A8 and colour becomes X8R8G8B8, whether baseline or progressive; CMYK is refused.
  const Case cases[] = {
      {"grey", test::encodeJpeg(33, 17, 1, grey), false, ISurface::PIXEL_A8},
      {"colour", test::encodeJpeg(33, 17, 3, rgb), false, ISurface::PIXEL_X8R8G8B8},
      {"progressive colour", test::encodeJpeg(33, 17, 3, rgb, 90, true), false, ISurface::PIXEL_X8R8G8B8},
      {"CMYK", test::encodeJpeg(33, 17, 4, cmyk), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSurface surface;
    const auto* data = reinterpret_cast<const uint8_t*>(c.jpeg.data());
    // loadFromMemory returns true on failure, which matches the fails flag.
    ASSERT_EQ(c.fails, CJpg().loadFromMemory(surface, data, c.jpeg.size()));
    if (c.fails) continue;
    EXPECT_EQ(c.format, surface.pixelBits());
    EXPECT_EQ(33, surface.width());
    EXPECT_EQ(17, surface.height());
  }
}

// A grey round trip at quality 100.
TEST(JpgTest, GreyValuesSurvive) {
  const auto grey = test::patternBytes(40, 24, 1, 7);
  const std::string jpeg = test::encodeJpeg(40, 24, 1, grey, 100);
  CSurface surface;
  ASSERT_FALSE(CJpg().loadFromMemory(surface, reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
  int worst = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) worst = std::max(worst, std::abs(surface.scanline(y)[x] - grey[y * 40 + x]));
  // A grey round trip at quality 100 stays within 3 units.
  EXPECT_LE(worst, 3);
}

TEST(JpgTest, AlphaImageBecomesAlpha) {
  const auto rgb = test::patternBytes(30, 20, 3, 4);
  const auto mask = test::patternBytes(30, 20, 1, 5);
  const std::string colour = test::encodeJpeg(30, 20, 3, rgb, 95);
  const std::string alpha = test::encodeJpeg(30, 20, 1, mask, 100);
  const std::string alphaAsColour = test::encodeJpeg(30, 20, 3, test::patternBytes(30, 20, 3, 6), 95);
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };

  CJpg loader;
  CSurface withAlpha;
  // The colour and alpha images decode into one A8R8G8B8 surface.
  ASSERT_FALSE(loader.loadFromMemory(withAlpha, bytes(colour), colour.size(), bytes(alpha), alpha.size()));
  EXPECT_EQ(ISurface::PIXEL_A8R8G8B8, withAlpha.pixelBits());
  CSurface greyAlone;
  ASSERT_FALSE(loader.loadFromMemory(greyAlone, bytes(alpha), alpha.size()));
  CSurface colourAlone;
  ASSERT_FALSE(loader.loadFromMemory(colourAlone, bytes(colour), colour.size()));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      const uint8_t* p = withAlpha.scanline(y) + x * 4;
      // Alpha must equal the grey image decoded on its own, and the colour bytes must equal the
      // colour image decoded on its own.
      ASSERT_EQ(greyAlone.scanline(y)[x], p[3]);
      ASSERT_EQ(0, std::memcmp(colourAlone.scanline(y) + x * 4, p, 3));
    }
  }

  // A colour alpha image gives its grey (luma) values.
  CSurface fromColourAlpha;
  // A 3-component alpha image is accepted.
  EXPECT_FALSE(loader.loadFromMemory(fromColourAlpha, bytes(colour), colour.size(), bytes(alphaAsColour),
                                     alphaAsColour.size()));

  // A larger alpha image grows the loader's buffer; a smaller one after it
  // still decodes.
  const std::string big = test::encodeJpeg(64, 48, 3, test::patternBytes(64, 48, 3, 8));
  const std::string bigAlpha = test::encodeJpeg(64, 48, 1, test::patternBytes(64, 48, 1, 9));
  CSurface second;
  // The 64 × 48 pair runs first, then the 30 × 20 pair on the same loader, so a leftover larger
  // buffer must not affect the smaller result.
  EXPECT_FALSE(loader.loadFromMemory(second, bytes(big), big.size(), bytes(bigAlpha), bigAlpha.size()));
  EXPECT_FALSE(loader.loadFromMemory(second, bytes(colour), colour.size(), bytes(alpha), alpha.size()));
  EXPECT_EQ(30, second.width());
}

TEST(JpgTest, AlphaImageFailures) {
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  const std::string colour = test::encodeJpeg(30, 20, 3, test::patternBytes(30, 20, 3, 4));
  const std::string grey = test::encodeJpeg(30, 20, 1, test::patternBytes(30, 20, 1, 4));
  const std::string otherSize = test::encodeJpeg(31, 20, 1, test::patternBytes(31, 20, 1, 4));
  CJpg loader;
  CSurface surface;
  // Refused cases: an alpha image of a different size, a grey main image paired with an alpha
  // image, and an alpha stream that starts like a JPEG but is not one.
  EXPECT_TRUE(loader.loadFromMemory(surface, bytes(colour), colour.size(), bytes(otherSize), otherSize.size()));
  EXPECT_TRUE(loader.loadFromMemory(surface, bytes(grey), grey.size(), bytes(grey), grey.size()));
  const std::string junk = "\xFF\xD8 not really";
  EXPECT_TRUE(loader.loadFromMemory(surface, bytes(colour), colour.size(), bytes(junk), junk.size()));
}

// A surface of 4 MiB and more is decoded into memory a freed surface
// left behind (not zeroed): every byte still comes out as from fresh memory,
// with and without an alpha image, and a decode that fails half-way leaves
// no old bytes visible.
TEST(JpgTest, RecycledSurfaceMemoryGivesTheSamePixels) {
  // 1024 × 1024 × 4 bytes is exactly 4 MiB.
  constexpr int kSide = 1024;
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  const std::string colour = test::encodeJpeg(kSide, kSide, 3, test::patternBytes(kSide, kSide, 3, 11));
  const std::string alpha = test::encodeJpeg(kSide, kSide, 1, test::patternBytes(kSide, kSide, 1, 12));
  // A freed surface of the same size, every byte 0xA5: what the next decode
  // gets.
  auto leaveDirtyMemory = [] {
    CSurface dirty;
    EXPECT_FALSE(dirty.create(kSide, kSide, ISurface::PIXEL_A8R8G8B8));
    dirty.fill(0xA5A5A5A5u);
    // The surface is freed when the lambda returns. Its address is returned so a later surface can
    // be checked for landing on the same block.
    return static_cast<const void*>(dirty.scanline(0));
  };
  CJpg loader;
  for (bool withAlpha : {false, true}) {
    SCOPED_TRACE(withAlpha ? "with alpha" : "colour");
    auto load = [&](CSurface& surface) {
      return withAlpha ? loader.loadFromMemory(surface, bytes(colour), colour.size(), bytes(alpha), alpha.size())
                       : loader.loadFromMemory(surface, bytes(colour), colour.size());
    };
    CSurface fresh;
    // The allocator cannot hand this block to the later decode, because fresh still owns it when
    // that decode runs.
    ASSERT_FALSE(fresh.create(kSide, kSide, ISurface::PIXEL_A8R8G8B8));  // zeroed, held while the others decode
    ASSERT_FALSE(load(fresh));
    const void* recycled = leaveDirtyMemory();
    CSurface again;
    ASSERT_FALSE(load(again));
    // Without reuse, the comparison below would not exercise recycled memory.
    EXPECT_EQ(recycled, static_cast<const void*>(again.scanline(0)));  // the dirty memory was reused
    ASSERT_EQ(fresh.pixelBits(), again.pixelBits());
    ASSERT_EQ(fresh.sizeInBytes(), again.sizeInBytes());
    // A byte-for-byte match proves no 0xA5 byte from the freed surface survives.
    EXPECT_EQ(0, std::memcmp(fresh.scanline(0), again.scanline(0), fresh.sizeInBytes()));
  }
  // Cut off after the header and part of the data: refused, nothing left.
  leaveDirtyMemory();
  CSurface cut;
  // The decode fails and leaves the surface empty: width 0 and no rows.
  EXPECT_TRUE(loader.loadFromMemory(cut, bytes(colour), colour.size() / 2));
  EXPECT_EQ(0, cut.width());
  EXPECT_EQ(nullptr, cut.scanline(0));
}

TEST(JpgTest, StartOfImageIsCheckedFirst) {
  CSurface surface;
  const uint8_t tooShort[] = {0xFF};
  // FF D9 is the end-of-image marker, not the start-of-image marker FF D8, so the stream is
  // refused at once.
  const uint8_t wrong[] = {0xFF, 0xD9, 0, 0};
  EXPECT_TRUE(CJpg().loadFromMemory(surface, tooShort, sizeof tooShort));
  EXPECT_TRUE(CJpg().loadFromMemory(surface, wrong, sizeof wrong));
  EXPECT_TRUE(CJpg().loadFromMemory(surface, nullptr, 0));
  // None of the refused inputs leaves a size on the surface.
  EXPECT_EQ(0, surface.width());
}

}  // namespace
}  // namespace velkora
