// AVX2 versions of the row kernels for targets without alpha (the screen),
// eight pixels at a time: the SSE2 kernels' arithmetic on twice the width
// (every product below 65536 in 16-bit lanes, the floored lerp computed as
// (d * (256 - f) + s * f) >> 8). The byte unpacks and the saturating pack
// both work inside each 128-bit half, so pixels come back in their order.
// Rows shorter than eight pixels, and the tails, go to the SSE2 kernels.
//
// Only the functions here use AVX2 (each carries the target attribute, so
// no instruction of them leaks into code shared with the rest of the
// program); avx2Kernels() hands them out only when the processor has AVX2.
#include "render/blend_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define VK_AVX2 __attribute__((target("avx2")))

namespace velkora::blend_detail {
namespace {

VK_AVX2 inline __m256i alphaBytes() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }

VK_AVX2 inline __m256i loadu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
VK_AVX2 inline void storeu(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// mask ? a : b, bytewise (masks are whole bytes).
VK_AVX2 inline __m256i select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

VK_AVX2 inline __m256i broadcastAlpha16(__m256i px16) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

VK_AVX2 inline __m256i lerp16(__m256i d, __m256i s, __m256i f) {
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d, inv), _mm256_mullo_epi16(s, f)), 8);
}

VK_AVX2 inline __m256i mulShift8(__m256i x, __m256i y) { return _mm256_srli_epi16(_mm256_mullo_epi16(x, y), 8); }

struct NormalAvx2 {
  static constexpr int kMode = kBlendNormal;
  VK_AVX2 static __m256i opaque(__m256i d, __m256i s, __m256i a, bool full) { return full ? s : lerp16(d, s, a); }
  VK_AVX2 static __m256i alpha(__m256i d, __m256i s, __m256i sa, __m256i a, bool full) {
    return full ? lerp16(d, s, sa) : lerp16(d, lerp16(d, s, a), sa);
  }
};

struct AddAvx2 {
  static constexpr int kMode = kBlendAdd;
  VK_AVX2 static __m256i opaque(__m256i d, __m256i s, __m256i a, bool full) {
    return _mm256_add_epi16(d, full ? s : mulShift8(a, s));
  }
  VK_AVX2 static __m256i alpha(__m256i d, __m256i s, __m256i sa, __m256i a, bool full) {
    return _mm256_add_epi16(d, full ? mulShift8(s, sa) : mulShift8(sa, mulShift8(a, s)));
  }
};

struct MultiplyAvx2 {
  static constexpr int kMode = kBlendMultiply;
  VK_AVX2 static __m256i opaque(__m256i d, __m256i s, __m256i a, bool full) {
    const __m256i k255 = _mm256_set1_epi16(255);
    return full ? mulShift8(s, d) : mulShift8(d, _mm256_sub_epi16(k255, mulShift8(a, _mm256_sub_epi16(k255, s))));
  }
  VK_AVX2 static __m256i alpha(__m256i d, __m256i s, __m256i sa, __m256i a, bool full) {
    const __m256i k255 = _mm256_set1_epi16(255);
    const __m256i inv = _mm256_sub_epi16(k255, s);
    const __m256i t = full ? mulShift8(inv, sa) : mulShift8(sa, mulShift8(a, inv));
    return mulShift8(d, _mm256_sub_epi16(k255, t));
  }
};

struct ScreenAvx2 {
  static constexpr int kMode = kBlendScreen;
  VK_AVX2 static __m256i apply(__m256i d, __m256i t) {
    return _mm256_sub_epi16(_mm256_add_epi16(d, t), mulShift8(d, t));
  }
  VK_AVX2 static __m256i opaque(__m256i d, __m256i s, __m256i a, bool full) {
    return apply(d, full ? s : mulShift8(a, s));
  }
  VK_AVX2 static __m256i alpha(__m256i d, __m256i s, __m256i sa, __m256i a, bool full) {
    return apply(d, full ? mulShift8(s, sa) : mulShift8(sa, mulShift8(a, s)));
  }
};

// The narrower kernel for what is left of a row.
inline void tail(int mode, int kind, bool full, uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  if (n > 0) simdKernels()->opaqueTarget[mode][kind][full ? 1 : 0](d, s, n, a, key);
}

template <class Op, bool Full>
VK_AVX2 void opaqueSourceRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i av = _mm256_set1_epi16(static_cast<int16_t>(a));
  const __m256i keep = alphaBytes();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = loadu(s + i * 4);
    const __m256i dv = loadu(d + i * 4);
    const __m256i lo = Op::opaque(_mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(sv, zero), av, Full);
    const __m256i hi = Op::opaque(_mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(sv, zero), av, Full);
    storeu(d + i * 4, select(keep, dv, _mm256_packus_epi16(lo, hi)));
  }
  tail(Op::kMode, kSourceOpaque, Full, d + i * 4, s + i * 4, n - i, a, key);
}

template <class Op, bool Full>
VK_AVX2 void alphaSourceRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i av = _mm256_set1_epi16(static_cast<int16_t>(a));
  const __m256i keep = alphaBytes();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = loadu(s + i * 4);
    // Pixels of source alpha 0 are skipped (multiply would darken them).
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(sv, keep), zero);
    if (_mm256_movemask_epi8(clear) == -1) continue;
    const __m256i dv = loadu(d + i * 4);
    const __m256i slo = _mm256_unpacklo_epi8(sv, zero);
    const __m256i shi = _mm256_unpackhi_epi8(sv, zero);
    const __m256i lo = Op::alpha(_mm256_unpacklo_epi8(dv, zero), slo, broadcastAlpha16(slo), av, Full);
    const __m256i hi = Op::alpha(_mm256_unpackhi_epi8(dv, zero), shi, broadcastAlpha16(shi), av, Full);
    storeu(d + i * 4, select(_mm256_or_si256(clear, keep), dv, _mm256_packus_epi16(lo, hi)));
  }
  tail(Op::kMode, kSourceAlpha, Full, d + i * 4, s + i * 4, n - i, a, key);
}

template <bool Full, int Kind>
VK_AVX2 void keyRow(uint8_t* d, const uint8_t* s, int n, int a, uint32_t key) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i av = _mm256_set1_epi16(static_cast<int16_t>(a));
  const __m256i keep = alphaBytes();
  const __m256i keyv = _mm256_set1_epi32(static_cast<int>(key));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = loadu(s + i * 4);
    const __m256i dv = loadu(d + i * 4);
    const __m256i skip = _mm256_cmpeq_epi32(_mm256_andnot_si256(keep, sv), keyv);
    __m256i r;
    if (Full) {
      r = sv;
    } else {
      const __m256i lo = lerp16(_mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(sv, zero), av);
      const __m256i hi = lerp16(_mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(sv, zero), av);
      r = _mm256_packus_epi16(lo, hi);
    }
    storeu(d + i * 4, select(_mm256_or_si256(skip, keep), dv, r));
  }
  tail(kBlendColorKey, Kind, Full, d + i * 4, s + i * 4, n - i, a, key);
}

template <class Op>
void fill(KernelTable& t) {
  t.opaqueTarget[Op::kMode][kSourceOpaque][0] = opaqueSourceRow<Op, false>;
  t.opaqueTarget[Op::kMode][kSourceOpaque][1] = opaqueSourceRow<Op, true>;
  t.opaqueTarget[Op::kMode][kSourceAlpha][0] = alphaSourceRow<Op, false>;
  t.opaqueTarget[Op::kMode][kSourceAlpha][1] = alphaSourceRow<Op, true>;
}

KernelTable buildAvx2Kernels() {
  KernelTable t{};
  fill<NormalAvx2>(t);
  fill<AddAvx2>(t);
  fill<MultiplyAvx2>(t);
  fill<ScreenAvx2>(t);
  t.opaqueTarget[kBlendColorKey][kSourceOpaque][0] = keyRow<false, kSourceOpaque>;
  t.opaqueTarget[kBlendColorKey][kSourceOpaque][1] = keyRow<true, kSourceOpaque>;
  t.opaqueTarget[kBlendColorKey][kSourceAlpha][0] = keyRow<false, kSourceAlpha>;
  t.opaqueTarget[kBlendColorKey][kSourceAlpha][1] = keyRow<true, kSourceAlpha>;
  return t;
}

}  // namespace

const KernelTable* avx2Kernels() {
  static const KernelTable* const table = [] {
    static const KernelTable kernels = buildAvx2Kernels();
    return simdKernels() && __builtin_cpu_supports("avx2") ? &kernels : nullptr;
  }();
  return table;
}

}  // namespace velkora::blend_detail

#else

namespace velkora::blend_detail {

const KernelTable* avx2Kernels() { return nullptr; }

}  // namespace velkora::blend_detail

#endif
