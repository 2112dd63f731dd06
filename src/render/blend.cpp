/*
 * Holds the plain C++ row kernels and the entry point that runs them. Each kernel blends one row
 * of n pixels using a fixed layer alpha and colour key. buildScalarKernels files the kernels in a
 * table indexed by mode, source kind and whether the alpha is 255; an entry left null means that
 * combination is not drawn. blendImage clamps its parameters, classifies the source and clips the
 * rectangle. It then takes each kernel from the AVX2 table, the SSE2 table or this one, in that
 * order, as far as the process-wide gPath allows, and calls it once per row.
 */
#include "render/blend.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "render/blend_kernels.h"

namespace velkora {

namespace blend_detail {
namespace {

// Pixels are bytes B, G, R, A; the colour channels are bytes 0..2.
constexpr int kColorChannels = 3;

// Packs bytes B, G, R into 0x00RRGGBB, the layout of keyColor once blendImage has masked it to 24
// bits.
inline uint32_t rgbOf(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// ---------------------------------------------------------------------------
// Targets without alpha. Each channel formula takes the target byte d, the
// source byte s, the source alpha sa (255 for sources without alpha) and the
// layer alpha a; the caller has skipped pixels with sa = 0.

struct NormalOp {
  // At layer alpha 255 the source byte replaces the target; otherwise lerp8 mixes the two by a.
  static int opaque(int d, int s, int a, bool full) { return full ? s : lerp8(d, s, a); }
  static int alpha(int d, int s, int sa, int a, bool full) {
    // Below full layer alpha, the source is first mixed towards the target by a, and that result
    // is then mixed in by the pixel's own alpha sa.
    return full ? lerp8(d, s, sa) : lerp8(d, lerp8(d, s, a), sa);
  }
};

struct AddOp {
  // The source is scaled by a with a shift and added, saturating: d=200, s=100, a=128 gives
  // 128*100>>8 = 50, so 250; at full alpha 200+100 saturates to 255.
  static int opaque(int d, int s, int a, bool full) { return std::min(255, d + (full ? s : (a * s >> 8))); }
  static int alpha(int d, int s, int sa, int a, bool full) {
    return std::min(255, d + (full ? (s * sa >> 8) : (sa * (a * s >> 8) >> 8)));
  }
};

struct MultiplyOp {
  // Partial alpha moves the multiply factor towards 255: d=200, s=0, a=128 gives factor 255-127 =
  // 128 and a result of 200*128>>8 = 100 instead of 0.
  static int opaque(int d, int s, int a, bool full) { return full ? (s * d >> 8) : (d * (255 - (a * (255 - s) >> 8)) >> 8); }
  static int alpha(int d, int s, int sa, int a, bool full) {
    return full ? (d * (255 - ((255 - s) * sa >> 8)) >> 8) : (d * (255 - (sa * (a * (255 - s) >> 8) >> 8)) >> 8);
  }
};

struct ScreenOp {
  // Screen is d + t - d*t/256, capped at 255: d=t=128 gives 128+128-64 = 192.
  static int apply(int d, int t) { return std::min(255, d + t - (d * t >> 8)); }
  static int opaque(int d, int s, int a, bool full) { return apply(d, full ? s : (a * s >> 8)); }
  static int alpha(int d, int s, int sa, int a, bool full) {
    return apply(d, full ? (s * sa >> 8) : (sa * (a * s >> 8) >> 8));
  }
};

template <class Op, bool Full>
void opaqueTargetOpaqueSource(uint8_t* d, const uint8_t* s, int n, int a, uint32_t) {
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    // Only colour bytes 0..2 are written, so the target's fourth byte is never touched; the key
    // argument is unused in this kernel.
    for (int c = 0; c < kColorChannels; ++c) d[c] = static_cast<uint8_t>(Op::opaque(d[c], s[c], a, Full));
  }
}

template <class Op, bool Full>
void opaqueTargetAlphaSource(uint8_t* d, const uint8_t* s, int n, int a, uint32_t) {
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    const int sa = s[3];
    if (sa == 0) continue;
    for (int c = 0; c < kColorChannels; ++c) d[c] = static_cast<uint8_t>(Op::alpha(d[c], s[c], sa, a, Full));
  }
}

// Colour key: the source's alpha is not used; key-coloured pixels are
// skipped.
template <bool Full>
void opaqueTargetKey(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    // The same kernel serves both opaque and alpha sources in colour-key mode, so the source's
    // alpha byte is ignored here.
    if (rgbOf(s) == key) continue;
    for (int c = 0; c < kColorChannels; ++c) d[c] = static_cast<uint8_t>(Full ? s[c] : lerp8(d[c], s[c], a));
  }
}

template <bool Full>
void opaqueTargetKeyGrey(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  // Grey sources have one byte per pixel, so s steps by 1 while d steps by 4.
  for (int i = 0; i < n; ++i, d += 4, ++s) {
    const int v = *s;
    // Multiplying by 0x010101 copies the grey into B, G and R so it can be compared with an RGB
    // key: 0x40 becomes 0x404040.
    if ((static_cast<uint32_t>(v) * 0x010101u) == key) continue;
    for (int c = 0; c < kColorChannels; ++c) d[c] = static_cast<uint8_t>(Full ? v : lerp8(d[c], v, a));
  }
}

// ---------------------------------------------------------------------------
// Targets with alpha: separable compositing in 8-bit fixed point.

inline int mul8(int x, int y) { return x * y >> 8; }

inline int blendFunction(int mode, int s, int d) {
  switch (mode) {
    case kBlendAdd:
      return std::min(255, s + d);
    case kBlendMultiply:
      return s * d >> 8;
    case kBlendScreen:
      return s + d - (s * d >> 8);
    default:
      // Normal, colour key and any unknown mode use the source colour unchanged.
      return s;
  }
}

// One pixel; as = the effective source alpha (1..255), colours from s.
inline void compositePixel(int mode, uint8_t* d, const uint8_t* s, int as) {
  const int ad = d[3];
  if (as == 255) {
    // No division: the result is opaque.
    for (int c = 0; c < kColorChannels; ++c) {
      if (mode == kBlendNormal || mode == kBlendColorKey) {
        d[c] = s[c];
      } else {
        const int b = blendFunction(mode, s[c], d[c]);
        // With an opaque source, B(s, d) is weighted by the target alpha and the plain source by
        // its complement, each through mul8 with 255.
        d[c] = static_cast<uint8_t>(std::min(255, mul8(mul8(255, ad), b) + mul8(mul8(255, 255 - ad), s[c])));
      }
    }
    d[3] = 255;
    return;
  }
  // Source-over alpha: as=128 over ad=0 gives ao = 128.
  const int ao = as + mul8(ad, 255 - as);
  // A zero result alpha leaves the pixel untouched and avoids dividing by zero below.
  if (ao == 0) return;
  const float scale = static_cast<float>(ao) / 255.0f;
  const int ws = mul8(as, ad);               // weight of B(s, d)
  const int wsOnly = mul8(as, 255 - ad);     // weight of s where the target is clear
  const int wd = mul8(255 - as, ad);         // weight of d under the source
  for (int c = 0; c < kColorChannels; ++c) {
    int sum;
    if (mode == kBlendNormal || mode == kBlendColorKey) {
      sum = mul8(as, s[c]) + mul8(wd, d[c]);
    } else {
      sum = mul8(ws, blendFunction(mode, s[c], d[c])) + mul8(wsOnly, s[c]) + mul8(wd, d[c]);
    }
    // Divides the premultiplied sum by the result alpha. Worked through for as=128, ad=0 and
    // s=200: wsOnly=127, so the sum is mul8(128, 200) = 100, and 100 / (128/255) = 199.2, which
    // truncates to 199.
    const float v = static_cast<float>(sum) / scale;
    d[c] = static_cast<uint8_t>(std::min(255.0f, std::trunc(v)));
  }
  d[3] = static_cast<uint8_t>(ao);
}

// Normal mode, source with alpha, layer alpha 255: single precision.
inline void compositeNormalFloat(uint8_t* d, const uint8_t* s) {
  const int sa = s[3];
  const float l = static_cast<float>(255 - sa) / 255.0f;
  const float ao = static_cast<float>(d[3]) * l + static_cast<float>(sa);
  // Written as a negated comparison so that any result alpha under 0.5 leaves the pixel unchanged.
  if (!(ao >= 0.5f)) return;
  const float fs = static_cast<float>(sa) / 255.0f;
  const float fd = static_cast<float>(d[3]) / 255.0f * l;
  const float scale = ao / 255.0f;
  for (int c = 0; c < kColorChannels; ++c) {
    const float v = (fs * static_cast<float>(s[c]) + fd * static_cast<float>(d[c])) / scale;
    d[c] = static_cast<uint8_t>(std::min(255.0f, std::trunc(v)));
  }
  d[3] = static_cast<uint8_t>(std::min(255.0f, std::trunc(ao)));
}

template <int Mode, bool Full>
void alphaTargetOpaqueSource(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  const int as = Full ? 255 : a;
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    // Mode is a template argument, so the key test exists only in colour-key instances.
    if (Mode == kBlendColorKey && rgbOf(s) == key) continue;
    compositePixel(Mode, d, s, as);
  }
}

template <int Mode, bool Full>
void alphaTargetAlphaSource(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    const int sa = s[3];
    if (sa == 0) continue;
    if (Mode == kBlendColorKey && rgbOf(s) == key) continue;
    // Normal and colour key at layer alpha 255 take the single-precision path instead of the
    // fixed-point one.
    if (Full && (Mode == kBlendNormal || Mode == kBlendColorKey)) {
      compositeNormalFloat(d, s);
      continue;
    }
    // The two alphas are combined with a shift, so tiny values vanish: sa=1 with a=200 gives
    // 200>>8 = 0, and the pixel is skipped.
    const int as = Full ? sa : (sa * a >> 8);
    if (as == 0) continue;
    compositePixel(Mode, d, s, as);
  }
}

template <bool Full>
void alphaTargetKeyGrey(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  const int as = Full ? 255 : a;
  for (int i = 0; i < n; ++i, d += 4, ++s) {
    // The grey byte becomes an opaque pixel with equal colour channels, so compositePixel treats
    // it like any other source.
    const uint8_t grey[4] = {*s, *s, *s, 255};
    if ((static_cast<uint32_t>(*s) * 0x010101u) == key) continue;
    compositePixel(kBlendColorKey, d, grey, as);
  }
}

template <class Op>
void fillOpaqueTarget(KernelTable& t, int mode) {
  // The table is indexed [mode][source kind][full], where full is 1 when the layer alpha is 255.
  t.opaqueTarget[mode][kSourceOpaque][0] = opaqueTargetOpaqueSource<Op, false>;
  t.opaqueTarget[mode][kSourceOpaque][1] = opaqueTargetOpaqueSource<Op, true>;
  t.opaqueTarget[mode][kSourceAlpha][0] = opaqueTargetAlphaSource<Op, false>;
  t.opaqueTarget[mode][kSourceAlpha][1] = opaqueTargetAlphaSource<Op, true>;
}

template <int Mode>
void fillAlphaTarget(KernelTable& t) {
  t.alphaTarget[Mode][kSourceOpaque][0] = alphaTargetOpaqueSource<Mode, false>;
  t.alphaTarget[Mode][kSourceOpaque][1] = alphaTargetOpaqueSource<Mode, true>;
  t.alphaTarget[Mode][kSourceAlpha][0] = alphaTargetAlphaSource<Mode, false>;
  t.alphaTarget[Mode][kSourceAlpha][1] = alphaTargetAlphaSource<Mode, true>;
}

KernelTable buildScalarKernels() {
  // Value-initialising the table leaves every entry not assigned below null; blendImage refuses
  // such a combination, which leaves grey sources in any mode other than colour key undrawn.
  KernelTable t{};
  fillOpaqueTarget<NormalOp>(t, kBlendNormal);
  fillOpaqueTarget<AddOp>(t, kBlendAdd);
  fillOpaqueTarget<MultiplyOp>(t, kBlendMultiply);
  fillOpaqueTarget<ScreenOp>(t, kBlendScreen);
  t.opaqueTarget[kBlendColorKey][kSourceOpaque][0] = opaqueTargetKey<false>;
  t.opaqueTarget[kBlendColorKey][kSourceOpaque][1] = opaqueTargetKey<true>;
  t.opaqueTarget[kBlendColorKey][kSourceAlpha][0] = opaqueTargetKey<false>;
  t.opaqueTarget[kBlendColorKey][kSourceAlpha][1] = opaqueTargetKey<true>;
  t.opaqueTarget[kBlendColorKey][kSourceGrey][0] = opaqueTargetKeyGrey<false>;
  t.opaqueTarget[kBlendColorKey][kSourceGrey][1] = opaqueTargetKeyGrey<true>;

  fillAlphaTarget<kBlendNormal>(t);
  fillAlphaTarget<kBlendAdd>(t);
  fillAlphaTarget<kBlendMultiply>(t);
  fillAlphaTarget<kBlendColorKey>(t);
  fillAlphaTarget<kBlendScreen>(t);
  t.alphaTarget[kBlendColorKey][kSourceGrey][0] = alphaTargetKeyGrey<false>;
  t.alphaTarget[kBlendColorKey][kSourceGrey][1] = alphaTargetKeyGrey<true>;
  return t;
}

}  // namespace

const KernelTable& scalarKernels() {
  // Built on first use; the initialisation of a function-local static runs only once, even when
  // threads race.
  static const KernelTable table = buildScalarKernels();
  return table;
}

}  // namespace blend_detail

namespace {

BlendPath supportedPath(BlendPath path) {
  // Each unavailable path falls to the next narrower one, so asking for Avx2 on a machine without
  // AVX2 or SSE2 support ends at Scalar.
  if (path == BlendPath::Avx2 && !blend_detail::avx2Kernels()) path = BlendPath::Simd;
  if (path == BlendPath::Simd && !blend_detail::simdKernels()) path = BlendPath::Scalar;
  return path;
}

std::atomic<BlendPath> gPath{supportedPath(BlendPath::Avx2)};

}  // namespace

void setBlendPath(BlendPath path) { gPath = supportedPath(path); }

BlendPath blendPath() { return gPath; }

BlendPath defaultBlendPath() { return supportedPath(BlendPath::Avx2); }

bool blendSimdAvailable() { return blend_detail::simdKernels() != nullptr; }

bool blendAvx2Available() { return blend_detail::avx2Kernels() != nullptr; }

int layerAlpha255(float alpha) {
  // Rounds half up and clamps: 0.5 gives floor(128.0) = 128; negative values and NaN fail v > 0
  // and give 0.
  const float v = std::floor(alpha * 255.0f + 0.5f);
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int>(v);
}

bool blendImage(ISurface& target, int x, int y, const ISurface& source, SBlendRect from, const SBlendParams& params) {
  using namespace blend_detail;
  const int alpha = std::clamp(params.alpha, 0, 255);
  if (alpha == 0) return false;
  int kind;
  switch (source.pixelBits()) {
    case ISurface::PIXEL_X8R8G8B8:
      kind = kSourceOpaque;
      break;
    case ISurface::PIXEL_A8R8G8B8:
      kind = kSourceAlpha;
      break;
    case ISurface::PIXEL_A8:
      kind = kSourceGrey;
      break;
    default:
      return false;
  }
  const int targetFormat = target.pixelBits();
  if (targetFormat != ISurface::PIXEL_X8R8G8B8 && targetFormat != ISurface::PIXEL_A8R8G8B8) return false;
  // Out-of-range modes draw as normal instead of indexing past the kernel tables.
  const int mode = (params.mode >= 0 && params.mode < kModes) ? params.mode : kBlendNormal;
  const int full = alpha == 255 ? 1 : 0;

  // Clip the source rectangle to the source, moving the destination along,
  // then the destination to the target.
  if (from.left < 0) {
    // Moves the destination with the source clip: left=-3 with x=10 becomes left=0 and x=13, and
    // the width shrinks by 3.
    from.width += from.left;
    x -= from.left;
    from.left = 0;
  }
  if (from.top < 0) {
    from.height += from.top;
    y -= from.top;
    from.top = 0;
  }
  from.width = std::min(from.width, source.width() - from.left);
  from.height = std::min(from.height, source.height() - from.top);
  if (x < 0) {
    // A destination left of the target skips as many source columns: x=-5 raises from.left by 5
    // and shrinks the width by 5.
    from.width += x;
    from.left -= x;
    x = 0;
  }
  if (y < 0) {
    from.height += y;
    from.top -= y;
    y = 0;
  }
  from.width = std::min(from.width, target.width() - x);
  from.height = std::min(from.height, target.height() - y);
  if (from.isEmpty()) return false;

  const KernelTable& scalar = scalarKernels();
  const BlendPath path = gPath.load();
  const KernelTable* wide = path == BlendPath::Avx2 ? avx2Kernels() : nullptr;
  const KernelTable* simd = path != BlendPath::Scalar ? simdKernels() : nullptr;
  auto pick = [&](const KernelTable& t) {
    return targetFormat == ISurface::PIXEL_X8R8G8B8 ? t.opaqueTarget[mode][kind][full] : t.alphaTarget[mode][kind][full];
  };
  RowKernel kernel = wide ? pick(*wide) : nullptr;
  // A combination missing from a wider table falls back to the narrower one, so each entry is
  // taken from the widest table that has it.
  if (!kernel && simd) kernel = pick(*simd);
  if (!kernel) kernel = pick(scalar);
  if (!kernel) return false;

  const int sourceBytes = source.bytesPerPixel();
  for (int row = 0; row < from.height; ++row) {
    uint8_t* d = target.scanline(y + row);
    const uint8_t* s = source.scanline(from.top + row);
    // A missing row stops the draw; the result still reports true when earlier rows were drawn.
    if (!d || !s) return row > 0;
    // Target pixels are always 4 bytes wide, while source pixels are 4 bytes or, for grey sources,
    // 1 byte.
    kernel(d + static_cast<size_t>(x) * 4, s + static_cast<size_t>(from.left) * sourceBytes, from.width, alpha,
           params.keyColor & 0xFFFFFFu);
  }
  return true;
}

}  // namespace velkora
