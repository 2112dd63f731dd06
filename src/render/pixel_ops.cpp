/*
 * Implements the lyedit pixel operations. runPixelOperation checks each slot, gets a surface it
 * may change from separateFromCache, and passes it to applyPixelOperation, which dispatches on the
 * mode to one of the single-surface filters. Every filter walks the pixels through forEachPixel in
 * byte order B, G, R, A. Blend is the exception: it loads its source through the surface manager
 * and stamps it with blendImage.
 */
#include "render/pixel_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/blend.h"
#include "render/graphics_renderer.h"
#include "render/resample.h"
#include "render/surface_manager.h"

namespace velkora {

const char kMsgNoSurface[] = "このレイヤーにはサーフェイスがありません。";
const char kMsgNotEditable[] = "このレイヤーはピクセル操作できません。";
const char kMsgAnimationFrameNoSurface[] = "このアニメーションレイヤーにはサーフェイスが含まれていないフレームがあります。";
const char kMsgAnimationFrameNotEditable[] = "このアニメーションレイヤーにはピクセル操作できないフレームがあります。";
const char kMsgBlendSourceEconomized[] =
    "この画像は別のレイヤーに economize=\"1\" で読み込まれているため、使用できません。";

namespace {

// Calls f(bytes) for every group of four bytes of the image part of each
// row (B, G, R, A for 32-bit surfaces).
template <class F>
void forEachPixel(ISurface& target, F f) {
  // Whole groups of four bytes per row: an 8-bit surface 10 wide gives 2 groups, and its last 2
  // bytes are left alone.
  const int perRow = target.width() * target.bytesPerPixel() / 4;
  for (int y = 0; y < target.height(); ++y) {
    uint8_t* p = target.scanline(y);
    // A surface without addressable rows ends the walk at the first null scanline.
    if (!p) return;
    for (int x = 0; x < perRow; ++x, p += 4) f(p);
  }
}

}  // namespace

uint32_t parsePixelColor(const std::string& text) {
  // strtoull with base 16 also accepts a leading 0x, so "0xFF0000" reads the same as "FF0000";
  // non-hex text gives 0.
  const uint32_t value = static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 16) & 0xFFFFFFFFull);
  const bool sixDigits =
      text.size() == 6 || (text.size() == 8 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
  // "FF0000" becomes 0xFFFF0000, while "12345678" has 8 characters without 0x and stays 0x12345678
  // with its own alpha.
  return sixDigits ? (value | 0xFF000000u) : value;
}

void pixelNegative(ISurface& target) {
  // Inverts B, G and R; the alpha byte keeps its value.
  forEachPixel(target, [](uint8_t* p) {
    p[0] = static_cast<uint8_t>(255 - p[0]);
    p[1] = static_cast<uint8_t>(255 - p[1]);
    p[2] = static_cast<uint8_t>(255 - p[2]);
  });
}

void pixelGray(ISurface& target) {
  forEachPixel(target, [](uint8_t* p) {
    // grayOf takes red, green, blue, which sit at bytes 2, 1, 0.
    const uint8_t v = static_cast<uint8_t>(grayOf(p[2], p[1], p[0]));
    p[0] = p[1] = p[2] = v;
  });
}

void pixelSepia(ISurface& target) {
  forEachPixel(target, [](uint8_t* p) {
    // A luminance value tinted per channel as c * k >> 8, capped at 255. A white pixel (c about
    // 255) gives R 239, G 199, B 144. Alpha is untouched.
    const float c = 0.298912f * static_cast<float>(p[2]) + 0.586611f * static_cast<float>(p[1]) +
                    0.114478f * static_cast<float>(p[0]);
    auto tone = [c](float k) { return static_cast<uint8_t>(std::min(255, static_cast<int>(c * k) >> 8)); };
    p[2] = tone(240.0f);
    p[1] = tone(200.0f);
    p[0] = tone(145.0f);
  });
}

void pixelAdd(ISurface& target, uint32_t color) {
  // The colour bytes are split low byte first, so add[0..3] line up with the pixel's B, G, R, A
  // bytes.
  const int add[4] = {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                      static_cast<int>((color >> 16) & 0xFF), static_cast<int>(color >> 24)};
  forEachPixel(target, [&add](uint8_t* p) {
    // Saturates instead of wrapping: blue 0xF0 plus 0x30 would be 0x120 and becomes 255.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(std::min(255, p[i] + add[i]));
  });
}

void pixelMultiply(ISurface& target, uint32_t color) {
  const int mul[3] = {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                      static_cast<int>((color >> 16) & 0xFF)};
  forEachPixel(target, [&mul](uint8_t* p) {
    // Dividing by 256 means a full 0xFF factor still darkens slightly: 200 * 255 >> 8 gives 199.
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(p[i] * mul[i] >> 8);
  });
}

void pixelBlend(ISurface& target, const ISurface& source, int left, int top) {
  // Only 32-bit on both sides; any other pairing returns without a change.
  if (source.bytesPerPixel() != 4 || target.bytesPerPixel() != 4) return;
  blendImage(target, left, top, source, SBlendRect::of(source), kBlendNormal, 255);
}

std::string applyPixelOperation(ISurface& target, const SPixelOperation& op, CSurfaceManager& surfaces) {
  const std::string& mode = op.mode;
  if (mode == "negative") {
    pixelNegative(target);
  } else if (mode == "gray") {
    pixelGray(target);
  } else if (mode == "sepia") {
    pixelSepia(target);
  } else if (mode == "add") {
    pixelAdd(target, parsePixelColor(op.color));
  } else if (mode == "multiply") {
    pixelMultiply(target, parsePixelColor(op.color));
  } else if (mode == "blend") {
    // The image stays in the cache for the next use; this use needs no
    // binding of its own.
    const std::shared_ptr<ISurface> source = surfaces.get(op.file);
    if (!source) return kSurfaceFileNotFound;
    surfaces.release(source);
    // The source is locked before its first row is tested, so a surface whose pixels are not in
    // memory fails the scanline test.
    source->lock();
    if (!source->scanline(0)) return kMsgBlendSourceEconomized;
    pixelBlend(target, *source, op.left, op.top);
  }
  // Unknown modes fall through here and count as success.
  return std::string();
}

std::shared_ptr<ISurface> separateFromCache(const std::shared_ptr<ISurface>& target,
                                            const std::function<void(const std::shared_ptr<ISurface>&)>& replace,
                                            CSurfaceManager& surfaces, IGraphicsRenderer& renderer) {
  // The copy is skipped when at most this layer holds the file.
  if (surfaces.referenceCount(target) <= 1) {
    // Nobody else shows the file: change it in place, and make sure no
    // later load of the name returns the changed pixels.
    surfaces.release(target);
    surfaces.dropCache(target);
    return target;
  }
  // Another layer shows the same file: this layer gets a private copy. The
  // copy is made before the binding is given back, so that a failed copy
  // leaves everything as it was.
  std::shared_ptr<ISurface> copy = renderer.createSurface();
  // create reports failure as true; a failed copy returns null before any binding is released.
  if (!copy || copy->create(target->width(), target->height(), target->pixelBits())) return nullptr;
  copy->lock();
  // The smaller pitch bounds each row copy, so neither buffer is overrun when their paddings
  // differ.
  const size_t rowBytes = static_cast<size_t>(std::min(copy->pitch(), target->pitch()));
  for (int y = 0; y < target->height(); ++y) {
    uint8_t* to = copy->scanline(y);
    const uint8_t* from = target->scanline(y);
    if (!to || !from) break;
    std::memcpy(to, from, rowBytes);
  }
  // finishLoading tells the copy's surface kind that its pixels are complete, for example so that
  // a GPU surface is uploaded again.
  copy->finishLoading();
  surfaces.release(target);
  // replace may be empty; the copy is still returned to the caller.
  if (replace) replace(copy);
  return copy;
}

std::string runPixelOperation(const std::vector<SPixelTarget>& targets, bool animation, const SPixelOperation& op,
                              CSurfaceManager& surfaces, IGraphicsRenderer& renderer) {
  // An animation with no frames gets no message and succeeds with nothing done.
  if (!animation && targets.empty()) return kMsgNoSurface;
  for (const SPixelTarget& slot : targets) {
    if (!slot.surface) return animation ? kMsgAnimationFrameNoSurface : kMsgNoSurface;
    slot.surface->lock();
    // Tested before separation, so a surface that cannot be edited is never copied or dropped from
    // the cache.
    if (!slot.surface->scanline(0)) return animation ? kMsgAnimationFrameNotEditable : kMsgNotEditable;
    const std::shared_ptr<ISurface> target = separateFromCache(slot.surface, slot.replace, surfaces, renderer);
    // A copy that could not be made leaves this target as it is.
    if (!target) return animation ? kMsgAnimationFrameNotEditable : kMsgNotEditable;
    // The returned surface may be a new copy, so it is locked again before the operation writes to
    // it.
    target->lock();
    std::string message = applyPixelOperation(*target, op, surfaces);
    if (!message.empty()) return message;
  }
  return std::string();
}

}  // namespace velkora
