/*
 * Generates the GLSL for the GPU blend passes and chooses how each layer mode is blended. A pass
 * is a blend kind, a mask kind and three flags. gpuPassIndex packs these into one number,
 * gpuPassOf unpacks it, and gpuFragmentShader turns an index into the fragment template preceded
 * by #define lines that select its branches. gpuBlendFor maps a layer mode either to a shader-side
 * composite against a copy of the target or to a fixed-function blend with source and destination
 * factors.
 */
#include "render/gpu_effect.h"

namespace velkora {

namespace {

// The blend values a pass may use. A value's position here is its part of the pass index, so 7
// kinds times 3 masks times 8 flag sets give 168 indices.
constexpr int kBlendKinds[] = {0, 2, 3, 4, 5, 6, 7};

// Every pass computes, in this order: the layer texel; the mask; the layer
// alpha; grayscale; negative; colour multiply; the blend kind's output.
// "back" is the target's pixel, from the copy made before the draw.
const char kFragmentTemplate[] = R"(
uniform sampler2D textureBack;
uniform sampler2D textureFore;
uniform sampler2D textureMask;
uniform float alpha;
uniform vec3 colorMultiply;
uniform float maskTransitionVague;
uniform float maskTransitionStep;
varying vec2 backCoord;
varying vec2 foreCoord;

void main() {
  vec4 fore = texture2D(textureFore, foreCoord);
#if MASK == 1
  fore.a *= texture2D(textureMask, foreCoord).a;
#elif MASK == 2
  // A hard edge (vague 0) would divide by zero: the pixel is in when the
  // mask value has been reached.
  float m = texture2D(textureMask, foreCoord).a;
  float width = maskTransitionVague * 2.0;
  fore.a *= width > 0.0 ? clamp((1.0 / width) * ((maskTransitionStep + maskTransitionVague) - m), 0.0, 1.0)
                        : (m <= maskTransitionStep ? 1.0 : 0.0);
#endif
  fore.a *= alpha;
#if GRAY
  float g = 0.298912 * fore.r + 0.586611 * fore.g + 0.114478 * fore.b;
  fore.rgb = vec3(g, g, g);
#endif
#if NEGA
  fore.rgb = vec3(1.0) - fore.rgb;
#endif
#if MULTIPLY
  fore.rgb *= colorMultiply;
#endif
#if BLEND == 0
  gl_FragColor = fore;
#elif BLEND == 2
  gl_FragColor = vec4(fore.rgb * fore.a, 0.0);
#elif BLEND == 3
  gl_FragColor = vec4(fore.rgb + (vec3(1.0) - fore.rgb) * (1.0 - fore.a), 1.0);
#else
  vec4 back = texture2D(textureBack, backCoord);
  float a = back.a * (1.0 - fore.a) + fore.a;
  vec3 under = back.rgb * back.a * (1.0 - fore.a);
  vec3 alone = fore.rgb * fore.a * (1.0 - back.a);
#if BLEND == 4
  vec3 rgb = under + fore.rgb * fore.a;
#elif BLEND == 5
  vec3 rgb = clamp(back.rgb + fore.rgb, 0.0, 1.0) * back.a * fore.a + under + alone;
#elif BLEND == 6
  vec3 rgb = (vec3(1.0) - (vec3(1.0) - back.rgb) * (vec3(1.0) - fore.rgb)) * back.a * fore.a + under + alone;
#else
  vec3 rgb = (back.rgb * back.a) * (fore.rgb * fore.a) + under + alone;
#endif
  // Nothing on either side (a = 0): the target pixel stays as it was.
  gl_FragColor = a > 0.0 ? vec4(rgb / a, a) : back;
#endif
}
)";

// Positions are in pixels: position / viewSize * 2 - 1 maps 0 to -1 and viewSize to +1 in clip
// space.
const char kVertexShader[] = R"(#version 120
attribute vec2 position;
attribute vec2 texCoord0;
attribute vec2 texCoord1;
uniform vec2 viewSize;
varying vec2 backCoord;
varying vec2 foreCoord;
void main() {
  gl_Position = vec4(position / viewSize * 2.0 - 1.0, 0.0, 1.0);
  backCoord = texCoord0;
  foreCoord = texCoord1;
}
)";

// Copies the colour and forces alpha to 1.
const char kPresentShader[] = R"(#version 120
uniform sampler2D textureFore;
varying vec2 foreCoord;
void main() { gl_FragColor = vec4(texture2D(textureFore, foreCoord).rgb, 1.0); }
)";

}  // namespace

int gpuPassIndex(const SGpuPass& pass) {
  int b = -1;
  // A linear search; a blend value not in kBlendKinds leaves b at -1.
  for (int i = 0; i < 7; ++i) {
    if (kBlendKinds[i] == pass.blend) b = i;
  }
  if (b < 0 || pass.mask < 0 || pass.mask > 2) return -1;
  // Example: blend 5 (b = 3), mask 1, negative and multiply give (3 * 3 + 1) * 8 + 4 + 1 = 85.
  return ((b * 3 + pass.mask) * 8) + (pass.negative ? 4 : 0) + (pass.grayscale ? 2 : 0) + (pass.multiply ? 1 : 0);
}

SGpuPass gpuPassOf(int index) {
  SGpuPass pass;
  // An out-of-range index returns the default pass.
  if (index < 0 || index >= kGpuPassCount) return pass;
  // Reverses gpuPassIndex: for 85, 85 / 24 = 3 gives blend 5, (85 / 8) % 3 = 1 gives the mask, and
  // bits 4 and 1 of 85 set negative and multiply.
  pass.blend = kBlendKinds[index / 24];
  pass.mask = (index / 8) % 3;
  pass.negative = (index & 4) != 0;
  pass.grayscale = (index & 2) != 0;
  pass.multiply = (index & 1) != 0;
  return pass;
}

std::string gpuPassName(const SGpuPass& pass) {
  return "blend_" + std::to_string(pass.blend) + "_mask_" + std::to_string(pass.mask) + "_nega_" +
         std::to_string(pass.negative ? 1 : 0) + "_gray_" + std::to_string(pass.grayscale ? 1 : 0) + "_multiply_" +
         std::to_string(pass.multiply ? 1 : 0);
}

const char* gpuVertexShader() { return kVertexShader; }

const char* gpuPresentFragmentShader() { return kPresentShader; }

std::string gpuFragmentShader(int index) {
  const SGpuPass pass = gpuPassOf(index);
  // #version must come first, so the defines go after it and before the template whose #if lines
  // test them.
  std::string text = "#version 120\n// " + gpuPassName(pass) + "\n";
  text += "#define BLEND " + std::to_string(pass.blend) + "\n";
  text += "#define MASK " + std::to_string(pass.mask) + "\n";
  text += std::string("#define NEGA ") + (pass.negative ? "1" : "0") + "\n";
  text += std::string("#define GRAY ") + (pass.grayscale ? "1" : "0") + "\n";
  text += std::string("#define MULTIPLY ") + (pass.multiply ? "1" : "0") + "\n";
  return text + kFragmentTemplate;
}

SGpuBlendChoice gpuBlendFor(int layerMode, bool targetHasAlpha) {
  SGpuBlendChoice choice;
  // Modes above 4 leave the current GPU blend state as it is.
  if (layerMode > 4) {
    choice.keepState = true;
    return choice;
  }
  if (targetHasAlpha) {
    // A target with alpha is composited in the shader from the copy of the target, with
    // fixed-function blending off. Add, multiply and screen get kinds 5, 7 and 6, and the rest get
    // kind 4.
    choice.blending = false;
    switch (layerMode) {
      case 1: choice.blend = 5; break;
      case 2: choice.blend = 7; break;
      case 4: choice.blend = 6; break;
      default: choice.blend = 4; break;
    }
    return choice;
  }
  switch (layerMode) {
    case 1:  // add
      choice.destination = kGpuOne;
      break;
    case 2:  // multiply
      // Kind 3 writes fore.rgb faded toward white by (1 - alpha). Factors zero for the source and
      // source colour for the destination then multiply the target by that value.
      choice.blend = 3;
      choice.source = kGpuZero;
      choice.destination = kGpuSrcColor;
      break;
    case 4:  // screen
      // Kind 2 writes colour times alpha. With factors inverse destination colour and one, the
      // result is s(1 - d) + d, the screen formula.
      choice.blend = 2;
      choice.source = kGpuInvDestColor;
      choice.destination = kGpuOne;
      break;
    default:  // normal and colour key
      break;
  }
  return choice;
}

}  // namespace velkora
