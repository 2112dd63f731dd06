// CGpuLayer: the layer kind of the GPU renderer. Everything but drawing is
// CLayer's; onDraw hands the layer to CGpuRenderer::drawLayer, which draws
// the surface as one textured quad through the pass its properties select.
#pragma once

#include <memory>

#include "display/layer.h"

namespace velkora {

class CGpuRenderer;

class CGpuLayer : public CLayer {
 public:
  explicit CGpuLayer(CGpuRenderer* renderer);
  ~CGpuLayer() override = default;

  std::shared_ptr<IDisplayObject> clone(bool withState) const override;
  void onDraw(const CMatrix2D& world, float alpha, uint32_t flags) override;

  // The colour key was applied to the surface's alpha (dirty bit 0x10).
  void keyHandled() { markHandled(kDirtyKeyColor); }

 protected:
  CGpuLayer(const CGpuLayer&) = default;

 private:
  CGpuRenderer* gpu_;
};

}  // namespace velkora
