#include "text/glyph_composer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace velkora {

namespace {

// x / d, exact for x < 2^16 and 1 <= d <= 255, as a multiplication:
// with m = ceil(2^24 / d) = (2^24 + e) / d, e < d <= 2^8, the error term
// x * e / 2^24 stays below 1 / d. Replaces the per-channel division of the
// blend, which dominated composing.
struct CReciprocals {
  uint32_t m[256];
  CReciprocals() {
    m[0] = 0;
    for (uint32_t d = 1; d < 256; ++d) m[d] = ((1u << 24) + d - 1) / d;
  }
};
const CReciprocals kReciprocals;

inline uint32_t divideSmall(uint32_t x, uint32_t d) {
  return static_cast<uint32_t>((static_cast<uint64_t>(x) * kReciprocals.m[d]) >> 24);
}

// The blend of blendGlyphPixel for a coverage of 1 ... 255. All terms are
// non-negative, so the divisions by 256 are shifts.
inline void blendCovered(uint8_t* pixel, uint32_t color, uint32_t a) {
  const uint32_t dstAlpha = pixel[3];
  const uint32_t keep = 255 - a;
  const uint32_t resultAlpha = a + ((dstAlpha * keep) >> 8);
  for (int c = 0; c < 3; ++c) {
    const uint32_t src = (color >> (8 * c)) & 0xFF;
    const uint32_t mixed = ((((pixel[c] * dstAlpha) >> 8) * keep) >> 8) + ((src * a) >> 8);
    pixel[c] = static_cast<uint8_t>(std::min<uint32_t>(255, divideSmall(mixed * 255, resultAlpha)));
  }
  pixel[3] = static_cast<uint8_t>(resultAlpha);
}

// What blendCovered makes of a transparent pixel, for every coverage, as
// the pixel's four bytes: a glyph layer drawn onto nothing (all of the
// shadow, most of the text) is then one copy per pixel. The result does not
// depend on the colour bytes of a pixel whose alpha is 0. A few colours are
// kept, since text and shadow colours rarely change.
const uint32_t* inkTable(uint32_t color) {
  struct CInk {
    uint32_t color = 0;
    bool valid = false;
    uint32_t pixels[256];
  };
  thread_local CInk inks[4];
  thread_local unsigned next = 0;
  color &= 0xFFFFFF;
  for (const CInk& ink : inks) {
    if (ink.valid && ink.color == color) return ink.pixels;
  }
  CInk& ink = inks[next++ % 4];
  ink.color = color;
  ink.valid = true;
  ink.pixels[0] = 0;
  for (uint32_t a = 1; a < 256; ++a) {
    uint8_t pixel[4] = {0, 0, 0, 0};
    blendCovered(pixel, color, a);
    std::memcpy(&ink.pixels[a], pixel, 4);
  }
  return ink.pixels;
}

struct CTarget {
  uint8_t* pixels;
  int pitch;
  int width;
  int height;
  uint8_t* at(int x, int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch + x * 4; }
};

// The glyph's coverage blended in colour with its cell placed at (ox, oy).
// ontoClear: nothing has been drawn into t yet (every pixel is zero), so
// each pixel is its table entry, coverage 0 included.
void drawGlyph(const CTarget& t, const CFont::CGlyph& g, int ox, int oy, uint32_t color, bool ontoClear) {
  if (!g.bits) return;
  const int last = g.bytesPerPixel - 1;
  const int x0 = ox + g.x;
  const int y0 = oy + g.y;
  const int iBegin = std::max(0, -x0);
  const int iEnd = std::min(g.width, t.width - x0);
  const int jBegin = std::max(0, -y0);
  const int jEnd = std::min(g.height, t.height - y0);
  const int step = g.bytesPerPixel;
  const uint32_t* ink = inkTable(color);
  for (int j = jBegin; j < jEnd; ++j) {
    const uint8_t* src = g.bits + static_cast<std::ptrdiff_t>(j) * g.pitch + last;
    uint8_t* dst = t.at(x0 + iBegin, y0 + j);
    if (ontoClear) {
      for (int i = iBegin; i < iEnd; ++i, dst += 4) std::memcpy(dst, &ink[src[i * step]], 4);
      continue;
    }
    for (int i = iBegin; i < iEnd; ++i, dst += 4) {
      const uint32_t a = src[i * step];
      if (a == 0) continue;
      if (dst[3] == 0) {
        std::memcpy(dst, &ink[a], 4);
      } else {
        blendCovered(dst, color, a);
      }
    }
  }
}

// Rows [position + dy, position + dy + size) across the whole image.
void drawBar(const CTarget& t, int position, int size, int dy, uint32_t color) {
  if (size <= 0) return;
  const long top = std::max(0L, static_cast<long>(position) + dy);
  const long bottom = std::min(static_cast<long>(t.height), static_cast<long>(position) + dy + size);
  for (long y = top; y < bottom; ++y) {
    uint8_t* dst = t.at(0, static_cast<int>(y));
    for (int x = 0; x < t.width; ++x, dst += 4) blendCovered(dst, color, 255);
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
    for (int x = 0; x < w; ++x, dst += 4) {
      const uint32_t a = std::max({mid[x], up[x], down[x]});
      if (a != 0) blendCovered(dst, color, a);
    }
  }
}

}  // namespace

int glyphMargin(const CGlyphStyle& style) { return (style.shadow ? 1 : 0) + (style.outline ? 2 : 0); }

void blendGlyphPixel(uint8_t* pixel, uint32_t color, int alpha) {
  // A pixel the glyph does not cover stays as it is.
  if (alpha <= 0) return;
  blendCovered(pixel, color, static_cast<uint32_t>(std::min(alpha, 255)));
}

void composeGlyph(const CFont::CGlyph& glyph, const CGlyphStyle& style, uint32_t color, uint32_t shadowColor,
                  uint32_t outlineColor, uint8_t* pixels, int pitch, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  // The layers are blended in a small buffer that stays in the cache, and
  // the image is copied into the block (an atlas page) once: blending in
  // the page itself read every pixel from memory not yet cached.
  thread_local std::vector<uint8_t> scratch;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  scratch.assign(rowBytes * static_cast<size_t>(height), 0);
  const CTarget target{scratch.data(), static_cast<int>(rowBytes), width, height};
  const int offset = style.outline ? 1 : 0;
  if (style.shadow) {
    const int d = style.outline ? 3 : 1;
    drawGlyph(target, glyph, d, d, shadowColor, true);
    drawBars(target, style, d, shadowColor);
  }
  if (style.outline) drawOutline(target, glyph, style, outlineColor);
  drawGlyph(target, glyph, offset, offset, color, !style.shadow && !style.outline);
  drawBars(target, style, offset, color);
  for (int y = 0; y < height; ++y) {
    std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * pitch, scratch.data() + rowBytes * static_cast<size_t>(y),
                rowBytes);
  }
}

}  // namespace velkora
