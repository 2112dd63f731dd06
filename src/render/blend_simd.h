// Private to the vector blend routines: the row kernels written once for
// every vector width. blend_sse2.cpp (four pixels a vector) and
// blend_avx2.cpp (eight) each define, before including this file:
//   - VK_SIMD: the function attribute their instructions need (empty for
//     SSE2, target("avx2") for AVX2, so nothing wider leaks into code the
//     rest of the program shares);
//   - a width type V with the integer and single-precision operations used
//     below, V::kPixels, and V::narrower(): the kernel table for row tails.
// Everything here has internal linkage, so the two instantiations never
// meet.
//
// Arithmetic: pixels are unpacked to 16-bit lanes, one lane a channel (B,
// G, R, A). Every product of two bytes stays below 65536, so the wrapping
// 16-bit multiplications are exact, and the floored "d + (f * (s - d) >> 8)"
// is computed as (d * (256 - f) + s * f) >> 8, the same value without
// negative intermediates. Results above 255 saturate when packed back to
// bytes (the min(255, ...) of add and screen). The divisions of targets
// with alpha run in single precision on four lanes a pixel, the same
// operations in the same order as the plain code, so the bytes are the
// same (no fused multiply-add: neither path enables it).
#pragma once

#include <cstdint>

#include "render/blend_kernels.h"

namespace velkora::blend_detail {
namespace {

template <class V>
struct Simd {
  using I = typename V::I;
  using F = typename V::F;

  // The fourth byte of every pixel.
  VK_SIMD static I alphaBytes() { return V::set1_32(0xFF000000u); }
  // The alpha lane of every pixel unpacked to 16 bits.
  VK_SIMD static I alphaLanes16() {
    const I bytes = alphaBytes();
    return V::unpacklo8(bytes, bytes);
  }

  // (d * (256 - f) + s * f) >> 8; f in 0..256.
  VK_SIMD static I lerp16(I d, I s, I f) {
    const I inv = V::sub16(V::set1_16(256), f);
    return V::srli16_8(V::add16(V::mullo16(d, inv), V::mullo16(s, f)));
  }
  VK_SIMD static I mul8(I x, I y) { return V::srli16_8(V::mullo16(x, y)); }
};

// ---------------------------------------------------------------------------
// Targets without alpha: the modes on unpacked pixels. d target, s source,
// sa source alpha per lane, a layer alpha.

template <class V>
struct NormalOp {
  using I = typename V::I;
  static constexpr int kMode = kBlendNormal;
  VK_SIMD static I opaque(I d, I s, I a, bool full) { return full ? s : Simd<V>::lerp16(d, s, a); }
  VK_SIMD static I alpha(I d, I s, I sa, I a, bool full) {
    return full ? Simd<V>::lerp16(d, s, sa) : Simd<V>::lerp16(d, Simd<V>::lerp16(d, s, a), sa);
  }
};

template <class V>
struct AddOp {
  using I = typename V::I;
  static constexpr int kMode = kBlendAdd;
  VK_SIMD static I opaque(I d, I s, I a, bool full) { return V::add16(d, full ? s : Simd<V>::mul8(a, s)); }
  VK_SIMD static I alpha(I d, I s, I sa, I a, bool full) {
    return V::add16(d, full ? Simd<V>::mul8(s, sa) : Simd<V>::mul8(sa, Simd<V>::mul8(a, s)));
  }
};

template <class V>
struct MultiplyOp {
  using I = typename V::I;
  static constexpr int kMode = kBlendMultiply;
  VK_SIMD static I opaque(I d, I s, I a, bool full) {
    const I k255 = V::set1_16(255);
    return full ? Simd<V>::mul8(s, d) : Simd<V>::mul8(d, V::sub16(k255, Simd<V>::mul8(a, V::sub16(k255, s))));
  }
  VK_SIMD static I alpha(I d, I s, I sa, I a, bool full) {
    const I k255 = V::set1_16(255);
    const I inv = V::sub16(k255, s);
    const I t = full ? Simd<V>::mul8(inv, sa) : Simd<V>::mul8(sa, Simd<V>::mul8(a, inv));
    return Simd<V>::mul8(d, V::sub16(k255, t));
  }
};

template <class V>
struct ScreenOp {
  using I = typename V::I;
  static constexpr int kMode = kBlendScreen;
  VK_SIMD static I apply(I d, I t) { return V::sub16(V::add16(d, t), Simd<V>::mul8(d, t)); }
  VK_SIMD static I opaque(I d, I s, I a, bool full) { return apply(d, full ? s : Simd<V>::mul8(a, s)); }
  VK_SIMD static I alpha(I d, I s, I sa, I a, bool full) {
    return apply(d, full ? Simd<V>::mul8(s, sa) : Simd<V>::mul8(sa, Simd<V>::mul8(a, s)));
  }
};

// Opaque or alpha source onto a target without alpha; the target's fourth
// byte is kept.
template <class V, class Op, bool Full, int Kind>
VK_SIMD void opaqueTargetRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  using I = typename V::I;
  const I zero = V::zero();
  const I av = V::set1_16(a);
  const I keep = Simd<V>::alphaBytes();
  int i = 0;
  for (; i + V::kPixels <= n; i += V::kPixels) {
    const I sv = V::load(s + i * 4);
    I unchanged = keep;
    if (Kind == kSourceAlpha) {
      // Pixels of source alpha 0 are skipped (multiply would darken them).
      const I clear = V::cmpeq32(V::and_(sv, keep), zero);
      if (V::allSet(clear)) continue;
      unchanged = V::or_(clear, keep);
    }
    const I dv = V::load(d + i * 4);
    const I slo = V::unpacklo8(sv, zero);
    const I shi = V::unpackhi8(sv, zero);
    I lo, hi;
    if (Kind == kSourceAlpha) {
      lo = Op::alpha(V::unpacklo8(dv, zero), slo, V::broadcastAlpha16(slo), av, Full);
      hi = Op::alpha(V::unpackhi8(dv, zero), shi, V::broadcastAlpha16(shi), av, Full);
    } else {
      lo = Op::opaque(V::unpacklo8(dv, zero), slo, av, Full);
      hi = Op::opaque(V::unpackhi8(dv, zero), shi, av, Full);
    }
    V::store(d + i * 4, V::select(unchanged, dv, V::packus16(lo, hi)));
  }
  if (i < n) V::narrower().opaqueTarget[Op::kMode][Kind][Full](d + i * 4, s + i * 4, n - i, a, key);
}

// Colour key on 32-bit sources of either kind (the source alpha is not
// used).
template <class V, bool Full, int Kind>
VK_SIMD void keyRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  using I = typename V::I;
  const I zero = V::zero();
  const I av = V::set1_16(a);
  const I keep = Simd<V>::alphaBytes();
  const I keyv = V::set1_32(key);
  int i = 0;
  for (; i + V::kPixels <= n; i += V::kPixels) {
    const I sv = V::load(s + i * 4);
    const I dv = V::load(d + i * 4);
    const I skip = V::cmpeq32(V::andnot(keep, sv), keyv);
    I r;
    if (Full) {
      r = sv;
    } else {
      const I lo = Simd<V>::lerp16(V::unpacklo8(dv, zero), V::unpacklo8(sv, zero), av);
      const I hi = Simd<V>::lerp16(V::unpackhi8(dv, zero), V::unpackhi8(sv, zero), av);
      r = V::packus16(lo, hi);
    }
    V::store(d + i * 4, V::select(V::or_(skip, keep), dv, r));
  }
  if (i < n) V::narrower().opaqueTarget[kBlendColorKey][Kind][Full](d + i * 4, s + i * 4, n - i, a, key);
}

// ---------------------------------------------------------------------------
// Targets with alpha: separable compositing, the plain code's formulas.

// The blend function B(s, d) of a mode on unpacked channels.
template <class V, int Mode>
VK_SIMD typename V::I blendFunction16(typename V::I s, typename V::I d) {
  if (Mode == kBlendAdd) return V::min16(V::add16(s, d), V::set1_16(255));
  if (Mode == kBlendMultiply) return Simd<V>::mul8(s, d);
  if (Mode == kBlendScreen) return V::sub16(V::add16(s, d), Simd<V>::mul8(s, d));
  return s;
}

// trunc(sum / (ao / 255)) on the channels of one pixel in single precision
// (ao in every lane); the caller's pack saturates it to 255.
template <class V>
VK_SIMD typename V::I divideByAlpha(typename V::I sum32, typename V::I ao32) {
  const typename V::F k255 = V::set1f(255.0f);
  return V::cvtt(V::div(V::cvt(sum32), V::div(V::cvt(ao32), k255)));
}

// Where the effective alpha of a composite can be 255.
enum OpaqueCase : int { kNeverOpaque, kMaybeOpaque, kAlwaysOpaque };

// One unpacked half of a vector of pixels, each lane a channel: the
// channels of the fixed-point formula (sum / (ao / 255)), with ao in the
// alpha lane; where the effective alpha is 255, the opaque result without
// division instead.
template <class V, int Mode, int Opaque>
VK_SIMD typename V::I compositeHalf(typename V::I d, typename V::I s, typename V::I as) {
  using I = typename V::I;
  const I zero = V::zero();
  const I k255 = V::set1_16(255);
  const I ad = V::broadcastAlpha16(d);
  const I inv = V::sub16(k255, as);
  const I ao = V::add16(as, Simd<V>::mul8(ad, inv));
  const I wd = Simd<V>::mul8(inv, ad);
  const I b = blendFunction16<V, Mode>(s, d);
  I opaque = s;
  if (Opaque != kNeverOpaque && Mode != kBlendNormal && Mode != kBlendColorKey) {
    opaque = V::add16(Simd<V>::mul8(Simd<V>::mul8(k255, ad), b),
                      Simd<V>::mul8(Simd<V>::mul8(k255, V::sub16(k255, ad)), s));
  }
  if (Opaque == kAlwaysOpaque) return V::select(Simd<V>::alphaLanes16(), k255, opaque);
  I sum;
  if (Mode == kBlendNormal || Mode == kBlendColorKey) {
    sum = V::add16(Simd<V>::mul8(as, s), Simd<V>::mul8(wd, d));
  } else {
    const I ws = Simd<V>::mul8(as, ad);
    const I wsOnly = Simd<V>::mul8(as, V::sub16(k255, ad));
    sum = V::add16(V::add16(Simd<V>::mul8(ws, b), Simd<V>::mul8(wsOnly, s)), Simd<V>::mul8(wd, d));
  }
  I c = V::packs32(divideByAlpha<V>(V::unpacklo16(sum, zero), V::unpacklo16(ao, zero)),
                   divideByAlpha<V>(V::unpackhi16(sum, zero), V::unpackhi16(ao, zero)));
  if (Opaque == kMaybeOpaque) c = V::select(V::cmpeq16(as, k255), opaque, c);
  // ao is 255 where as is.
  return V::select(Simd<V>::alphaLanes16(), ao, c);
}

// Normal mode, source alpha, layer alpha 255: the single-precision formula
// on the channels of one pixel (32-bit lanes).
template <class V>
VK_SIMD typename V::I compositeNormalFloat(typename V::I d32, typename V::I s32, typename V::F alphaLane) {
  using F = typename V::F;
  const F k255 = V::set1f(255.0f);
  const F df = V::cvt(d32);
  const F sf = V::cvt(s32);
  const F ad = V::broadcastAlphaF(df);
  const F sa = V::broadcastAlphaF(sf);
  const F l = V::div(V::sub(k255, sa), k255);
  const F ao = V::add(V::mul(ad, l), sa);
  const F fs = V::div(sa, k255);
  const F fd = V::mul(V::div(ad, k255), l);
  const F v = V::div(V::add(V::mul(fs, sf), V::mul(fd, df)), V::div(ao, k255));
  return V::cvtt(V::selectF(alphaLane, ao, v));
}

// Opaque or alpha source onto a target with alpha, every mode; key-coloured
// pixels skipped in colour-key mode, pixels whose effective alpha is 0
// skipped always.
template <class V, int Mode, int Kind, bool Full>
VK_SIMD void alphaTargetRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  using I = typename V::I;
  using F = typename V::F;
  const I zero = V::zero();
  const I keep = Simd<V>::alphaBytes();
  const I keyv = V::set1_32(key);
  const I av = V::set1_16(a);
  const I k255 = V::set1_16(255);
  const F alphaLane = V::castF(V::unpacklo16(V::unpacklo8(keep, keep), V::unpacklo8(keep, keep)));
  constexpr bool kAlphaSource = Kind == kSourceAlpha;
  constexpr bool kFloat = kAlphaSource && Full && (Mode == kBlendNormal || Mode == kBlendColorKey);
  int i = 0;
  for (; i + V::kPixels <= n; i += V::kPixels) {
    const I sv = V::load(s + i * 4);
    I skip = zero;
    if (kAlphaSource) skip = V::cmpeq32(V::and_(sv, keep), zero);
    if (Mode == kBlendColorKey) skip = V::or_(skip, V::cmpeq32(V::andnot(keep, sv), keyv));
    if ((kAlphaSource || Mode == kBlendColorKey) && V::allSet(skip)) continue;
    const I dv = V::load(d + i * 4);
    I r;
    if (Kind == kSourceOpaque && Full && (Mode == kBlendNormal || Mode == kBlendColorKey)) {
      r = V::or_(sv, keep);
    } else if (kFloat) {
      const I dlo = V::unpacklo8(dv, zero), dhi = V::unpackhi8(dv, zero);
      const I slo = V::unpacklo8(sv, zero), shi = V::unpackhi8(sv, zero);
      const I lo = V::packs32(compositeNormalFloat<V>(V::unpacklo16(dlo, zero), V::unpacklo16(slo, zero), alphaLane),
                              compositeNormalFloat<V>(V::unpackhi16(dlo, zero), V::unpackhi16(slo, zero), alphaLane));
      const I hi = V::packs32(compositeNormalFloat<V>(V::unpacklo16(dhi, zero), V::unpacklo16(shi, zero), alphaLane),
                              compositeNormalFloat<V>(V::unpackhi16(dhi, zero), V::unpackhi16(shi, zero), alphaLane));
      r = V::packus16(lo, hi);
    } else {
      const I slo = V::unpacklo8(sv, zero), shi = V::unpackhi8(sv, zero);
      I aslo = Full ? k255 : av, ashi = aslo;
      if (kAlphaSource) {
        aslo = Full ? V::broadcastAlpha16(slo) : Simd<V>::mul8(V::broadcastAlpha16(slo), av);
        ashi = Full ? V::broadcastAlpha16(shi) : Simd<V>::mul8(V::broadcastAlpha16(shi), av);
        // An effective alpha of 0 (source alpha times layer alpha) leaves
        // the target as it is.
        if (!Full) skip = V::or_(skip, V::packs16(V::cmpeq16(aslo, zero), V::cmpeq16(ashi, zero)));
      }
      constexpr int kOpaque = !Full ? kNeverOpaque : kAlphaSource ? kMaybeOpaque : kAlwaysOpaque;
      r = V::packus16(compositeHalf<V, Mode, kOpaque>(V::unpacklo8(dv, zero), slo, aslo),
                      compositeHalf<V, Mode, kOpaque>(V::unpackhi8(dv, zero), shi, ashi));
    }
    V::store(d + i * 4, V::select(skip, dv, r));
  }
  if (i < n) V::narrower().alphaTarget[Mode][Kind][Full](d + i * 4, s + i * 4, n - i, a, key);
}

template <class V, class Op>
void fillOpaqueTarget(KernelTable& t) {
  t.opaqueTarget[Op::kMode][kSourceOpaque][0] = opaqueTargetRow<V, Op, false, kSourceOpaque>;
  t.opaqueTarget[Op::kMode][kSourceOpaque][1] = opaqueTargetRow<V, Op, true, kSourceOpaque>;
  t.opaqueTarget[Op::kMode][kSourceAlpha][0] = opaqueTargetRow<V, Op, false, kSourceAlpha>;
  t.opaqueTarget[Op::kMode][kSourceAlpha][1] = opaqueTargetRow<V, Op, true, kSourceAlpha>;
}

template <class V, int Mode>
void fillAlphaTarget(KernelTable& t) {
  t.alphaTarget[Mode][kSourceOpaque][0] = alphaTargetRow<V, Mode, kSourceOpaque, false>;
  t.alphaTarget[Mode][kSourceOpaque][1] = alphaTargetRow<V, Mode, kSourceOpaque, true>;
  t.alphaTarget[Mode][kSourceAlpha][0] = alphaTargetRow<V, Mode, kSourceAlpha, false>;
  t.alphaTarget[Mode][kSourceAlpha][1] = alphaTargetRow<V, Mode, kSourceAlpha, true>;
}

// Every kernel of width V; the grey sources (colour key only) stay with the
// plain routines.
template <class V>
KernelTable buildKernels() {
  KernelTable t{};
  fillOpaqueTarget<V, NormalOp<V>>(t);
  fillOpaqueTarget<V, AddOp<V>>(t);
  fillOpaqueTarget<V, MultiplyOp<V>>(t);
  fillOpaqueTarget<V, ScreenOp<V>>(t);
  t.opaqueTarget[kBlendColorKey][kSourceOpaque][0] = keyRow<V, false, kSourceOpaque>;
  t.opaqueTarget[kBlendColorKey][kSourceOpaque][1] = keyRow<V, true, kSourceOpaque>;
  t.opaqueTarget[kBlendColorKey][kSourceAlpha][0] = keyRow<V, false, kSourceAlpha>;
  t.opaqueTarget[kBlendColorKey][kSourceAlpha][1] = keyRow<V, true, kSourceAlpha>;
  fillAlphaTarget<V, kBlendNormal>(t);
  fillAlphaTarget<V, kBlendAdd>(t);
  fillAlphaTarget<V, kBlendMultiply>(t);
  fillAlphaTarget<V, kBlendColorKey>(t);
  fillAlphaTarget<V, kBlendScreen>(t);
  return t;
}

}  // namespace
}  // namespace velkora::blend_detail
