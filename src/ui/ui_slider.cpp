/*
 * Builds a draggable slider from two image layers. setup() reads a key-to-std::any map, loads the
 * track and knob surfaces, places the knob for the starting value and stores the range. onUpdate()
 * samples the current pointer each frame, moves the knob along the track and reports the mapped
 * integer to the callback. onUpdate() does nothing until a setup() call has stored both layers in
 * below_ and above_, and dragging_ and last_ carry the drag state from one frame to the next.
 */
#include "ui/ui_slider.h"

#include <cmath>

#include "display/layer.h"
#include "display/pointer_source.h"
#include "render/graphics_renderer.h"
#include "render/surface_bindings.h"
#include "render/surface_manager.h"

namespace velkora {

namespace {

// Returns true when the key is absent or holds a type other than exactly T, leaving out untouched,
// and false after copying the value; the true-on-failure convention lets setup() chain calls with
// || and stop at the first bad key.
template <class T>
bool take(const CUISlider::Setup& setup, const char* key, T& out) {
  const auto it = setup.find(key);
  if (it == setup.end()) return true;
  const T* value = std::any_cast<T>(&it->second);
  if (!value) return true;
  out = *value;
  return false;
}

}  // namespace

CUISlider::CUISlider(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces)
    : renderer_(std::move(renderer)), surfaces_(std::move(surfaces)) {}

CUISlider::~CUISlider() = default;

// Returns null when the image is not found; otherwise the surface is held by bindings_, and the
// layer comes from the renderer or, if it gives none, a plain CLayer.
std::shared_ptr<ILayer> CUISlider::makeLayer(const std::string& image) {
  std::shared_ptr<ISurface> surface = surfaces_->get(image);
  if (!surface) return nullptr;
  bindings_->hold(surface);
  std::shared_ptr<ILayer> layer = renderer_->createLayer();
  if (!layer) layer = std::make_shared<CLayer>(renderer_.get());
  layer->setSurface(surface);
  return layer;
}

bool CUISlider::setup(const Setup& setup) {
  // Only the presence of "width" or "height" is checked, "width" winning when both are given;
  // their values are never read.
  if (setup.count("width")) {
    horizontal_ = true;
  } else if (setup.count("height")) {
    horizontal_ = false;
  } else {
    return true;
  }
  float x = 0, y = 0;
  std::string backgroundPath, controllerPath;
  int minimum = 0, maximum = 0, now = 0;
  SlideCallback onSlide;
  // An int stored as a float fails here, since std::any_cast needs the exact type, and an empty
  // callback fails too.
  if (take(setup, "x", x) || take(setup, "y", y) || take(setup, "background_path", backgroundPath) ||
      take(setup, "controller_path", controllerPath) || take(setup, "var_min", minimum) ||
      take(setup, "var_max", maximum) || take(setup, "var_now", now) || take(setup, "onslide", onSlide) || !onSlide)
    return true;
  const int64_t span = static_cast<int64_t>(maximum) - minimum;
  // No range, or one that does not fit: the value would divide by zero or
  // overflow.
  if (span == 0 || span > INT32_MAX || span < INT32_MIN) return true;

  // Created before the layers because makeLayer() registers each surface with it.
  bindings_ = std::make_shared<CSurfaceBindings>(surfaces_);
  std::shared_ptr<ILayer> background = makeLayer(backgroundPath);
  if (!background) return true;
  std::shared_ptr<ILayer> controller = makeLayer(controllerPath);
  if (!controller) return true;
  const auto bg = background->getSurface();
  const auto knob = controller->getSurface();
  // Free travel of the knob's top-left, for example a 200-pixel track with a 20-pixel knob gives
  // 180.
  const float track = horizontal_ ? static_cast<float>(bg->width() - knob->width())
                                  : static_cast<float>(bg->height() - knob->height());
  // A knob as long as its track has nowhere to go.
  if (track <= 0) return true;

  background->setLeft(x);
  background->setTop(y);
  // Range 0 to 100, value 50 and track 180 give an offset of 90 pixels from the track's start.
  const float offset = static_cast<float>(now - minimum) * track / static_cast<float>(span);
  controller->setLeft(horizontal_ ? x + offset : x);
  controller->setTop(horizontal_ ? y : y + offset);
  below_ = std::move(background);
  above_ = std::move(controller);
  trackLength_ = track;
  minimum_ = minimum;
  span_ = static_cast<int>(span);
  onSlide_ = std::move(onSlide);
  dragging_ = false;
  addDirtyFlags(kDirtyContent);
  return false;
}

float CUISlider::controllerLeft() const { return above_ ? above_->getLeft() : 0.0f; }
float CUISlider::controllerTop() const { return above_ ? above_->getTop() : 0.0f; }

void CUISlider::onUpdate(const CMatrix2D& world, float, uint32_t) {
  if (!below_ || !above_) return;
  IPointerSource* source = IPointerSource::current();
  if (!source) return;
  const CPointerSample pointer = source->samplePointer();
  if (!pointer.down) {
    dragging_ = false;
    return;
  }
  // The pixel centre under the pointer, in the slider's space.
  const TPoint<float> at = parentMatrix().transform(pointer.scene.x + 0.5f, pointer.scene.y + 0.5f);
  TPoint<float> p = world.inverse().transform(at);
  const auto bg = below_->getSurface();
  const auto knob = above_->getSurface();
  const float left = below_->getLeft(), top = below_->getTop();
  const float width = static_cast<float>(bg->width()), height = static_cast<float>(bg->height());
  if (horizontal_) {
    // The knob's top-left is placed half a knob before the pointer so that its centre follows it;
    // the hit test below uses this shifted point too.
    p.x -= static_cast<float>(knob->width()) * 0.5f;
  } else {
    p.y -= static_cast<float>(knob->height()) * 0.5f;
  }
  // Without a drag, only a press inside the track starts one, and the knob does not move on that
  // frame.
  if (!dragging_) {
    // Inclusive rectangle of the track: right = left + width - 1.
    if (pointer.pressed && p.x >= left && p.x <= left + width - 1 && p.y >= top && p.y <= top + height - 1) {
      dragging_ = true;
      last_ = std::nanf("");  // the first drag frame always moves the knob
    }
    return;
  }
  const float c = horizontal_ ? p.x : p.y;
  // The pointer has not moved along the track, so there is no move and no callback.
  if (c == last_) return;
  last_ = c;
  const float start = horizontal_ ? left : top;
  const float extent = horizontal_ ? width : height;
  const float knobExtent = static_cast<float>(horizontal_ ? knob->width() : knob->height());
  float position;
  // With a track starting at 100, width 200 and knob 20: c = 190 stays, c = 50 pins to 100, and c
  // = 300 gives 100 + 200 - 20 = 280, the track's end.
  if (c >= start && c < start + trackLength_) {
    position = c;
  } else if (c < start) {
    position = start;
  } else {
    // The knob's far edge on the track's far edge (right - knob + 1, with
    // the track's right edge inclusive).
    position = start + extent - knobExtent;
  }
  if (horizontal_) {
    above_->setLeft(position);
  } else {
    above_->setTop(position);
  }
  addDirtyFlags(kDirtyContent);
  // The offset along the track maps onto the range from its minimum, so the
  // ends give exactly the minimum and the maximum.
  const double offset = static_cast<double>(position - start) * span_ / trackLength_;
  if (onSlide_) onSlide_(minimum_ + static_cast<int>(std::trunc(offset)));
}

}  // namespace velkora
