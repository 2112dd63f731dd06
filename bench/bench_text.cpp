// Text: glyphs made on a glyph-cache miss and found on a hit, a
// 2,000-character page printed and arranged (glyphs cached, and on a cold
// cache), beside FreeType loading and rendering the same glyphs alone, in
// the same run. Items are glyphs for the glyph benchmarks, characters for
// the page.
//
// The text is Japanese prose (kanji, kana and punctuation, so kinsoku and
// hanging take part) in IPAGothic at 24 pixels, white with a shadow, on a
// 640-pixel line; the font file is read from memory as a game's font file
// would be.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "file/file.h"
#include "prose_text.h"
#include "platform/system_font_lookup.h"
#include "render/memory_renderer.h"
#include "text/font_renderer.h"
#include "text/free_type_font.h"
#include "text/glyph_cache.h"
#include "text/linkable_text_layer.h"

namespace {

using namespace velkora;

constexpr int kSize = 24;
constexpr size_t kPageCharacters = 2000;

std::string fontPath() {
  platform::SystemFontFile file;
  return platform::findSystemFont("IPAGothic", false, false, file) ? std::string() : file.path;
}

// kPageCharacters characters (UTF-8) of prose repeated.
std::string pageText() { return bench::proseText(kPageCharacters); }

// The distinct characters of the page, as Unicode code points, in order of
// first appearance.
std::vector<uint32_t> distinctCodes() {
  const std::string text = pageText();
  std::vector<uint32_t> codes;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = charLength(text.data() + pos, text.size() - pos, kCharsetUtf8);
    uint32_t code = static_cast<uint8_t>(text[pos]) & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<uint8_t>(text[pos + i]) & 0x3F);
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    pos += length;
  }
  return codes;
}

// A message layer drawing with IPAGothic through FreeType, its text area
// tall enough for the whole page.
struct Page {
  Page() {
    renderer = std::make_shared<CMemoryRenderer>(8, 8);
    auto font = std::make_shared<CFontRenderer>(
        renderer, std::vector<std::shared_ptr<CFont>>{std::make_shared<CFreeTypeFont>(std::make_shared<CFileFactory>())},
        kCharsetUtf8);
    layer = std::make_unique<CLinkableTextLayer>(renderer, font, kCharsetUtf8);
    CFontProperty prop(kCharsetUtf8);
    prop.face = fontPath();
    prop.size = kSize;
    prop.width = 640;
    prop.height = 100000;
    prop.style = CFontProperty::STYLE_SHADOW;
    layer->setProperty(prop);
  }
  bool ready() const { return !layer->getProperty().face.empty(); }

  std::shared_ptr<CMemoryRenderer> renderer;
  std::unique_ptr<CLinkableTextLayer> layer;
};

// The page on a cold glyph cache: the first of each distinct character
// makes its glyph.
void BM_LayoutCacheMiss(benchmark::State& state) {
  Page page;
  if (!page.ready()) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  const std::string text = pageText();
  for (auto _ : state) {
    state.PauseTiming();
    page.layer->clearPageNow();
    clearFontCache();
    state.ResumeTiming();
    benchmark::DoNotOptimize(page.layer->printText(text));
    page.layer->arrange();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPageCharacters));
  clearFontCache();
}
BENCHMARK(BM_LayoutCacheMiss)->Unit(benchmark::kMillisecond);

// The 2,000-character page with every glyph cached: breaking into blocks,
// kinsoku, line and page arrangement and one display object per character.
void BM_PageLayout(benchmark::State& state) {
  Page page;
  if (!page.ready()) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  const std::string text = pageText();
  page.layer->printText(text);
  for (auto _ : state) {
    state.PauseTiming();
    page.layer->clearPageNow();
    state.ResumeTiming();
    benchmark::DoNotOptimize(page.layer->printText(text));
    page.layer->arrange();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPageCharacters));
  clearFontCache();
}
BENCHMARK(BM_PageLayout)->Unit(benchmark::kMicrosecond);

// The glyph cache on a miss: each distinct character of the page rendered
// by FreeType, composited with its shadow and packed into the atlas. Each
// iteration starts on an empty cache, so its 66 glyphs also pay for one new
// 512 x 512 atlas page (1 MiB cleared), which in a game some 300 glyphs of
// this size share.
void BM_GlyphCacheMiss(benchmark::State& state) {
  Page page;
  if (!page.ready()) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  page.layer->printText("a");  // selects the face and size
  CFontRenderer& font = *page.layer->font();
  const std::vector<uint32_t> codes = distinctCodes();
  for (auto _ : state) {
    state.PauseTiming();
    clearFontCache();
    state.ResumeTiming();
    for (uint32_t code : codes) benchmark::DoNotOptimize(font.renderGlyph(code, 0xFFFFFF, 0x000000, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  clearFontCache();
}
BENCHMARK(BM_GlyphCacheMiss)->Unit(benchmark::kMicrosecond);

// The same glyphs found in the cache.
void BM_GlyphCacheHit(benchmark::State& state) {
  Page page;
  if (!page.ready()) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  page.layer->printText("a");
  CFontRenderer& font = *page.layer->font();
  const std::vector<uint32_t> codes = distinctCodes();
  for (uint32_t code : codes) font.renderGlyph(code, 0xFFFFFF, 0x000000, 0);
  for (auto _ : state) {
    for (uint32_t code : codes) benchmark::DoNotOptimize(font.renderGlyph(code, 0xFFFFFF, 0x000000, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  clearFontCache();
}
BENCHMARK(BM_GlyphCacheHit)->Unit(benchmark::kMicrosecond);

// FreeType alone: load and render the same distinct characters, unhinted, at the
// same cell-size request, from the same bytes in memory.
void BM_FreeTypeAlone(benchmark::State& state) {
  std::ifstream in(fontPath(), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FT_Library library;
  FT_Face face;
  if (bytes.empty() || FT_Init_FreeType(&library) != 0) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                         0, &face) != 0) {
    FT_Done_FreeType(library);
    state.SkipWithError("FreeType refused the font");
    return;
  }
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, kSize * 64, 0, 0};
  FT_Request_Size(face, &request);
  const std::vector<uint32_t> unicode = distinctCodes();
  for (auto _ : state) {
    for (uint32_t u : unicode) {
      FT_Load_Glyph(face, FT_Get_Char_Index(face, u), FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(unicode.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
