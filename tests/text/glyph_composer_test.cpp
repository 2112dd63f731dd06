// Glyph images: colour, shadow, outline, underline and strikeout composited
// on known pixels, through CFontRenderer with a source of fixed bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "encoding/charset.h"
#include "text/font_renderer.h"
#include "text/font_test_util.h"
#include "text/glyph_cache.h"
#include "text/glyph_composer.h"

namespace velkora {
namespace {

using test::CFixedFont;
using test::pixelAt;

// Three distinct colours, so each layer in a pixel can be told apart.
constexpr uint32_t kText = 0x112233;
constexpr uint32_t kShadow = 0x445566;
constexpr uint32_t kOutline = 0x778899;

// One layer of colour at coverage a over a transparent pixel, as a word.
uint32_t ink(uint32_t rgb, int a) {
  uint8_t p[4] = {0, 0, 0, 0};
  blendGlyphPixel(p, rgb, a);
  // Pixels are stored as B, G, R, A; the word is packed as 0xAARRGGBB to match pixelAt.
  return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}
// Computed through the blend rather than written as rgb, because opaque coverage over nothing
// loses a little to the divisions by 256: white becomes 254 in each channel.
uint32_t opaque(uint32_t rgb) { return ink(rgb, 255); }

class GlyphComposerTest : public ::testing::Test {
 protected:
  // clearFontCache empties the cache that renderers share, so a glyph cached by an earlier test is
  // not reused in place of asking the fixed font.
  void SetUp() override { clearFontCache(); }
  void TearDown() override { clearFontCache(); }

  // Renders code 'A' from a fixed glyph with the given style bits.
  CFontRenderer::CClippedSurface render(std::shared_ptr<CFixedFont> font, bool shadow, bool outline,
                                        bool underline = false, bool strikeout = false, uint32_t code = 'A') {
    // Each call gets a fresh memory renderer. The font renderer is kept in the member so that it
    // outlives the call.
    renderer_ = std::make_unique<CFontRenderer>(test::makeRenderer(), std::vector<std::shared_ptr<CFont>>{font},
                                                kCharsetShiftJis);
    // "fixed" is the face CFixedFont accepts by default. The size is only stored, so the bitmap
    // does not change with it.
    EXPECT_FALSE(renderer_->selectFont("fixed", 16, false, false, underline, strikeout));
    renderer_->setShadow(shadow);
    renderer_->setOutline(outline);
    return renderer_->renderGlyph(code, kText, kShadow, kOutline);
  }

  // The glyph's pixels as rows of words, for whole-image comparisons.
  static std::vector<std::vector<uint32_t>> pixels(const CFontRenderer::CClippedSurface& g) {
    std::vector<std::vector<uint32_t>> rows;
    for (int y = 0; y < static_cast<int>(g.rect.height()); ++y) {
      rows.emplace_back();
      for (int x = 0; x < static_cast<int>(g.rect.width()); ++x) {
        // A glyph may sit anywhere on a shared page, so reads are offset by the region's corner.
        rows.back().push_back(pixelAt(*g.surface, static_cast<int>(g.rect.left()) + x, static_cast<int>(g.rect.top()) + y));
      }
    }
    return rows;
  }

  std::unique_ptr<CFontRenderer> renderer_;
};

// A 2 x 2 bitmap at (1, 1) of a 4 x 5 cell:  255 128
//                                             0 255
std::shared_ptr<CFixedFont> smallGlyph() {
  return std::make_shared<CFixedFont>(4, 5, 1, 1, 2, 2, std::vector<uint8_t>{255, 128, 0, 255});
}

TEST_F(GlyphComposerTest, PlainGlyphIsTheCoverageInTheTextColour) {
  // With no style, the image is just the cell, 4 x 5.
  const auto g = render(smallGlyph(), false, false);
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(4, g.rect.width());
  EXPECT_EQ(5, g.rect.height());
  const auto rows = pixels(g);
  // Pixels with coverage 0 are never written, so they stay the all-zero word.
  const std::vector<std::vector<uint32_t>> expected = {
      {0, 0, 0, 0},
      {0, opaque(kText), ink(kText, 128), 0},
      {0, 0, opaque(kText), 0},
      {0, 0, 0, 0},
      {0, 0, 0, 0},
  };
  EXPECT_EQ(expected, rows);
}

TEST_F(GlyphComposerTest, ShadowSitsOnePixelDownRightUnderTheGlyph) {
  // The shadow is the glyph again at (+1, +1) in the shadow colour, drawn first. At (2, 2) it lies
  // under opaque text and only the text shows, while its 128 pixel at (3, 2) and its 255 pixel at
  // (3, 3) stay visible.
  const auto g = render(smallGlyph(), true, false);
  EXPECT_EQ(5, g.rect.width());
  EXPECT_EQ(6, g.rect.height());
  const uint32_t t = opaque(kText);
  const uint32_t s = opaque(kShadow);
  const std::vector<std::vector<uint32_t>> expected = {
      {0, 0, 0, 0, 0},
      {0, t, ink(kText, 128), 0, 0},
      {0, 0, t, ink(kShadow, 128), 0},
      {0, 0, 0, s, 0},
      {0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0},
  };
  EXPECT_EQ(expected, pixels(g));
}

TEST_F(GlyphComposerTest, OutlineGrowsTheImageByTwoAndSurroundsTheGlyphAtOneOne) {
  // One opaque pixel at (0, 0) of a 1 x 1 cell.
  auto font = std::make_shared<CFixedFont>(1, 1, 0, 0, 1, 1, std::vector<uint8_t>{255});
  // The outline is the text coverage spread to its eight neighbours. One pixel therefore gives a 3
  // x 3 ring, with the text, moved to (1, 1), on top.
  const auto g = render(font, false, true);
  EXPECT_EQ(3, g.rect.width());
  EXPECT_EQ(3, g.rect.height());
  const uint32_t o = opaque(kOutline);
  const std::vector<std::vector<uint32_t>> expected = {{o, o, o}, {o, opaque(kText), o}, {o, o, o}};
  EXPECT_EQ(expected, pixels(g));
}

TEST_F(GlyphComposerTest, ShadowWithOutlineIsOffsetByThree) {
  auto font = std::make_shared<CFixedFont>(1, 1, 0, 0, 1, 1, std::vector<uint8_t>{255});
  // Past the outline's margin the shadow lands at (3, 3) and is drawn alone, with no outline of
  // its own.
  const auto g = render(font, true, true);
  EXPECT_EQ(4, g.rect.width());
  EXPECT_EQ(4, g.rect.height());
  const uint32_t o = opaque(kOutline);
  const std::vector<std::vector<uint32_t>> expected = {
      {o, o, o, 0}, {o, opaque(kText), o, 0}, {o, o, o, 0}, {0, 0, 0, opaque(kShadow)}};
  EXPECT_EQ(expected, pixels(g));
}

TEST_F(GlyphComposerTest, UnderlineAndStrikeoutSpanTheWholeWidth) {
  struct Case {
    bool shadow;
    bool outline;
    // Expected colour per row: 't' text, 's' shadow, 'o' outline, '.' clear.
    const char* rows;
  };
  // Cell 3 x 8 without bitmap; strikeout rows 2-3, underline row 5.
  const Case cases[] = {
      {false, false, "..tt.t.."},
      {true, false, "..ttsts.."},
      {false, true, "..ottoto.."},
      {true, true, "..ottotos.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("shadow ") + (c.shadow ? "on" : "off") + ", outline " + (c.outline ? "on" : "off"));
    // The cache is cleared for each case, because every case renders 'A' with the same face and
    // size.
    clearFontCache();
    auto font = std::make_shared<CFixedFont>(3, 8, 0, 0, 0, 0, std::vector<uint8_t>{});
    // setMetrics takes the size and then the position. With shadow, the shadow bars land one row
    // lower, at rows 3–4 and 6. Text rows 2, 3 and 5 cover them, leaving shadow on rows 4 and 6.
    // With outline, the text bars move to rows 3–4 and 6, and the outline fills the rows beside
    // them: 2, 5 and 7.
    font->setMetrics(2, 2, 1, 5);
    const auto g = render(font, c.shadow, c.outline, true, true);
    const auto rows = pixels(g);
    ASSERT_EQ(std::string(c.rows).size(), rows.size());
    for (size_t y = 0; y < rows.size(); ++y) {
      const char kind = c.rows[y];
      const uint32_t want = kind == 't'   ? opaque(kText)
                            : kind == 's' ? opaque(kShadow)
                            : kind == 'o' ? opaque(kOutline)
                                          : 0;
      // Bars span every column, so each pixel in a row must match.
      for (uint32_t p : rows[y]) EXPECT_EQ(want, p) << "row " << y;
    }
  }
}

TEST_F(GlyphComposerTest, BarsOutsideTheImageAreClipped) {
  auto font = std::make_shared<CFixedFont>(3, 4, 0, 0, 0, 0, std::vector<uint8_t>{});
  // The strikeout's rows, -20 to 29, cover the whole image. The 1000-row underline starts inside
  // the image and runs far past its bottom.
  font->setMetrics(50, -20, 1000, 3);
  const auto g = render(font, true, true, true, true);
  ASSERT_FALSE(g.empty());
  // The strikeout covers every row; nothing is written outside the region.
  for (const auto& row : pixels(g)) {
    // The top byte of the word is alpha.
    for (uint32_t p : row) EXPECT_EQ(0xFFu, p >> 24);
  }
}

TEST_F(GlyphComposerTest, SpacesAreNotDrawnUnlessUnderlinedOrStruckOut) {
  struct Case {
    uint32_t code;
    bool underline;
    bool drawn;
  };
  // 0x8140 is the Shift-JIS ideographic space. The bitmap fills the cell with full coverage, so
  // any drawing of the glyph would show.
  const Case cases[] = {{0x20, false, false}, {0x8140, false, false}, {0x3000, false, false},
                        {0x20, true, true},   {0x8140, true, true},   {'A', false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    clearFontCache();
    auto font = std::make_shared<CFixedFont>(4, 5, 0, 0, 4, 5, std::vector<uint8_t>(20, 255));
    // One underline row at row 4, the last row of the cell, and no strikeout.
    font->setMetrics(0, 0, 1, 4);
    const auto g = render(font, false, false, c.underline, false, c.code);
    ASSERT_FALSE(g.empty());
    // Blank spaces still come back 4 wide, so they keep their advance.
    EXPECT_EQ(4, g.rect.width());
    bool any = false;
    for (const auto& row : pixels(g)) {
      for (uint32_t p : row) any = any || p != 0;
    }
    EXPECT_EQ(c.drawn, any);
  }
}

// The layers blended in turn, pixel by pixel with blendGlyphPixel, as the
// composer's header describes them: what composeGlyph must give, however
// it gets there.
std::vector<uint8_t> layeredGlyph(const CFont::CGlyph& g, const CGlyphStyle& s, uint32_t color, uint32_t shadowColor,
                                  uint32_t outlineColor, int width, int height) {
  // A plain per-pixel reference. The layers go in the order shadow, outline, text, and blend clips
  // each of them to the image.
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 4, 0);
  auto blend = [&](int x, int y, uint32_t rgb, int a) {
    if (x >= 0 && x < width && y >= 0 && y < height) blendGlyphPixel(&image[(static_cast<size_t>(y) * width + x) * 4], rgb, a);
  };
  // Takes the last byte of each pixel, as bitmapOf does, so four-byte pixels count by their final
  // byte.
  auto coverage = [&](int i, int j) { return static_cast<int>(g.bits[j * g.pitch + i * g.bytesPerPixel + g.bytesPerPixel - 1]); };
  // offset moves the bitmap away from its cell position. With null bits, no glyph pixels are
  // drawn, only bars.
  auto glyph = [&](int offset, uint32_t rgb) {
    for (int j = 0; g.bits && j < g.height; ++j) {
      for (int i = 0; i < g.width; ++i) blend(offset + g.x + i, offset + g.y + j, rgb, coverage(i, j));
    }
  };
  // Underline and strikeout are checked independently, so rows where they overlap are blended
  // twice.
  auto bars = [&](int dy, uint32_t rgb) {
    for (int y = 0; y < height; ++y) {
      const bool under = s.underline && y >= s.underlinePosition + dy && y < s.underlinePosition + dy + s.underlineSize;
      const bool struck = s.strikeout && y >= s.strikeoutPosition + dy && y < s.strikeoutPosition + dy + s.strikeoutSize;
      for (int x = 0; x < width; ++x) {
        if (under) blend(x, y, rgb, 255);
        if (struck) blend(x, y, rgb, 255);
      }
    }
  };
  if (s.shadow) {
    // The shadow offset is 1, or 3 when an outline also grows the image.
    glyph(s.outline ? 3 : 1, shadowColor);
    bars(s.outline ? 3 : 1, shadowColor);
  }
  if (s.outline) {
    // The outline's source is the text as it will be placed, at offset 1, plus a full-width row
    // for every bar row.
    std::vector<int> mask(static_cast<size_t>(width) * height, 0);
    for (int j = 0; g.bits && j < g.height; ++j) {
      for (int i = 0; i < g.width; ++i) {
        const int x = 1 + g.x + i;
        const int y = 1 + g.y + j;
        if (x < width && y < height) mask[static_cast<size_t>(y) * width + x] = coverage(i, j);
      }
    }
    for (int y = 0; y < height; ++y) {
      const bool under = s.underline && y >= s.underlinePosition + 1 && y < s.underlinePosition + 1 + s.underlineSize;
      const bool struck = s.strikeout && y >= s.strikeoutPosition + 1 && y < s.strikeoutPosition + 1 + s.strikeoutSize;
      if (under || struck) std::fill_n(&mask[static_cast<size_t>(y) * width], width, 255);
    }
    // Each pixel takes the largest mask value in its 3 x 3 neighbourhood, clamped at the image
    // edges. A value of zero leaves the pixel alone.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int a = 0;
        for (int v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v) {
          for (int u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u) {
            a = std::max(a, mask[static_cast<size_t>(v) * width + u]);
          }
        }
        blend(x, y, outlineColor, a);
      }
    }
  }
  // Text goes last, so it covers both the shadow and the outline.
  glyph(s.outline ? 1 : 0, color);
  bars(s.outline ? 1 : 0, color);
  return image;
}

// composeGlyph into a transparent block inside a larger buffer: the
// block's pixels, after checking that nothing outside it was written.
std::vector<uint8_t> composedGlyph(const CFont::CGlyph& g, const CGlyphStyle& s, uint32_t color, uint32_t shadowColor,
                                   uint32_t outlineColor, int width, int height) {
  // Twelve spare bytes per row, plus a spare row above and below, leave one clear pixel on the
  // left, two on the right and a row on each side to catch stray writes.
  const int pitch = width * 4 + 12;
  std::vector<uint8_t> buffer(static_cast<size_t>(pitch) * (height + 2), 0);
  // The block starts one row down and four bytes in. The pitch is passed so that the composer must
  // step rows by it rather than by width * 4.
  composeGlyph(g, s, color, shadowColor, outlineColor, &buffer[pitch + 4], pitch, width, height);
  std::vector<uint8_t> image;
  // Copies the block row by row into a packed width * 4 image, the same layout that layeredGlyph
  // returns.
  for (int y = 0; y < height + 2; ++y) {
    for (int x = 0; x < pitch; ++x) {
      const bool inside = y >= 1 && y <= height && x >= 4 && x < 4 + width * 4;
      if (inside) {
        image.push_back(buffer[static_cast<size_t>(y) * pitch + x]);
      } else {
        EXPECT_EQ(0, buffer[static_cast<size_t>(y) * pitch + x]) << "written outside the block at " << x << ", " << y;
      }
    }
  }
  return image;
}

// Every pair of text and shadow coverage meets once in one glyph: row y
// holds the coverage x + y (y - 1) / 2, so the pixel one row up and one
// column left, where the shadow comes from, is y less. The same glyph
// under an outline, and under both, gives the outline's cases.
TEST(GlyphComposeTest, EveryPairOfCoveragesIsTheLayersBlendedInTurn) {
  // 257 columns, so that each row, through the uint8_t wrap, holds all 256 coverages.
  const int side = 257;
  std::vector<uint8_t> bits(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    // The cast reduces the value mod 256. At y = 3 the row reads x + 3, while the shadow source at
    // (x − 1, 2) reads x, which is 3 less.
    for (int x = 0; x < side; ++x) bits[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(x + y * (y - 1) / 2);
  }
  CFont::CGlyph g;
  g.bits = bits.data();
  // The bitmap fills its cell from (0, 0), with one byte per pixel.
  g.cellWidth = g.cellHeight = g.width = g.height = g.pitch = side;
  struct Case {
    bool shadow;
    bool outline;
    uint32_t color;
    uint32_t shadowColor;
    uint32_t outlineColor;
  };
  // The cases include black on black and a case with no style. Colours that a style does not use
  // are set to 0.
  const Case cases[] = {
      {true, false, 0xFFFFFF, 0x000000, 0},        {true, false, 0x3366CC, 0xFFEE11, 0},
      {true, false, 0x000000, 0x000000, 0},        {false, true, 0xFFFFFF, 0, 0x000000},
      {false, true, 0x123456, 0, 0xFEDCBA},        {true, true, 0xFFFFFF, 0x404040, 0x000000},
      {true, true, 0x80FF10, 0x0000FF, 0x7F7F7F}, {false, false, 0xA1B2C3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shadow " << c.shadow << " outline " << c.outline << " colours " << std::hex
                                    << c.color << " " << c.shadowColor << " " << c.outlineColor);
    CGlyphStyle style;
    style.shadow = c.shadow;
    style.outline = c.outline;
    // The square image adds the style's margin so that offset layers stay inside it.
    const int w = side + glyphMargin(style);
    // The images must match byte for byte; ASSERT stops at the first failing case.
    ASSERT_TRUE(layeredGlyph(g, style, c.color, c.shadowColor, c.outlineColor, w, w) ==
                composedGlyph(g, style, c.color, c.shadowColor, c.outlineColor, w, w));
  }
}

// Glyphs of every shape the sources hand out (4-byte pixels, padded rows,
// cells smaller than the bitmap, no bitmap) with bars anywhere, in colours
// that change from glyph to glyph.
TEST(GlyphComposeTest, AnyGlyphAndStyleIsTheLayersBlendedInTurn) {
  // With a fixed seed, every run draws the same 400 glyphs.
  std::mt19937 random(14);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const uint32_t colours[] = {0xFFFFFF, 0x000000, 0x3366CC, 0x80FF10};
  for (int n = 0; n < 400; ++n) {
    CFont::CGlyph g;
    // One glyph in four has four-byte pixels.
    g.bytesPerPixel = below(4) == 0 ? 4 : 1;
    g.width = below(14);
    g.height = below(14);
    g.x = below(4);
    g.y = below(4);
    // The cell may end one pixel short of the bitmap, so the bitmap spills past it; it may also
    // end level with the bitmap or one pixel beyond it. The cell is never smaller than 1.
    g.cellWidth = std::max(1, g.x + g.width + below(3) - 1);
    g.cellHeight = std::max(1, g.y + g.height + below(3) - 1);
    // Rows are padded by 0 to 2 bytes.
    g.pitch = g.width * g.bytesPerPixel + below(3);
    // One spare byte keeps the vector non-empty when the height or the pitch is 0.
    std::vector<uint8_t> bits(static_cast<size_t>(g.pitch) * g.height + 1);
    for (uint8_t& b : bits) {
      const int kind = below(4);
      // Bytes are 0 a quarter of the time, 255 a quarter of the time, and random the other half,
      // so both extremes are common.
      b = static_cast<uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : below(256));
    }
    // Empty bitmaps, and one in eight of the others, get no bits, which tests glyphs made only of
    // bars.
    g.bits = g.width > 0 && g.height > 0 && below(8) != 0 ? bits.data() : nullptr;
    CGlyphStyle style;
    style.shadow = below(2) != 0;
    style.outline = below(2) != 0;
    style.underline = below(4) == 0;
    style.strikeout = below(4) == 0;
    // Positions from -3 to 14 and sizes from 0 to 2 put bars above, inside and below the image,
    // and some bars have zero height.
    style.underlinePosition = below(18) - 3;
    style.underlineSize = below(3);
    style.strikeoutPosition = below(18) - 3;
    style.strikeoutSize = below(3);
    uint32_t c[3];
    // Odd glyphs use the fixed colours; even ones use full random words, top byte included.
    for (uint32_t& colour : c) colour = n % 2 ? colours[below(4)] : static_cast<uint32_t>(random());
    const int w = g.cellWidth + glyphMargin(style);
    const int h = g.cellHeight + glyphMargin(style);
    SCOPED_TRACE(testing::Message() << "glyph " << n);
    ASSERT_TRUE(layeredGlyph(g, style, c[0], c[1], c[2], w, h) == composedGlyph(g, style, c[0], c[1], c[2], w, h));
  }
}

// Half blue over opaque red, traced through the formula. Alpha is 128 + 255 * 127 / 256 = 254. Red
// is 255 * 255 / 256 = 254, then 254 * 127 / 256 = 126, and un-premultiplied 126 * 255 / 254 =
// 126. Blue is 255 * 128 / 256 = 127, then 127 * 255 / 254 = 127.
TEST(GlyphBlendTest, WorkedExamplesOfTheSourceOverArithmetic) {
  struct Case {
    uint8_t before[4];  // B, G, R, A
    uint32_t color;
    int alpha;
    uint8_t after[4];
  };
  const Case cases[] = {
      // Opaque white on nothing: the divisions by 256 give 254.
      {{0, 0, 0, 0}, 0xFFFFFF, 255, {254, 254, 254, 255}},
      {{0, 0, 0, 0}, 0x3366CC, 128, {203, 101, 49, 128}},
      // Half blue over opaque red.
      {{0, 0, 255, 255}, 0x0000FF, 128, {127, 0, 126, 254}},
      {{10, 20, 30, 100}, 0x808080, 64, {62, 68, 73, 138}},
      // Opaque coverage hides what was below.
      {{9, 9, 9, 255}, 0x000000, 255, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    uint8_t pixel[4];
    std::copy(c.before, c.before + 4, pixel);
    blendGlyphPixel(pixel, c.color, c.alpha);
    EXPECT_EQ(std::vector<uint8_t>(c.after, c.after + 4), std::vector<uint8_t>(pixel, pixel + 4))
        << std::hex << c.color << " at " << std::dec << c.alpha;
  }
}

// The blend's divisions are done without dividing; every coverage over every
// destination alpha gives what the plain integer formula gives.
TEST(GlyphBlendTest, MatchesThePlainFormulaEverywhere) {
  // a starts at 1, because at a = 0 with a destination alpha of 0 the result alpha is 0, and the
  // formula divides by it.
  for (int a = 1; a <= 255; ++a) {
    for (int dstAlpha = 0; dstAlpha <= 255; ++dstAlpha) {
      // Only the blue byte is seeded, and the colour word's low byte is blue, so this one channel
      // exercises the arithmetic.
      for (int dst : {0, 77, 255}) {
        for (int src = 0; src <= 255; src += 15) {
          uint8_t pixel[4] = {static_cast<uint8_t>(dst), 0, 0, static_cast<uint8_t>(dstAlpha)};
          blendGlyphPixel(pixel, static_cast<uint32_t>(src), a);
          // The destination is weighted by its own alpha and then by 255 − a, the source by a. The
          // sum is divided back out by the result alpha and capped at 255.
          const int resultAlpha = a + dstAlpha * (255 - a) / 256;
          const int mixed = (dst * dstAlpha / 256) * (255 - a) / 256 + src * a / 256;
          // ASSERT stops at the first mismatch among about 3.5 million checks.
          ASSERT_EQ(std::min(255, mixed * 255 / resultAlpha), pixel[0])
              << "a " << a << " dstAlpha " << dstAlpha << " dst " << dst << " src " << src;
          ASSERT_EQ(resultAlpha, pixel[3]);
        }
      }
    }
  }
}

TEST(GlyphBlendTest, ZeroCoverageLeavesThePixelAlone) {
  uint8_t pixel[4] = {10, 20, 30, 255};
  // The pixel starts opaque, so a blend at any coverage above 0 would have changed the blue byte.
  blendGlyphPixel(pixel, 0xFFFFFF, 0);
  EXPECT_EQ(255, pixel[3]);
  EXPECT_EQ(10, pixel[0]);
}

}  // namespace
}  // namespace velkora
