#include "text/glyph_composer.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velkora {

namespace {

struct CTarget {
  uint8_t* pixels;
  int pitch;
  int width;
  int height;
  uint8_t* at(int x, int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch + x * 4; }
};

// The glyph's coverage blended in colour with its cell placed at (ox, oy).
void drawGlyph(const CTarget& t, const CFont::CGlyph& g, int ox, int oy, uint32_t color) {
  if (!g.bits) return;
  const int last = g.bytesPerPixel - 1;
  const int x0 = ox + g.x;
  const int y0 = oy + g.y;
  const int iBegin = std::max(0, -x0);
  const int iEnd = std::min(g.width, t.width - x0);
  const int jBegin = std::max(0, -y0);
  const int jEnd = std::min(g.height, t.height - y0);
  for (int j = jBegin; j < jEnd; ++j) {
    const uint8_t* src = g.bits + static_cast<std::ptrdiff_t>(j) * g.pitch + last;
    uint8_t* dst = t.at(x0 + iBegin, y0 + j);
    for (int i = iBegin; i < iEnd; ++i, dst += 4) blendGlyphPixel(dst, color, src[i * g.bytesPerPixel]);
  }
}

// Rows [position + dy, position + dy + size) across the whole image.
void drawBar(const CTarget& t, int position, int size, int dy, uint32_t color) {
  if (size <= 0) return;
  const long top = std::max(0L, static_cast<long>(position) + dy);
  const long bottom = std::min(static_cast<long>(t.height), static_cast<long>(position) + dy + size);
  for (long y = top; y < bottom; ++y) {
    uint8_t* dst = t.at(0, static_cast<int>(y));
    for (int x = 0; x < t.width; ++x, dst += 4) blendGlyphPixel(dst, color, 255);
  }
}

void drawBars(const CTarget& t, const CGlyphStyle& s, int dy, uint32_t color) {
  if (s.underline) drawBar(t, s.underlinePosition, s.underlineSize, dy, color);
  if (s.strikeout) drawBar(t, s.strikeoutPosition, s.strikeoutSize, dy, color);
}

void markBar(std::vector<uint8_t>& mask, int width, int height, int position, int size, int dy) {
  if (size <= 0) return;
  const long top = std::max(0L, static_cast<long>(position) + dy);
  const long bottom = std::min(static_cast<long>(height), static_cast<long>(position) + dy + size);
  for (long y = top; y < bottom; ++y) std::fill_n(&mask[static_cast<size_t>(y) * width], width, uint8_t{255});
}

// The outline layer: glyph at (1, 1) and its bars, dilated by one pixel.
void drawOutline(const CTarget& t, const CFont::CGlyph& g, const CGlyphStyle& s, uint32_t color) {
  const int w = t.width;
  const int h = t.height;
  std::vector<uint8_t> source(static_cast<size_t>(w) * h, 0);
  if (g.bits) {
    const int last = g.bytesPerPixel - 1;
    for (int j = 0; j < g.height; ++j) {
      const int y = 1 + g.y + j;
      if (y < 0 || y >= h) continue;
      const uint8_t* src = g.bits + static_cast<std::ptrdiff_t>(j) * g.pitch + last;
      for (int i = 0; i < g.width; ++i) {
        const int x = 1 + g.x + i;
        if (x >= 0 && x < w) source[static_cast<size_t>(y) * w + x] = src[i * g.bytesPerPixel];
      }
    }
  }
  if (s.underline) markBar(source, w, h, s.underlinePosition, s.underlineSize, 1);
  if (s.strikeout) markBar(source, w, h, s.strikeoutPosition, s.strikeoutSize, 1);

  // Separable 3 x 3 maximum: rows first, then columns.
  std::vector<uint8_t> rows(source.size(), 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = &source[static_cast<size_t>(y) * w];
    uint8_t* out = &rows[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x) {
      uint8_t m = in[x];
      if (x > 0) m = std::max(m, in[x - 1]);
      if (x + 1 < w) m = std::max(m, in[x + 1]);
      out[x] = m;
    }
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* mid = &rows[static_cast<size_t>(y) * w];
    const uint8_t* up = y > 0 ? mid - w : mid;
    const uint8_t* down = y + 1 < h ? mid + w : mid;
    uint8_t* dst = t.at(0, y);
    for (int x = 0; x < w; ++x, dst += 4) blendGlyphPixel(dst, color, std::max({mid[x], up[x], down[x]}));
  }
}

}  // namespace

int glyphMargin(const CGlyphStyle& style) { return (style.shadow ? 1 : 0) + (style.outline ? 2 : 0); }

void blendGlyphPixel(uint8_t* pixel, uint32_t color, int alpha) {
  // A pixel the glyph does not cover stays as it is.
  if (alpha <= 0) return;
  const int a = std::min(alpha, 255);
  const int dstAlpha = pixel[3];
  const int resultAlpha = a + dstAlpha * (255 - a) / 256;
  for (int c = 0; c < 3; ++c) {
    const int src = static_cast<int>((color >> (8 * c)) & 0xFF);
    const int mixed = (pixel[c] * dstAlpha / 256) * (255 - a) / 256 + src * a / 256;
    pixel[c] = static_cast<uint8_t>(std::min(255, mixed * 255 / resultAlpha));
  }
  pixel[3] = static_cast<uint8_t>(resultAlpha);
}

void composeGlyph(const CFont::CGlyph& glyph, const CGlyphStyle& style, uint32_t color, uint32_t shadowColor,
                  uint32_t outlineColor, uint8_t* pixels, int pitch, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  const CTarget target{pixels, pitch, width, height};
  const int offset = style.outline ? 1 : 0;
  if (style.shadow) {
    const int d = style.outline ? 3 : 1;
    drawGlyph(target, glyph, d, d, shadowColor);
    drawBars(target, style, d, shadowColor);
  }
  if (style.outline) drawOutline(target, glyph, style, outlineColor);
  drawGlyph(target, glyph, offset, offset, color);
  drawBars(target, style, offset, color);
}

}  // namespace velkora
