// CAnimationLayer: a frame animation - a timeline of display objects, each
// shown from its start time on, closed by an end marker after which the
// animation loops or stops.
//
// The animation is the page object of an engine layer of kind content
// (CLayerSet::KIND_CONTENT), so it moves, fades, flips and tweens like any
// layer; each frame is a renderer layer with its own position and transform
// inside the animation.
//
//   auto anim = std::make_shared<CAnimationLayer>();
//   anim->reset(frame0);                  // at 0 ms
//   anim->addFrame(frame1, 100);
//   anim->addFrame(nullptr, 300);         // end marker: the cycle is 300 ms
//   anim->setLoopCount(1);                // play twice, then keep the last frame
//   layer = std::make_shared<CVelkoraLayer>(renderer, surfaces, CLayerSet::KIND_CONTENT, anim);
//
// Time runs from the animation's first pass (update or draw), not from its
// creation: each pass first advances to the frame whose time has come (a
// slow frame skips the frames it missed) and then passes the current frame
// this node's world matrix and alpha. A cycle restarts exactly at the end
// marker's time (start += marker time), so looping does not drift with the
// frame rate. Times are unsigned milliseconds of the clock given at
// construction (the process-wide clock by default).
//
// Frames may come with resources they keep alive (the surface-manager
// bindings of their images, released when the last holder of the frame
// goes; clones of the animation share them).
//
// Frames draw with the animation's layer mode and colour filters where the
// animation sets them (lyprop on the layer), else with their own.
//
// Width and height are the current frame's, so a listing of the layer shows
// the size of what is shown; bounds and outlines are the current frame's
// under the animation's transform.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "display/display_object.h"
#include "render/surface_bindings.h"

namespace velkora {

class CAnimationLayer : public CDisplayObject {
 public:
  // Start time (ms since the animation start) -> frame; a null frame is the
  // end marker.
  using FrameMap = std::map<uint32_t, std::shared_ptr<IDisplayObject>>;
  using Clock = std::function<uint32_t()>;

  // Without a clock the process-wide millisecond clock is read.
  explicit CAnimationLayer(Clock clock = nullptr);
  ~CAnimationLayer() override = default;

  std::shared_ptr<IDisplayObject> clone(bool withState) const override;

  float getRight() const override;
  float getBottom() const override;
  float getWidth() const override;
  float getHeight() const override;
  void extendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool skipLocal) override;
  void collectOutline(TPolygonList& out, const CMatrix2D& matrix, bool skipLocal) override;
  // This node's flags and every frame's.
  void clearHandledFlags() override;

  // Clears every frame and stores first at time 0; the start time, the
  // current frame and the loop count (-1) start over. Raises kDirtyContent.
  void reset(std::shared_ptr<IDisplayObject> first, std::shared_ptr<CSurfaceBindings> resources = nullptr);
  // Stores a frame (null: the end marker) at time, replacing what was there.
  // Time 0 belongs to the first frame and is ignored.
  void addFrame(std::shared_ptr<IDisplayObject> frame, uint32_t time,
                std::shared_ptr<CSurfaceBindings> resources = nullptr);
  // A frame with an object follows the current one.
  bool isRunning() const;
  // -1 repeats forever, 0 plays once, n repeats n more times.
  void setLoopCount(int count) { loops_ = count; }
  int loopCount() const { return loops_; }
  const FrameMap& frames() const { return frames_; }
  // Moves the current frame to the one whose time has come (see the file
  // comment). The first call starts the clock.
  void advance();

  uint32_t startTime() const { return start_; }
  uint32_t currentTime() const { return current_; }
  // The current frame's object (null when there is none).
  std::shared_ptr<IDisplayObject> currentFrame() const;
  // What the frame at time keeps alive (null when nothing).
  std::shared_ptr<CSurfaceBindings> frameResources(uint32_t time) const;

  void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;
  void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;

 private:
  // A frame's own layer mode and filters, as it was added.
  struct CLook {
    int layerMode = kLayerModeNormal;
    bool negative = false;
    bool grayscale = false;
    uint32_t colorMultiply = 0;
  };

  CAnimationLayer(const CAnimationLayer&) = default;
  uint32_t now() const;
  void store(uint32_t time, std::shared_ptr<IDisplayObject> frame, std::shared_ptr<CSurfaceBindings> resources);
  // Gives the frame about to be drawn the animation's mode and filters.
  void applyLook(IDisplayObject& frame, uint32_t time) const;

  Clock clock_;
  FrameMap frames_;
  std::map<uint32_t, std::shared_ptr<CSurfaceBindings>> resources_;
  std::map<uint32_t, CLook> looks_;
  // The frame shown by the last pass, so a new one gets its content marked.
  const IDisplayObject* shown_ = nullptr;
  uint32_t start_ = 0;  // 0 = not started
  uint32_t current_ = 0;
  int loops_ = -1;
};

}  // namespace velkora
