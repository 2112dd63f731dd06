// Private to the blend routines: the row kernels behind blendImage() and
// the per-pixel formulas they share. Not for use outside src/render/.
//
// A row kernel blends n pixels of one source row onto one target row; the
// rows are already clipped. Source rows are 4 bytes per pixel, except for
// the grey kernels (1 byte per pixel).
#pragma once

#include <cstdint>

#include "render/blend.h"

namespace velkora::blend_detail {

using RowKernel = void (*)(uint8_t* target, const uint8_t* source, int n, int alpha, uint32_t keyColor);

// Which source a kernel reads.
enum SourceKind : int {
  kSourceOpaque = 0,  // PIXEL_X8R8G8B8: the fourth byte is ignored
  kSourceAlpha = 1,   // PIXEL_A8R8G8B8
  kSourceGrey = 2,    // PIXEL_A8, drawn as grey (colour key only)
  kSourceKinds = 3,
};

constexpr int kModes = 5;

// Kernel tables indexed [mode][source kind][alpha == 255]; null = not drawn.
struct KernelTable {
  RowKernel opaqueTarget[kModes][kSourceKinds][2];
  RowKernel alphaTarget[kModes][kSourceKinds][2];
};

const KernelTable& scalarKernels();
// Null when this build has no SIMD routines. Entries the SIMD table leaves
// null fall back to the scalar ones.
const KernelTable* simdKernels();
// Null unless this build has the AVX2 routines and the processor has AVX2.
// Entries it leaves null fall back to the SSE2 ones.
const KernelTable* avx2Kernels();

// d + (f * (s - d) >> 8), with the shift flooring: the same value as
// (d * (256 - f) + s * f) >> 8, which never goes negative (0 <= f <= 256).
inline int lerp8(int d, int s, int f) { return (d * (256 - f) + s * f) >> 8; }

}  // namespace velkora::blend_detail
