/*
 * Drives OpenGL for the engine: it makes the context and compiles every pass program once, keeps
 * the screen as a texture behind a framebuffer, and draws each layer as one textured quad into the
 * current target. Surfaces share a CGpuResources block with the renderer under its mutex; names
 * queued in its lists are freed by beginFrame on the engine thread, and its generation counter
 * tells bindTexture which textures belong to a lost context. A frame runs beginFrame (recovering a
 * lost context first), then layer draws through drawLayer, then endFrame, which copies the screen
 * texture to the window and swaps. Every bool-returning step answers true on failure.
 */
#include "render/gpu_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "display/layer.h"
#include "platform/gl_context.h"
#include "render/gpu_layer.h"
#include "render/gpu_surface.h"

namespace velkora {

namespace {

// Texture units: the back texture, the layer, its mask.
constexpr int kUnitBack = 0;
// The same numbers are written into each program's textureBack, textureFore and textureMask
// samplers at link time, so binding a texture to its unit is all a draw needs.
constexpr int kUnitFore = 1;
constexpr int kUnitMask = 2;

// Attribute slots of the vertex shader.
constexpr int kAttribPosition = 0;
// Bound to the attribute names before each link, so every program, the present one included, reads
// the quad from the same slots that makeContext enables once.
constexpr int kAttribTexCoord0 = 1;
constexpr int kAttribTexCoord1 = 2;

// Test overrides of fragment sources by pass index, shared by all renderers in the process;
// compilePrograms reads them on every compile.
std::map<int, std::string>& brokenPasses() {
  static std::map<int, std::string> passes;
  return passes;
}

// Unknown factor values fall back to GL_ONE.
GLenum glFactor(int factor) {
  switch (factor) {
    case kGpuZero: return GL_ZERO;
    case kGpuOne: return GL_ONE;
    case kGpuSrcAlpha: return GL_SRC_ALPHA;
    case kGpuInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kGpuSrcColor: return GL_SRC_COLOR;
    case kGpuInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

// The first line of a compiler log, for the one line that says why.
std::string firstLine(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

// Surfaces made by createSurface hold the same resources block; its back pointer is set here and
// cleared in the destructor.
CGpuRenderer::CGpuRenderer(int headlessWidth, int headlessHeight)
    : headlessWidth_(headlessWidth), headlessHeight_(headlessHeight), resources_(std::make_shared<CGpuResources>()) {
  resources_->renderer = this;
}

CGpuRenderer::~CGpuRenderer() {
  {
    // Cleared under the mutex that surfaces share; the queued names are dropped rather than
    // deleted, since releasing the context below frees what it made.
    std::lock_guard<std::mutex> hold(resources_->mutex);
    resources_->renderer = nullptr;
    resources_->textures.clear();
    resources_->framebuffers.clear();
  }
  // The context is made current before the screen and target are released, and is itself released
  // last.
  if (context_) context_->makeCurrent();
  target_.reset();
  screen_.reset();
  context_.reset();
}

void CGpuRenderer::setBrokenPassForTest(int index, const std::string& source) {
  // An empty source removes the override, so the pass compiles from its template again.
  if (source.empty()) {
    brokenPasses().erase(index);
  } else {
    brokenPasses()[index] = source;
  }
}

void CGpuRenderer::setPowerOfTwoForTest(bool on) {
  // Under the shared lock, as every other access to the resources block.
  std::lock_guard<std::mutex> hold(resources_->mutex);
  resources_->powerOfTwo = on;
}

void CGpuRenderer::finish() {
  if (context_ && !lost_) context_->gl().Finish();
}

std::string CGpuRenderer::description() const { return context_ ? context_->description() : std::string(); }

bool CGpuRenderer::init(IRenderWindow* window) {
  window_ = window;
  int w = 0, h = 0;
  renderAreaOf(window, headlessWidth_, headlessHeight_, w, h);
  // A zero-sized area is a failure, reported before any context is made.
  if (w <= 0 || h <= 0) {
    failure_ = "the window has no client area";
    return true;
  }
  // The context and programs are made on the first call only (or after a failed one); later calls
  // reuse them and make only the screen texture again, at the new size.
  if (!context_ && makeContext()) return true;
  context_->makeCurrent();
  width_ = w;
  height_ = h;
  return makeScreen();
}

bool CGpuRenderer::makeContext() {
  // A null native handle asks the platform layer for an offscreen context.
  void* native = window_ ? window_->nativeHandle() : nullptr;
  std::string why;
  context_ = platform::CGlContext::create(native, why);
  if (!context_) {
    failure_ = why;
    return true;
  }
  // Failing programs drop the context too, so the next init starts from nothing; failure_ names
  // the first pass that failed.
  if (compilePrograms()) {
    context_.reset();
    return true;
  }
  context_->setVsync(true);
  const auto& gl = context_->gl();
  // Starting state: ordinary alpha blending, which setBlend changes per draw and endFrame switches
  // off and on around the present.
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  // Byte alignment, so rows of any width upload and read back without GL expecting padding: an A8
  // row 3 pixels wide is 3 bytes, not 4.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // All programs share the three slots, so they stay enabled for the context's whole life.
  gl.EnableVertexAttribArray(kAttribPosition);
  gl.EnableVertexAttribArray(kAttribTexCoord0);
  gl.EnableVertexAttribArray(kAttribTexCoord1);
  return false;
}

bool CGpuRenderer::compilePrograms() {
  const auto& gl = context_->gl();
  // Compiles one shader; on failure it keeps the first log line in log and returns 0, which no
  // created shader has.
  auto compile = [&](GLenum kind, const std::string& source, std::string& log) -> GLuint {
    GLuint shader = gl.CreateShader(kind);
    const char* text = source.c_str();
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      // Zero-filled and read one byte short, so the log is always terminated for firstLine.
      char buffer[1024] = {0};
      gl.GetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
      log = firstLine(buffer);
      gl.DeleteShader(shader);
      return 0;
    }
    return shader;
  };
  std::string log;
  // One vertex shader serves every program; it is attached to each and deleted at the end, which
  // GL defers while programs still hold it.
  const GLuint vertex = compile(GL_VERTEX_SHADER, gpuVertexShader(), log);
  if (!vertex) {
    failure_ = "the vertex program does not compile: " + log;
    return true;
  }
  // Returns true on failure like the other steps; on success fills out with the program and its
  // uniform locations.
  auto link = [&](const std::string& fragmentSource, SProgram& out, const std::string& name) {
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fragment) {
      failure_ = "the program " + name + " does not compile: " + log;
      return true;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    // Attribute locations take effect only at link, so they are bound before LinkProgram.
    gl.BindAttribLocation(program, kAttribPosition, "position");
    gl.BindAttribLocation(program, kAttribTexCoord0, "texCoord0");
    gl.BindAttribLocation(program, kAttribTexCoord1, "texCoord1");
    gl.LinkProgram(program);
    gl.DeleteShader(fragment);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buffer[1024] = {0};
      gl.GetProgramInfoLog(program, sizeof buffer - 1, nullptr, buffer);
      failure_ = "the program " + name + " does not link: " + firstLine(buffer);
      gl.DeleteProgram(program);
      return true;
    }
    out.id = program;
    // Sampler units are program state, so setting them once here lasts for every later draw with
    // this program.
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "textureBack"), kUnitBack);
    gl.Uniform1i(gl.GetUniformLocation(program, "textureFore"), kUnitFore);
    gl.Uniform1i(gl.GetUniformLocation(program, "textureMask"), kUnitMask);
    // A uniform the pass's source leaves out gives -1, and GL ignores uniform calls on -1, so
    // drawLayer can set all five for every pass.
    out.viewSize = gl.GetUniformLocation(program, "viewSize");
    out.alpha = gl.GetUniformLocation(program, "alpha");
    out.colorMultiply = gl.GetUniformLocation(program, "colorMultiply");
    out.vague = gl.GetUniformLocation(program, "maskTransitionVague");
    out.step = gl.GetUniformLocation(program, "maskTransitionStep");
    return false;
  };
  bool failed = false;
  // Stops at the first failing pass; an override from setBrokenPassForTest replaces the generated
  // source for its index.
  for (int i = 0; i < kGpuPassCount && !failed; ++i) {
    auto broken = brokenPasses().find(i);
    const std::string source = broken != brokenPasses().end() ? broken->second : gpuFragmentShader(i);
    failed = link(source, programs_[i], gpuPassName(gpuPassOf(i)));
  }
  // The present program links last, with the same vertex shader and attribute slots.
  if (!failed) failed = link(gpuPresentFragmentShader(), present_, "present");
  gl.DeleteShader(vertex);
  return failed;
}

bool CGpuRenderer::makeScreen() {
  // Any previous screen is released when this assignment replaces it; bindTarget leaves the new
  // screen's framebuffer bound for the clear below.
  screen_ = std::make_shared<CGpuSurface>(resources_);
  if (screen_->create(width_, height_, ISurface::PIXEL_X8R8G8B8, ISurface::FLAG_RENDER_TARGET) ||
      bindTarget(*screen_)) {
    failure_ = "no screen texture of " + std::to_string(width_) + "x" + std::to_string(height_);
    screen_.reset();
    return true;
  }
  const auto& gl = context_->gl();
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  return false;
}

void CGpuRenderer::deletePending() {
  // Names queued in the resources block for deletion are taken under the lock and deleted outside
  // it.
  std::vector<unsigned int> textures, framebuffers;
  {
    std::lock_guard<std::mutex> hold(resources_->mutex);
    textures.swap(resources_->textures);
    framebuffers.swap(resources_->framebuffers);
  }
  // Without a context the taken names are dropped.
  if (!context_) return;
  const auto& gl = context_->gl();
  // Framebuffers go before the textures attached to them.
  if (!framebuffers.empty()) gl.DeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
  if (!textures.empty()) gl.DeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
}

void CGpuRenderer::loseContextForTest() {
  // The screen and context go as in a driver reset; lost_ makes the next beginFrame call recover.
  if (context_) context_->makeCurrent();
  screen_.reset();
  context_.reset();
  lost_ = true;
}

void CGpuRenderer::recover() {
  {
    std::lock_guard<std::mutex> hold(resources_->mutex);
    // A new generation marks every surface's texture stale, so bindTexture makes a fresh one
    // without deleting the old name, which belonged to the lost context; the queued names belonged
    // to it too.
    ++resources_->generation;
    resources_->textures.clear();
    resources_->framebuffers.clear();
  }
  screen_.reset();
  context_.reset();
  // The back texture belonged to the lost context as well; zero makes drawLayer create it again.
  backTexture_ = backWidth_ = backHeight_ = 0;
  // On failure lost_ stays true, so each later beginFrame tries again.
  if (makeContext() || makeScreen()) return;
  // Every texture is refilled from memory at its next use; the pictures of
  // render targets are gone: their layers draw them again.
  for (const auto& weak : layers_) {
    if (auto layer = weak.lock()) layer->addDirtyFlags(kDirtyContent);
  }
  lost_ = false;
  deviceReset_ = true;
}

bool CGpuRenderer::takeDeviceReset() {
  // True once per recovery; reading the flag clears it.
  const bool reset = deviceReset_;
  deviceReset_ = false;
  return reset;
}

bool CGpuRenderer::beginFrame() {
  if (context_) {
    context_->makeCurrent();
    const auto& gl = context_->gl();
    // The reset query is optional: its entry point may be null, and then only loseContextForTest
    // marks the context lost.
    if (gl.GetGraphicsResetStatus && gl.GetGraphicsResetStatus() != GL_NO_ERROR) lost_ = true;
  }
  if (lost_) recover();
  // True means no frame can be drawn: still lost, or never initialised.
  if (lost_ || !context_ || !screen_) return true;
  // Done with the context current, which the calls above made.
  deletePending();
  return false;
}

void CGpuRenderer::endFrame() {
  // Headless (no native handle) there is no window to show the screen in; frames stay in the
  // screen texture for captureScreen.
  if (!context_ || lost_ || !screen_) return;
  if (!window_ || !window_->nativeHandle()) return;
  const auto& gl = context_->gl();
  int dw = 0, dh = 0;
  context_->drawableSize(dw, dh);
  if (dw <= 0 || dh <= 0) return;
  // Framebuffer 0 is the window; the screen texture is scaled to the drawable size, which can
  // differ from width_ and height_.
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.Viewport(0, 0, dw, dh);
  // Blending off, so the screen's pixels replace the window's whatever their alpha; it is switched
  // on again after the swap.
  gl.Disable(GL_BLEND);
  gl.UseProgram(present_.id);
  gl.Uniform2f(present_.viewSize, static_cast<float>(dw), static_cast<float>(dh));
  bindTexture(*screen_, kUnitFore);
  // The picture fills only width_ by height_ texels of a possibly padded texture: 640 wide in a
  // 1024 texture gives u = 0.625.
  const float u = static_cast<float>(width_) / screen_->textureWidth();
  const float v = static_cast<float>(height_) / screen_->textureHeight();
  const float fw = static_cast<float>(dw), fh = static_cast<float>(dh);
  // Window row 0 is at the bottom: the image's last row goes there.
  const float vertices[4][6] = {
      {0, 0, 0, 0, 0, v}, {fw, 0, 0, 0, u, v}, {fw, fh, 0, 0, u, 0}, {0, fh, 0, 0, 0, 0}};
  // Each vertex is six floats: position, back coordinates (zero here), layer coordinates.
  gl.VertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, sizeof vertices[0], &vertices[0][0]);
  gl.VertexAttribPointer(kAttribTexCoord0, 2, GL_FLOAT, GL_FALSE, sizeof vertices[0], &vertices[0][2]);
  gl.VertexAttribPointer(kAttribTexCoord1, 2, GL_FLOAT, GL_FALSE, sizeof vertices[0], &vertices[0][4]);
  gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
  context_->swapBuffers();
  gl.Enable(GL_BLEND);
}

bool CGpuRenderer::bindTexture(CGpuSurface& surface, int unit) {
  // Fails for a surface with no pixels or without a context.
  if (!context_ || surface.width() <= 0 || surface.height() <= 0) return true;
  const auto& gl = context_->gl();
  gl.ActiveTexture(GL_TEXTURE0 + unit);
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> hold(resources_->mutex);
    generation = resources_->generation;
  }
  // An X8R8G8B8 surface whose colour key was applied carries alpha, so it is uploaded as A8R8G8B8;
  // the changed format forces a new texture.
  const int format = surface.pixelBits() == ISurface::PIXEL_X8R8G8B8 && surface.keyedAlpha()
                         ? ISurface::PIXEL_A8R8G8B8
                         : surface.pixelBits();
  const bool stale = surface.generation_ != generation;
  // A new texture is made when there is none, when it belongs to an earlier context, or when its
  // size or format no longer matches the surface.
  if (surface.texture_ == 0 || stale || surface.uploadedWidth_ != surface.textureWidth() ||
      surface.uploadedHeight_ != surface.textureHeight() || surface.uploadedFormat_ != format) {
    // Names from a lost context are not deleted: they were never this context's.
    if (!stale) {
      if (surface.framebuffer_) gl.DeleteFramebuffers(1, &surface.framebuffer_);
      if (surface.texture_) gl.DeleteTextures(1, &surface.texture_);
    }
    surface.framebuffer_ = 0;
    surface.texture_ = 0;
    gl.GenTextures(1, &surface.texture_);
    gl.BindTexture(GL_TEXTURE_2D, surface.texture_);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A8 becomes an alpha texture, X8R8G8B8 opaque RGB, everything else RGBA; 32-bit pixels are
    // read as bytes in B, G, R, A order.
    const GLint internal = format == ISurface::PIXEL_A8 ? GL_ALPHA8 : format == ISurface::PIXEL_X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
    const GLenum layout = format == ISurface::PIXEL_A8 ? GL_ALPHA : GL_BGRA;
    // Storage only; the pixels follow through the memoryChanged_ path below.
    gl.TexImage2D(GL_TEXTURE_2D, 0, internal, surface.textureWidth(), surface.textureHeight(), 0, layout,
                  GL_UNSIGNED_BYTE, nullptr);
    surface.generation_ = generation;
    surface.uploadedWidth_ = surface.textureWidth();
    surface.uploadedHeight_ = surface.textureHeight();
    surface.uploadedFormat_ = format;
    // A render target made again has lost its picture: what memory holds
    // is the best there is.
    surface.memoryChanged_ = true;
    // The GPU now holds nothing newer than memory, so no read-back is due.
    surface.gpuChanged_ = false;
  } else {
    gl.BindTexture(GL_TEXTURE_2D, surface.texture_);
  }
  if (surface.memoryChanged_) {
    const GLenum layout = surface.pixelBits() == ISurface::PIXEL_A8 ? GL_ALPHA : GL_BGRA;
    const int w = surface.width();
    const int h = surface.height();
    const int bpp = surface.bytesPerPixel();
    // Copies width by height texels at the origin straight from scanline(0), so the memory rows
    // must lie back to back with no padding.
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, layout, GL_UNSIGNED_BYTE, surface.CSurface::scanline(0));
    // Power-of-two padding repeats the last column and row, so that
    // filtering at the edge never blends in what lies beyond.
    if (surface.textureWidth() > w) {
      // Gathers the last pixel of every row: 100x60 in a 128x64 texture fills column 100, which
      // linear filtering reaches at the right edge.
      std::vector<uint8_t> column(static_cast<size_t>(h) * bpp);
      for (int y = 0; y < h; ++y) std::memcpy(&column[static_cast<size_t>(y) * bpp], surface.CSurface::scanline(y) + (w - 1) * bpp, bpp);
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, w, 0, 1, h, layout, GL_UNSIGNED_BYTE, column.data());
    }
    if (surface.textureHeight() > h) {
      // The last image row, repeated once at row h.
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, h, w, 1, layout, GL_UNSIGNED_BYTE, surface.CSurface::scanline(h - 1));
    }
    surface.memoryChanged_ = false;
  }
  return false;
}

bool CGpuRenderer::bindTarget(CGpuSurface& surface) {
  // The target's own texture is made or refilled first, on the back unit, since the framebuffer
  // attaches it.
  if (bindTexture(surface, kUnitBack)) return true;
  const auto& gl = context_->gl();
  if (surface.framebuffer_ == 0) {
    gl.GenFramebuffers(1, &surface.framebuffer_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface.texture_, 0);
    // An incomplete framebuffer leaves the window's framebuffer bound and fails the call.
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
      return true;
    }
  } else {
    gl.BindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer_);
  }
  // The viewport covers the surface's pixels, not its padded texture, so positions are in target
  // pixels.
  gl.Viewport(0, 0, surface.width(), surface.height());
  // Marks the GPU picture as newer than memory; readBack clears it.
  surface.gpuChanged_ = true;
  return false;
}

CGpuSurface* CGpuRenderer::useTarget() {
  if (!context_ || lost_) return nullptr;
  // No render target set means the screen; a target that is not a CGpuSurface gives null and
  // nothing is drawn.
  CGpuSurface* target = target_ ? dynamic_cast<CGpuSurface*>(target_.get()) : screen_.get();
  if (!target || bindTarget(*target)) return nullptr;
  return target;
}

void CGpuRenderer::setRenderTarget(const std::shared_ptr<ISurface>& target) { target_ = target; }

void CGpuRenderer::clear() {
  // Clears the current target, screen or render target, to transparent black.
  if (context_) context_->makeCurrent();
  if (!useTarget()) return;
  const auto& gl = context_->gl();
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
}

void CGpuRenderer::setBlend(const SGpuBlendChoice& choice) {
  // keepState leaves both the enable bit and the factors as the previous draw set them.
  if (choice.keepState) return;
  const auto& gl = context_->gl();
  if (!choice.blending) {
    gl.Disable(GL_BLEND);
    return;
  }
  gl.Enable(GL_BLEND);
  gl.BlendFunc(glFactor(choice.source), glFactor(choice.destination));
}

void CGpuRenderer::drawLayer(CGpuLayer& layer, const CMatrix2D& world, float alpha, uint32_t flags) {
  CGpuSurface* target = useTarget();
  if (!target) return;
  const auto& gl = context_->gl();
  // A pending clear is applied to a render target just before its first draw and then dropped; on
  // the screen it stays pending.
  if (clearPending_ != 0 && target_) {
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    clearPending_ = 0;
  }
  // The raw pointer below stays valid only while this shared pointer holds the surface, until the
  // draw ends.
  const std::shared_ptr<ISurface> surfaceHeld = layer.getSurface();
  auto* surface = dynamic_cast<CGpuSurface*>(surfaceHeld.get());
  if (!surface || surface->width() <= 0 || surface->height() <= 0) return;
  // Alpha-only images show only through other layers (masks, rules), as
  // with the software renderer.
  if (surface->pixelBits() == ISurface::PIXEL_A8) return;
  const int mode = layer.getLayerMode();
  // Runs only when the flags carry the key-colour bit and the layer is in colour-key mode;
  // keyHandled reports the work done.
  if ((flags & kDirtyKeyColor) && mode == kLayerModeColorKey) {
    // Key-coloured pixels become transparent, all others opaque.
    const uint32_t key = layer.getKeyColor() & 0xFFFFFFu;
    surface->lock();
    for (int y = 0; y < surface->height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(surface->CSurface::scanline(y));
      for (int x = 0; x < surface->width(); ++x) {
        uint32_t p;
        std::memcpy(&p, row + x, 4);
        p = (p & 0xFFFFFFu) | ((p & 0xFFFFFFu) == key ? 0u : 0xFF000000u);
        std::memcpy(row + x, &p, 4);
      }
    }
    // The surface now carries alpha, which bindTexture uploads as A8R8G8B8.
    surface->setKeyedAlpha();
    layer.keyHandled();
  }
  // As the software renderer: a layer whose alpha rounds to 0 of 255 draws
  // nothing.
  if (!(std::floor(alpha * 255.0f + 0.5f) >= 1.0f)) return;

  const TRect<float> clip = layer.getClip();
  // A clip with zero width or height means the whole surface; sx and sy are where the drawn part
  // starts in the surface.
  const bool clipped = clip.width() > 0 && clip.height() > 0;
  const float sx = clipped ? clip.left() : 0.0f;
  const float sy = clipped ? clip.top() : 0.0f;
  const float sw = clipped ? clip.width() : static_cast<float>(surface->width());
  const float sh = clipped ? clip.height() : static_cast<float>(surface->height());

  const std::shared_ptr<ISurface> maskHeld = layer.getMaskSurface();
  auto* mask = dynamic_cast<CGpuSurface*>(maskHeld.get());
  int vague = -1, step = 0;
  layer.getMaskPair(vague, step);
  // No mask gives kind 0; a mask with negative vague, the alpha-mask kind 1; otherwise the
  // rule-edge kind 2.
  const int maskKind = !mask ? 0 : vague < 0 ? 1 : 2;
  // Only the colour bytes count; zero selects a pass without multiply.
  const uint32_t multiply = layer.getColorMultiply() & 0xFFFFFFu;

  // Only a render target counts: with no target set, the screen is drawn as a target without
  // alpha.
  const bool targetHasAlpha = target_ && target->pixelBits() != ISurface::PIXEL_X8R8G8B8;
  const SGpuBlendChoice choice = gpuBlendFor(mode, targetHasAlpha);
  SGpuPass pass;
  pass.blend = choice.blend;
  pass.mask = maskKind;
  pass.negative = layer.getNegative();
  pass.grayscale = layer.getGrayscale();
  pass.multiply = multiply != 0;
  const int index = gpuPassIndex(pass);
  const SProgram& program = programs_[index];

  float backW = 1.0f, backH = 1.0f;
  // Kinds 4 to 7 read the target, so it is copied before the quad overwrites it.
  if (choice.blend >= 4) {
    // The target as it is before this draw, for the program to composite
    // with.
    gl.ActiveTexture(GL_TEXTURE0 + kUnitBack);
    // The back texture only grows, to the largest target texture seen, and is shared by all
    // targets; a smaller target uses the part at its origin.
    if (!backTexture_ || backWidth_ < target->textureWidth() || backHeight_ < target->textureHeight()) {
      if (backTexture_) gl.DeleteTextures(1, &backTexture_);
      backWidth_ = std::max(backWidth_, target->textureWidth());
      backHeight_ = std::max(backHeight_, target->textureHeight());
      gl.GenTextures(1, &backTexture_);
      gl.BindTexture(GL_TEXTURE_2D, backTexture_);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, backWidth_, backHeight_, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    } else {
      gl.BindTexture(GL_TEXTURE_2D, backTexture_);
    }
    // Copies the target's pixels from the framebuffer that useTarget bound.
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, target->width(), target->height());
    // Back coordinates are target pixels over the back texture's size: x = 320 with backWidth_
    // 1024 gives 0.3125; for the other kinds they are pixels over 1.
    backW = static_cast<float>(backWidth_);
    backH = static_cast<float>(backHeight_);
  }
  // A failed bind ends the draw before any program or blend state changes.
  if (bindTexture(*surface, kUnitFore)) return;
  if (maskKind != 0 && bindTexture(*mask, kUnitMask)) return;

  gl.UseProgram(program.id);
  gl.Uniform2f(program.viewSize, static_cast<float>(target->width()), static_cast<float>(target->height()));
  gl.Uniform1f(program.alpha, alpha);
  // Splits 0xRRGGBB into 0..1 channels: 0x80FF00 gives about (0.502, 1, 0).
  gl.Uniform3f(program.colorMultiply, ((multiply >> 16) & 0xFF) / 255.0f, ((multiply >> 8) & 0xFF) / 255.0f,
               (multiply & 0xFF) / 255.0f);
  // Maps the 0..255 mask values to 0..1.
  gl.Uniform1f(program.vague, vague / 255.0f);
  gl.Uniform1f(program.step, step / 255.0f);
  setBlend(choice);

  const float tw = static_cast<float>(surface->textureWidth());
  const float th = static_cast<float>(surface->textureHeight());
  // Corners of the drawn part in surface pixels, mapped to target pixels by the world matrix.
  const float corners[4][2] = {{0, 0}, {sw, 0}, {sw, sh}, {0, sh}};
  float vertices[4][6];
  for (int i = 0; i < 4; ++i) {
    const TPoint<float> p = world.transform(corners[i][0], corners[i][1]);
    vertices[i][0] = p.x;
    vertices[i][1] = p.y;
    vertices[i][2] = p.x / backW;
    vertices[i][3] = p.y / backH;
    // Layer coordinates add the clip origin and divide by the padded texture size: left 10, width
    // 50 in a 128 texture gives u from 0.078 to 0.469.
    vertices[i][4] = (sx + corners[i][0]) / tw;
    vertices[i][5] = (sy + corners[i][1]) / th;
  }
  gl.VertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, sizeof vertices[0], &vertices[0][0]);
  gl.VertexAttribPointer(kAttribTexCoord0, 2, GL_FLOAT, GL_FALSE, sizeof vertices[0], &vertices[0][2]);
  gl.VertexAttribPointer(kAttribTexCoord1, 2, GL_FLOAT, GL_FALSE, sizeof vertices[0], &vertices[0][4]);
  gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
  lastPass_ = index;
}

void CGpuRenderer::readBack(CGpuSurface& surface) {
  // Only surfaces that have been render targets have a framebuffer; the others keep their memory
  // pixels.
  if (!context_ || lost_ || surface.framebuffer_ == 0) return;
  context_->makeCurrent();
  const auto& gl = context_->gl();
  gl.BindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer_);
  const GLenum layout = surface.pixelBits() == ISurface::PIXEL_A8 ? GL_ALPHA : GL_BGRA;
  // Writes width by height pixels straight from scanline(0), so the memory rows must be packed;
  // picture row 0 lands in memory row 0, unflipped.
  gl.ReadPixels(0, 0, surface.width(), surface.height(), layout, GL_UNSIGNED_BYTE, surface.CSurface::scanline(0));
  surface.gpuChanged_ = false;
}

bool CGpuRenderer::captureScreen(ISurface& target) {
  if (!context_ || lost_ || !screen_) return true;
  context_->makeCurrent();
  // The copy is X8R8G8B8 at the screen's size.
  if (target.create(width_, height_, ISurface::PIXEL_X8R8G8B8)) return true;
  target.lock();
  // Read into a packed buffer first, then copied row by row through the target's scanline.
  std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
  const auto& gl = context_->gl();
  gl.BindFramebuffer(GL_FRAMEBUFFER, screen_->framebuffer_);
  gl.ReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = target.scanline(y);
    if (!row) return true;
    std::memcpy(row, &pixels[static_cast<size_t>(y) * width_ * 4], static_cast<size_t>(width_) * 4);
  }
  return false;
}

std::shared_ptr<ILayer> CGpuRenderer::createLayer() {
  auto layer = std::make_shared<CGpuLayer>(this);
  adoptLayer(layer);
  return layer;
}

void CGpuRenderer::adoptLayer(const std::shared_ptr<CGpuLayer>& layer) {
  // Forget dead layers now and then; the list stays proportional to the
  // living ones.
  if (layers_.size() >= 64 && (layers_.size() & (layers_.size() - 1)) == 0) {
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(), [](const auto& w) { return w.expired(); }),
                  layers_.end());
  }
  layers_.push_back(layer);
}

// Makes no GL call: the surface only shares the resources block, and its texture is made later, by
// bindTexture.
std::shared_ptr<ISurface> CGpuRenderer::createSurface() { return std::make_shared<CGpuSurface>(resources_); }

}  // namespace velkora
