// CUISlider: a ready-made control for settings screens - a track image and a
// knob image that the player drags with the primary pointer button. The
// knob's position maps linearly onto an integer range, and every move while
// dragging reports the new value (the `slider` tag writes it into a
// variable).
//
//   auto slider = std::make_shared<CUISlider>(renderer, surfaces);
//   CUISlider::Setup setup;
//   setup["x"] = 100.0f;  setup["y"] = 40.0f;  setup["width"] = 0;
//   setup["background_path"] = std::string("track");  ...
//   setup["onslide"] = CUISlider::SlideCallback([](int v) { ... });
//   if (slider->setup(setup)) ...   // true on failure
//   stage.setAdditionalObject("ui.volume", slider);
//
// The slider reads the pointer from the current IPointerSource in its update
// pass. A press on the track starts a drag; moving onto the track with the
// button already held does not. Dragging past either end pins the knob
// there and reports the minimum or the maximum.
//
// Coordinates: the track's top-left is ("x", "y") in the slider's own
// space; the slider object itself sits at 0, 0 unless moved.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "display/layer_pair.h"

namespace velkora {

class CSurfaceBindings;
class CSurfaceManager;
class IGraphicsRenderer;
class ILayer;

class CUISlider : public CLayerPair {
 public:
  using SlideCallback = std::function<void(int)>;
  // "x", "y" (float); "width", "height" (int, presence picks the
  // orientation); "background_path", "controller_path" (std::string);
  // "var_min", "var_max", "var_now" (int); "onslide" (SlideCallback).
  using Setup = std::map<std::string, std::any>;

  CUISlider(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces);
  ~CUISlider() override;

  // Returns true on failure: a key missing or of the wrong type, an image
  // that does not load, or a range or track of no length (the value would
  // divide by zero).
  bool setup(const Setup& setup);

  bool isHorizontal() const { return horizontal_; }
  bool isDragging() const { return dragging_; }
  // The knob's top-left in the slider's space.
  float controllerLeft() const;
  float controllerTop() const;
  float trackLength() const { return trackLength_; }

  void onUpdate(const CMatrix2D& world, float alpha, uint32_t flags) override;

 private:
  std::shared_ptr<ILayer> makeLayer(const std::string& image);

  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::shared_ptr<CSurfaceManager> surfaces_;
  bool horizontal_ = true;
  float trackLength_ = 0;
  int minimum_ = 0;
  int span_ = 0;
  SlideCallback onSlide_;
  bool dragging_ = false;
  float last_ = 0;
  std::shared_ptr<CSurfaceBindings> bindings_;
};

}  // namespace velkora
