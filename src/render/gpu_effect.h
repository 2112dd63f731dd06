// The GPU renderer's programs: one fragment-shader template compiled once
// per pass, and the choice of pass and blend state for a layer.
//
// A pass is one combination of
//   blend kind B in {0, 2, 3, 4, 5, 6, 7}   (what the shader outputs)
//   mask kind M in {0, 1, 2}                 (none, alpha mask, rule edge)
//   negative N, grayscale G, colour multiply C in {0, 1}
// numbered ((b * 3 + M) * 8) + N * 4 + G * 2 + C, where b is the position of
// B in the list above: 7 * 3 * 8 = 168 passes. Kinds 0, 2 and 3 leave the
// combination with the target to the fixed-function blend state; 4 to 7
// composite with the target themselves, reading it from the "back" texture
// (a copy of the target made before the draw), for targets with alpha.
//
// Everything here is plain text and arithmetic: no GL calls, so the pass
// table and the generated sources are testable without a driver.
#pragma once

#include <string>

namespace velkora {

constexpr int kGpuPassCount = 168;

struct SGpuPass {
  int blend = 0;  // 0, 2, 3, 4, 5, 6 or 7
  int mask = 0;   // 0, 1 or 2
  bool negative = false;
  bool grayscale = false;
  bool multiply = false;
};

// The pass index of a combination; -1 when blend or mask is not a kind.
int gpuPassIndex(const SGpuPass& pass);
// The combination of a pass index (0..167); index out of range gives the
// default pass 0.
SGpuPass gpuPassOf(int index);
// "blend_0_mask_1_nega_0_gray_0_multiply_0": the name of the pass's shader.
std::string gpuPassName(const SGpuPass& pass);

// GLSL 1.20 sources. The vertex shader takes the attributes "position"
// (target pixels), "texCoord0" (the back texture) and "texCoord1" (the layer
// and its mask); the uniform viewSize is the target's size in pixels.
const char* gpuVertexShader();
// The template with the pass's kinds defined in front of it.
std::string gpuFragmentShader(int index);
// The program that shows the screen texture in the window (flipped: the
// renderer keeps image row 0 at texture row 0).
const char* gpuPresentFragmentShader();

// Fixed-function blend factors, named as the renderer maps them to GL.
enum GpuBlendFactor : int {
  kGpuZero,
  kGpuOne,
  kGpuSrcAlpha,
  kGpuInvSrcAlpha,
  kGpuSrcColor,
  kGpuInvDestColor,
};

// How a layer is drawn: the blend kind of its pass, and the blend state.
struct SGpuBlendChoice {
  int blend = 0;
  bool blending = true;    // fixed-function blending on (off: the shader composites)
  bool keepState = false;  // leave the factors as the previous draw set them
  int source = kGpuSrcAlpha;
  int destination = kGpuInvSrcAlpha;
};
// layerMode 0 normal, 1 add, 2 multiply, 3 colour key, 4 screen (above 4:
// kind 0 with the state kept); targetHasAlpha: a render target of pixel
// format 2 is current.
SGpuBlendChoice gpuBlendFor(int layerMode, bool targetHasAlpha);

}  // namespace velkora
