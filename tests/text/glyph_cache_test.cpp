// The glyph cache dump folder: written, read back into the cache with the
// same pixels, and refused or filtered when damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "encoding/charset.h"
#include "support/test_support.h"
#include "text/font_renderer.h"
#include "text/font_test_util.h"
#include "text/glyph_cache.h"

namespace velkora {
namespace {

using test::CFixedFont;

struct CSnapshot {
  CGlyphCache::CKey key;
  std::string face;
  float left, top, width, height;
  std::vector<uint32_t> pixels;
};

std::vector<CSnapshot> snapshot() {
  std::vector<CSnapshot> out;
  const CGlyphCache& cache = CGlyphCache::instance();
  cache.forEach([&](const CGlyphCache::CKey& key, const CFontRenderer::CClippedSurface& g) {
    CSnapshot s{key, cache.faceName(key.face), g.rect.left(), g.rect.top(), g.rect.width(), g.rect.height(), {}};
    for (int y = 0; y < static_cast<int>(g.rect.height()); ++y) {
      for (int x = 0; x < static_cast<int>(g.rect.width()); ++x) {
        s.pixels.push_back(test::pixelAt(*g.surface, static_cast<int>(g.rect.left()) + x, static_cast<int>(g.rect.top()) + y));
      }
    }
    out.push_back(std::move(s));
  });
  std::sort(out.begin(), out.end(), [](const CSnapshot& a, const CSnapshot& b) {
    return std::tie(a.face, a.key.key, a.key.color) < std::tie(b.face, b.key.key, b.key.color);
  });
  return out;
}

class GlyphCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearFontCache();
    // Two size groups, a shadowed and an outlined glyph, an own surface.
    auto small = std::make_shared<CFixedFont>(5, 6, 1, 1, 3, 3, std::vector<uint8_t>{0, 90, 255, 40, 255, 0, 255, 7, 128});
    auto wide = std::make_shared<CFixedFont>(520, 4, 0, 0, 2, 1, std::vector<uint8_t>{255, 255});
    CFontRenderer a(renderer_, std::vector<std::shared_ptr<CFont>>{small}, kCharsetShiftJis);
    a.selectFont("fixed", 24, false, false, false, false);
    a.renderGlyph('A', 0xFF8000, 0, 0);
    a.renderGlyph('B', 0x0080FF, 0, 0);
    a.setShadow(true);
    a.renderGlyph('A', 0xFF8000, 0x222222, 0);
    a.selectFont("fixed", 40, false, false, true, false);
    a.setOutline(true);
    a.renderGlyph(0x82A0, 0xFFFFFF, 0, 0x3300FF);
    wide->acceptedFace = "ｆａｃｅ, with comma";
    CFontRenderer b(renderer_, std::vector<std::shared_ptr<CFont>>{wide}, kCharsetShiftJis);
    b.selectFont("ｆａｃｅ, with comma", 16, false, false, false, false);
    b.renderGlyph('W', 0xFFFFFF, 0, 0);
  }
  void TearDown() override { clearFontCache(); }

  std::shared_ptr<CMemoryRenderer> renderer_ = test::makeRenderer();
  test::TempDir dir_;
  CFileFactory files_;
};

TEST_F(GlyphCacheTest, DumpAndLoadRestoreEveryGlyphWithItsPixels) {
  const auto before = snapshot();
  ASSERT_EQ(5u, before.size());
  const std::string folder = dir_.path() + "/_font_cache/";
  ASSERT_FALSE(dumpFontCache(folder));
  // Pages: the two atlas pages and the wide glyph's own surface.
  EXPECT_TRUE(std::filesystem::exists(folder + "0.png"));
  EXPECT_TRUE(std::filesystem::exists(folder + "2.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "3.png"));

  clearFontCache();
  ASSERT_FALSE(loadFontCache(folder, *renderer_, files_));
  const auto after = snapshot();
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(before[i].face, after[i].face);
    EXPECT_TRUE(before[i].key == CGlyphCache::CKey({after[i].key.face, after[i].key.color, after[i].key.shadowColor,
                                                    after[i].key.outlineColor, after[i].key.key}));
    EXPECT_EQ(before[i].key.key, after[i].key.key);
    EXPECT_EQ(before[i].key.shadowColor, after[i].key.shadowColor);
    EXPECT_EQ(before[i].key.outlineColor, after[i].key.outlineColor);
    EXPECT_EQ(before[i].left, after[i].left);
    EXPECT_EQ(before[i].top, after[i].top);
    EXPECT_EQ(before[i].width, after[i].width);
    EXPECT_EQ(before[i].height, after[i].height);
    EXPECT_EQ(before[i].pixels, after[i].pixels);
  }

  // A restored glyph is a cache hit: the source is not asked again.
  auto source = std::make_shared<CFixedFont>(5, 6, 1, 1, 3, 3, std::vector<uint8_t>(9, 1));
  CFontRenderer again(renderer_, std::vector<std::shared_ptr<CFont>>{source}, kCharsetShiftJis);
  again.selectFont("fixed", 24, false, false, false, false);
  const auto hit = again.renderGlyph('A', 0xFF8000, 0, 0);
  EXPECT_EQ(0, source->renders);
  EXPECT_FALSE(hit.empty());
  // New glyphs never go onto restored pages.
  const auto fresh = again.renderGlyph('Z', 0xFF8000, 0, 0);
  EXPECT_NE(hit.surface, fresh.surface);
}

TEST_F(GlyphCacheTest, IndexIsATaggedStreamWithItsDirectoryLast) {
  const std::string folder = dir_.path() + "/dump/";
  ASSERT_FALSE(dumpFontCache(folder));
  const std::string index = test::readFile(folder + "index.dat");
  ASSERT_GE(index.size(), 8u);
  uint32_t directory;
  std::memcpy(&directory, index.data() + index.size() - 4, 4);
  ASSERT_LT(directory, index.size());
  uint32_t words[3];
  std::memcpy(words, index.data() + directory, 12);
  EXPECT_EQ(1u, words[0]);              // one table
  EXPECT_EQ(0u, words[1]);              // the root
  EXPECT_EQ(1u + 5 * 10, words[2]);     // the count, then ten values per entry
  EXPECT_EQ(index.size(), directory + 12 + 8 * words[2] + 4);
  uint32_t count;
  std::memcpy(&count, index.data(), 4);
  EXPECT_EQ(5u, count);
}

TEST_F(GlyphCacheTest, AFailedDumpLeavesNoHalfFilesAndNoMixedCache) {
  const std::string folder = dir_.path() + "/dump/";
  ASSERT_FALSE(dumpFontCache(folder));
  const std::string page = test::readFile(folder + "0.png");
  ASSERT_GT(page.size(), 64u);
  {
    // The disk fills up: nothing can be written whole.
    test::FileSizeLimit limit(64);
    EXPECT_TRUE(dumpFontCache(folder));
  }
  // The old pages stay whole, and no index pairs them with the new glyphs.
  EXPECT_TRUE(test::readFile(folder + "0.png") == page);
  EXPECT_FALSE(std::filesystem::exists(folder + "index.dat"));
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
  }
  clearFontCache();
  EXPECT_TRUE(loadFontCache(folder, *renderer_, files_));
  EXPECT_EQ(0u, CGlyphCache::instance().size());
}

TEST_F(GlyphCacheTest, DamagedIndexesAddNothing) {
  const std::string folder = dir_.path() + "/dump/";
  ASSERT_FALSE(dumpFontCache(folder));
  const std::string index = test::readFile(folder + "index.dat");
  clearFontCache();
  // The values cut anywhere before their end, with a directory offset
  // pointing at the cut: a value runs past it, and nothing is added.
  uint32_t directory;
  std::memcpy(&directory, index.data() + index.size() - 4, 4);
  for (uint32_t cut = 0; cut < directory; cut += cut < 16 ? 1 : 13) {
    std::string damaged = index.substr(0, cut);
    damaged.append(reinterpret_cast<const char*>(&cut), 4);
    test::writeFile(folder + "index.dat", damaged);
    EXPECT_TRUE(loadFontCache(folder, *renderer_, files_)) << cut;
    EXPECT_EQ(0u, CGlyphCache::instance().size()) << cut;
  }
  // Offsets past the end, and files too short for one.
  for (const std::string& bad : {std::string(), std::string("\1\0\0", 3),
                                 index.substr(0, index.size() - 4) + std::string("\xFF\xFF\0\0", 4)}) {
    test::writeFile(folder + "index.dat", bad);
    EXPECT_TRUE(loadFontCache(folder, *renderer_, files_));
  }
  EXPECT_EQ(0u, CGlyphCache::instance().size());
  // A count far beyond the data.
  std::string huge = index;
  const uint32_t many = 0x40000000;
  std::memcpy(&huge[0], &many, 4);
  test::writeFile(folder + "index.dat", huge);
  EXPECT_TRUE(loadFontCache(folder, *renderer_, files_));
  EXPECT_EQ(0u, CGlyphCache::instance().size());
  // No index at all.
  std::filesystem::remove(folder + "index.dat");
  EXPECT_TRUE(loadFontCache(folder, *renderer_, files_));
}

TEST_F(GlyphCacheTest, EntriesWithoutTheirPageOrOutsideItAreSkipped) {
  const std::string folder = dir_.path() + "/dump/";
  ASSERT_FALSE(dumpFontCache(folder));
  // Without page 1 only the entries on page 0 come back (pages after a gap
  // are not read).
  std::filesystem::remove(folder + "1.png");
  size_t onPageZero = 0;
  {
    const std::string index = test::readFile(folder + "index.dat");
    // Entries start after the count; each is a name, 5 words and 4 floats.
    size_t at = 4;
    uint32_t count;
    std::memcpy(&count, index.data(), 4);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t length;
      std::memcpy(&length, index.data() + at, 4);
      at += 4 + length + 16;
      uint32_t page;
      std::memcpy(&page, index.data() + at, 4);
      if (page == 0) ++onPageZero;
      at += 4 + 16;
    }
  }
  clearFontCache();
  ASSERT_FALSE(loadFontCache(folder, *renderer_, files_));
  EXPECT_EQ(onPageZero, CGlyphCache::instance().size());
  EXPECT_GT(onPageZero, 0u);

  // A region reaching past its page is dropped.
  std::string index = test::readFile(folder + "index.dat");
  const uint32_t nameLength = [&] {
    uint32_t v;
    std::memcpy(&v, index.data() + 4, 4);
    return v;
  }();
  const float farRight = 5000;
  std::memcpy(&index[4 + 4 + nameLength + 5 * 4 + 8], &farRight, 4);
  test::writeFile(folder + "index.dat", index);
  clearFontCache();
  ASSERT_FALSE(loadFontCache(folder, *renderer_, files_));
  EXPECT_LE(CGlyphCache::instance().size(), onPageZero);
}

}  // namespace
}  // namespace velkora
