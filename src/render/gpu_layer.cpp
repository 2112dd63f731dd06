/*
 * Ties CLayer to the GPU renderer: onDraw forwards to drawLayer, and clone gets a fresh layer from
 * it or copies this one and registers the copy.
 */
#include "render/gpu_layer.h"

#include "render/gpu_renderer.h"

namespace velkora {

CGpuLayer::CGpuLayer(CGpuRenderer* renderer) : CLayer(renderer), gpu_(renderer) {}

std::shared_ptr<IDisplayObject> CGpuLayer::clone(bool withState) const {
  if (!withState) return gpu_->createLayer();
  auto copy = std::shared_ptr<CGpuLayer>(new CGpuLayer(*this));
  gpu_->adoptLayer(copy);
  return copy;
}

void CGpuLayer::onDraw(const CMatrix2D& world, float alpha, uint32_t flags) { gpu_->drawLayer(*this, world, alpha, flags); }

}  // namespace velkora
