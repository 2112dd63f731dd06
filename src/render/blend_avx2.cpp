// AVX2 versions of the row kernels, eight pixels at a time: the kernels of
// blend_simd.h on 256-bit vectors. The byte unpacks and the saturating
// packs work inside each 128-bit half, so pixels come back in their order.
// Rows shorter than eight pixels, and the tails, go to the SSE2 kernels.
//
// Only the functions here use AVX2 (each carries the target attribute, so
// no instruction of them leaks into code shared with the rest of the
// program); avx2Kernels() hands them out only when the processor has AVX2.
// FMA stays off: the single-precision formulas must round as the plain
// code's do.
#include "render/blend_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define VK_SIMD __attribute__((target("avx2")))

namespace velkora::blend_detail {
namespace {

struct V256 {
  using I = __m256i;
  using F = __m256;
  static constexpr int kPixels = 8;

  VK_SIMD static I load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  VK_SIMD static void store(uint8_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  VK_SIMD static I zero() { return _mm256_setzero_si256(); }
  VK_SIMD static I set1_16(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  VK_SIMD static I set1_32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  VK_SIMD static I and_(I a, I b) { return _mm256_and_si256(a, b); }
  VK_SIMD static I or_(I a, I b) { return _mm256_or_si256(a, b); }
  // ~a & b
  VK_SIMD static I andnot(I a, I b) { return _mm256_andnot_si256(a, b); }
  // mask ? a : b, bytewise (masks are whole bytes).
  VK_SIMD static I select(I mask, I a, I b) { return _mm256_blendv_epi8(b, a, mask); }
  VK_SIMD static bool allSet(I mask) { return _mm256_movemask_epi8(mask) == -1; }
  VK_SIMD static I add16(I a, I b) { return _mm256_add_epi16(a, b); }
  VK_SIMD static I sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
  VK_SIMD static I mullo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
  VK_SIMD static I srli16_8(I a) { return _mm256_srli_epi16(a, 8); }
  VK_SIMD static I min16(I a, I b) { return _mm256_min_epi16(a, b); }
  VK_SIMD static I cmpeq16(I a, I b) { return _mm256_cmpeq_epi16(a, b); }
  VK_SIMD static I cmpeq32(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  VK_SIMD static I unpacklo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
  VK_SIMD static I unpackhi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
  VK_SIMD static I unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
  VK_SIMD static I unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
  VK_SIMD static I packus16(I a, I b) { return _mm256_packus_epi16(a, b); }
  VK_SIMD static I packs16(I a, I b) { return _mm256_packs_epi16(a, b); }
  VK_SIMD static I packs32(I a, I b) { return _mm256_packs_epi32(a, b); }
  VK_SIMD static I broadcastAlpha16(I px16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  }

  VK_SIMD static F set1f(float v) { return _mm256_set1_ps(v); }
  VK_SIMD static F cvt(I v) { return _mm256_cvtepi32_ps(v); }
  VK_SIMD static I cvtt(F v) { return _mm256_cvttps_epi32(v); }
  VK_SIMD static F castF(I v) { return _mm256_castsi256_ps(v); }
  VK_SIMD static F add(F a, F b) { return _mm256_add_ps(a, b); }
  VK_SIMD static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  VK_SIMD static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  VK_SIMD static F div(F a, F b) { return _mm256_div_ps(a, b); }
  VK_SIMD static F selectF(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
  VK_SIMD static F broadcastAlphaF(F v) { return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }

  static const KernelTable& narrower() { return *simdKernels(); }
};

}  // namespace
}  // namespace velkora::blend_detail

#include "render/blend_simd.h"

namespace velkora::blend_detail {

const KernelTable* avx2Kernels() {
  static const KernelTable* const table = [] {
    static const KernelTable kernels = buildKernels<V256>();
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
