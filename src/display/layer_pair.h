// CLayerPair: a display object drawn as two renderer layers in its own
// space, one over the other (a movie over its black backdrop, a slider's
// knob over its track). The layers' dirty flags count as the object's, so
// power saving sees a new movie frame or a moved knob.
#pragma once

#include <memory>

#include "display/display_object.h"
#include "display/layer.h"

namespace velkora {

class CLayerPair : public CDisplayObject {
 public:
  CLayerPair() = default;
  CLayerPair(std::shared_ptr<ILayer> below, std::shared_ptr<ILayer> above)
      : below_(std::move(below)), above_(std::move(above)) {}

  uint32_t getDirtyFlags() const override {
    uint32_t flags = CDisplayObject::getDirtyFlags();
    if (below_) flags |= below_->getDirtyFlags();
    if (above_) flags |= above_->getDirtyFlags();
    return flags;
  }
  void clearHandledFlags() override {
    CDisplayObject::clearHandledFlags();
    if (below_) below_->clearHandledFlags();
    if (above_) above_->clearHandledFlags();
  }
  // Both layers, below first, with this object's changes passed on.
  void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override {
    if (!below_ || !above_) return;
    below_->addDirtyFlags(flags);
    above_->addDirtyFlags(flags);
    below_->draw(world, alpha);
    above_->draw(world, alpha);
  }

 protected:
  // Null until set; an object without both draws nothing.
  std::shared_ptr<ILayer> below_;
  std::shared_ptr<ILayer> above_;
};

}  // namespace velkora
