#include "text/glyph_composer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Four 32-bit lanes (B, G, R and an unused one), four floats and four
// bytes, for the blend of one pixel in a few vector instructions (GCC and
// Clang vector extensions: SSE on x86-64, NEON on ARM, plain code
// elsewhere).
typedef int32_t CLanes __attribute__((vector_size(16)));
typedef float CFloatLanes __attribute__((vector_size(16)));
typedef uint8_t CBytes __attribute__((vector_size(4)));

// One colour at every coverage c (0 ... 255), with the terms of
// blendCovered that do not depend on the other layer worked out once: a
// layer drawn onto nothing (all of the shadow, most of the text) is then
// one look-up per pixel, and a layer over another one's pixel the blend's
// last steps.
struct CInk {
  uint32_t color = 0;
  uint64_t lastUse = 0;  // 0: never filled
  // What blendCovered makes of a transparent pixel, as the pixel's four
  // bytes. It does not depend on the colour bytes of a pixel whose alpha is
  // 0, and its alpha is c.
  uint32_t pixels[256];
  // Each channel of pixels[c] times its alpha, / 256: what that pixel keeps
  // of itself when another layer is blended over it (bytes B, G, R, 0).
  CBytes premultiplied[256];
  // Each channel of the colour times c, / 256 (bytes B, G, R, 0). Bytes
  // keep the three tables of a colour in 3 KiB, mostly cached between the
  // glyphs FreeType renders.
  CBytes source[256];
};

// The ink of a colour. A few colours are kept, since text, shadow and
// outline colours rarely change; the least recently asked is replaced, so
// the three inks of one glyph stay valid together.
const CInk& inkOf(uint32_t color) {
  thread_local CInk inks[4];
  thread_local uint64_t uses = 0;
  color &= 0xFFFFFF;
  ++uses;
  CInk* oldest = &inks[0];
  for (CInk& ink : inks) {
    if (ink.lastUse != 0 && ink.color == color) {
      ink.lastUse = uses;
      return ink;
    }
    if (ink.lastUse < oldest->lastUse) oldest = &ink;
  }
  CInk& ink = *oldest;
  ink.color = color;
  ink.lastUse = uses;
  for (uint32_t c = 0; c < 256; ++c) {
    uint8_t pixel[4] = {0, 0, 0, 0};
    if (c != 0) blendCovered(pixel, color, c);
    std::memcpy(&ink.pixels[c], pixel, 4);
    ink.premultiplied[c] = CBytes{0, 0, 0, 0};
    ink.source[c] = CBytes{0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      ink.premultiplied[c][k] = static_cast<uint8_t>((pixel[k] * c) >> 8);
      ink.source[c][k] = static_cast<uint8_t>((((color >> (8 * k)) & 0xFF) * c) >> 8);
    }
  }
  return ink;
}

// blendCovered of upper at coverage a onto lower's pixel of coverage b.
// Full coverage hides what is below and a transparent pixel has no colour
// to mix, so both are upper's pixel.
inline uint32_t overInk(const CInk& upper, uint32_t a, const CInk& lower, uint32_t b) {
  if (a == 0) return lower.pixels[b];
  if (a == 255 || b == 0) return upper.pixels[a];
  const uint32_t keep = 255 - a;
  const uint32_t resultAlpha = a + ((b * keep) >> 8);
  // colour = min(255, mixed x 255 / alpha), each channel at once. Below
  // 2^24 the products are exact floats, and the correctly rounded quotient
  // of two such integers, the divisor at most 255, truncates to the exact
  // integer quotient (the fraction of an inexact quotient is at least
  // 1 / 255 away from the next integer, more than the rounding moves it).
  const CLanes mixed =
      ((__builtin_convertvector(lower.premultiplied[b], CLanes) * static_cast<int32_t>(keep)) >> 8) +
      __builtin_convertvector(upper.source[a], CLanes);
  const CFloatLanes quotient =
      __builtin_convertvector(mixed * 255, CFloatLanes) / static_cast<float>(resultAlpha);
  const CLanes channels = __builtin_convertvector(quotient, CLanes);
  uint32_t word;
#if defined(__SSE2__)
  // Saturating packs: lanes above 255 become 255, and the bytes come out
  // B, G, R, 0 in memory order.
  const __m128i lanes = reinterpret_cast<__m128i>(channels);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes);
  const auto packed = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  std::memcpy(&word, &packed, 4);
  reinterpret_cast<uint8_t*>(&word)[3] = static_cast<uint8_t>(resultAlpha);
#else
  const uint8_t pixel[4] = {static_cast<uint8_t>(std::min(channels[0], 255)),
                            static_cast<uint8_t>(std::min(channels[1], 255)),
                            static_cast<uint8_t>(std::min(channels[2], 255)), static_cast<uint8_t>(resultAlpha)};
  std::memcpy(&word, pixel, 4);
#endif
  return word;
}

// A layer's coverage over the whole image, one byte per pixel, row after
// row (width bytes apart).
struct CPlane {
  uint8_t* bytes;
  int width;
  int height;
};

// Puts the glyph's coverage with its cell placed at (ox, oy) into a zeroed
// plane, clipped to it.
void placeGlyph(const CPlane& p, const CFont::CGlyph& g, int ox, int oy) {
  if (!g.bits) return;
  const int last = g.bytesPerPixel - 1;
  const int step = g.bytesPerPixel;
  const int x0 = ox + g.x;
  const int y0 = oy + g.y;
  const int iBegin = std::max(0, -x0);
  const int iEnd = std::min(g.width, p.width - x0);
  const int jBegin = std::max(0, -y0);
  const int jEnd = std::min(g.height, p.height - y0);
  if (iBegin >= iEnd) return;
  for (int j = jBegin; j < jEnd; ++j) {
    const uint8_t* src = g.bits + static_cast<std::ptrdiff_t>(j) * g.pitch + last;
    uint8_t* dst = p.bytes + static_cast<std::ptrdiff_t>(y0 + j) * p.width + x0;
    if (step == 1) {
      std::memcpy(dst + iBegin, src + iBegin, static_cast<size_t>(iEnd - iBegin));
    } else {
      for (int i = iBegin; i < iEnd; ++i) dst[i] = src[i * step];
    }
  }
}

// Rows [position + dy, position + dy + size) fully covered across the
// whole width: a bar blended at full coverage replaces what the glyph left.
void placeBar(const CPlane& p, int position, int size, int dy) {
  if (size <= 0) return;
  const long top = std::max(0L, static_cast<long>(position) + dy);
  const long bottom = std::min(static_cast<long>(p.height), static_cast<long>(position) + dy + size);
  for (long y = top; y < bottom; ++y) std::fill_n(p.bytes + static_cast<size_t>(y) * p.width, p.width, uint8_t{255});
}

// The glyph at (offset, offset) with its bars moved down by offset.
void placeLayer(const CPlane& p, const CFont::CGlyph& g, const CGlyphStyle& s, int offset) {
  placeGlyph(p, g, offset, offset);
  if (s.underline) placeBar(p, s.underlinePosition, s.underlineSize, offset);
  if (s.strikeout) placeBar(p, s.strikeoutPosition, s.strikeoutSize, offset);
}

// out: the largest coverage of each pixel's 3 x 3 neighbourhood in in
// (separable: rows first into rows, then columns).
void dilate(const CPlane& in, const CPlane& rows, const CPlane& out) {
  const int w = in.width;
  const int h = in.height;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = in.bytes + static_cast<size_t>(y) * w;
    uint8_t* dst = rows.bytes + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      uint8_t m = src[x];
      if (x > 0) m = std::max(m, src[x - 1]);
      if (x + 1 < w) m = std::max(m, src[x + 1]);
      dst[x] = m;
    }
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* mid = rows.bytes + static_cast<size_t>(y) * w;
    const uint8_t* up = y > 0 ? mid - w : mid;
    const uint8_t* down = y + 1 < h ? mid + w : mid;
    uint8_t* dst = out.bytes + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) dst[x] = std::max({mid[x], up[x], down[x]});
  }
}

// Calls put(i, pixel) for every pixel of the image that some layer covers,
// and for some that none does (put makes those 0, which they are already);
// i is the pixel's index in the planes, pixel its four bytes in the block.
// The block is transparent before, so runs of 8 pixels that no layer covers
// (most of a cell's margins) are skipped after one test.
template <class Put>
void forCovered(const uint8_t* const* layers, int count, uint8_t* pixels, int pitch, int width, int height,
                Put&& put) {
  size_t i = 0;
  for (int y = 0; y < height; ++y, i += static_cast<size_t>(width)) {
    uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      uint64_t covered = 0;
      for (int k = 0; k < count; ++k) {
        uint64_t run;
        std::memcpy(&run, layers[k] + i + static_cast<size_t>(x), 8);
        covered |= run;
      }
      if (covered == 0) continue;
      for (int j = x; j < x + 8; ++j) put(i + static_cast<size_t>(j), row + j * 4);
    }
    for (; x < width; ++x) put(i + static_cast<size_t>(x), row + x * 4);
  }
}

// Each layer is source-over of its colour at its coverage onto what the
// layers below made, as if blended in turn, bottom layer first; each pixel
// is written once.
void compositeText(const uint8_t* text, const CInk& ink, uint8_t* pixels, int pitch, int width, int height) {
  const uint8_t* const layers[] = {text};
  forCovered(layers, 1, pixels, pitch, width, height,
             [&](size_t i, uint8_t* pixel) { std::memcpy(pixel, &ink.pixels[text[i]], 4); });
}

// The text over one layer below it (a shadow or an outline). A pixel is
// an ink's where the text covers nothing, fully, or over nothing; the
// others (the text's anti-aliased edge over the layer) are noted without a
// branch and blended in a second pass, so that neither pass has a branch
// that depends on the pixels.
void compositeTwo(const uint8_t* lower, const CInk& lowerInk, const uint8_t* text, const CInk& textInk,
                  uint8_t* pixels, int pitch, int width, int height) {
  // The edge pixels: index in the planes, and the pixel.
  struct CEdge {
    size_t index;
    uint8_t* pixel;
  };
  thread_local std::vector<CEdge> edges;
  edges.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  CEdge* next = edges.data();
  const uint8_t* const layers[] = {lower, text};
  forCovered(layers, 2, pixels, pitch, width, height, [&](size_t i, uint8_t* pixel) {
    const uint32_t a = text[i];
    const uint32_t b = lower[i];
    // The text's pixel where it covers, else the layer's (the text's pixel
    // of coverage 0 is 0), selected without a jump.
    const uint32_t word = textInk.pixels[a] | (lowerInk.pixels[b] & (0u - static_cast<uint32_t>(a == 0)));
    std::memcpy(pixel, &word, 4);
    *next = CEdge{i, pixel};
    next += (a - 1 < 254) & (b != 0);
  });
  for (const CEdge* edge = edges.data(); edge != next; ++edge) {
    const uint32_t word = overInk(textInk, text[edge->index], lowerInk, lower[edge->index]);
    std::memcpy(edge->pixel, &word, 4);
  }
}

// The text over an outline over a shadow. Where the outline covers fully,
// or there is no shadow, the text is blended onto an outline pixel from
// the ink; the outline is the text layer dilated, so it nearly always
// covers fully under the text, and the full blend below is rare.
void compositeThree(const uint8_t* shadow, const CInk& shadowInk, const uint8_t* outline, const CInk& outlineInk,
                    const uint8_t* text, const CInk& textInk, uint8_t* pixels, int pitch, int width, int height) {
  // The outline covers wherever the text does.
  const uint8_t* const layers[] = {shadow, outline};
  forCovered(layers, 2, pixels, pitch, width, height, [&](size_t i, uint8_t* pixel) {
    const uint32_t s = shadow[i];
    const uint32_t o = outline[i];
    const uint32_t a = text[i];
    uint32_t word;
    if (a == 0) {
      word = overInk(outlineInk, o, shadowInk, s);
    } else if (o == 255 || s == 0) {
      word = overInk(textInk, a, outlineInk, o);
    } else {
      word = overInk(outlineInk, o, shadowInk, s);
      uint8_t bytes[4];
      std::memcpy(bytes, &word, 4);
      blendCovered(bytes, textInk.color, a);
      std::memcpy(&word, bytes, 4);
    }
    std::memcpy(pixel, &word, 4);
  });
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
  // Coverage planes of the text, shadow and outline layers, and a row pass
  // for the outline's dilation: a byte per pixel, reused from glyph to glyph.
  thread_local std::vector<uint8_t> planes;
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  planes.assign(area * (style.outline ? 4 : style.shadow ? 2 : 1), 0);
  const CPlane text{planes.data(), width, height};
  const CPlane shadow{planes.data() + area, width, height};
  const CPlane outline{planes.data() + (style.shadow ? 2 : 1) * area, width, height};
  const CPlane rows{outline.bytes + area, width, height};

  const int offset = style.outline ? 1 : 0;
  placeLayer(text, glyph, style, offset);
  // The outline surrounds the text layer: the glyph at (1, 1) and its bars.
  if (style.outline) dilate(text, rows, outline);
  if (style.shadow) placeLayer(shadow, glyph, style, style.outline ? 3 : 1);

  const CInk& textInk = inkOf(color);
  if (style.shadow && style.outline) {
    compositeThree(shadow.bytes, inkOf(shadowColor), outline.bytes, inkOf(outlineColor), text.bytes, textInk, pixels,
                   pitch, width, height);
  } else if (style.shadow) {
    compositeTwo(shadow.bytes, inkOf(shadowColor), text.bytes, textInk, pixels, pitch, width, height);
  } else if (style.outline) {
    compositeTwo(outline.bytes, inkOf(outlineColor), text.bytes, textInk, pixels, pitch, width, height);
  } else {
    compositeText(text.bytes, textInk, pixels, pitch, width, height);
  }
}

}  // namespace velkora
