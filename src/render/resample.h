// Software layer images: turning a layer's surface into the image the
// software renderer blends onto its target.
//
// A layer is drawn from its surface (or its clip rectangle of it) through
// its world matrix. When that matrix is a whole-pixel translation and there
// is no mask and no colour filter, the surface itself is blended at the
// translated position. Otherwise buildSoftwareImage() makes an intermediate
// image covering the transformed bounding box:
//   - every target pixel's centre (x + 0.5, y + 0.5) is mapped through the
//     inverse matrix into the source; centres that land outside the source
//     rectangle stay transparent;
//   - the colour is bilinear between the four source pixels around the
//     point, with 8-bit fractions fx, fy and corner weights that sum to
//     exactly 256 (so identity, whole-pixel moves and flat areas are exact);
//     where the 2 x 2 neighbourhood leaves the source rectangle the nearest
//     pixel is taken instead;
//   - the mask's alpha (or a rule transition's alpha image) multiplies the
//     alpha, sampled with the same weights;
//   - grayscale, negative and colour multiply follow, in that order.
// The image remembers where it goes (its origin on the target) and what it
// was built from, so the layer can keep it between frames while only its
// position moves by whole pixels.
//
// buildTransitionAlpha() turns a rule mask and the (vague, step) pair of a
// rule transition into the 8-bit alpha image used in place of the mask.
#pragma once

#include <cstdint>
#include <memory>

#include "render/blend.h"
#include "render/surface.h"

namespace velkora {

// A 2x3 affine matrix (x, y) -> (a x + b y + tx, c x + d y + ty); the
// software path's copy of the display tree's matrix.
struct SAffine {
  float a = 1.0f;
  float b = 0.0f;
  float tx = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float ty = 0.0f;

  // True when a, b, c, d are exactly those of the identity.
  bool isTranslation() const { return a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f; }
  // The inverse in double precision; false when the matrix is singular.
  bool inverse(double out[6]) const;
};

// Colour filters of a layer, applied to the intermediate image.
struct SColorFilters {
  bool grayscale = false;
  bool negative = false;
  // 0x00RRGGBB; 0 means none. Each channel becomes c * m / 255, rounded.
  uint32_t colorMultiply = 0;

  bool any() const { return grayscale || negative || colorMultiply != 0; }
  bool operator==(const SColorFilters& o) const {
    return grayscale == o.grayscale && negative == o.negative && colorMultiply == o.colorMultiply;
  }
};

// What a layer hands to the software path for one draw.
struct SSoftwareLayerInput {
  // The layer's image; null draws nothing.
  const ISurface* surface = nullptr;
  // Local layer coordinates (0, 0) are this pixel of the surface; the
  // rectangle drawn is (clipLeft, clipTop, clipWidth, clipHeight) when both
  // sizes are positive, else the whole surface (always cut to the surface).
  float clipLeft = 0.0f;
  float clipTop = 0.0f;
  float clipWidth = 0.0f;
  float clipHeight = 0.0f;
  // Local coordinates to target pixels.
  SAffine world;
  // An 8-bit or 32-bit mask (its alpha byte is used), or a transition alpha
  // image; same size as the surface. Null for none.
  const ISurface* mask = nullptr;
  SColorFilters filters;
  // Layer mode 3 fills the transparent parts of an intermediate image with
  // the key colour, so that the colour-key routine (which ignores alpha)
  // skips them too.
  int mode = kBlendNormal;
  uint32_t keyColor = 0;
  // The target's area (0, 0, width, height): an intermediate image is cut
  // to it, so a layer scaled far beyond the screen costs no more than the
  // screen. Empty: no cut.
  SBlendRect bounds;
};

// A built intermediate image: a CSurface plus where it goes.
class CSoftwareImage : public CSurface {
 public:
  // Target position of the image's top-left pixel.
  int originX = 0;
  int originY = 0;

  // What it was built from, to tell whether it can be kept.
  const ISurface* builtFrom = nullptr;
  const ISurface* builtMask = nullptr;
  SAffine builtWorld;
  SColorFilters builtFilters;
  float builtClip[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool builtKeyFill = false;
  uint32_t builtKeyColor = 0;
  // Cut to the target's area: then only the same position on a target of
  // the same area can be reused.
  bool builtCut = false;
  SBlendRect builtBounds;

  // True when input would build the same pixels, possibly at another
  // whole-pixel position; then moves the origin there.
  bool reuseFor(const SSoftwareLayerInput& input);
};

// What to blend for one layer draw: an image and its top-left position on
// the target, and the part of the image to draw.
struct SSoftwareDraw {
  const ISurface* image = nullptr;
  int x = 0;
  int y = 0;
  SBlendRect from;
};

// Whether the layer needs an intermediate image (see the file comment).
bool needsSoftwareImage(const SSoftwareLayerInput& input);

// Builds the intermediate image for input, reusing `previous` when it still
// matches. The match compares what the image was built from, not the
// pixels: when the layer's content is dirty pass previousIsStale, and the
// image is rebuilt (in previous's memory when nobody else holds it).
// Returns null when there is nothing to draw (no surface, empty rectangle,
// singular matrix, allocation failure).
std::shared_ptr<CSoftwareImage> buildSoftwareImage(const SSoftwareLayerInput& input,
                                                   std::shared_ptr<CSoftwareImage> previous = nullptr,
                                                   bool previousIsStale = false);

// The draw of a layer that needs no intermediate image: the surface at its
// translated (rounded) position.
SSoftwareDraw directSoftwareDraw(const SSoftwareLayerInput& input);

// Rule transitions: alpha 255 where m <= step - vague, 0 where
// m >= step + vague, else floor((step + vague - m) * 256 / (2 * vague)) in
// single precision; m is the mask's byte (8-bit masks) or alpha byte
// (32-bit). out becomes an 8-bit image of the mask's size. Returns true on
// failure (no mask pixels, allocation).
bool buildTransitionAlpha(const ISurface& mask, int vague, int step, CSurface& out);

// The grey value of the colour filters and of the "gray" pixel operation:
// trunc(0.586611 G + 0.298912 R + 0.114478 B) in single precision.
int grayOf(int r, int g, int b);

}  // namespace velkora
