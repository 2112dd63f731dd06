#include "render/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkora {

namespace {

// Whole-pixel source rectangle of a layer draw, in surface pixels, and the
// surface pixel that local (0, 0) stands for.
struct SourceArea {
  int originX = 0;  // local 0 -> surface originX
  int originY = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1), inside the surface

  bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
};

SourceArea sourceAreaOf(const SSoftwareLayerInput& input) {
  SourceArea area;
  const ISurface& surface = *input.surface;
  int left = 0, top = 0, width = surface.width(), height = surface.height();
  if (input.clipWidth > 0.0f && input.clipHeight > 0.0f) {
    left = static_cast<int>(std::lround(input.clipLeft));
    top = static_cast<int>(std::lround(input.clipTop));
    width = static_cast<int>(std::lround(input.clipWidth));
    height = static_cast<int>(std::lround(input.clipHeight));
  }
  area.originX = left;
  area.originY = top;
  area.x0 = std::max(left, 0);
  area.y0 = std::max(top, 0);
  area.x1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(left) + width, surface.width()));
  area.y1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(top) + height, surface.height()));
  return area;
}

int roundToPixel(float v) { return static_cast<int>(std::floor(static_cast<double>(v) + 0.5)); }

bool sameLinear(const SAffine& x, const SAffine& y) { return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d; }

bool isWhole(double v) { return std::floor(v) == v && std::fabs(v) < 1e9; }

// 0xAARRGGBB of a source pixel; sources without alpha read as opaque, grey
// ones as grey.
template <int Format>
inline uint32_t fetch(const uint8_t* row, int x) {
  if (Format == ISurface::PIXEL_A8) return 0xFF000000u | static_cast<uint32_t>(row[x]) * 0x010101u;
  uint32_t v;
  std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
  return Format == ISurface::PIXEL_X8R8G8B8 ? (v | 0xFF000000u) : v;
}

// (sum of w_i * p_i) >> 8 for four 32-bit pixels, two channels per 32-bit
// lane: each 16-bit lane holds at most 255 * 256.
inline uint32_t bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t w00, uint32_t w10,
                         uint32_t w01, uint32_t w11) {
  const uint32_t rb = (p00 & 0x00FF00FFu) * w00 + (p10 & 0x00FF00FFu) * w10 + (p01 & 0x00FF00FFu) * w01 +
                      (p11 & 0x00FF00FFu) * w11;
  const uint32_t ag = ((p00 >> 8) & 0x00FF00FFu) * w00 + ((p10 >> 8) & 0x00FF00FFu) * w10 +
                      ((p01 >> 8) & 0x00FF00FFu) * w01 + ((p11 >> 8) & 0x00FF00FFu) * w11;
  return ((rb >> 8) & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

// The same sum for two horizontally adjacent pixel pairs read straight from
// the rows (4-byte pixels only). The vector form holds each w * p (at most
// 255 * 256) and the four-term sum (the weights add up to 256) in 16-bit
// lanes, so both forms give the same bytes.
template <bool Simd>
inline uint32_t bilinearRows(const uint8_t* r0, const uint8_t* r1, uint32_t w00, uint32_t w10, uint32_t w01,
                             uint32_t w11) {
#if defined(__SSE2__)
  if (Simd) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1)), zero);
    const auto lanes = [](uint32_t high, uint32_t low) {
      const int16_t h = static_cast<int16_t>(high), l = static_cast<int16_t>(low);
      return _mm_set_epi16(h, h, h, h, l, l, l, l);
    };
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, lanes(w10, w00)), _mm_mullo_epi16(bottom, lanes(w11, w01)));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    sum = _mm_srli_epi16(sum, 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
  }
#endif
  uint32_t p00, p10, p01, p11;
  std::memcpy(&p00, r0, 4);
  std::memcpy(&p10, r0 + 4, 4);
  std::memcpy(&p01, r1, 4);
  std::memcpy(&p11, r1 + 4, 4);
  return bilinear(p00, p10, p01, p11, w00, w10, w01, w11);
}

inline int mul255(int x, int y) { return (x * y + 127) / 255; }

uint32_t applyFilters(uint32_t p, const SColorFilters& f) {
  int b = static_cast<int>(p & 0xFF);
  int g = static_cast<int>((p >> 8) & 0xFF);
  int r = static_cast<int>((p >> 16) & 0xFF);
  if (f.grayscale) r = g = b = grayOf(r, g, b);
  if (f.negative) {
    r = 255 - r;
    g = 255 - g;
    b = 255 - b;
  }
  if (f.colorMultiply != 0) {
    r = mul255(r, static_cast<int>((f.colorMultiply >> 16) & 0xFF));
    g = mul255(g, static_cast<int>((f.colorMultiply >> 8) & 0xFF));
    b = mul255(b, static_cast<int>(f.colorMultiply & 0xFF));
  }
  return (p & 0xFF000000u) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Fixed point 16.16 in 64 bits; floor and fraction without shifting
// negative values.
constexpr int64_t kOne = 65536;
constexpr int64_t kBias = kOne << 16;  // keeps sample positions positive
inline int floorFixed(int64_t v) { return static_cast<int>(((v + kBias) >> 16) - (kBias >> 16)); }
inline int fraction8(int64_t v) { return static_cast<int>(((v + kBias) >> 8) & 0xFF); }

struct ResampleJob {
  const ISurface* surface;
  const ISurface* mask;
  SourceArea area;
  double inv[6];
  SColorFilters filters;
  uint32_t clearPixel;  // transparent pixels: 0, or the key colour at alpha 0
};

// Rows are reached from the first one by the pitch (rows of a locked
// surface are pitch bytes apart), which keeps virtual calls out of the
// per-pixel loop.
struct Rows {
  const uint8_t* base;
  size_t pitch;
  const uint8_t* row(int y) const { return base + static_cast<size_t>(y) * pitch; }
};

// The per-pixel helpers of the resampling loops are lambdas; they must be
// inlined into the loops to keep the call out of every pixel.
#if defined(__GNUC__)
#define VELKORA_INLINE_LAMBDA __attribute__((always_inline))
#else
#define VELKORA_INLINE_LAMBDA
#endif

inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// The x in [first, last) of 0..n with lo <= start + step * x < hi: the
// pixels of a row whose position passes one pair of bounds. Exact: the
// loops step u and v by the same integer amounts.
void spanOf(int64_t start, int64_t step, int64_t lo, int64_t hi, int n, int& first, int& last) {
  int64_t a = 0, b = 0;
  if (step == 0) {
    if (lo <= start && start < hi) b = n;
  } else if (step > 0) {
    a = ceilDiv(lo - start, step);
    b = ceilDiv(hi - start, step);
  } else {
    a = floorDiv(start - hi, -step) + 1;
    b = floorDiv(start - lo, -step) + 1;
  }
  first = static_cast<int>(std::clamp<int64_t>(a, 0, n));
  last = static_cast<int>(std::clamp<int64_t>(b, first, n));
}

template <int Format, bool Simd>
void resampleInto(const ResampleJob& job, CSoftwareImage& out) {
  // Locals throughout: the pixel stores could otherwise alias the job's
  // fields and force reloads in the inner loops.
  const SourceArea area = job.area;
  const int x0 = area.x0, x1 = area.x1, y0 = area.y0, y1 = area.y1;
  const int width = out.width();
  const uint32_t clearPixel = job.clearPixel;
  const bool hasMask = job.mask != nullptr;
  const Rows src{job.surface->scanline(0), static_cast<size_t>(job.surface->pitch())};
  const Rows mask{job.mask ? job.mask->scanline(0) : nullptr, job.mask ? static_cast<size_t>(job.mask->pitch()) : 0};
  const bool maskIsByte = job.mask && job.mask->bytesPerPixel() == 1;
  auto maskAt = [&](int x, int y) VELKORA_INLINE_LAMBDA -> uint32_t {
    const uint8_t* r = mask.row(y);
    return maskIsByte ? r[x] : r[static_cast<size_t>(x) * 4 + 3];
  };
  const bool filters = job.filters.any();
  const SColorFilters filterSet = job.filters;
  // Local rectangle bounds in fixed point.
  const int64_t uMin = static_cast<int64_t>(x0 - area.originX) * kOne;
  const int64_t uMax = static_cast<int64_t>(x1 - area.originX) * kOne;
  const int64_t vMin = static_cast<int64_t>(y0 - area.originY) * kOne;
  const int64_t vMax = static_cast<int64_t>(y1 - area.originY) * kOne;
  const int64_t du = std::llround(job.inv[0] * kOne);
  const int64_t dv = std::llround(job.inv[3] * kOne);
  // Sample positions: surface coordinates minus half a pixel (pixel centres
  // at +0.5).
  const int64_t toSampleX = static_cast<int64_t>(area.originX) * kOne - kOne / 2;
  const int64_t toSampleY = static_cast<int64_t>(area.originY) * kOne - kOne / 2;
  // Where the whole 2 x 2 neighbourhood lies in the source: x0 <= ix and
  // ix + 1 < x1, as bounds on u (and likewise on v).
  const int64_t uInnerMin = std::max(uMin, static_cast<int64_t>(x0) * kOne - toSampleX);
  const int64_t uInnerMax = std::min(uMax, static_cast<int64_t>(x1 - 1) * kOne - toSampleX);
  const int64_t vInnerMin = std::max(vMin, static_cast<int64_t>(y0) * kOne - toSampleY);
  const int64_t vInnerMax = std::min(vMax, static_cast<int64_t>(y1 - 1) * kOne - toSampleY);

  auto finish = [&](uint32_t pixel, uint32_t maskValue) VELKORA_INLINE_LAMBDA {
    if (hasMask) {
      const int alpha = mul255(static_cast<int>(pixel >> 24), static_cast<int>(maskValue));
      pixel = (pixel & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
    }
    return filters ? applyFilters(pixel, filterSet) : pixel;
  };
  // Bilinear inside the source; the caller made sure the neighbourhood is.
  auto interpolated = [&](int64_t u, int64_t v) VELKORA_INLINE_LAMBDA {
    const int64_t sx = u + toSampleX;
    const int64_t sy = v + toSampleY;
    const int ix = floorFixed(sx);
    const int iy = floorFixed(sy);
    const uint32_t fx = static_cast<uint32_t>(fraction8(sx));
    const uint32_t fy = static_cast<uint32_t>(fraction8(sy));
    const uint32_t w11 = fx * fy >> 8;
    const uint32_t w10 = fx * (256 - fy) >> 8;
    const uint32_t w01 = (256 - fx) * fy >> 8;
    const uint32_t w00 = 256 - w11 - w10 - w01;
    const uint8_t* r0 = src.row(iy);
    const uint8_t* r1 = r0 + src.pitch;
    uint32_t pixel;
    if (Format == ISurface::PIXEL_A8) {
      pixel = bilinear(fetch<Format>(r0, ix), fetch<Format>(r0, ix + 1), fetch<Format>(r1, ix),
                       fetch<Format>(r1, ix + 1), w00, w10, w01, w11);
    } else {
      const size_t at = static_cast<size_t>(ix) * 4;
      pixel = bilinearRows<Simd>(r0 + at, r1 + at, w00, w10, w01, w11);
      if (Format == ISurface::PIXEL_X8R8G8B8) pixel |= 0xFF000000u;
    }
    uint32_t maskValue = 255;
    if (hasMask) {
      maskValue = (maskAt(ix, iy) * w00 + maskAt(ix + 1, iy) * w10 + maskAt(ix, iy + 1) * w01 +
                   maskAt(ix + 1, iy + 1) * w11) >>
                  8;
    }
    return finish(pixel, maskValue);
  };
  // Any point inside the source rectangle: bilinear where the
  // neighbourhood lies inside, else the pixel under the point.
  auto sample = [&](int64_t u, int64_t v) {
    const int64_t sx = u + toSampleX;
    const int64_t sy = v + toSampleY;
    const int ix = floorFixed(sx);
    const int iy = floorFixed(sy);
    if (ix >= x0 && ix + 1 < x1 && iy >= y0 && iy + 1 < y1) return interpolated(u, v);
    const int nx = std::clamp(floorFixed(sx + kOne / 2), x0, x1 - 1);
    const int ny = std::clamp(floorFixed(sy + kOne / 2), y0, y1 - 1);
    return finish(fetch<Format>(src.row(ny), nx), hasMask ? maskAt(nx, ny) : 255u);
  };

  for (int y = 0; y < out.height(); ++y) {
    uint32_t* line = reinterpret_cast<uint32_t*>(out.scanline(y));
    const double py = static_cast<double>(out.originY + y) + 0.5;
    const double px0 = static_cast<double>(out.originX) + 0.5;
    const int64_t u0 = std::llround((job.inv[0] * px0 + job.inv[1] * py + job.inv[2]) * kOne);
    const int64_t v0 = std::llround((job.inv[3] * px0 + job.inv[4] * py + job.inv[5]) * kOne);
    // The row in spans: clear, edge samples, interior, edge samples, clear.
    int a, b, c, d;
    spanOf(u0, du, uMin, uMax, width, a, b);
    spanOf(v0, dv, vMin, vMax, width, c, d);
    const int inFirst = std::max(a, c);
    const int inLast = std::max(inFirst, std::min(b, d));
    spanOf(u0, du, uInnerMin, uInnerMax, width, a, b);
    spanOf(v0, dv, vInnerMin, vInnerMax, width, c, d);
    const int coreFirst = std::clamp(std::max(a, c), inFirst, inLast);
    const int coreLast = std::clamp(std::min(b, d), coreFirst, inLast);

    int x = 0;
    for (; x < inFirst; ++x) line[x] = clearPixel;
    int64_t u = u0 + du * x;
    int64_t v = v0 + dv * x;
    for (; x < coreFirst; ++x, u += du, v += dv) line[x] = sample(u, v);
    for (; x < coreLast; ++x, u += du, v += dv) line[x] = interpolated(u, v);
    for (; x < inLast; ++x, u += du, v += dv) line[x] = sample(u, v);
    for (; x < width; ++x) line[x] = clearPixel;
  }
}

}  // namespace

bool SAffine::inverse(double out[6]) const {
  const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
  if (det == 0.0 || !std::isfinite(det)) return false;
  out[0] = d / det;
  out[1] = -b / det;
  out[3] = -c / det;
  out[4] = a / det;
  out[2] = -(out[0] * tx + out[1] * ty);
  out[5] = -(out[3] * tx + out[4] * ty);
  return true;
}

int grayOf(int r, int g, int b) {
  const float v = 0.586611f * static_cast<float>(g) + 0.298912f * static_cast<float>(r) + 0.114478f * static_cast<float>(b);
  return std::clamp(static_cast<int>(v), 0, 255);
}

bool needsSoftwareImage(const SSoftwareLayerInput& input) {
  if (!input.world.isTranslation() || input.mask) return true;
  return input.filters.any() && input.surface && input.surface->pixelBits() != ISurface::PIXEL_A8;
}

SSoftwareDraw directSoftwareDraw(const SSoftwareLayerInput& input) {
  SSoftwareDraw draw;
  if (!input.surface) return draw;
  const SourceArea area = sourceAreaOf(input);
  if (area.isEmpty()) return draw;
  draw.image = input.surface;
  draw.x = roundToPixel(input.world.tx) + (area.x0 - area.originX);
  draw.y = roundToPixel(input.world.ty) + (area.y0 - area.originY);
  draw.from = {area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0};
  return draw;
}

bool CSoftwareImage::reuseFor(const SSoftwareLayerInput& input) {
  if (builtFrom != input.surface || builtMask != input.mask || !(builtFilters == input.filters)) return false;
  if (builtClip[0] != input.clipLeft || builtClip[1] != input.clipTop || builtClip[2] != input.clipWidth ||
      builtClip[3] != input.clipHeight) {
    return false;
  }
  const bool keyFill = input.mode == kBlendColorKey;
  if (builtKeyFill != keyFill || (keyFill && builtKeyColor != (input.keyColor & 0xFFFFFFu))) return false;
  if (!sameLinear(builtWorld, input.world)) return false;
  const double dx = static_cast<double>(input.world.tx) - builtWorld.tx;
  const double dy = static_cast<double>(input.world.ty) - builtWorld.ty;
  if (!isWhole(dx) || !isWhole(dy)) return false;
  if (builtCut && (dx != 0.0 || dy != 0.0 || builtBounds.left != input.bounds.left ||
                   builtBounds.top != input.bounds.top || builtBounds.width != input.bounds.width ||
                   builtBounds.height != input.bounds.height)) {
    return false;
  }
  originX += static_cast<int>(dx);
  originY += static_cast<int>(dy);
  builtWorld = input.world;
  return true;
}

std::shared_ptr<CSoftwareImage> buildSoftwareImage(const SSoftwareLayerInput& input,
                                                   std::shared_ptr<CSoftwareImage> previous, bool previousIsStale) {
  if (!input.surface) return nullptr;
  if (previous && !previousIsStale && previous->reuseFor(input)) return previous;
  const ISurface& src = *input.surface;
  const SourceArea area = sourceAreaOf(input);
  if (area.isEmpty()) return nullptr;
  if (!src.scanline(0)) return nullptr;
  const ISurface* mask = input.mask;
  if (mask && (mask->width() != src.width() || mask->height() != src.height() || !mask->scanline(0))) mask = nullptr;

  // A stale image nobody else holds lends its pixels to the new one: every
  // pixel is written again, and a full-screen image is not handed back to
  // the system and faulted in anew each frame while a layer turns.
  std::shared_ptr<CSoftwareImage> image =
      (previous && previous.use_count() == 1) ? std::move(previous) : std::make_shared<CSoftwareImage>();
  image->builtCut = false;
  auto allocate = [&image](int w, int h, int format) {
    if (image->width() == w && image->height() == h && image->pixelBits() == format && image->scanline(0)) {
      return false;
    }
    return image->create(w, h, format);
  };
  image->builtFrom = input.surface;
  image->builtMask = input.mask;
  image->builtWorld = input.world;
  image->builtFilters = input.filters;
  image->builtClip[0] = input.clipLeft;
  image->builtClip[1] = input.clipTop;
  image->builtClip[2] = input.clipWidth;
  image->builtClip[3] = input.clipHeight;
  image->builtBounds = input.bounds;
  const bool keyFill = input.mode == kBlendColorKey;
  image->builtKeyFill = keyFill;
  image->builtKeyColor = input.keyColor & 0xFFFFFFu;

  if (input.world.isTranslation() && !mask) {
    // Filters only: a filtered copy of the rectangle at the rounded
    // position, in the source's own format.
    const SSoftwareDraw draw = directSoftwareDraw(input);
    if (allocate(draw.from.width, draw.from.height, src.pixelBits())) return nullptr;
    image->originX = draw.x;
    image->originY = draw.y;
    const int bpp = src.bytesPerPixel();
    for (int y = 0; y < draw.from.height; ++y) {
      uint8_t* to = image->scanline(y);
      const uint8_t* from = src.scanline(draw.from.top + y) + static_cast<size_t>(draw.from.left) * bpp;
      std::memcpy(to, from, static_cast<size_t>(draw.from.width) * bpp);
      if (bpp != 4) continue;
      for (int x = 0; x < draw.from.width; ++x) {
        uint32_t p;
        std::memcpy(&p, to + x * 4, 4);
        p = applyFilters(p, input.filters);
        std::memcpy(to + x * 4, &p, 4);
      }
    }
    return image;
  }

  ResampleJob job;
  job.surface = &src;
  job.mask = mask;
  job.area = area;
  job.filters = input.filters;
  if (!input.world.inverse(job.inv)) return nullptr;
  job.clearPixel = keyFill ? (input.keyColor & 0xFFFFFFu) : 0u;

  // The transformed bounding box of the local rectangle, in whole pixels. A
  // corner within 1/1000 pixel of a pixel edge counts as on it, so that
  // rounding in the matrix does not add an empty row or column.
  const double lx0 = area.x0 - area.originX, lx1 = area.x1 - area.originX;
  const double ly0 = area.y0 - area.originY, ly1 = area.y1 - area.originY;
  const double cx[4] = {lx0, lx1, lx1, lx0};
  const double cy[4] = {ly0, ly0, ly1, ly1};
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  const SAffine& m = input.world;
  for (int i = 0; i < 4; ++i) {
    const double x = m.a * cx[i] + m.b * cy[i] + m.tx;
    const double y = m.c * cx[i] + m.d * cy[i] + m.ty;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return nullptr;
  double left = std::floor(minX + 1e-3), top = std::floor(minY + 1e-3);
  double right = std::ceil(maxX - 1e-3), bottom = std::ceil(maxY - 1e-3);
  if (!input.bounds.isEmpty()) {
    const double bl = input.bounds.left, bt = input.bounds.top;
    const double br = bl + input.bounds.width, bb = bt + input.bounds.height;
    if (left < bl || top < bt || right > br || bottom > bb) image->builtCut = true;
    left = std::max(left, bl);
    top = std::max(top, bt);
    right = std::min(right, br);
    bottom = std::min(bottom, bb);
  }
  if (!(right > left) || !(bottom > top) || right - left > CSurface::kMaxSide || bottom - top > CSurface::kMaxSide) {
    return nullptr;
  }
  if (allocate(static_cast<int>(right - left), static_cast<int>(bottom - top), ISurface::PIXEL_A8R8G8B8)) {
    return nullptr;
  }
  image->originX = static_cast<int>(left);
  image->originY = static_cast<int>(top);
  // The vector path follows the blend routines' switch, so that tests and
  // benchmarks can compare both.
  const bool simd = blendPath() != BlendPath::Scalar;
  switch (src.pixelBits()) {
    case ISurface::PIXEL_A8:
      resampleInto<ISurface::PIXEL_A8, false>(job, *image);
      break;
    case ISurface::PIXEL_X8R8G8B8:
      if (simd) {
        resampleInto<ISurface::PIXEL_X8R8G8B8, true>(job, *image);
      } else {
        resampleInto<ISurface::PIXEL_X8R8G8B8, false>(job, *image);
      }
      break;
    default:
      if (simd) {
        resampleInto<ISurface::PIXEL_A8R8G8B8, true>(job, *image);
      } else {
        resampleInto<ISurface::PIXEL_A8R8G8B8, false>(job, *image);
      }
      break;
  }
  return image;
}

bool buildTransitionAlpha(const ISurface& mask, int vague, int step, CSurface& out) {
  if (out.create(mask.width(), mask.height(), ISurface::PIXEL_A8)) return true;
  const int bpp = mask.bytesPerPixel();
  const float span = 2.0f * static_cast<float>(vague);
  for (int y = 0; y < mask.height(); ++y) {
    const uint8_t* in = mask.scanline(y);
    uint8_t* line = out.scanline(y);
    if (!in || !line) return true;
    for (int x = 0; x < mask.width(); ++x) {
      const int m = bpp == 1 ? in[x] : in[static_cast<size_t>(x) * 4 + 3];
      int alpha;
      if (m <= step - vague) {
        alpha = 255;
      } else if (m >= step + vague) {
        alpha = 0;
      } else {
        const float v = std::floor(static_cast<float>(step + vague - m) * 256.0f / span);
        alpha = std::clamp(static_cast<int>(v), 0, 255);
      }
      line[x] = static_cast<uint8_t>(alpha);
    }
  }
  return false;
}

}  // namespace velkora
