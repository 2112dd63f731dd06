/*
 * Runs the whole-screen transitions by drawing the root's back page into a stage-size surface and
 * showing it over the fore page through one renderer layer, faded by alpha or masked by a tiled
 * rule image. A start method stops any running transition, prepares the surface and layer, and
 * registers a tween whose setter drives the alpha or the step. Each tween callback carries the
 * generation it was made in, and stop() bumps the generation, so callbacks of a replaced tween do
 * nothing. draw() runs every frame while a transition is on; complete() hands control to the
 * caller's completion, which typically flips the pages.
 */
#include "render/stage_transition.h"

#include <cstring>

#include "display/layer.h"
#include "display/layer_set.h"
#include "display/tween.h"
#include "display/tween_registry.h"
#include "image/image_loaders.h"
#include "render/graphics_renderer.h"

namespace velkora {

// Both messages are returned by startRule() before anything changes, so a failed rule leaves a
// running transition as it is.
const char kMsgRuleNotLoaded[] = "エクスターナルトランジション用のルール画像が読み込めません。";
const char kMsgRuleNotGrayscale[] = "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";

CStageTransition::CStageTransition(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders,
                                   int width, int height)
    : renderer_(std::move(renderer)), loaders_(std::move(loaders)), width_(width), height_(height) {}

CStageTransition::~CStageTransition() { stopTween(); }

// The registry's stop does not run the completion, so the id is simply forgotten here.
void CStageTransition::stopTween() {
  if (tweenId_ >= 0) CTweenRegistry::instance().stop(tweenId_);
  tweenId_ = -1;
}

// The surface and the layer are each made once and kept for later transitions; the layer is bound
// to the surface again whenever it holds another one.
bool CStageTransition::prepare() {
  if (!surface_) {
    std::shared_ptr<ISurface> surface = renderer_ ? renderer_->createSurface() : nullptr;
    if (!surface) return true;
    // The back page is drawn as it would be on the screen: onto opaque
    // pixels, so the end of a crossfade is the picture the flip shows.
    if (surface->create(width_, height_, ISurface::PIXEL_X8R8G8B8, ISurface::FLAG_RENDER_TARGET) &&
        surface->create(width_, height_, ISurface::PIXEL_X8R8G8B8)) {
      return true;
    }
    surface_ = surface;
  }
  if (!layer_) {
    layer_ = renderer_->createLayer();
    // A renderer without layers of its own gets the generic CLayer.
    if (!layer_) layer_ = std::make_shared<CLayer>(renderer_.get());
  }
  if (layer_->getSurface() != surface_) layer_->setSurface(surface_);
  return false;
}

std::shared_ptr<ISurface> CStageTransition::tileMask(const std::shared_ptr<ISurface>& rule) const {
  // A rule already of the stage's size is used as it is, without a copy.
  if (rule->width() == width_ && rule->height() == height_) return rule;
  if (rule->width() <= 0 || rule->height() <= 0) return nullptr;
  std::shared_ptr<ISurface> mask = renderer_->createSurface();
  if (!mask || mask->create(width_, height_, ISurface::PIXEL_A8)) return nullptr;
  mask->lock();
  rule->lock();
  const int ruleWidth = rule->width();
  for (int y = 0; y < height_; ++y) {
    // Rows wrap as well: with a 256-row rule and a 600-row stage, row 300 reads rule row 44.
    const uint8_t* from = rule->scanline(y % rule->height());
    uint8_t* to = mask->scanline(y);
    if (!from || !to) return nullptr;
    // Whole copies of the rule's row, then the part of one that is left.
    for (int x = 0; x < width_; x += ruleWidth) {
      // For example, a 300-wide rule over an 800-wide stage copies 300 bytes at x = 0 and x = 300,
      // then min(300, 200) = 200 bytes at x = 600.
      std::memcpy(to + x, from, static_cast<size_t>(std::min(ruleWidth, width_ - x)));
    }
  }
  return mask;
}

bool CStageTransition::startCrossfade(unsigned int time, std::function<void()> completion) {
  // Stopping first bumps the generation, so the old tween's completion can no longer end this
  // transition.
  stop();
  if (prepare()) {
    // Without a surface there is nothing to fade through: the pages flip
    // at once.
    if (completion) completion();
    return true;
  }
  state_ = kCrossfade;
  backStale_ = true;
  completion_ = std::move(completion);
  layer_->setAlpha(0.0f);
  const unsigned int generation = ++generation_;
  // The alpha setter holds only a weak reference, so the tween never keeps the layer alive.
  std::weak_ptr<ILayer> weak = layer_;
  auto tween = std::make_unique<TTween<float>>(
      0.0, 1.0, time,
      [weak](float alpha) {
        if (auto layer = weak.lock()) layer->setAlpha(alpha);
      },
      [this, generation] {
        if (generation == generation_) complete();
      });
  tweenId_ = CTweenRegistry::instance().add(std::move(tween));
  return false;
}

std::string CStageTransition::startRule(const std::string& rule, int vague, unsigned int time,
                                        std::function<void()> completion) {
  // The image is loaded and checked before stop(), which keeps a running transition untouched when
  // the rule is unusable.
  std::shared_ptr<ISurface> image = renderer_ ? renderer_->createSurface() : nullptr;
  if (!image || !loaders_ || loaders_->load(*image, rule)) return kMsgRuleNotLoaded;
  if (image->pixelBits() != ISurface::PIXEL_A8) return kMsgRuleNotGrayscale;
  std::shared_ptr<ISurface> mask = tileMask(image);
  if (!mask) return kMsgRuleNotLoaded;

  stop();
  if (prepare()) {
    if (completion) completion();
    return std::string();
  }
  state_ = kRule;
  backStale_ = true;
  completion_ = std::move(completion);
  mask_ = mask;
  vague_ = vague;
  // Step starts at -vague and ends at 255 + vague. With vague 32 it runs from -32 to 287, so the
  // soft edge begins wholly below rule value 0 and ends wholly above 255.
  step_ = -vague;
  const unsigned int generation = ++generation_;
  auto tween = std::make_unique<TTween<int>>(
      -static_cast<double>(vague), 255.0 + vague, time,
      [this, generation](int step) {
        if (generation == generation_) step_ = step;
      },
      [this, generation] {
        if (generation == generation_) complete();
      });
  tweenId_ = CTweenRegistry::instance().add(std::move(tween));
  return std::string();
}

void CStageTransition::finish() {
  if (tweenId_ >= 0) CTweenRegistry::instance().finish(tweenId_);
}

void CStageTransition::complete() {
  // The tween is finished; the registry deletes it.
  tweenId_ = -1;
  // The completion is moved out before it runs because it may call stop(), as the flip does, and
  // that clears completion_ while the function is still executing.
  std::function<void()> completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) {
    completion();
  } else {
    // Without a completion nothing flips the pages, so the effect is ended here.
    stop();
  }
}

void CStageTransition::stop() {
  stopTween();
  ++generation_;
  state_ = kNone;
  backStale_ = false;
  completion_ = nullptr;
  if (layer_) {
    layer_->setMaskSurface(nullptr);
    layer_->setMaskPair(-1, 0);
    layer_->setAlpha(1.0f);
  }
}

void CStageTransition::draw(CLayerSet& root, const CMatrix2D& screen) {
  // Measured before anything is drawn: a layer both pages share is drawn
  // through two matrices below, which is no change of the back page.
  const bool backChanged = backStale_ || root.isDirty(true);
  root.draw(screen, 1.0f);
  if (backChanged && surface_ && renderer_) {
    const std::shared_ptr<ISurface> previousTarget = renderer_->renderTarget();
    renderer_->setRenderTarget(surface_);
    // The pending clear is consumed by the first drawing. If it is still set after drawBack,
    // nothing drew, and the surface is cleared explicitly.
    renderer_->setClearPending(1);
    root.drawBack(CMatrix2D(), 1.0f);
    // Nothing drew: the surface must not keep an older back page.
    if (renderer_->clearPending() != 0) renderer_->clear();
    renderer_->setClearPending(0);
    surface_->finishLoading();
    renderer_->setRenderTarget(previousTarget);
    // The surface's pixels changed behind the layer, so the layer is marked dirty to show them.
    layer_->addDirtyFlags(kDirtyContent);
    backStale_ = false;
  }
  // Flags are cleared only after both pages are drawn, so the back page's check still saw them.
  root.clearHandledFlags();
  if (!layer_ || state_ == kNone) return;
  if (state_ == kRule) {
    layer_->setMaskSurface(mask_);
    layer_->setMaskPair(vague_, step_);
  }
  layer_->draw(screen, 1.0f);
  layer_->clearHandledFlags();
}

}  // namespace velkora
