// Pixel operations: the in-place edits of the `lyedit` tag on the surfaces
// of a layer (colour filters, tinting, stamping another image).
//
// The tag handler gathers the layer's targets - one slot for an image
// layer, one per frame in time order for an animation layer - and calls
// runPixelOperation(), which takes them one after another: it tests a slot,
// separates its surface from the surface cache (a surface other layers
// still use is replaced by a private copy through the slot's replace
// function), applies the operation, then goes on to the next. The result is
// the message the tag reports (UTF-8), empty on success; slots handled
// before a failing one stay changed.
//
//   SPixelOperation op;
//   op.mode = block.param("mode");  op.color = block.param("color"); ...
//   std::vector<SPixelTarget> targets{{layer->getSurface(),
//       [&](const std::shared_ptr<ISurface>& s) { layer->setSurface(s); }}};
//   std::string message = runPixelOperation(targets, false, op, *surfaces, *renderer);
//   if (!message.empty()) engine.tagMessage(block, message);
//
// The single-surface operations (negative, gray, sepia, add, multiply,
// blend) are public too. They treat every target as 32-bit pixels; on an
// 8-bit surface they work on whole groups of four bytes within each row and
// never past it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/surface.h"

namespace velkora {

class CSurfaceManager;
class IGraphicsRenderer;

// The `lyedit` parameters.
struct SPixelOperation {
  std::string mode;   // "negative", "gray", "sepia", "add", "multiply", "blend"; others do nothing
  std::string color;  // "add", "multiply": hexadecimal (see parsePixelColor)
  std::string file;   // "blend": the image stamped in
  int left = 0;       // "blend": where its top-left lands on the target
  int top = 0;
};

// One surface of a layer to be changed, and how to give the layer (or
// frame) a replacement. A null surface stands for a frame without one.
struct SPixelTarget {
  std::shared_ptr<ISurface> surface;
  std::function<void(const std::shared_ptr<ISurface>&)> replace;
};

// Messages (UTF-8).
extern const char kMsgNoSurface[];                // layer without a surface
extern const char kMsgNotEditable[];              // layer surface without addressable pixels
extern const char kMsgAnimationFrameNoSurface[];  // an animation frame without a surface
extern const char kMsgAnimationFrameNotEditable[];
// "blend": the file did not load - kSurfaceFileNotFound (surface_manager.h).
extern const char kMsgBlendSourceEconomized[];  // "blend": its surface has no addressable pixels

// Runs op on every target in order (animation chooses the frame messages).
std::string runPixelOperation(const std::vector<SPixelTarget>& targets, bool animation, const SPixelOperation& op,
                              CSurfaceManager& surfaces, IGraphicsRenderer& renderer);

// Separates target from the surface cache: releases the layer's binding;
// when the surface is still bound (another layer uses the file) a copy made
// through the renderer is handed to replace and returned; otherwise the
// surface is dropped from the cache and returned. Null when the copy could
// not be made; the binding is then kept and nothing changes.
std::shared_ptr<ISurface> separateFromCache(const std::shared_ptr<ISurface>& target,
                                            const std::function<void(const std::shared_ptr<ISurface>&)>& replace,
                                            CSurfaceManager& surfaces, IGraphicsRenderer& renderer);

// Applies op to one locked surface; returns the message ("blend" only).
std::string applyPixelOperation(ISurface& target, const SPixelOperation& op, CSurfaceManager& surfaces);

// `color`: 6 hexadecimal digits, or "0x"/"0X" and 6 digits, mean 0xRRGGBB
// with alpha 0xFF; any other text is the whole 32-bit 0xAARRGGBB (text
// that is not hexadecimal reads as 0).
uint32_t parsePixelColor(const std::string& text);

void pixelNegative(ISurface& target);
void pixelGray(ISurface& target);
void pixelSepia(ISurface& target);
// Every byte B, G, R, A gains the matching byte of color (0xAARRGGBB),
// saturating at 255.
void pixelAdd(ISurface& target, uint32_t color);
// B, G, R become x * colour >> 8; alpha unchanged.
void pixelMultiply(ISurface& target, uint32_t color);
// Stamps source into target at (left, top) as the software renderer's
// normal mode at layer alpha 255; formats other than 32-bit change nothing.
void pixelBlend(ISurface& target, const ISurface& source, int left, int top);

}  // namespace velkora
