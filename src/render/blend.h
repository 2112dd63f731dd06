// Software blending: drawing one image onto another with the layer modes,
// in exact integer arithmetic.
//
// This is the inner loop of the software renderer and of the "blend" pixel
// operation. Everything works on surfaces in memory (ISurface with
// addressable rows); nothing here knows about layers or the renderer.
//
//   blendImage(target, 10, 20, source, SBlendRect::of(source), kBlendNormal, 128);
//
// The routine is chosen by the target's pixel format, the mode, the source's
// pixel format and whether the layer alpha is 255:
//   - a target without alpha (PIXEL_X8R8G8B8, the screen) gets the classic
//     8-bit formulas, each division by 256 a shift; its fourth byte is never
//     written;
//   - a target with alpha (PIXEL_A8R8G8B8, intermediate render targets) is
//     composited with the separable blend formula (source-over with a blend
//     function B(s, d)) in 8-bit fixed point, dividing by the result alpha in
//     single precision;
//   - source pixels of alpha 0 are skipped, so is every pixel whose
//     effective alpha is 0;
//   - an 8-bit source (PIXEL_A8) is drawn only in colour-key mode, as grey.
// Modes other than the five below draw as normal.
//
// Every routine has a plain C++ version and, on x86-64, SSE2 (four pixels
// at a time) and AVX2 (eight) versions, one kernel written for both widths,
// for both target kinds (8-bit sources stay plain); all give the same bytes
// (tests compare them on random images, on every byte pair and on every
// pair of target and source alpha). The AVX2 routines are chosen at run
// time when the processor has AVX2. setBlendPath() picks one for tests and
// benchmarks; the default is the fastest available.
#pragma once

#include <cstdint>

#include "render/surface.h"

namespace velkora {

// Layer modes as the blend routines read them (the display tree's layer
// mode values).
enum BlendMode : int {
  kBlendNormal = 0,
  kBlendAdd = 1,
  kBlendMultiply = 2,
  kBlendColorKey = 3,
  kBlendScreen = 4,
};

// A rectangle of whole pixels: left, top, width, height.
struct SBlendRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  static SBlendRect of(const ISurface& surface) { return {0, 0, surface.width(), surface.height()}; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
};

// Everything one draw needs besides the two images.
struct SBlendParams {
  int mode = kBlendNormal;
  // Layer alpha 0..255 (values outside are clamped); 0 draws nothing.
  int alpha = 255;
  // RGB (0x00RRGGBB) of the source pixels that colour-key mode skips.
  uint32_t keyColor = 0;
};

enum class BlendPath {
  Scalar,
  Simd,  // SSE2
  Avx2,
};

// Draws the part `from` of source with its top-left corner at (x, y) of
// target. The rectangle is first clipped to the source, then the
// destination to the target; nothing outside both is read or written.
// Returns false when nothing was drawn (empty intersection, unsupported
// formats, alpha 0), true when pixels were visited.
bool blendImage(ISurface& target, int x, int y, const ISurface& source, SBlendRect from, const SBlendParams& params);
inline bool blendImage(ISurface& target, int x, int y, const ISurface& source, SBlendRect from, int mode, int alpha,
                       uint32_t keyColor = 0) {
  SBlendParams params;
  params.mode = mode;
  params.alpha = alpha;
  params.keyColor = keyColor;
  return blendImage(target, x, y, source, from, params);
}

// The layer alpha of a display alpha 0..1: floor(alpha * 255 + 0.5),
// clamped to 0..255.
int layerAlpha255(float alpha);

// Which implementation blendImage uses (process-wide; tests and benchmarks
// switch it, the engine never does). Asking for a path this build or
// processor lacks takes the next narrower one (Avx2 -> Simd -> Scalar).
void setBlendPath(BlendPath path);
BlendPath blendPath();
// The fastest path here: what blendImage uses unless told otherwise.
BlendPath defaultBlendPath();
// True when this build has the SSE2 routines.
bool blendSimdAvailable();
// True when this build has the AVX2 routines and the processor runs them.
bool blendAvx2Available();

}  // namespace velkora
