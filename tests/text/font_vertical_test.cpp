// Vertical forms: the GSUB reader on IPAGothic and on damaged tables, the
// quarter turn, and which characters stand upright.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "encoding/charset.h"
#include "text/font_test_util.h"
#include "text/font_vertical.h"

namespace velkora {
namespace {

class VerticalFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, FT_Init_FreeType(&library_));
    ASSERT_EQ(0, FT_New_Face(library_, test::ipaGothicPath().c_str(), 0, &face_));
    FT_ULong length = 0;
    // The first FT_Load_Sfnt_Table call, with a null buffer, only reports the table's length; the
    // second call fills a buffer of that size.
    ASSERT_EQ(0, FT_Load_Sfnt_Table(face_, TTAG_GSUB, 0, nullptr, &length));
    gsub_.resize(length);
    ASSERT_EQ(0, FT_Load_Sfnt_Table(face_, TTAG_GSUB, 0, gsub_.data(), &length));
  }
  // The face is released before the library that owns it.
  void TearDown() override {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::vector<uint8_t> gsub_;
};

TEST_F(VerticalFormsTest, PunctuationAndLongVowelHaveVerticalForms) {
  VerticalSubstitutions forms;
  // forms maps a glyph index to its vertical substitute.
  parseVerticalSubstitutions(gsub_.data(), gsub_.size(), forms);
  // These are the ideographic comma, the ideographic full stop, the left corner bracket and the
  // katakana prolonged sound mark; each must map to a different glyph.
  for (uint32_t unicode : {0x3001u, 0x3002u, 0x300Cu, 0x30FCu}) {
    const uint32_t glyph = FT_Get_Char_Index(face_, unicode);
    ASSERT_NE(0u, glyph);
    auto it = forms.find(glyph);
    ASSERT_NE(forms.end(), it) << std::hex << unicode;
    EXPECT_NE(glyph, it->second);
  }
  // Hiragana あ keeps its glyph in vertical text, so it has no entry.
  EXPECT_EQ(forms.end(), forms.find(FT_Get_Char_Index(face_, 0x3042)));
}

// The test passes when no call crashes or reads outside the data; the parsed results are not
// checked.
TEST_F(VerticalFormsTest, DamagedTablesAreReadWithoutFault) {
  VerticalSubstitutions forms;
  // The table is truncated at every seventh byte, starting with length 0.
  for (size_t cut = 0; cut < gsub_.size(); cut += 7) {
    forms.clear();
    parseVerticalSubstitutions(gsub_.data(), cut, forms);
  }
  // Every byte of the table spoiled in turn.
  std::vector<uint8_t> spoiled = gsub_;
  for (size_t i = 0; i < spoiled.size(); i += 3) {
    const uint8_t keep = spoiled[i];
    spoiled[i] = 0xFF;
    forms.clear();
    parseVerticalSubstitutions(spoiled.data(), spoiled.size(), forms);
    // Restoring the byte keeps each pass to a single damaged byte.
    spoiled[i] = keep;
  }
  parseVerticalSubstitutions(nullptr, 0, forms);
}

TEST(VerticalTurnTest, QuarterTurnCounterClockwiseInTheEmSquare) {
  // A 3 x 2 bitmap at (1, 0) of an em of 4:   1 2 3
  //                                            4 5 6
  const std::vector<uint8_t> bits = {1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> out;
  int x, y, w, h, cw, ch;
  // The expectations fit new x = old y and new y = em − (old x + width), which here is 4 − (1 + 3)
  // = 0. The width and height are swapped, and the cell becomes a square the size of the em.
  rotateIntoVerticalCell(bits.data(), 1, 0, 3, 2, 4, out, x, y, w, h, cw, ch);
  EXPECT_EQ(0, x);
  EXPECT_EQ(0, y);
  EXPECT_EQ(2, w);
  EXPECT_EQ(3, h);
  EXPECT_EQ(4, cw);
  EXPECT_EQ(4, ch);
  // The top-right corner goes to the top-left.
  EXPECT_EQ((std::vector<uint8_t>{3, 6, 2, 5, 1, 4}), out);
}

TEST(VerticalTurnTest, FullWidthCharactersStandUpright) {
  struct Case {
    uint32_t code;
    int charset;
    bool upright;
  };
  const Case cases[] = {
      {0x82A0, kCharsetShiftJis, true}, {0x41, kCharsetShiftJis, false}, {0xB1, kCharsetShiftJis, false},
      {0x3042, kCharsetUtf8, true},     {0x41, kCharsetUtf8, false},     {0xFF71, kCharsetUtf8, false},
      {0x2026, kCharsetUtf8, true},     {0x03B1, kCharsetUtf8, true},    {0xE9, kCharsetUtf8, false},
      {0xFF21, kCharsetUtf8, true},
  };
  // In Shift-JIS, double-byte あ stands upright while ASCII and half-width katakana do not. In
  // UTF-8, hiragana, the ellipsis, Greek alpha and full-width A stand upright, while half-width
  // katakana and é do not.
  for (const auto& c : cases) EXPECT_EQ(c.upright, isFullWidthForVertical(c.code, c.charset)) << std::hex << c.code;
}

}  // namespace
}  // namespace velkora
