/*
 * Keeps the texture bookkeeping of a memory bitmap. create() sizes the texture and marks memory as
 * newer, and the pixel-changing calls and lock() keep marking it. The destructor hands GL names
 * back through the shared resource list. Every read of the shared renderer, generation and
 * power-of-two setting is made under the resource mutex.
 */
#include "render/gpu_surface.h"

#include "render/gpu_renderer.h"

namespace velkora {

namespace {

// Doubles from 2 until p reaches size or kMaxSide, so 300 gives 512 and 1 gives 2.
int powerOfTwoAtLeast(int size) {
  int p = 2;
  while (p < size && p < CSurface::kMaxSide) p *= 2;
  return p;
}

}  // namespace

CGpuSurface::~CGpuSurface() {
  if (texture_ == 0 && framebuffer_ == 0) return;
  std::lock_guard<std::mutex> hold(resources_->mutex);
  // Names of a lost context died with it.
  if (generation_ != resources_->generation || !resources_->renderer) return;
  if (texture_) resources_->textures.push_back(texture_);
  if (framebuffer_) resources_->framebuffers.push_back(framebuffer_);
}

bool CGpuSurface::create(int width, int height, int pixelBits, uint32_t flags) {
  const bool failed = CSurface::create(width, height, pixelBits, flags);
  bool powerOfTwo = false;
  {
    std::lock_guard<std::mutex> hold(resources_->mutex);
    powerOfTwo = resources_->powerOfTwo;
  }
  // The texture is sized from width() after the base create, so an empty surface keeps a texture
  // side of 0.
  textureWidth_ = powerOfTwo && this->width() > 0 ? powerOfTwoAtLeast(this->width()) : this->width();
  textureHeight_ = powerOfTwo && this->height() > 0 ? powerOfTwoAtLeast(this->height()) : this->height();
  memoryChanged_ = true;
  gpuChanged_ = false;
  keyedAlpha_ = false;
  return failed;
}

void CGpuSurface::markChanged() {
  memoryChanged_ = true;
  gpuChanged_ = false;
}

void CGpuSurface::lock() {
  // Reading back happens only when the texture holds drawing newer than memory, and never through
  // a renderer of an older generation.
  if (isRenderTarget() && gpuChanged_) {
    CGpuRenderer* renderer = nullptr;
    {
      std::lock_guard<std::mutex> hold(resources_->mutex);
      if (generation_ == resources_->generation) renderer = resources_->renderer;
    }
    if (renderer) renderer->readBack(*this);
  }
  markChanged();
}

void CGpuSurface::fill(uint32_t value) {
  CSurface::fill(value);
  markChanged();
}

void CGpuSurface::clear() {
  CSurface::clear();
  markChanged();
}

void CGpuSurface::finishLoading() {
  if (!isRenderTarget()) markChanged();
}

}  // namespace velkora
