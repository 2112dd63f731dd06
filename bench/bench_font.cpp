// Glyph rendering: images made on a cache miss (source rendering,
// compositing, atlas packing), looked up on a hit, and FreeType loading and
// rendering the same glyphs alone, in one run. Items are glyphs.
//
// The glyphs are 500 kanji of IPAGothic at 24 pixels, white with a shadow
// (the common message-window look); the font file is read from memory as a
// game's font file would be.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "file/file.h"
#include "platform/system_font_lookup.h"
#include "render/memory_renderer.h"
#include "text/font_renderer.h"
#include "text/free_type_font.h"
#include "text/glyph_cache.h"

namespace {

using namespace velkora;

constexpr int kSize = 24;
constexpr int kGlyphs = 500;

std::string fontPath() {
  platform::SystemFontFile file;
  return platform::findSystemFont("IPAGothic", false, false, file) ? std::string() : file.path;
}

// Shift_JIS codes of the first kanji (level 1 starts at 0x889F).
std::vector<uint32_t> kanjiCodes() {
  std::vector<uint32_t> codes;
  for (uint32_t lead = 0x88; codes.size() < kGlyphs; ++lead) {
    for (uint32_t trail = lead == 0x88 ? 0x9F : 0x40; trail <= 0xFC && codes.size() < kGlyphs; ++trail) {
      if (trail != 0x7F) codes.push_back(lead << 8 | trail);
    }
  }
  return codes;
}

std::unique_ptr<CFontRenderer> makeFont() {
  auto renderer = std::make_shared<CMemoryRenderer>(8, 8);
  auto font = std::make_unique<CFontRenderer>(
      renderer, std::vector<std::shared_ptr<CFont>>{std::make_shared<CFreeTypeFont>(std::make_shared<CFileFactory>())},
      kCharsetShiftJis);
  font->selectFont(fontPath(), kSize, false, false, false, false);
  font->setShadow(true);
  return font;
}

void BM_GlyphCacheMiss(benchmark::State& state) {
  auto font = makeFont();
  if (!font->currentSource()) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  const auto codes = kanjiCodes();
  for (auto _ : state) {
    state.PauseTiming();
    clearFontCache();
    state.ResumeTiming();
    for (uint32_t code : codes) benchmark::DoNotOptimize(font->renderGlyph(code, 0xFFFFFF, 0x000000, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  clearFontCache();
}
BENCHMARK(BM_GlyphCacheMiss)->Unit(benchmark::kMillisecond);

void BM_GlyphCacheHit(benchmark::State& state) {
  auto font = makeFont();
  if (!font->currentSource()) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  const auto codes = kanjiCodes();
  clearFontCache();
  for (uint32_t code : codes) font->renderGlyph(code, 0xFFFFFF, 0x000000, 0);
  for (auto _ : state) {
    for (uint32_t code : codes) benchmark::DoNotOptimize(font->renderGlyph(code, 0xFFFFFF, 0x000000, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  clearFontCache();
}
BENCHMARK(BM_GlyphCacheHit)->Unit(benchmark::kMicrosecond);

// FreeType alone: load and render the same glyphs, unhinted, at the same
// cell-size request, from the same bytes in memory.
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
  std::vector<uint32_t> unicode;
  for (uint32_t code : kanjiCodes()) unicode.push_back(glyphCodeToUnicode(code, kCharsetShiftJis));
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
BENCHMARK(BM_FreeTypeAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
