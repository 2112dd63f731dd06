/*
 * Plays a timed sequence of display objects: frames are keyed by milliseconds since the animation
 * started, with time 0 holding the first frame. A null frame stored at a time marks the end of a
 * cycle, and reaching it restarts from the first frame. advance() runs on both update and draw,
 * picks the frame for the current clock time, and the frame then draws with the layer's look
 * merged into its own.
 */
#include "display/animation_layer.h"

#include <algorithm>

#include "platform/clock.h"

namespace velkora {

CAnimationLayer::CAnimationLayer(Clock clock) : clock_(std::move(clock)) {}

std::shared_ptr<IDisplayObject> CAnimationLayer::clone(bool withState) const {
  // A stateless clone keeps only the clock: it has no frames, and getWidth/getHeight report 0.
  if (!withState) return std::make_shared<CAnimationLayer>(clock_);
  // The frames are shared: both pages show the same images, and their
  // bindings go when the last page holding them does.
  return std::shared_ptr<CAnimationLayer>(new CAnimationLayer(*this));
}

// An injected clock replaces the platform clock.
uint32_t CAnimationLayer::now() const { return clock_ ? clock_() : platform::clockMs(); }

std::shared_ptr<IDisplayObject> CAnimationLayer::currentFrame() const {
  auto it = frames_.find(current_);
  return it == frames_.end() ? nullptr : it->second;
}

std::shared_ptr<CSurfaceBindings> CAnimationLayer::frameResources(uint32_t time) const {
  auto it = resources_.find(time);
  return it == resources_.end() ? nullptr : it->second;
}

float CAnimationLayer::getWidth() const {
  std::shared_ptr<IDisplayObject> frame = currentFrame();
  return frame ? frame->getWidth() : 0.0f;
}

float CAnimationLayer::getHeight() const {
  std::shared_ptr<IDisplayObject> frame = currentFrame();
  return frame ? frame->getHeight() : 0.0f;
}

float CAnimationLayer::getRight() const {
  const float width = getWidth();
  // A layer with no frame reports 0, not left-1. With left 10 and width 100, the right edge is
  // 109.
  return width != 0.0f ? getLeft() + width - 1.0f : 0.0f;
}

float CAnimationLayer::getBottom() const {
  const float height = getHeight();
  return height != 0.0f ? getTop() + height - 1.0f : 0.0f;
}

void CAnimationLayer::extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) {
  std::shared_ptr<IDisplayObject> frame = currentFrame();
  if (!frame) return;
  CMatrix2D m = matrix;
  if (!skipLocal) applyLocalTransform(m);
  frame->extendBounds(rect, m, false);
}

void CAnimationLayer::collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) {
  std::shared_ptr<IDisplayObject> frame = currentFrame();
  if (!frame) return;
  CMatrix2D m = matrix;
  if (!skipLocal) applyLocalTransform(m);
  frame->collectOutline(out, m, false);
}

void CAnimationLayer::clearHandledFlags() {
  CDisplayObject::clearHandledFlags();
  for (const auto& entry : frames_) {
    if (entry.second) entry.second->clearHandledFlags();
  }
}

// The frame's own mode, colour and flags are captured now, so applyLook can later merge them with
// the layer's settings. A null frame still gets a map entry and acts as the cycle marker.
void CAnimationLayer::store(uint32_t time, std::shared_ptr<IDisplayObject> frame,
                            std::shared_ptr<CSurfaceBindings> resources) {
  if (frame) {
    CLook look;
    look.layerMode = frame->getLayerMode();
    look.negative = frame->getNegative();
    look.grayscale = frame->getGrayscale();
    look.colorMultiply = frame->getColorMultiply();
    looks_[time] = look;
  } else {
    looks_.erase(time);
  }
  frames_[time] = std::move(frame);
  if (resources) {
    resources_[time] = std::move(resources);
  } else {
    resources_.erase(time);
  }
}

void CAnimationLayer::reset(std::shared_ptr<IDisplayObject> first, std::shared_ptr<CSurfaceBindings> resources) {
  // Puts the first frame at time 0. start_ 0 means the clock begins at the next advance, and
  // loops_ -1 never reaches 0, so cycles repeat without limit.
  frames_.clear();
  resources_.clear();
  looks_.clear();
  store(0, std::move(first), std::move(resources));
  start_ = 0;
  current_ = 0;
  loops_ = -1;
  shown_ = nullptr;
  addDirtyFlags(kDirtyContent);
}

void CAnimationLayer::addFrame(std::shared_ptr<IDisplayObject> frame, uint32_t time,
                               std::shared_ptr<CSurfaceBindings> resources) {
  // Time 0 belongs to the frame given to reset().
  if (time == 0) return;
  // Replacing the frame on show shows the new one.
  if (time == current_) addDirtyFlags(kDirtyContent);
  store(time, std::move(frame), std::move(resources));
}

bool CAnimationLayer::isRunning() const {
  // Only a real frame ahead of the current one counts. A loop marker alone does not, so this is
  // false on the last frame even while the animation still cycles.
  for (auto it = frames_.upper_bound(current_); it != frames_.end(); ++it) {
    if (it->second) return true;
  }
  return false;
}

void CAnimationLayer::advance() {
  const uint32_t time = now();
  if (start_ == 0) start_ = time;
  for (;;) {
    const bool fromFirst = !frames_.empty() && current_ == frames_.begin()->first;
    // The unsigned subtraction keeps elapsed correct across a wrap of the millisecond clock.
    const uint32_t elapsed = time - start_;
    bool restarted = false;
    for (auto it = frames_.upper_bound(current_); it != frames_.end() && it->first <= elapsed; ++it) {
      if (it->second) {
        current_ = it->first;
        addDirtyFlags(kDirtyContent);
        continue;
      }
      if (loops_ == 0) return;  // the last frame stays
      // From the first frame every cycle ends at this same marker, so whole
      // cycles that have passed are skipped at once (a long-hidden
      // animation must not spin through them one by one).
      uint32_t cycles = fromFirst ? elapsed / it->first : 1;
      // With a marker at 1000, starting from the first frame, and elapsed 3500, cycles is 3 and
      // start_ moves 3000 ahead, leaving elapsed 500. If loops_ were 2, only 2 cycles would be
      // skipped, leaving elapsed 1500; the marker is then hit again with loops_ 0, and the last
      // frame stays.
      if (loops_ > 0) {
        cycles = std::min<uint32_t>(cycles, static_cast<uint32_t>(loops_));
        loops_ -= static_cast<int>(cycles);
      }
      start_ += cycles * it->first;
      current_ = frames_.begin()->first;
      addDirtyFlags(kDirtyContent);
      restarted = true;
      break;
    }
    // After a restart the scan runs again, so frames already due in the new cycle are stepped
    // through in the same call.
    if (!restarted) return;
  }
}

void CAnimationLayer::applyLook(IDisplayObject& frame, uint32_t time) const {
  CLook own;
  auto it = looks_.find(time);
  if (it != looks_.end()) own = it->second;
  // A non-normal mode and a non-zero colour set on the layer override the frame's own values,
  // while negative and grayscale are on when either side sets them.
  frame.setLayerMode(getLayerMode() != kLayerModeNormal ? getLayerMode() : own.layerMode);
  frame.setNegative(getNegative() || own.negative);
  frame.setGrayscale(getGrayscale() || own.grayscale);
  frame.setColorMultiply(getColorMultiply() != 0 ? getColorMultiply() : own.colorMultiply);
}

void CAnimationLayer::onUpdate(const CMatrix2D& world, float alpha, uint32_t) {
  // Advancing here as well keeps update and draw on the same frame.
  advance();
  if (std::shared_ptr<IDisplayObject> frame = currentFrame()) frame->update(world, alpha);
}

void CAnimationLayer::onDraw(const CMatrix2D& world, float alpha, uint32_t flags) {
  advance();
  std::shared_ptr<IDisplayObject> frame = currentFrame();
  if (!frame) return;
  applyLook(*frame, current_);
  // A frame coming into view is drawn anew; the animation's own changes of
  // alpha, mode and content carry over to it.
  if (frame.get() != shown_) frame->addDirtyFlags(kDirtyContent);
  frame->addDirtyFlags(flags & (kDirtyAlpha | kDirtyContent | kDirtyLayerMode | kDirtyKeyColor | kDirtyVisible));
  // shown_ is used only to compare identity with the next frame drawn; it is never dereferenced.
  shown_ = frame.get();
  frame->draw(world, alpha);
}

}  // namespace velkora
