// Installed fonts: family name resolution, the Windows names that stand for
// the IPA faces, synthetic bold, blank glyphs and the "@" vertical form.
#include <gtest/gtest.h>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "platform/system_font_lookup.h"
#include "support/test_support.h"
#include "text/font_renderer.h"
#include "text/font_test_util.h"
#include "text/font_vertical.h"
#include "text/free_type_font.h"
#include "text/glyph_cache.h"
#include "text/system_font.h"

namespace velkora {
namespace {

// Copies width bytes from each row, dropping any pitch padding, into a tight height x width
// buffer; this assumes one byte per pixel.
std::vector<uint8_t> bitmapOf(const CFont::CGlyph& g) {
  std::vector<uint8_t> out;
  for (int y = 0; y < g.height; ++y) out.insert(out.end(), g.bits + y * g.pitch, g.bits + y * g.pitch + g.width);
  return out;
}

// The sum of all coverage bytes serves as a rough measure of how much ink a glyph has.
int coverageSum(const CFont::CGlyph& g) {
  int sum = 0;
  for (uint8_t v : bitmapOf(g)) sum += v;
  return sum;
}

TEST(SystemFontLookupTest, WindowsNamesResolveToTheIpaFaces) {
  const std::string gothic = test::ipaGothicPath();
  const std::string mincho = test::ipaMinchoPath();
  struct Case {
    const char* family;
    const std::string& path;
  };
  const Case cases[] = {
      {"ＭＳ ゴシック", gothic}, {"MS Gothic", gothic}, {"ＭＳ 明朝", mincho},   {"MS Mincho", mincho},
      {"IPAGothic", gothic},      {"IPAゴシック", gothic}, {"ipagothic", gothic}, {"IPA明朝", mincho},
  };
  for (const auto& c : cases) {
    platform::SystemFontFile file;
    // findSystemFont returns false on success and fills in the path and the synthetic flags.
    ASSERT_FALSE(platform::findSystemFont(c.family, false, false, file)) << c.family;
    EXPECT_EQ(c.path, file.path) << c.family;
    // A regular face was requested and exists, so no emboldening is needed.
    EXPECT_FALSE(file.syntheticBold);
  }
  platform::SystemFontFile file;
  EXPECT_TRUE(platform::findSystemFont("No Such Family Anywhere", false, false, file));
  // An unknown family and an empty name both fail.
  EXPECT_TRUE(platform::findSystemFont("", false, false, file));
  // The proportional names prefer the proportional faces.
  ASSERT_FALSE(platform::findSystemFont("ＭＳ Ｐゴシック", false, false, file));
  platform::SystemFontFile pgothic;
  ASSERT_FALSE(platform::findSystemFont("IPAPGothic", false, false, pgothic));
  // The proportional face's path comes from its own lookup rather than a fixed path.
  EXPECT_EQ(pgothic.path, file.path);
}

TEST(SystemFontLookupTest, ASingleFaceFamilyIsEmboldenedAndSlantedSynthetically) {
  platform::SystemFontFile file;
  ASSERT_FALSE(platform::findSystemFont("IPAGothic", true, true, file));
  // Bold and italic are requested for a family with a single face, so both must be produced
  // synthetically.
  EXPECT_TRUE(file.syntheticBold);
  EXPECT_TRUE(file.syntheticItalic);
}

TEST(SystemFontTest, FaceNamesAreInTheEngineCharset) {
  CSystemFont sjis;
  sjis.setCharset(kCharsetShiftJis);
  // The face name is read in the charset set on the font: the Shift_JIS font gets converted bytes
  // and the UTF-8 font gets raw UTF-8.
  EXPECT_FALSE(sjis.select(utf8ToSjis("ＭＳ ゴシック"), 128, 24, false, false, false));
  CSystemFont utf8;
  utf8.setCharset(kCharsetUtf8);
  EXPECT_FALSE(utf8.select("ＭＳ ゴシック", 128, 24, false, false, false));
  EXPECT_TRUE(utf8.select("Missing Family", 128, 24, false, false, false));
  // Two selects of the same family share one face across instances, and the missing family adds
  // none. The failed select keeps the earlier selection, so the metrics below are those of the
  // size-24 face.
  EXPECT_EQ(1u, CSystemFont::sharedFaceCount());
  EXPECT_EQ(21, utf8.ascent());
  EXPECT_EQ(12, utf8.averageCharWidth());
  EXPECT_EQ(23, utf8.underlinePosition());
  EXPECT_EQ(11, utf8.strikeoutPosition());
}

TEST(SystemFontTest, DrawsLikeTheSameFileThroughFreeType) {
  auto files = std::make_shared<test::CMemoryFileFactory>();
  files->add("ipag.ttf", test::readFile(test::ipaGothicPath()));
  CFreeTypeFont file(files);
  CSystemFont installed;
  ASSERT_FALSE(file.select("ipag.ttf", 128, 20, false, false, false));
  ASSERT_FALSE(installed.select(utf8ToSjis("IPAGothic"), 128, 20, false, false, false));
  for (uint32_t code : {0x82A0u, 0x41u, 0x8ABFu}) {
    CFont::CGlyph a;
    CFont::CGlyph b;
    ASSERT_FALSE(file.render(code, a));
    const std::vector<uint8_t> fromFile = bitmapOf(a);
    ASSERT_FALSE(installed.render(code, b));
    // The installed font and FreeType read the same file, so cell size, placement and bits must
    // all agree.
    EXPECT_EQ(a.cellWidth, b.cellWidth);
    EXPECT_EQ(a.cellHeight, b.cellHeight);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(fromFile, bitmapOf(b)) << std::hex << code;
  }
}

TEST(SystemFontTest, BlankGlyphsAreKeptOnlyForSpaces) {
  CSystemFont font;
  font.setCharset(kCharsetShiftJis);
  ASSERT_FALSE(font.select("IPAGothic", 128, 24, false, false, false));
  struct Case {
    uint32_t code;
    bool ok;
    int advance;
  };
  // The average character width is the half-width advance: 12.
  // No-break space is blank but not one of the spaces.
  const Case cases[] = {{0x20, true, 12}, {0x8140, true, 24}, {0xA0, false, 0}};
  for (const auto& c : cases) {
    CFont::CGlyph g;
    // render returns false on success, so !render must equal ok.
    EXPECT_EQ(c.ok, !font.render(c.code, g)) << std::hex << c.code;
    if (!c.ok) continue;
    EXPECT_EQ(c.advance, g.cellWidth);
    EXPECT_EQ(24, g.cellHeight);
    EXPECT_EQ(nullptr, g.bits);
  }
}

TEST(SystemFontTest, AFullWidthSpaceIsABlankOfTwoAverageCharacters) {
  clearFontCache();
  // The file factory is empty, so the face can only come from the installed fonts; the
  // dynamic_cast below confirms that.
  CFontRenderer font(test::makeRenderer(), std::make_shared<test::CMemoryFileFactory>(), kCharsetShiftJis);
  ASSERT_FALSE(font.selectFont(utf8ToSjis("ＭＳ 明朝"), 24, false, false, false, false));
  const auto* source = dynamic_cast<CSystemFont*>(font.currentSource());
  ASSERT_NE(nullptr, source);
  const auto space = font.renderGlyph(0x8140, 0xFFFFFF, 0, 0);
  ASSERT_FALSE(space.empty());
  // The blank cell is 2 * averageCharWidth wide and 24 high, and every pixel in it must be 0.
  EXPECT_EQ(2 * source->averageCharWidth(), space.rect.width());
  EXPECT_EQ(24, space.rect.height());
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < static_cast<int>(space.rect.width()); ++x) {
      ASSERT_EQ(0u, test::pixelAt(*space.surface, static_cast<int>(space.rect.left()) + x, y + static_cast<int>(space.rect.top())));
    }
  }
  clearFontCache();
}

TEST(SystemFontTest, BoldIsSyntheticForASingleFaceFamily) {
  CSystemFont regular;
  CSystemFont bold;
  ASSERT_FALSE(regular.select("IPAGothic", 128, 24, false, false, false));
  ASSERT_FALSE(bold.select("IPAGothic", 128, 24, true, false, false));
  CFont::CGlyph a;
  CFont::CGlyph b;
  ASSERT_FALSE(regular.render('H', a));
  const int plain = coverageSum(a);
  ASSERT_FALSE(bold.render('H', b));
  // Synthetic bold must add more than a quarter more ink: a plain sum of 1000 needs a bold sum
  // above 1250.
  EXPECT_GT(coverageSum(b), plain * 5 / 4);
}

TEST(SystemFontTest, AtFacesTurnFullWidthCharactersForVerticalLines) {
  CSystemFont horizontal;
  CSystemFont vertical;
  horizontal.setCharset(kCharsetShiftJis);
  vertical.setCharset(kCharsetShiftJis);
  ASSERT_FALSE(horizontal.select(utf8ToSjis("ＭＳ ゴシック"), 128, 24, false, false, false));
  ASSERT_FALSE(vertical.select(utf8ToSjis("@ＭＳ ゴシック"), 128, 24, false, false, false));
  EXPECT_TRUE(vertical.isVertical());

  CFont::CGlyph h;
  CFont::CGlyph v;
  // あ has no vertical form: its vertical glyph is the horizontal one turned
  // a quarter counter-clockwise inside the 24 x 24 em square.
  ASSERT_FALSE(horizontal.render(0x82A0, h));
  const std::vector<uint8_t> upright = bitmapOf(h);
  // h is reused below, so its placement is saved before it changes.
  const int hx = h.x, hy = h.y, hw = h.width, hh = h.height;
  ASSERT_FALSE(vertical.render(0x82A0, v));
  EXPECT_EQ(hh, v.width);
  EXPECT_EQ(hw, v.height);
  EXPECT_EQ(hy, v.x);
  // Turning moves the glyph's left margin to the bottom. With hx = 2 and hw = 20, the turned glyph
  // starts at y = 24 - 2 - 20 = 2.
  EXPECT_EQ(24 - hx - hw, v.y);
  EXPECT_EQ(24, v.cellWidth);
  EXPECT_EQ(24, v.cellHeight);
  for (int y = 0; y < v.height; ++y) {
    for (int x = 0; x < v.width; ++x) {
      // Turned pixel (x, y) is row x, column hw - 1 - y of the upright bitmap, so (0, 0) takes the
      // last pixel of the first row.
      ASSERT_EQ(upright[x * hw + (hw - 1 - y)], v.bits[y * v.pitch + x]) << x << "," << y;
    }
  }

  // 。 has a vertical form (top right of the square instead of bottom left):
  // the vertical glyph is not the turned horizontal one.
  ASSERT_FALSE(horizontal.render(0x8142, h));
  std::vector<uint8_t> turned;
  int tx, ty, tw, th, cw, ch;
  // The horizontal glyph is turned here by hand; the vertical font's own result must differ in
  // position or bits, which shows a separate vertical form was used.
  rotateIntoVerticalCell(h.bits, h.x, h.y, h.width, h.height, 24, turned, tx, ty, tw, th, cw, ch);
  ASSERT_FALSE(vertical.render(0x8142, v));
  EXPECT_TRUE(tx != v.x || ty != v.y || turned != bitmapOf(v));

  // Half-width letters lie on their side in vertical text: drawn unturned.
  ASSERT_FALSE(horizontal.render('A', h));
  const std::vector<uint8_t> letter = bitmapOf(h);
  ASSERT_FALSE(vertical.render('A', v));
  // Half-width letters keep the exact bits of the horizontal glyph.
  EXPECT_EQ(letter, bitmapOf(v));
}

}  // namespace
}  // namespace velkora
