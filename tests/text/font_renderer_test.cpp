// CFontRenderer: source selection, character codes, atlas packing, size
// groups and the process-wide glyph cache.
#include <gtest/gtest.h>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "support/test_support.h"
#include "text/font_renderer.h"
#include "text/font_test_util.h"
#include "text/free_type_font.h"
#include "text/glyph_cache.h"
#include "text/rendered_font.h"
#include "text/system_font.h"

namespace velkora {
namespace {

using test::CFixedFont;

// Tests CFontRenderer over solid test sources and real font files: which source a face selects,
// the character code read from text in each charset, and how rendered glyphs are shared through
// the process-wide CGlyphCache and packed into atlas pages. The fixture clears the cache before
// and after each test and resets its byte limit, since the cache outlives any one renderer and its
// entries and pages would carry over. box() builds a source whose glyphs are solid width by height
// blocks, and rendererOf wraps one source in a Shift_JIS renderer.
class FontRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { clearFontCache(); }
  void TearDown() override {
    CGlyphCache::instance().setByteLimit(0);
    clearFontCache();
  }

  // Every pixel is 255, so each glyph is a solid block.
  static std::shared_ptr<CFixedFont> box(int width, int height) {
    return std::make_shared<CFixedFont>(width, height, 0, 0, width, height,
                                        std::vector<uint8_t>(static_cast<size_t>(width) * height, 255));
  }
  std::unique_ptr<CFontRenderer> rendererOf(std::shared_ptr<CFont> font) {
    return std::make_unique<CFontRenderer>(renderer_, std::vector<std::shared_ptr<CFont>>{std::move(font)},
                                           kCharsetShiftJis);
  }

  std::shared_ptr<CMemoryRenderer> renderer_ = test::makeRenderer();
};

TEST_F(FontRendererTest, CharacterCodesFollowTheCharset) {
  struct Case {
    int charset;
    std::string text;
    uint32_t code;
  };
  const Case cases[] = {
      {kCharsetShiftJis, utf8ToSjis("あ"), 0x82A0},
      {kCharsetShiftJis, "A", 0x41},
      {kCharsetShiftJis, "\xB1", 0xB1},   // half-width katakana: one byte
      {kCharsetShiftJis, "\x82", 0x82},   // a lead byte at the end stands alone
      {kCharsetEucJp, "\xA4\xA2", 0xA4A2},
      {kCharsetEucJp, "\x8E\xB1", 0x8EB1},
      {kCharsetUtf8, "あ", 0x3042},
      {kCharsetUtf8, "A", 0x41},
      {kCharsetUtf8, "\xF0\xA0\x80\x8B", 0xD840},  // U+2000B: its first UTF-16 unit
  };
  // A renderer with no sources suffices, since only the first character is decoded: double-byte
  // codes join the two bytes high first, and a UTF-8 character beyond 16 bits gives its first
  // UTF-16 unit.
  for (const auto& c : cases) {
    CFontRenderer font(renderer_, std::vector<std::shared_ptr<CFont>>{}, c.charset);
    EXPECT_EQ(c.code, font.getCharCode(c.text.data(), c.text.size())) << c.text;
  }
  CFontRenderer font(renderer_, std::vector<std::shared_ptr<CFont>>{}, kCharsetUtf8);
  // Empty text gives code 0.
  EXPECT_EQ(0u, font.getCharCode("", 0));
}

TEST_F(FontRendererTest, TheFirstSourceAcceptingTheFaceBecomesCurrent) {
  auto first = box(4, 4);
  auto second = box(4, 4);
  first->acceptedFace = "one";
  second->acceptedFace = "two";
  CFontRenderer font(renderer_, std::vector<std::shared_ptr<CFont>>{first, second}, kCharsetShiftJis);
  // selectFont returns false when a source accepts the face, and only the second accepts two; the
  // four flags after the size are bold, italic, underline and strikeout in that order.
  EXPECT_FALSE(font.selectFont("two", 24, true, false, true, false));
  EXPECT_EQ(second.get(), font.currentSource());
  EXPECT_EQ(CFontRenderer::STYLE_BOLD | CFontRenderer::STYLE_UNDERLINE, font.getStyle());
  EXPECT_FALSE(font.selectFont("one", 24, false, false, false, false));
  EXPECT_EQ(first.get(), font.currentSource());

  // Nobody has it: the selection is still stored, and glyphs are empty.
  EXPECT_TRUE(font.selectFont("three", 30, false, true, false, true));
  EXPECT_EQ(nullptr, font.currentSource());
  EXPECT_EQ("three", font.getFaceName());
  EXPECT_EQ(30, font.getSize());
  EXPECT_EQ(CFontRenderer::STYLE_ITALIC | CFontRenderer::STYLE_STRIKEOUT, font.getStyle());
  EXPECT_TRUE(font.renderGlyph('A', 0xFFFFFF, 0, 0).empty());
}

TEST_F(FontRendererTest, ShadowAndOutlineBitsSurviveSelection) {
  auto font = rendererOf(box(4, 4));
  // Shadow and outline are set apart from selectFont, which keeps them while changing the other
  // four bits.
  font->setShadow(true);
  font->setOutline(true);
  font->selectFont("fixed", 24, false, false, false, false);
  EXPECT_EQ(CFontRenderer::STYLE_SHADOW | CFontRenderer::STYLE_OUTLINE, font->getStyle());
  font->setShadow(false);
  EXPECT_EQ(CFontRenderer::STYLE_OUTLINE, font->getStyle());
}

TEST_F(FontRendererTest, CodeZeroAndCodesBeyondSixteenBitsGiveNothing) {
  auto font = rendererOf(box(4, 4));
  font->selectFont("fixed", 24, false, false, false, false);
  // Code 0 and codes from 0x10000 up render nothing; 0xFFFF is the largest that renders.
  EXPECT_TRUE(font->renderGlyph(0, 0xFFFFFF, 0, 0).empty());
  EXPECT_TRUE(font->renderGlyph(0x10000, 0xFFFFFF, 0, 0).empty());
  EXPECT_FALSE(font->renderGlyph(0xFFFF, 0xFFFFFF, 0, 0).empty());
}

TEST_F(FontRendererTest, GlyphsAreCachedPerFaceColoursSizeStyleAndCode) {
  auto source1 = box(4, 4);
  auto source2 = box(4, 4);
  auto layer1 = rendererOf(source1);
  auto layer2 = rendererOf(source2);
  layer1->selectFont("fixed", 24, false, false, false, false);
  layer2->selectFont("fixed", 24, false, false, false, false);

  // Two renderers over different sources with the same face, size and style share one cache entry,
  // so the second source never renders.
  const auto a = layer1->renderGlyph('A', 0xFFFFFF, 0, 0);
  const auto again = layer1->renderGlyph('A', 0xFFFFFF, 0, 0);
  const auto other = layer2->renderGlyph('A', 0xFFFFFF, 0, 0);
  EXPECT_EQ(1, source1->renders);
  EXPECT_EQ(0, source2->renders);  // the second layer shares the first one's image
  EXPECT_EQ(a.surface, other.surface);
  EXPECT_EQ(a.rect.left(), other.rect.left());
  EXPECT_EQ(a.rect.left(), again.rect.left());
  EXPECT_EQ(1u, CGlyphCache::instance().size());

  layer1->renderGlyph('A', 0xFF0000, 0, 0);   // another colour
  layer1->renderGlyph('A', 0xFFFFFF, 1, 0);   // another shadow colour
  layer1->renderGlyph('A', 0xFFFFFF, 0, 1);   // another outline colour
  layer1->renderGlyph('B', 0xFFFFFF, 0, 0);   // another code
  // Each changed colour or code adds one entry: 1 + 4 = 5.
  EXPECT_EQ(5u, CGlyphCache::instance().size());
  layer1->selectFont("fixed", 25, false, false, false, false);
  layer1->renderGlyph('A', 0xFFFFFF, 0, 0);   // another size
  layer1->selectFont("fixed", 24, false, false, true, false);
  layer1->renderGlyph('A', 0xFFFFFF, 0, 0);   // underlined
  // The shadow bit makes another key and a glyph one pixel wider than the 4-pixel box.
  layer1->setShadow(true);
  const auto shadowed = layer1->renderGlyph('A', 0xFFFFFF, 0, 0);
  // Size 25, underline and shadow add three entries, each costing one render: 8 in all.
  EXPECT_EQ(8u, CGlyphCache::instance().size());
  EXPECT_EQ(5, shadowed.rect.width());
  EXPECT_EQ(8, source1->renders);
}

TEST_F(FontRendererTest, PlainGlyphKeysAreSizeTimes65536PlusCode) {
  // The size goes in bits 16 and up with the code below it; a non-zero first argument fills the
  // top byte.
  EXPECT_EQ(24u * 65536 + 0x82A0, CGlyphCache::makeKey(0, 24, 0x82A0));
  EXPECT_EQ((0x30u << 24) | (24u << 16) | 0x41, CGlyphCache::makeKey(0x30, 24, 0x41));
}

TEST_F(FontRendererTest, SizesSharingAGroupOfEightShareAnAtlas) {
  auto font = rendererOf(box(10, 10));
  font->selectFont("fixed", 24, false, false, false, false);
  const auto at24 = font->renderGlyph('A', 0xFFFFFF, 0, 0);
  font->selectFont("fixed", 30, false, false, false, false);
  const auto at30 = font->renderGlyph('A', 0xFFFFFF, 0, 0);
  font->selectFont("fixed", 32, false, false, false, false);
  const auto at32 = font->renderGlyph('A', 0xFFFFFF, 0, 0);
  // 24 and 30 fall in the same group of eight sizes and share an atlas; 32 starts the next group
  // and a second atlas.
  EXPECT_EQ(at24.surface, at30.surface);
  EXPECT_NE(at24.surface, at32.surface);
  EXPECT_EQ(2u, CGlyphCache::instance().atlasCount());
  // The 10-wide glyph at 24 sits at 0, so the one at 30 starts at 10 + 1 = 11.
  EXPECT_EQ(11, at30.rect.left());  // next to the first, one pixel apart
  EXPECT_EQ(512, at24.surface->width());
  EXPECT_EQ(512, at24.surface->height());
  EXPECT_EQ(ISurface::PIXEL_A8R8G8B8, at24.surface->pixelBits());
  // Two 512 by 512 pages at four bytes per pixel: 2,097,152 bytes.
  EXPECT_EQ(2u * 512 * 512 * 4, fontCachePageBytes());
}

TEST_F(FontRendererTest, AtlasPacksShelvesAndStartsPagesWhenFull) {
  // A 20 by 20 atlas so the packing can be traced by hand.
  CFontRenderer::CAtlas atlas(renderer_, 20, 20);
  struct Step {
    int width;
    int height;
    int x;
    int y;
    bool newPage;
  };
  // After the second 8x5 the next x would be 18 and 18 + 8 passes 20, so the 8x4 starts a shelf at
  // 5 + 1 = 6; after the 10x10 a new shelf would start at 6 + 10 + 1 = 17, and 17 + 5 passes 20.
  const Step steps[] = {
      {8, 5, 0, 0, true},     // the first page
      {8, 5, 9, 0, false},    // beside, one pixel apart
      {8, 4, 0, 6, false},    // too wide for the rest: a new shelf below the tallest
      {10, 10, 9, 6, false},  // fits the shelf; raises it to 10
      {5, 5, 0, 0, true},     // a new shelf would start at 17 and overflow: new page
      {20, 20, -1, -1, false},
  };
  std::shared_ptr<ISurface> previous;
  size_t bytes = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    std::shared_ptr<ISurface> page;
    int x = -1;
    int y = -1;
    // An x of -1 marks the exact-page step, checked on its own.
    if (s.x < 0) {
      // Exactly a page: allowed, on a fresh page since the current is used.
      ASSERT_FALSE(atlas.allocate(s.width, s.height, page, x, y));
      EXPECT_EQ(0, x);
      EXPECT_EQ(0, y);
      EXPECT_NE(previous, page);
      bytes += 20 * 20 * 4;
      continue;
    }
    ASSERT_FALSE(atlas.allocate(s.width, s.height, page, x, y));
    EXPECT_EQ(s.x, x);
    EXPECT_EQ(s.y, y);
    if (s.newPage) {
      EXPECT_NE(previous, page);
      bytes += 20 * 20 * 4;
    } else {
      EXPECT_EQ(previous, page);
    }
    previous = page;
  }
  // Each new page adds 20 * 20 * 4 = 1600 bytes to the page total.
  EXPECT_EQ(bytes, fontCachePageBytes());
  std::shared_ptr<ISurface> page;
  int x;
  int y;
  // A width one more than the page is refused with true.
  EXPECT_TRUE(atlas.allocate(21, 1, page, x, y));
}

TEST_F(FontRendererTest, ImagesLargerThanAPageGetASurfaceOfTheirOwn) {
  // 600 pixels is wider than a 512 atlas page, so the glyph gets its own 600-wide surface at 0 and
  // adds no page bytes.
  auto font = rendererOf(box(600, 20));
  font->selectFont("fixed", 24, false, false, false, false);
  const auto g = font->renderGlyph('A', 0xFFFFFF, 0, 0);
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(600, g.surface->width());
  EXPECT_EQ(0, g.rect.left());
  EXPECT_EQ(0u, fontCachePageBytes());
  EXPECT_EQ(0xFFFEFEFEu, test::pixelAt(*g.surface, 599, 19));  // opaque white
}

TEST_F(FontRendererTest, NearTheByteLimitGlyphsGetSurfacesOfTheirOwn) {
  auto font = rendererOf(box(4, 4));
  font->selectFont("fixed", 24, false, false, false, false);
  const auto inAtlas = font->renderGlyph('A', 0xFFFFFF, 0, 0);
  EXPECT_EQ(512, inAtlas.surface->width());
  // A limit one byte below page bytes plus headroom sends the next glyph to its own 4-pixel
  // surface; at exactly that sum it goes back to the atlas.
  CGlyphCache::instance().setByteLimit(fontCachePageBytes() + CGlyphCache::kLimitHeadroom - 1);
  const auto own = font->renderGlyph('B', 0xFFFFFF, 0, 0);
  EXPECT_EQ(4, own.surface->width());
  CGlyphCache::instance().setByteLimit(fontCachePageBytes() + CGlyphCache::kLimitHeadroom);
  EXPECT_EQ(512, font->renderGlyph('C', 0xFFFFFF, 0, 0).surface->width());
}

TEST_F(FontRendererTest, AFontFileOfTheFaceNameWinsOverAnInstalledFamily) {
  // The game ships a file literally named like an installed family.
  auto files = std::make_shared<test::CMemoryFileFactory>();
  // The file holds a Mincho font under a Gothic family name, and the first source, the file, must
  // still win.
  files->add("IPAGothic", test::readFile(test::ipaMinchoPath()));
  CFontRenderer font(renderer_, files, kCharsetShiftJis);
  EXPECT_FALSE(font.selectFont("IPAGothic", 24, false, false, false, false));
  EXPECT_EQ(font.sources()[0].get(), font.currentSource());

  files->remove("IPAGothic");
  CFontRenderer other(renderer_, files, kCharsetShiftJis);
  EXPECT_FALSE(other.selectFont(utf8ToSjis("ＭＳ ゴシック"), 24, false, false, false, false));
  // Without the file, the default face is served by the third source.
  EXPECT_EQ(other.sources()[2].get(), other.currentSource());
}

TEST_F(FontRendererTest, APreRenderedFileIsAskedBeforeInstalledFonts) {
  test::TempDir dir;
  // Builds a pre-rendered file holding only A at size 20, named after face and size.
  ASSERT_EQ(0, test::runRftTool("--chars A " + test::shellQuote(test::ipaGothicPath()) + " 20 " +
                                test::shellQuote(dir.file("IPAGothic_20.rft"))));
  auto files = std::make_shared<test::CMemoryFileFactory>();
  files->add("IPAGothic_20.rft", test::readFile(dir.file("IPAGothic_20.rft")));
  CFontRenderer font(renderer_, files, kCharsetShiftJis);
  EXPECT_FALSE(font.selectFont("IPAGothic", 20, false, false, false, false));
  EXPECT_EQ(font.sources()[1].get(), font.currentSource());
  // The file is chosen only at the size it was rendered at; at 21 selection falls through to the
  // next source.
  EXPECT_FALSE(font.selectFont("IPAGothic", 21, false, false, false, false));
  EXPECT_EQ(font.sources()[2].get(), font.currentSource());
}

}  // namespace
}  // namespace velkora
