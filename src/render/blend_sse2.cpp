// SSE2 versions of the row kernels for targets without alpha (the screen),
// four pixels at a time. Each computes exactly the scalar formulas: every
// product stays below 65536, so 16-bit lanes hold them, and the floored
// "d + (f * (s - d) >> 8)" is computed as (d * (256 - f) + s * f) >> 8,
// which is the same value without negative intermediates. Row tails run
// the scalar kernels.
#include "render/blend_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace velkora::blend_detail {
namespace {

// The fourth byte of every pixel: kept from the target.
inline __m128i alphaBytes() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

inline __m128i loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeu(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// mask ? a : b, bitwise.
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Each 16-bit lane of two unpacked pixels replaced by that pixel's alpha.
inline __m128i broadcastAlpha16(__m128i px16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// (d * (256 - f) + s * f) >> 8 on 16-bit lanes; f in 0..256. Both products
// and their sum stay below 65536, so the wrapping 16-bit arithmetic is
// exact.
inline __m128i lerp16(__m128i d, __m128i s, __m128i f) {
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), f);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, inv), _mm_mullo_epi16(s, f)), 8);
}

inline __m128i mulShift8(__m128i x, __m128i y) { return _mm_srli_epi16(_mm_mullo_epi16(x, y), 8); }

// The modes on two pixels in 16-bit lanes: d target, s source, sa source
// alpha per lane, a layer alpha. Results above 255 saturate when packed
// (add and screen rely on it).
struct NormalSimd {
  static constexpr int kMode = kBlendNormal;
  static __m128i opaque(__m128i d, __m128i s, __m128i a, bool full) { return full ? s : lerp16(d, s, a); }
  static __m128i alpha(__m128i d, __m128i s, __m128i sa, __m128i a, bool full) {
    return full ? lerp16(d, s, sa) : lerp16(d, lerp16(d, s, a), sa);
  }
};

struct AddSimd {
  static constexpr int kMode = kBlendAdd;
  static __m128i opaque(__m128i d, __m128i s, __m128i a, bool full) {
    return _mm_add_epi16(d, full ? s : mulShift8(a, s));
  }
  static __m128i alpha(__m128i d, __m128i s, __m128i sa, __m128i a, bool full) {
    return _mm_add_epi16(d, full ? mulShift8(s, sa) : mulShift8(sa, mulShift8(a, s)));
  }
};

struct MultiplySimd {
  static constexpr int kMode = kBlendMultiply;
  static __m128i opaque(__m128i d, __m128i s, __m128i a, bool full) {
    const __m128i k255 = _mm_set1_epi16(255);
    return full ? mulShift8(s, d) : mulShift8(d, _mm_sub_epi16(k255, mulShift8(a, _mm_sub_epi16(k255, s))));
  }
  static __m128i alpha(__m128i d, __m128i s, __m128i sa, __m128i a, bool full) {
    const __m128i k255 = _mm_set1_epi16(255);
    const __m128i inv = _mm_sub_epi16(k255, s);
    const __m128i t = full ? mulShift8(inv, sa) : mulShift8(sa, mulShift8(a, inv));
    return mulShift8(d, _mm_sub_epi16(k255, t));
  }
};

struct ScreenSimd {
  static constexpr int kMode = kBlendScreen;
  static __m128i apply(__m128i d, __m128i t) { return _mm_sub_epi16(_mm_add_epi16(d, t), mulShift8(d, t)); }
  static __m128i opaque(__m128i d, __m128i s, __m128i a, bool full) { return apply(d, full ? s : mulShift8(a, s)); }
  static __m128i alpha(__m128i d, __m128i s, __m128i sa, __m128i a, bool full) {
    return apply(d, full ? mulShift8(s, sa) : mulShift8(sa, mulShift8(a, s)));
  }
};

template <class Op, bool Full>
void opaqueSourceRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i av = _mm_set1_epi16(static_cast<int16_t>(a));
  const __m128i keep = alphaBytes();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = loadu(s + i * 4);
    const __m128i dv = loadu(d + i * 4);
    const __m128i lo = Op::opaque(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), av, Full);
    const __m128i hi = Op::opaque(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), av, Full);
    storeu(d + i * 4, select(keep, dv, _mm_packus_epi16(lo, hi)));
  }
  if (i < n) scalarKernels().opaqueTarget[Op::kMode][kSourceOpaque][Full](d + i * 4, s + i * 4, n - i, a, key);
}

template <class Op, bool Full>
void alphaSourceRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i av = _mm_set1_epi16(static_cast<int16_t>(a));
  const __m128i keep = alphaBytes();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = loadu(s + i * 4);
    // Pixels of source alpha 0 are skipped (multiply would darken them).
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(sv, keep), zero);
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    const __m128i dv = loadu(d + i * 4);
    const __m128i slo = _mm_unpacklo_epi8(sv, zero);
    const __m128i shi = _mm_unpackhi_epi8(sv, zero);
    const __m128i lo = Op::alpha(_mm_unpacklo_epi8(dv, zero), slo, broadcastAlpha16(slo), av, Full);
    const __m128i hi = Op::alpha(_mm_unpackhi_epi8(dv, zero), shi, broadcastAlpha16(shi), av, Full);
    storeu(d + i * 4, select(_mm_or_si128(clear, keep), dv, _mm_packus_epi16(lo, hi)));
  }
  if (i < n) scalarKernels().opaqueTarget[Op::kMode][kSourceAlpha][Full](d + i * 4, s + i * 4, n - i, a, key);
}

// Colour key on 32-bit sources of either kind (the source alpha is not
// used).
template <bool Full, int Kind>
void keyRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i av = _mm_set1_epi16(static_cast<int16_t>(a));
  const __m128i keep = alphaBytes();
  const __m128i keyv = _mm_set1_epi32(static_cast<int>(key));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = loadu(s + i * 4);
    const __m128i dv = loadu(d + i * 4);
    const __m128i skip = _mm_cmpeq_epi32(_mm_andnot_si128(keep, sv), keyv);
    __m128i r;
    if (Full) {
      r = sv;
    } else {
      const __m128i lo = lerp16(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), av);
      const __m128i hi = lerp16(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), av);
      r = _mm_packus_epi16(lo, hi);
    }
    storeu(d + i * 4, select(_mm_or_si128(skip, keep), dv, r));
  }
  if (i < n) scalarKernels().opaqueTarget[kBlendColorKey][Kind][Full](d + i * 4, s + i * 4, n - i, a, key);
}

template <class Op>
void fill(KernelTable& t) {
  t.opaqueTarget[Op::kMode][kSourceOpaque][0] = opaqueSourceRow<Op, false>;
  t.opaqueTarget[Op::kMode][kSourceOpaque][1] = opaqueSourceRow<Op, true>;
  t.opaqueTarget[Op::kMode][kSourceAlpha][0] = alphaSourceRow<Op, false>;
  t.opaqueTarget[Op::kMode][kSourceAlpha][1] = alphaSourceRow<Op, true>;
}

KernelTable buildSimdKernels() {
  KernelTable t{};
  fill<NormalSimd>(t);
  fill<AddSimd>(t);
  fill<MultiplySimd>(t);
  fill<ScreenSimd>(t);
  t.opaqueTarget[kBlendColorKey][kSourceOpaque][0] = keyRow<false, kSourceOpaque>;
  t.opaqueTarget[kBlendColorKey][kSourceOpaque][1] = keyRow<true, kSourceOpaque>;
  t.opaqueTarget[kBlendColorKey][kSourceAlpha][0] = keyRow<false, kSourceAlpha>;
  t.opaqueTarget[kBlendColorKey][kSourceAlpha][1] = keyRow<true, kSourceAlpha>;
  return t;
}

}  // namespace

const KernelTable* simdKernels() {
  static const KernelTable table = buildSimdKernels();
  return &table;
}

}  // namespace velkora::blend_detail

#else

namespace velkora::blend_detail {

const KernelTable* simdKernels() { return nullptr; }

}  // namespace velkora::blend_detail

#endif
