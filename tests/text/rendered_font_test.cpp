// Pre-rendered font files: the directory layout per version, files written
// by velkora-rft read back and compared with FreeType's own rendering, and
// damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "support/test_support.h"
#include "text/font_renderer.h"
#include "text/font_test_util.h"
#include "text/free_type_font.h"
#include "text/glyph_cache.h"
#include "text/rendered_font.h"
#include "text/rendered_font_file.h"

namespace velkora {
namespace {

// Only these characters are passed to the tool with --chars, so every other code in a generated
// file has an empty directory entry; the round-trip test walks this string and then checks that
// such an empty code cannot be drawn.
const char* const kChars = "あいうAbgj、。漢字「」ー　";

// Writes IPAGothic at size with the tool and returns the file's bytes.
std::string makeRft(const std::string& options, int size) {
  test::TempDir dir;
  const std::string out = dir.file("out.rft");
  // Arguments go in the order options, --chars list, font path, size, output path; the character
  // list and the paths are shell-quoted because the list holds non-ASCII characters and an
  // ideographic space.
  test::runRftTool(options + " --chars " + test::shellQuote(kChars) + " " + test::shellQuote(test::ipaGothicPath()) +
                   " " + std::to_string(size) + " " + test::shellQuote(out));
  // The bytes are returned by value, so callers hand them to an in-memory file factory instead of
  // opening the output path.
  return test::readFile(out);
}

// Spreads a glyph's tight bitmap into a zeroed cellWidth x cellHeight buffer at offset (x, y),
// keeping only the last byte of each pixel; with 4 bytes per pixel, pixel x = 2 of a row reads
// byte 8 + 3. This lets 8-bit and 32-bit glyphs, and bitmaps with different pitches, be compared
// byte for byte. The bitmap must fit inside the cell.
std::vector<uint8_t> coverageOf(const CFont::CGlyph& g) {
  std::vector<uint8_t> cell(static_cast<size_t>(g.cellWidth) * g.cellHeight, 0);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      cell[static_cast<size_t>(g.y + y) * g.cellWidth + g.x + x] =
          g.bits[y * g.pitch + x * g.bytesPerPixel + g.bytesPerPixel - 1];
    }
  }
  return cell;
}

// Copies four bytes at the given offset into a uint32_t in host byte order; memcpy avoids an
// unaligned read. The caller must keep at + 4 within the string.
uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

TEST(RenderedFontFileTest, DirectoryEntriesFollowTheVersionsRanges) {
  using F = CRenderedFontFile;
  struct Case {
    int version;
    int charset;
    uint32_t code;
    int64_t index;
  };
  // Each row pins one edge of a layout, and -1 means no entry. Version 0 starts at 0x21 with index
  // 0 and has no slot for 0x8140. Version 1 gives 0x8140 the index that 0x8141 has in version 0,
  // and continues from 0x9FFC straight to 0xE040. Version 3 puts code 0 at index 0 and 0x21 at 1.
  // In UTF-8 it skips 0xD800 to 0xDFFF, so 0xFFFF is 0x1FFF entries past the slot after 0xD7FF.
  const Case cases[] = {
      {F::VERSION_0, kCharsetShiftJis, 0x21, 0},
      {F::VERSION_0, kCharsetShiftJis, 0x20, -1},
      {F::VERSION_0, kCharsetShiftJis, 0x8140, -1},
      {F::VERSION_0, kCharsetShiftJis, 0x8141, 94 + 63},
      {F::VERSION_1, kCharsetShiftJis, 0x8140, 94 + 63},
      {F::VERSION_1, kCharsetShiftJis, 0xE040, 94 + 63 + (0x9FFC - 0x8140 + 1)},
      {F::VERSION_1, kCharsetShiftJis, 0xF9FD, -1},
      {F::VERSION_3, kCharsetShiftJis, 0, 0},
      {F::VERSION_3, kCharsetShiftJis, 0x21, 1},
      {F::VERSION_3, kCharsetShiftJis, 0x3042, -1},
      {F::VERSION_3, kCharsetUtf8, 0x3042, 1 + 94 + (0x3042 - 0x80)},
      {F::VERSION_3, kCharsetUtf8, 0x7F, -1},
      {F::VERSION_3, kCharsetUtf8, 0xD800, -1},
      {F::VERSION_3, kCharsetUtf8, 0xFFFF, 1 + 94 + (0xD7FF - 0x80 + 1) + 0x1FFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.index, CRenderedFontFile::entryIndex(c.version, c.charset, c.code))
        << "version " << c.version << " code " << std::hex << c.code;
  }
}

TEST(RenderedFontFileTest, AGlyphReadsAsAFileOfItsOwn) {
  const std::string bytes = makeRft("--version 3 --utf8", 20);
  auto files = std::make_shared<test::CMemoryFileFactory>();
  files->add("f_20.rft", bytes);
  CRenderedFontFile file(files);
  // openGlyph returns false on success; from then on, size, tell, read and seek act on that
  // glyph's bytes alone, as if they were a whole file.
  ASSERT_FALSE(file.openGlyph("f_20.rft", 0x3042));
  EXPECT_EQ(CRenderedFontFile::VERSION_3, file.version());
  EXPECT_EQ(kCharsetUtf8, file.fileCharset());
  // The entry of あ lies where the layout says.
  const size_t entry = 4 + 8 * (1 + 94 + (0x3042 - 0x80));
  // The directory follows a 4-byte header with 8 bytes per entry, offset then size. For 0x3042 the
  // index is 1 + 94 + 0x2FC2 = 12321, so the entry starts at 4 + 8 * 12321 = 98572.
  const uint32_t offset = le32(bytes, entry);
  const uint32_t size = le32(bytes, entry + 4);
  // The size must be large enough for the later seek to 4 before the end and the 8-byte tail read
  // to land inside the glyph.
  ASSERT_GT(size, 8u);
  EXPECT_EQ(static_cast<int64_t>(size), file.size());
  EXPECT_EQ(0, file.tell());

  // Reading more than the glyph gives exactly the glyph.
  std::string all(size + 100, '\0');
  EXPECT_EQ(size, file.read(all.data(), all.size()));
  EXPECT_EQ(bytes.substr(offset, size), all.substr(0, size));
  // At the end of the glyph a read returns 0 and leaves the position at size.
  EXPECT_EQ(0u, file.read(all.data(), 1));
  EXPECT_EQ(static_cast<int64_t>(size), file.tell());

  // Seeks stay inside the glyph.
  EXPECT_EQ(0, file.seek(-4, SEEK_END));
  EXPECT_EQ(static_cast<int64_t>(size) - 4, file.tell());
  char tail[8];
  // From size - 4, an 8-byte read is cut short to the 4 bytes left.
  EXPECT_EQ(4u, file.read(tail, 8));
  // Seeks return 0 on success and -1 when the target falls outside 0..size. From the end, +1
  // relative and +1 past SEEK_END both give size + 1.
  EXPECT_EQ(-1, file.seek(1, SEEK_CUR));
  EXPECT_EQ(-1, file.seek(-1, SEEK_SET));
  EXPECT_EQ(-1, file.seek(1, SEEK_END));
  EXPECT_EQ(0, file.seek(0, SEEK_SET));
  EXPECT_EQ(0, file.tell());

  // Codes outside the ranges have no entry; the space never has one.
  EXPECT_TRUE(file.openGlyph("f_20.rft", 0x20));
  // After a failed open, tell reports -1: no glyph stays open.
  EXPECT_EQ(-1, file.tell());
  // 0xD900 lies in the skipped 0xD800..0xDFFF range, so it has no index.
  EXPECT_TRUE(file.openGlyph("f_20.rft", 0xD900));
  EXPECT_TRUE(file.openGlyph("missing_20.rft", 0x41));
}

TEST(RenderedFontTest, FilesAreNamedByFaceAndSizeWithAnExtraExtensionTried) {
  EXPECT_EQ("face_24.rft", CRenderedFont::fileNameFor("face", 24));
  const std::string bytes = makeRft("--version 1", 24);
  auto files = std::make_shared<test::CMemoryFileFactory>();
  files->add("face_24.rft.rft", bytes);
  CRenderedFont font(files);
  EXPECT_TRUE(font.select("face", 128, 20, false, false, false));
  // Only "face_24.rft.rft" exists, so selecting size 24 succeeds only because the name with a
  // second ".rft" is also tried. fileName still reports the base name. Size 20 fails because no
  // file has that size.
  EXPECT_FALSE(font.select("face", 128, 24, false, false, false));
  EXPECT_EQ("face_24.rft", font.fileName());
}

TEST(RenderedFontTest, RoundTripMatchesFreeTypeForEveryVersion) {
  auto ttf = std::make_shared<test::CMemoryFileFactory>();
  ttf->add("ipag.ttf", test::readFile(test::ipaGothicPath()));
  struct Case {
    const char* options;
    bool utf8;
    bool color32;
  };
  const Case cases[] = {
      {"--version 0", false, false},           {"--version 1", false, false},
      {"--version 2", false, true},            {"--version 3", false, false},
      {"--version 3 --utf8", true, false},     {"--version 3 --utf8 --color32", true, true},
  };
  const int size = 22;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const int charset = c.utf8 ? kCharsetUtf8 : kCharsetShiftJis;
    // A distinct name per file: the charset of an "rft3" header is
    // remembered per name for the whole run.
    const std::string face = "IPA" + std::to_string(&c - cases);
    auto files = std::make_shared<test::CMemoryFileFactory>();
    files->add(face + "_22.rft", makeRft(c.options, size));
    CRenderedFont rendered(files);
    // The reference reads the same TTF through FreeType. Both fonts get the same charset, so a
    // code names the same character in each.
    CFreeTypeFont reference(ttf);
    rendered.setCharset(charset);
    reference.setCharset(charset);
    ASSERT_FALSE(rendered.select(face, 128, size, false, false, false));
    ASSERT_FALSE(reference.select("ipag.ttf", 128, size, false, false, false));
    EXPECT_EQ(c.color32, rendered.isColor32());
    // Only version 3 files carry underline and strikeout metrics; the other versions report 0.
    const bool hasMetrics = std::string(c.options).find("--version 3") != std::string::npos;
    EXPECT_EQ(hasMetrics ? reference.underlinePosition() : 0, rendered.underlinePosition());
    EXPECT_EQ(hasMetrics ? reference.strikeoutSize() : 0, rendered.strikeoutSize());

    // Shift_JIS cases convert the text so the codes decoded below use the byte encoding the font
    // was set to.
    const std::string text = c.utf8 ? std::string(kChars) : utf8ToSjis(kChars);
    // With no surface renderer and no fonts, this CFontRenderer serves only to turn bytes into
    // character codes.
    CFontRenderer codes(nullptr, std::vector<std::shared_ptr<CFont>>{}, charset);
    for (size_t i = 0; i < text.size(); i += charLength(text.data() + i, text.size() - i, charset)) {
      const uint32_t code = codes.getCharCode(text.data() + i, text.size() - i);
      SCOPED_TRACE(testing::Message() << std::hex << code);
      CFont::CGlyph mine;
      CFont::CGlyph theirs;
      ASSERT_FALSE(rendered.render(code, mine));
      // Blank glyphs have null bits, so an empty vector stands for them and the pixel comparison
      // below is skipped; the cell size must still match.
      const std::vector<uint8_t> fromFile = mine.bits ? coverageOf(mine) : std::vector<uint8_t>();
      const int width = mine.cellWidth;
      const int height = mine.cellHeight;
      ASSERT_FALSE(reference.render(code, theirs));
      EXPECT_EQ(theirs.cellWidth, width);
      EXPECT_EQ(theirs.cellHeight, height);
      if (mine.bits) {
        EXPECT_EQ(coverageOf(theirs), fromFile);
      }
      // 32-bit files give four bytes per pixel; coverageOf reads the last byte, so the coverage
      // comparison works for both widths.
      EXPECT_EQ(c.color32 ? 4 : 1, mine.bytesPerPixel);
    }
    // Codes the file leaves empty cannot be drawn.
    CFont::CGlyph none;
    // render returns true, meaning failure, for a code whose entry the file leaves empty.
    EXPECT_TRUE(rendered.render(c.utf8 ? 0x4E00 : 0x88EA, none));
  }
}

TEST(RenderedFontTest, SpacesWithoutAnEntryAreBlankCells) {
  auto files = std::make_shared<test::CMemoryFileFactory>();
  files->add("old_24.rft", makeRft("--version 0", 24));
  CRenderedFont font(files);
  font.setCharset(kCharsetShiftJis);
  ASSERT_FALSE(font.select("old", 128, 24, false, false, false));
  struct Case {
    uint32_t code;
    int advance;
  };
  // "rft0" has no entry for the full-width space.
  for (const Case& c : {Case{0x20, 12}, Case{0x8140, 24}, Case{0x3000, 24}}) {
    CFont::CGlyph g;
    // Spaces render with no entry: the half-width space advances half the size and both full-width
    // forms advance the full size. The cell is always size pixels high and bits stay null. 0x3000
    // is accepted here even though the charset is Shift_JIS.
    ASSERT_FALSE(font.render(c.code, g)) << std::hex << c.code;
    EXPECT_EQ(c.advance, g.cellWidth);
    EXPECT_EQ(24, g.cellHeight);
    EXPECT_EQ(nullptr, g.bits);
  }
  // Half the size, rounded up, for an odd size.
  files->add("odd_25.rft", makeRft("--version 0", 25));
  // The factory is shared, so a file added after the font was built can still be selected. At size
  // 25 the half-width advance is (25 + 1) / 2 = 13.
  ASSERT_FALSE(font.select("odd", 128, 25, false, false, false));
  CFont::CGlyph space;
  ASSERT_FALSE(font.render(0x20, space));
  EXPECT_EQ(13, space.cellWidth);
}

TEST(RenderedFontTest, DamagedFilesFailCleanly) {
  const std::string good = makeRft("--version 3", 16);
  auto files = std::make_shared<test::CMemoryFileFactory>();
  // Every cut of the file, through the directory and into the glyphs.
  std::vector<size_t> cuts = {0, 3, 4, 7, 8, 11, 12, 100, 1000};
  // Cuts start at byte 104004 (4 + 8 * 13000) and step by 97. Since 97 = 12 * 8 + 1, each cut
  // moves one byte further within an 8-byte entry and so hits every alignment.
  for (size_t cut = 4 + 8 * 13000; cut < good.size(); cut += 97) cuts.push_back(cut);
  for (size_t cut : cuts) {
    // substr would return the whole file for a cut past its end, so such fixed cuts are skipped.
    if (cut >= good.size()) continue;
    SCOPED_TRACE(cut);
    const std::string name = "cut" + std::to_string(cut);
    files->add(name + "_16.rft", good.substr(0, cut));
    CRenderedFont font(files);
    // A refused select is acceptable. Otherwise the renders below only have to return; their
    // results are ignored.
    if (font.select(name, 128, 16, false, false, false)) continue;
    CFont::CGlyph g;
    for (uint32_t code : {0x41u, 0x82A0u, 0x8140u, 0x20u}) font.render(code, g);
  }
  struct Bad {
    const char* name;
    std::string bytes;
  };
  std::string wrongMagic = good;
  // Changes the fourth header byte, the version digit of the "rft3" magic.
  wrongMagic[3] = '9';
  std::string hugeHeader = good;
  // Header entry claiming 4 GiB at the end of the file.
  const uint32_t huge[2] = {static_cast<uint32_t>(good.size() - 4), 0xFFFFFFF0u};
  std::memcpy(&hugeHeader[4], huge, 8);
  std::string pointsOutside = good;
  const size_t entryA = 4 + 8 * CRenderedFontFile::entryIndex(CRenderedFontFile::VERSION_3, kCharsetShiftJis, 'A');
  // The entry for 'A' now starts exactly at the end of the file and claims 10 bytes.
  const uint32_t outside[2] = {static_cast<uint32_t>(good.size()), 10};
  std::memcpy(&pointsOutside[entryA], outside, 8);
  std::string garbage = good;
  // The original entry still gives A's data offset, and the first 16 bytes there are overwritten
  // with 0x5A.
  std::memset(&garbage[le32(good, entryA)], 0x5A, 16);
  const Bad bad[] = {{"magic", wrongMagic}, {"header", hugeHeader}, {"outside", pointsOutside}, {"garbage", garbage}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    files->add(std::string(b.name) + "_16.rft", b.bytes);
    CRenderedFont font(files);
    const bool refused = font.select(b.name, 128, 16, false, false, false);
    // Bad magic and a bad header are caught at select. An entry pointing outside the file, or
    // damaged glyph data, fails only that glyph; 0x82A0 still renders.
    if (std::string(b.name) == "magic" || std::string(b.name) == "header") {
      EXPECT_TRUE(refused);
    } else {
      ASSERT_FALSE(refused);
      CFont::CGlyph g;
      EXPECT_TRUE(font.render('A', g));
      EXPECT_FALSE(font.render(0x82A0, g));
    }
  }
}

TEST(RenderedFontTest, GlyphImagesAreTheSameThroughTheRenderer) {
  // Clearing the font cache at the start and end keeps this comparison independent of glyphs
  // rendered by other tests.
  clearFontCache();
  auto files = std::make_shared<test::CMemoryFileFactory>();
  files->add("ipag.ttf", test::readFile(test::ipaGothicPath()));
  files->add("IPA_18.rft", makeRft("--version 3", 18));
  auto renderer = test::makeRenderer();
  // Both renderers share one surface renderer and one file factory. One draws from the TTF, the
  // other from an rft file written from the same font at size 18.
  CFontRenderer fromFile(renderer, std::vector<std::shared_ptr<CFont>>{std::make_shared<CFreeTypeFont>(files)}, kCharsetShiftJis);
  CFontRenderer fromRft(renderer, std::vector<std::shared_ptr<CFont>>{std::make_shared<CRenderedFont>(files)}, kCharsetShiftJis);
  ASSERT_FALSE(fromFile.selectFont("ipag.ttf", 18, false, false, true, false));
  ASSERT_FALSE(fromRft.selectFont("IPA", 18, false, false, true, false));
  for (auto* f : {&fromFile, &fromRft}) {
    // Shadow and outline are enabled, so the comparison also covers the effects drawn around the
    // glyph.
    f->setShadow(true);
    f->setOutline(true);
  }
  const auto a = fromFile.renderGlyph(0x82A0, 0xFFFFFF, 0x123456, 0x654321);
  const auto b = fromRft.renderGlyph(0x82A0, 0xFFFFFF, 0x123456, 0x654321);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  ASSERT_EQ(a.rect.width(), b.rect.width());
  ASSERT_EQ(a.rect.height(), b.rect.height());
  // Each result may sit at a different place in its surface, so pixels are addressed relative to
  // each result's own rect.
  for (int y = 0; y < static_cast<int>(a.rect.height()); ++y) {
    for (int x = 0; x < static_cast<int>(a.rect.width()); ++x) {
      ASSERT_EQ(test::pixelAt(*a.surface, static_cast<int>(a.rect.left()) + x, static_cast<int>(a.rect.top()) + y),
                test::pixelAt(*b.surface, static_cast<int>(b.rect.left()) + x, static_cast<int>(b.rect.top()) + y))
          << x << "," << y;
    }
  }
  clearFontCache();
}

}  // namespace
}  // namespace velkora
