// CGpuSurface: a memory bitmap with a GL texture beside it, the surface
// kind of the GPU renderer.
//
// The pixels in memory are the master copy of an image: loaders, pixel
// operations and text fill them from any thread (the surface loader thread
// too), and lock() marks them changed. The texture is made and filled only
// on the engine thread, lazily, by the renderer when the surface is first
// drawn after a change (CGpuRenderer::bindTexture), so GL is never touched
// off its thread.
//
// A render target (FLAG_RENDER_TARGET) is the other way round: the renderer
// draws into its texture through a framebuffer object, and the memory copy
// is brought up to date only when someone locks it (read back from the GPU,
// engine thread only).
//
// The texture has the image's size, or the next powers of two when the
// driver needs them; the padding column and row then repeat the image's
// edge (the memory copy keeps the image's size: scanline() reaches rows
// below height() only on plain bitmaps).
//
// GL names are given back through the renderer's shared resource list (a
// surface may die on the loader thread); a texture made before a lost
// context is stale and made again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/surface.h"

namespace velkora {

class CGpuRenderer;

// What surfaces share with their renderer: GL names to delete on the GL
// thread, and the renderer while it lives.
struct CGpuResources {
  std::mutex mutex;
  CGpuRenderer* renderer = nullptr;  // null once the renderer is gone
  uint64_t generation = 1;           // raised when the context was made again
  std::vector<unsigned int> textures;
  std::vector<unsigned int> framebuffers;
  bool powerOfTwo = false;           // the driver needs power-of-two textures
};

class CGpuSurface : public CSurface {
 public:
  explicit CGpuSurface(std::shared_ptr<CGpuResources> resources) : resources_(std::move(resources)) {}
  ~CGpuSurface() override;

  bool create(int width, int height, int pixelBits = PIXEL_A8R8G8B8, uint32_t flags = 0) override;
  int textureWidth() const override { return textureWidth_; }
  int textureHeight() const override { return textureHeight_; }
  // Plain bitmaps: the pixels may change now (the texture is filled again
  // before the next draw). Render targets: the drawn picture is read back
  // into memory first (engine thread).
  void lock() override;
  void fill(uint32_t value) override;
  void clear() override;
  // Nothing to duplicate in memory: the texture's padding is filled at
  // upload. A render target's picture is the texture's.
  void finishLoading() override;

  bool isRenderTarget() const { return (flags() & FLAG_RENDER_TARGET) != 0; }
  // The texture holds colour-key alpha: a surface without an alpha channel
  // is uploaded with its fourth byte as alpha from now on.
  void setKeyedAlpha() { keyedAlpha_ = true; }
  bool keyedAlpha() const { return keyedAlpha_; }

 private:
  friend class CGpuRenderer;
  void markChanged();

  std::shared_ptr<CGpuResources> resources_;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  // GL side, engine thread only.
  unsigned int texture_ = 0;
  unsigned int framebuffer_ = 0;
  uint64_t generation_ = 0;
  int uploadedWidth_ = 0;
  int uploadedHeight_ = 0;
  int uploadedFormat_ = -1;
  // Memory newer than the texture (set from any thread).
  bool memoryChanged_ = true;
  // Render target: the texture newer than memory.
  bool gpuChanged_ = false;
  bool keyedAlpha_ = false;
};

}  // namespace velkora
