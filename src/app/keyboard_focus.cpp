#include "app/keyboard_focus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/layer.h"
#include "display/layer_set.h"
#include "display/velkora_layer.h"
#include "engine/layer_events.h"
#include "engine/velkora.h"
#include "input/key_codes.h"
#include "platform/input_source.h"
#include "render/stage.h"

namespace velkora {

const char CKeyboardFocus::kFrameObject[] = "~keyboard.focus";

namespace {

// The arrow keys besides the two the engine names.
constexpr int kVkLeft = 37;
constexpr int kVkRight = 39;

// The frame's lines, outside in (0xAARRGGBB), each one game pixel wide.
constexpr uint32_t kFrameLines[] = {0xFFFFFFFFu, 0xFF000000u};
constexpr int kFrameWidth = 2;

// A layer that takes clicks now: visible, with an enabled click handler,
// and an image.
bool takesClicks(const CLayer& layer) {
  return layer.getVisible() && layer.isHandlerEnabled(kLayerEventClick) && layer.getHandler(kLayerEventClick) &&
         layer.getSurface();
}

// The fore tree's clickable layers in drawing order.
void collectClickable(const CLayerSet& set, std::vector<const CLayer*>& out) {
  if (!set.getVisible()) return;
  if (auto* own = dynamic_cast<const CLayer*>(set.foreLayer().get())) {
    if (takesClicks(*own)) out.push_back(own);
  }
  for (const auto& child : set.foreChildren()) {
    if (auto* childSet = dynamic_cast<const CLayerSet*>(child.second.get())) collectClickable(*childSet, out);
  }
}

}  // namespace

CKeyboardFocus::CKeyboardFocus(CVelkora& engine, IInputSource& input) : engine_(engine), input_(input) {}

CKeyboardFocus::~CKeyboardFocus() = default;

std::vector<const CLayer*> CKeyboardFocus::clickableLayers(CStage& stage) {
  std::vector<const CLayer*> layers;
  collectClickable(*stage.root(), layers);
  return layers;
}

CKeyboardFocus::KeyResult CKeyboardFocus::onKeyDown(int virtualKey) {
  // Keyboard navigation belongs to a stop among clickable layers (a choice
  // of buttons); at a click wait Enter and the arrows keep their roles.
  if (!engine_.isStatus(STATUS::STOP) || engine_.layerEvents().isBlocked()) return kNotTaken;
  switch (virtualKey) {
    case kVkLeft:
    case kVkUp:
    case kVkRight:
    case kVkDown: {
      const std::vector<const CLayer*> layers = clickableLayers(engine_.stage());
      if (layers.empty()) return kNotTaken;
      const int count = static_cast<int>(layers.size());
      const int step = virtualKey == kVkLeft || virtualKey == kVkUp ? -1 : 1;
      if (layers != among_) focus_ = -1;
      focus_ = focus_ < 0 ? (step > 0 ? 0 : count - 1) : ((focus_ + step) % count + count) % count;
      among_ = layers;
      const CLayer& layer = *layers[focus_];
      // The world matrix ends in window pixels, as the pointer does.
      const TPoint<float> centre = layer.worldMatrix().transform(layer.getWidth() / 2, layer.getHeight() / 2);
      warpX_ = static_cast<int32_t>(centre.x);
      warpY_ = static_cast<int32_t>(centre.y);
      input_.warpCursor(warpX_, warpY_);
      showFrame(layer);
      return kMoved;
    }
    case kVkReturn:
      if (focus_ < 0) return kNotTaken;
      focus_ = -1;
      among_.clear();
      hideFrame();
      return kClick;
    default:
      return kNotTaken;
  }
}

void CKeyboardFocus::onPointerMoved(int x, int y) {
  if (x == warpX_ && y == warpY_) return;
  warpX_ = warpY_ = -1;
  hideFrame();
}

void CKeyboardFocus::afterFrame() {
  if (focus_ < 0) return;
  const bool stopped = engine_.isStatus(STATUS::STOP) && !engine_.layerEvents().isBlocked();
  if (!stopped || clickableLayers(engine_.stage()) != among_) {
    focus_ = -1;
    among_.clear();
    hideFrame();
    return;
  }
  // The layer may move (a tween) while it has the focus.
  if (frame_) showFrame(*among_[focus_]);
}

void CKeyboardFocus::hideFrame() {
  if (!frame_) return;
  frame_.reset();
  engine_.stage().removeAdditionalObject(kFrameObject);
  engine_.stage().requestRedraw();
}

void CKeyboardFocus::showFrame(const CLayer& layer) {
  CStage& stage = engine_.stage();
  // The layer's bounds in window pixels, then in game pixels (the frame is
  // drawn through the screen matrix like the game).
  const CMatrix2D& world = layer.worldMatrix();
  float left = 0, top = 0, right = 0, bottom = 0;
  for (int corner = 0; corner < 4; ++corner) {
    const TPoint<float> p = world.transform(corner & 1 ? layer.getWidth() : 0.0f, corner & 2 ? layer.getHeight() : 0.0f);
    if (corner == 0 || p.x < left) left = p.x;
    if (corner == 0 || p.x > right) right = p.x;
    if (corner == 0 || p.y < top) top = p.y;
    if (corner == 0 || p.y > bottom) bottom = p.y;
  }
  const CScreenFitting& fit = stage.fitting();
  const int x0 = static_cast<int>(std::floor((left - fit.offsetX()) / fit.scale() + 0.01f)) - kFrameWidth;
  const int y0 = static_cast<int>(std::floor((top - fit.offsetY()) / fit.scale() + 0.01f)) - kFrameWidth;
  const int x1 = static_cast<int>(std::ceil((right - fit.offsetX()) / fit.scale() - 0.01f)) + kFrameWidth;
  const int y1 = static_cast<int>(std::ceil((bottom - fit.offsetY()) / fit.scale() - 0.01f)) + kFrameWidth;
  const int width = x1 - x0, height = y1 - y0;
  if (width <= 2 * kFrameWidth || height <= 2 * kFrameWidth || width > 1 << 14 || height > 1 << 14) {
    hideFrame();
    return;
  }
  if (frame_ && frameLeft_ == x0 && frameTop_ == y0 && frameWidth_ == width && frameHeight_ == height) return;
  std::shared_ptr<ISurface> surface = stage.renderer().createSurface();
  if (!surface || surface->create(width, height, ISurface::PIXEL_A8R8G8B8)) {
    hideFrame();
    return;
  }
  surface->lock();
  surface->clear();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(surface->scanline(y));
    const int fromTop = std::min(y, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const int ring = std::min(fromTop, std::min(x, width - 1 - x));
      if (ring < kFrameWidth) row[x] = kFrameLines[ring];
    }
  }
  // The renderer's own kind of layer (the GPU renderer draws its own).
  std::shared_ptr<ILayer> frame = stage.renderer().createLayer();
  if (!frame) frame = std::make_shared<CLayer>(&stage.renderer());
  frame->setSurface(surface);
  frame->setLeft(static_cast<float>(x0));
  frame->setTop(static_cast<float>(y0));
  frame_ = frame;
  frameLeft_ = x0;
  frameTop_ = y0;
  frameWidth_ = width;
  frameHeight_ = height;
  stage.setAdditionalObject(kFrameObject, frame_);
  stage.requestRedraw();
}

}  // namespace velkora
