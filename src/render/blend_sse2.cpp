// SSE2 versions of the row kernels, four pixels at a time: the kernels of
// blend_simd.h on 128-bit vectors. Row tails run the plain kernels.
#include "render/blend_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>


#define VK_SIMD

namespace velkora::blend_detail {
namespace {

// The width type that the templates of blend_simd.h are instantiated with: 16-byte vectors, so
// four 4-byte pixels per loop step. Each member wraps one SSE2 intrinsic or a short sequence of
// them.
struct V128 {
  using I = __m128i;
  using F = __m128;
  static constexpr int kPixels = 4;

  // Unaligned load and store: a row may start at any byte offset, so no 16-byte alignment is
  // assumed.
  static I load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint8_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static I zero() { return _mm_setzero_si128(); }
  static I set1_16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
  static I set1_32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static I and_(I a, I b) { return _mm_and_si128(a, b); }
  static I or_(I a, I b) { return _mm_or_si128(a, b); }
  // ~a & b
  static I andnot(I a, I b) { return _mm_andnot_si128(a, b); }
  // mask ? a : b, bitwise.
  static I select(I mask, I a, I b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
  // movemask gathers the top bit of all 16 bytes, so 0xFFFF means every byte of the mask is set,
  // that is, all four 32-bit comparison lanes were true.
  static bool allSet(I mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
  static I add16(I a, I b) { return _mm_add_epi16(a, b); }
  static I sub16(I a, I b) { return _mm_sub_epi16(a, b); }
  static I mullo16(I a, I b) { return _mm_mullo_epi16(a, b); }
  // A logical shift, so sums up to 65535 read as unsigned; lerp16 and mul8 rely on this.
  static I srli16_8(I a) { return _mm_srli_epi16(a, 8); }
  static I min16(I a, I b) { return _mm_min_epi16(a, b); }
  static I cmpeq16(I a, I b) { return _mm_cmpeq_epi16(a, b); }
  static I cmpeq32(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  static I unpacklo8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
  static I unpackhi8(I a, I b) { return _mm_unpackhi_epi8(a, b); }
  static I unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
  static I unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
  // Signed 16-bit lanes become unsigned bytes with saturation: negative lanes become 0 and lanes
  // above 255 become 255, which is the clamp of add and screen.
  static I packus16(I a, I b) { return _mm_packus_epi16(a, b); }
  // Signed saturation keeps the all-ones and zero lanes of a 16-bit compare as 0xFF and 0 bytes,
  // so masks survive the narrowing.
  static I packs16(I a, I b) { return _mm_packs_epi16(a, b); }
  static I packs32(I a, I b) { return _mm_packs_epi32(a, b); }
  // Each 16-bit lane of unpacked pixels replaced by that pixel's alpha.
  static I broadcastAlpha16(I px16) {
    // Each 64-bit half holds one pixel as B, G, R, A words; selector (3,3,3,3) copies word 3, the
    // alpha, into all four words of both halves.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  }

  static F set1f(float v) { return _mm_set1_ps(v); }
  static F cvt(I v) { return _mm_cvtepi32_ps(v); }
  static I cvtt(F v) { return _mm_cvttps_epi32(v); }
  static F castF(I v) { return _mm_castsi128_ps(v); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F div(F a, F b) { return _mm_div_ps(a, b); }
  static F selectF(F mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
  static F broadcastAlphaF(F v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }

  // Row tails of one to three pixels go to the scalar kernels.
  static const KernelTable& narrower() { return scalarKernels(); }
};

}  // namespace
}  // namespace velkora::blend_detail

#include "render/blend_simd.h"

namespace velkora::blend_detail {

const KernelTable* simdKernels() {
  // Built on the first call and kept from then on.
  static const KernelTable table = buildKernels<V128>();
  return &table;
}

}  // namespace velkora::blend_detail

#else

namespace velkora::blend_detail {

// Without SSE2 at compile time there is no vector table, so callers use the scalar one.
const KernelTable* simdKernels() { return nullptr; }

}  // namespace velkora::blend_detail

#endif
