// Font files through FreeType: bitmaps and metrics of IPAGothic against
// FreeType used directly, shared faces, and codes per charset.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "support/test_support.h"
#include "text/font_test_util.h"
#include "text/free_type_font.h"

namespace velkora {
namespace {

// What FreeType alone makes of a character at a cell-size request.
struct CReference {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int advance = 0;
  int ascent = 0;
  std::vector<uint8_t> bits;
};

// Renders one character with FreeType alone, unhinted and from the outline, at a cell-height
// request of size pixels, so that the font under test can be compared byte for byte.
CReference referenceGlyph(const std::string& path, int size, uint32_t unicode) {
  CReference r;
  FT_Library library;
  FT_Face face;
  EXPECT_EQ(0, FT_Init_FreeType(&library));
  EXPECT_EQ(0, FT_New_Face(library, path.c_str(), 0, &face));
  // Sizes are in 26.6 fixed point, hence size * 64. A width of 0 takes the height, and a
  // resolution of 0 means the values are in pixels.
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, size * 64, 0, 0};
  EXPECT_EQ(0, FT_Request_Size(face, &request));
  EXPECT_EQ(0, FT_Load_Char(face, unicode, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP));
  const FT_Bitmap& b = face->glyph->bitmap;
  r.left = face->glyph->bitmap_left;
  r.top = face->glyph->bitmap_top;
  r.width = static_cast<int>(b.width);
  r.rows = static_cast<int>(b.rows);
  r.advance = static_cast<int>(face->glyph->advance.x >> 6);
  // The ascent is in whole pixels, truncated by integer division, and comes from the font's
  // ascender scaled by the pixel size per em.
  r.ascent = static_cast<int>(static_cast<long>(face->ascender) * face->size->metrics.y_ppem / face->units_per_EM);
  // Each row copies only width bytes, because the pitch may be larger than the width.
  for (int y = 0; y < r.rows; ++y) r.bits.insert(r.bits.end(), b.buffer + y * b.pitch, b.buffer + y * b.pitch + r.width);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return r;
}

// Keeps the last byte of each pixel, so both one-byte and four-byte pixels yield the coverage as
// one byte per pixel.
std::vector<uint8_t> bitmapOf(const CFont::CGlyph& g) {
  std::vector<uint8_t> out;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) out.push_back(g.bits[y * g.pitch + x * g.bytesPerPixel + g.bytesPerPixel - 1]);
  }
  return out;
}

class FreeTypeFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installed file is served through the memory factory under the name the tests select, so
    // its opens can be counted.
    files_->add("font\\ipag.ttf", test::readFile(test::ipaGothicPath()));
  }
  std::shared_ptr<test::CMemoryFileFactory> files_ = std::make_shared<test::CMemoryFileFactory>();
};

TEST_F(FreeTypeFontTest, GlyphsMatchFreeTypeRenderingPlacedInTheirCell) {
  struct Case {
    int charset;
    uint32_t code;
    uint32_t unicode;
    int size;
  };
  const Case cases[] = {
      {kCharsetShiftJis, 0x82A0, 0x3042, 24},  // あ
      {kCharsetShiftJis, 'A', 'A', 24},
      {kCharsetShiftJis, 0xB1, 0xFF71, 24},    // half-width ｱ
      {kCharsetShiftJis, 0x8142, 0x3002, 16},  // 。
      {kCharsetUtf8, 0x6F22, 0x6F22, 32},      // 漢
      {kCharsetUtf8, 'g', 'g', 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " at " << std::dec << c.size);
    // A new font for each case, so the charset and size of one case cannot carry over to the next.
    CFreeTypeFont font(files_);
    font.setCharset(c.charset);
    ASSERT_FALSE(font.select("font\\ipag.ttf", 128, c.size, false, false, false));
    CFont::CGlyph g;
    ASSERT_FALSE(font.render(c.code, g));
    const CReference r = referenceGlyph(test::ipaGothicPath(), c.size, c.unicode);
    EXPECT_EQ(r.ascent, font.ascent());
    // A bitmap with a negative left bearing, or one reaching above the ascent, is pushed into the
    // cell. The cell then widens to the larger of the advance and the bitmap's right edge, and
    // deepens to the larger of the requested size and the bitmap's bottom.
    EXPECT_EQ(std::max(r.left, 0), g.x);
    EXPECT_EQ(std::max(r.ascent - r.top, 0), g.y);
    EXPECT_EQ(std::max(r.advance, g.x + r.width), g.cellWidth);
    EXPECT_EQ(std::max(c.size, g.y + r.rows), g.cellHeight);
    EXPECT_EQ(1, g.bytesPerPixel);
    ASSERT_EQ(r.width, g.width);
    ASSERT_EQ(r.rows, g.height);
    EXPECT_EQ(r.bits, bitmapOf(g));
  }
}

TEST_F(FreeTypeFontTest, IpaGothicMetricsAtTwentyFour) {
  CFreeTypeFont font(files_);
  ASSERT_FALSE(font.select("font\\ipag.ttf", 128, 24, false, false, false));
  // ascender 1802 of 2048 units: 21 pixels; あ sits 2 rows down, 20 x 20.
  EXPECT_EQ(21, font.ascent());
  CFont::CGlyph g;
  ASSERT_FALSE(font.render(0x82A0, g));
  EXPECT_EQ(24, g.cellWidth);
  EXPECT_EQ(24, g.cellHeight);
  EXPECT_EQ(2, g.x);
  EXPECT_EQ(2, g.y);
  // Strikeout 160 units at 858 above the baseline; underline 104 units,
  // kept on the last row of the cell.
  EXPECT_EQ(2, font.strikeoutSize());
  EXPECT_EQ(11, font.strikeoutPosition());
  EXPECT_EQ(1, font.underlineSize());
  EXPECT_EQ(23, font.underlinePosition());
}

TEST_F(FreeTypeFontTest, MissingOrBrokenFilesAreRefused) {
  files_->add("broken.ttf", "not a font at all");
  CFreeTypeFont font(files_);
  EXPECT_TRUE(font.select("missing.ttf", 128, 24, false, false, false));
  EXPECT_TRUE(font.select("broken.ttf", 128, 24, false, false, false));
  // A size of 0 is refused even with a valid file.
  EXPECT_TRUE(font.select("font\\ipag.ttf", 128, 0, false, false, false));
  CFont::CGlyph g;
  // After only failed selections there is nothing to render from.
  EXPECT_TRUE(font.render('A', g));
  // Failed selections leave no face in the shared table.
  EXPECT_EQ(0u, CFreeTypeFont::sharedFaceCount());
}

TEST_F(FreeTypeFontTest, FacesAreOpenedOnceAndSharedAcrossSizes) {
  {
    CFreeTypeFont small(files_);
    CFreeTypeFont large(files_);
    ASSERT_FALSE(small.select("font\\ipag.ttf", 128, 12, false, false, false));
    ASSERT_FALSE(large.select("font\\ipag.ttf", 128, 48, false, false, false));
    // The second select reuses the face that is already open, so the file is read once.
    EXPECT_EQ(1, files_->opens("font\\ipag.ttf"));
    EXPECT_EQ(1u, CFreeTypeFont::sharedFaceCount());
    EXPECT_EQ(small.oneFont(), large.oneFont());
    // Interleaved rendering keeps each font's own size on the shared face.
    CFont::CGlyph g;
    // Each render must use its own font's size, so cellHeight goes 12, 48, 12 even though the face
    // is shared.
    ASSERT_FALSE(small.render('A', g));
    EXPECT_EQ(12, g.cellHeight);
    ASSERT_FALSE(large.render('A', g));
    EXPECT_EQ(48, g.cellHeight);
    ASSERT_FALSE(small.render('A', g));
    EXPECT_EQ(12, g.cellHeight);
  }
  EXPECT_EQ(0u, CFreeTypeFont::sharedFaceCount());
}

TEST(GlyphCodeToUnicodeTest, ShiftJisCodesAreConvertedOthersPass) {
  struct Case {
    uint32_t code;
    int charset;
    uint32_t unicode;
  };
  const Case cases[] = {
      {0x82A0, kCharsetShiftJis, 0x3042}, {0x8140, kCharsetShiftJis, 0x3000}, {0x41, kCharsetShiftJis, 0x41},
      {0xDF, kCharsetShiftJis, 0xFF9F},   {0x3042, kCharsetUtf8, 0x3042},    {0xA4A2, kCharsetEucJp, 0xA4A2},
  };
  // Shift-JIS double-byte codes are converted, 0x8140 to the ideographic space, and so are
  // half-width katakana codes such as 0xDF. Single-byte ASCII stays as it is, and UTF-8 and EUC-JP
  // codes come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(c.unicode, glyphCodeToUnicode(c.code, c.charset)) << std::hex << c.code;
}

}  // namespace
}  // namespace velkora
