/*
 * Implements the software renderer. init sizes the back bitmap from the window or from the
 * headless size, and opens a presenter only when a native window exists; the presenting flag then
 * gates every present call. drawLayer locks the current target, clears a pending render target,
 * and turns the layer alpha into 0..255. It then asks prepareLayer for an image and source
 * rectangle, trims that to the screen clip when drawing into the bitmap, and hands it to
 * blendImage. endFrame presents the whole bitmap, or only the clip's rows.
 */
#include "render/gdi_renderer.h"

#include <algorithm>

#include "display/layer.h"
#include "render/blend.h"

namespace velkora {

CGdiRenderer::CGdiRenderer(int headlessWidth, int headlessHeight)
    : headlessWidth_(headlessWidth), headlessHeight_(headlessHeight) {}

CGdiRenderer::~CGdiRenderer() = default;

// True means failure: a true result from bitmap_.create or presenter_.init returns at once, and so
// does an empty render area.
bool CGdiRenderer::init(IRenderWindow* window) {
  // Drops the previous bitmap first, so every path below starts from an empty one.
  bitmap_.create(0, 0, ISurface::PIXEL_X8R8G8B8);
  window_ = window;
  presenting_ = false;
  int w = 0, h = 0;
  renderAreaOf(window, headlessWidth_, headlessHeight_, w, h);
  if (w <= 0 || h <= 0) return true;
  if (bitmap_.create(w, h, ISurface::PIXEL_X8R8G8B8)) return true;
  if (window && window->nativeHandle()) {
    if (presenter_.init(window->nativeHandle(), w, h)) return true;
    // Set only after the presenter opened, so headless runs never present.
    presenting_ = true;
  }
  return false;
}

void CGdiRenderer::endFrame() {
  if (!presenting_) return;
  // A clipped frame changed nothing outside its clip's rows.
  if (screenClip_.isEmpty()) {
    presenter_.present(bitmap_.scanline(0), bitmap_.pitch());
  } else {
    // Only rows top to top+height go out; for example, a clip with top 100 and height 50 presents
    // rows 100..150.
    presenter_.present(bitmap_.scanline(0), bitmap_.pitch(), screenClip_.top, screenClip_.top + screenClip_.height);
  }
}

void CGdiRenderer::refreshWindow() {
  if (presenting_) presenter_.refresh();
}

void CGdiRenderer::presentMissedFrame() {
  if (presenting_ && presenter_.missedFrame()) presenter_.present(bitmap_.scanline(0), bitmap_.pitch());
}

void CGdiRenderer::presentRect(int x, int y, int width, int height) {
  if (!presenting_) return;
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  // Clipped to the bitmap: x -10 and width 30 on an 800-wide bitmap gives columns 0..20.
  const int right = std::min(x + width, bitmap_.width());
  const int bottom = std::min(y + height, bitmap_.height());
  if (right <= left || bottom <= top) return;
  presenter_.presentRect(bitmap_.scanline(0), bitmap_.pitch(), left, top, right - left, bottom - top);
}

ISurface& CGdiRenderer::currentTarget() { return target_ ? *target_ : static_cast<ISurface&>(bitmap_); }

void CGdiRenderer::clear() {
  ISurface& target = currentTarget();
  target.lock();
  target.clear();
}

bool CGdiRenderer::captureScreen(ISurface& target) { return copyScreenSurface(bitmap_, target); }

std::shared_ptr<ILayer> CGdiRenderer::createLayer() { return std::make_shared<CLayer>(this); }

std::shared_ptr<ISurface> CGdiRenderer::createSurface() { return std::make_shared<CSurface>(); }

SSoftwareDraw CGdiRenderer::prepareLayer(SSoftwareLayerInput input, std::shared_ptr<CSoftwareImage>& cache,
                                         bool contentDirty) {
  SSoftwareDraw draw;
  if (!input.surface) return draw;
  // An 8-bit surface outside colour-key mode yields an empty draw, which drawLayer treats as
  // nothing to draw.
  if (input.surface->pixelBits() == ISurface::PIXEL_A8 && input.mode != kBlendColorKey) return draw;
  input.bounds = SBlendRect::of(currentTarget());
  if (needsSoftwareImage(input)) {
    // The old image is moved in for reuse; a null result means nothing is drawn.
    cache = buildSoftwareImage(input, std::move(cache), contentDirty);
    if (!cache) return draw;
    draw.image = cache.get();
    draw.x = cache->originX;
    draw.y = cache->originY;
    draw.from = SBlendRect::of(*cache);
    return draw;
  }
  // Direct draws leave cache null, so a later cached draw starts from no image.
  cache.reset();
  return directSoftwareDraw(input);
}

void CGdiRenderer::drawLayer(SSoftwareLayerInput input, float alpha, std::shared_ptr<CSoftwareImage>& cache,
                             bool contentDirty) {
  ISurface& target = currentTarget();
  target.lock();
  // The pending clear runs before the alpha check, so even an invisible layer clears a fresh
  // render target; the bitmap itself is never cleared here.
  if (clearPending_ != 0 && target_) {
    target.clear();
    clearPending_ = 0;
  }
  const int a = layerAlpha255(alpha);
  if (a == 0) return;
  SSoftwareDraw draw = prepareLayer(input, cache, contentDirty);
  if (!draw.image) return;
  // Example: draw.x 50 and width 100 with a clip of left 80 and width 40 give left 80 and right
  // 120, so from.left grows by 30 and from.width becomes 40.
  if (!target_ && !screenClip_.isEmpty()) {
    // Only the part inside the clip: blending is per pixel, so those pixels
    // come out as a whole draw would make them.
    const int left = std::max(draw.x, screenClip_.left);
    const int top = std::max(draw.y, screenClip_.top);
    const int right = std::min(draw.x + draw.from.width, screenClip_.left + screenClip_.width);
    const int bottom = std::min(draw.y + draw.from.height, screenClip_.top + screenClip_.height);
    if (right <= left || bottom <= top) return;
    draw.from.left += left - draw.x;
    draw.from.top += top - draw.y;
    draw.from.width = right - left;
    draw.from.height = bottom - top;
    draw.x = left;
    draw.y = top;
  }
  SBlendParams params;
  params.mode = input.mode;
  params.alpha = a;
  params.keyColor = input.keyColor;
  blendImage(target, draw.x, draw.y, *draw.image, draw.from, params);
}

}  // namespace velkora
