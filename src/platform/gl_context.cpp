/*
 * Creates an OpenGL context either on an SDL window or offscreen through EGL, then fills the
 * shared function table by looking each entry point up by name at run time. CGlContext::create
 * picks the backend by whether a window was passed and builds the concrete context. It then calls
 * that context's init, which needs the context current and ends by calling load with its own
 * lookup function. load stops at the first required name it cannot resolve and returns that name,
 * or a version message, which create turns into the reason string.
 */
#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace velkora::platform {

namespace {

// Tries name first and the fallback only when name fails. The slot is written even on failure, so
// it holds null when neither resolved; the result tells whether a pointer was found.
template <typename T>
bool resolve(T& slot, void* (*getProc)(const char*), const char* name, const char* fallback = nullptr) {
  void* p = getProc(name);
  if (!p && fallback) p = getProc(fallback);
  slot = reinterpret_cast<T>(p);
  return p != nullptr;
}

// ---- a context on an SDL window --------------------------------------------

void* sdlGetProc(const char* name) { return SDL_GL_GetProcAddress(name); }

// Owns the SDL context and deletes it on destruction; the window stays the caller's.
class CSdlGlContext : public CGlContext {
 public:
  CSdlGlContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~CSdlGlContext() override {
    if (context_) SDL_GL_DeleteContext(context_);
  }
  // SDL_GL_CreateContext leaves the new context current, so load can call glGetString straight
  // away.
  std::string init() { return load(&sdlGetProc); }
  void swapBuffers() override { SDL_GL_SwapWindow(window_); }
  void setVsync(bool on) override { SDL_GL_SetSwapInterval(on ? 1 : 0); }
  void drawableSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(window_, &width, &height); }
  void makeCurrent() override { SDL_GL_MakeCurrent(window_, context_); }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

// ---- an offscreen context through EGL ---------------------------------------

struct SEgl {
  void* library = nullptr;
  PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
};

// The library stays loaded for the life of the process once a context was
// asked for (drivers do not like being unloaded).
SEgl& egl() {
  // Initialised once, on the first call. When dlopen fails both members stay null, and every
  // lookup through eglGetProc then returns null.
  static SEgl loaded = [] {
    SEgl e;
    e.library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (e.library) e.getProcAddress = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(e.library, "eglGetProcAddress"));
    return e;
  }();
  return loaded;
}

// eglGetProcAddress is asked first; dlsym on the library is the second try, for functions the
// library exports directly.
void* eglGetProc(const char* name) {
  SEgl& e = egl();
  void* p = e.getProcAddress ? reinterpret_cast<void*>(e.getProcAddress(name)) : nullptr;
  if (!p && e.library) p = dlsym(e.library, name);
  return p;
}

class CEglContext : public CGlContext {
 public:
  // The context is released from this thread before it is destroyed. Both pointers are checked
  // because create destroys a context whose init failed, possibly before they were resolved.
  ~CEglContext() override {
    if (display_ != EGL_NO_DISPLAY && makeCurrent_) makeCurrent_(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT && destroyContext_) destroyContext_(display_, context_);
    // The display stays initialised: other contexts of the process share it.
  }

  std::string init() {
    // eglGetPlatformDisplayEXT and eglGetDisplay are optional, since either can supply the
    // display; the other six are required.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProc("eglGetPlatformDisplayEXT"));
    auto getDisplay = reinterpret_cast<PFNEGLGETDISPLAYPROC>(eglGetProc("eglGetDisplay"));
    auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(eglGetProc("eglInitialize"));
    auto bindApi = reinterpret_cast<PFNEGLBINDAPIPROC>(eglGetProc("eglBindAPI"));
    auto chooseConfig = reinterpret_cast<PFNEGLCHOOSECONFIGPROC>(eglGetProc("eglChooseConfig"));
    auto createContext = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(eglGetProc("eglCreateContext"));
    makeCurrent_ = reinterpret_cast<PFNEGLMAKECURRENTPROC>(eglGetProc("eglMakeCurrent"));
    destroyContext_ = reinterpret_cast<PFNEGLDESTROYCONTEXTPROC>(eglGetProc("eglDestroyContext"));
    if (!initialize || !bindApi || !chooseConfig || !createContext || !makeCurrent_ || !destroyContext_) {
      return "no EGL library (libEGL.so.1)";
    }
    // No window system at all: Mesa's surfaceless platform; else the
    // default display.
    if (getPlatformDisplay) display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // When the surfaceless display is absent or will not initialise, the default display gets one
    // more try.
    if (display_ == EGL_NO_DISPLAY || !initialize(display_, &major, &minor)) {
      display_ = getDisplay ? getDisplay(EGL_DEFAULT_DISPLAY) : EGL_NO_DISPLAY;
      if (display_ == EGL_NO_DISPLAY || !initialize(display_, &major, &minor)) return "no EGL display";
    }
    // Selects desktop OpenGL rather than OpenGL ES for the createContext call below on this
    // thread.
    if (!bindApi(EGL_OPENGL_API)) return "EGL cannot make desktop OpenGL contexts";
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Asks for at most one config able to render desktop OpenGL; a failed call counts as no match.
    if (!chooseConfig(display_, attributes, &config, 1, &count)) count = 0;
    // Without a config the context is made configless (it only ever draws
    // into framebuffer objects).
    context_ = createContext(display_, count > 0 ? config : static_cast<EGLConfig>(nullptr), EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT) return "no OpenGL context from EGL";
    // Current with no surfaces, which is enough for load to query GL_VERSION.
    makeCurrent();
    return load(&eglGetProc);
  }

  // An offscreen context has no surface to present, pace or measure, so these three do nothing.
  void swapBuffers() override {}
  void setVsync(bool) override {}
  void drawableSize(int& width, int& height) const override { width = height = 0; }
  void makeCurrent() override { makeCurrent_(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  PFNEGLMAKECURRENTPROC makeCurrent_ = nullptr;
  PFNEGLDESTROYCONTEXTPROC destroyContext_ = nullptr;
};

}  // namespace

std::string CGlContext::load(void* (*getProc)(const char*)) {
  SGlFunctions& g = gl_;
// Each line resolves one required function and on failure returns its name from load. The _EXT
// form also tries the name with "EXT" appended, e.g. "glGenFramebuffers" then
// "glGenFramebuffersEXT".
#define VELKORA_GL(slot, name) \
  if (!resolve(g.slot, getProc, name)) return name;
#define VELKORA_GL_EXT(slot, name) \
  if (!resolve(g.slot, getProc, name, name "EXT")) return name;
  VELKORA_GL(GetString, "glGetString")
  VELKORA_GL(GetError, "glGetError")
  VELKORA_GL(GetIntegerv, "glGetIntegerv")
  VELKORA_GL(Viewport, "glViewport")
  VELKORA_GL(ClearColor, "glClearColor")
  VELKORA_GL(Clear, "glClear")
  VELKORA_GL(Enable, "glEnable")
  VELKORA_GL(Disable, "glDisable")
  VELKORA_GL(BlendFunc, "glBlendFunc")
  VELKORA_GL(GenTextures, "glGenTextures")
  VELKORA_GL(DeleteTextures, "glDeleteTextures")
  VELKORA_GL(BindTexture, "glBindTexture")
  VELKORA_GL(TexImage2D, "glTexImage2D")
  VELKORA_GL(TexSubImage2D, "glTexSubImage2D")
  VELKORA_GL(TexParameteri, "glTexParameteri")
  VELKORA_GL(PixelStorei, "glPixelStorei")
  VELKORA_GL(ReadPixels, "glReadPixels")
  VELKORA_GL(CopyTexSubImage2D, "glCopyTexSubImage2D")
  VELKORA_GL(DrawArrays, "glDrawArrays")
  VELKORA_GL(Finish, "glFinish")
  VELKORA_GL(ActiveTexture, "glActiveTexture")
  VELKORA_GL(CreateShader, "glCreateShader")
  VELKORA_GL(ShaderSource, "glShaderSource")
  VELKORA_GL(CompileShader, "glCompileShader")
  VELKORA_GL(GetShaderiv, "glGetShaderiv")
  VELKORA_GL(GetShaderInfoLog, "glGetShaderInfoLog")
  VELKORA_GL(DeleteShader, "glDeleteShader")
  VELKORA_GL(CreateProgram, "glCreateProgram")
  VELKORA_GL(AttachShader, "glAttachShader")
  VELKORA_GL(BindAttribLocation, "glBindAttribLocation")
  VELKORA_GL(LinkProgram, "glLinkProgram")
  VELKORA_GL(GetProgramiv, "glGetProgramiv")
  VELKORA_GL(GetProgramInfoLog, "glGetProgramInfoLog")
  VELKORA_GL(DeleteProgram, "glDeleteProgram")
  VELKORA_GL(UseProgram, "glUseProgram")
  VELKORA_GL(GetUniformLocation, "glGetUniformLocation")
  VELKORA_GL(Uniform1i, "glUniform1i")
  VELKORA_GL(Uniform1f, "glUniform1f")
  VELKORA_GL(Uniform2f, "glUniform2f")
  VELKORA_GL(Uniform3f, "glUniform3f")
  VELKORA_GL(VertexAttribPointer, "glVertexAttribPointer")
  VELKORA_GL(EnableVertexAttribArray, "glEnableVertexAttribArray")
  VELKORA_GL_EXT(GenFramebuffers, "glGenFramebuffers")
  VELKORA_GL_EXT(DeleteFramebuffers, "glDeleteFramebuffers")
  VELKORA_GL_EXT(BindFramebuffer, "glBindFramebuffer")
  VELKORA_GL_EXT(FramebufferTexture2D, "glFramebufferTexture2D")
  VELKORA_GL_EXT(CheckFramebufferStatus, "glCheckFramebufferStatus")
#undef VELKORA_GL
#undef VELKORA_GL_EXT
  resolve(g.GetGraphicsResetStatus, getProc, "glGetGraphicsResetStatusARB", "glGetGraphicsResetStatus");
  // Version "M.m ..." of at least 2.1.
  const char* version = reinterpret_cast<const char*>(g.GetString(GL_VERSION));
  // "2.1 ..." parses to 2 and 1 and passes; "2.0 ..." fails on minor < 1; "4.6 ..." passes on
  // major > 2. A string that does not start with two numbers fails sscanf and is rejected.
  int major = 0, minor = 0;
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 2 || (major == 2 && minor < 1)) {
    // create prefixes this with "no ", like a missing function name.
    return std::string("OpenGL 2.1 (the driver offers ") + (version ? version : "none") + ")";
  }
  return std::string();
}

// Null strings become "?", so the result is always "version, renderer".
std::string CGlContext::description() const {
  const char* version = reinterpret_cast<const char*>(gl_.GetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(gl_.GetString(GL_RENDERER));
  return std::string(version ? version : "?") + ", " + (renderer ? renderer : "?");
}

std::unique_ptr<CGlContext> CGlContext::create(void* sdlWindow, std::string& why) {
  if (sdlWindow) {
    auto* window = static_cast<SDL_Window*>(sdlWindow);
    // A window without SDL_WINDOW_OPENGL is rejected before any context is tried.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
      why = "the window was not made for OpenGL";
      return nullptr;
    }
    // These attributes affect the next context SDL creates: 2.1, double buffered, with no depth or
    // stencil buffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      why = std::string("no OpenGL context: ") + SDL_GetError();
      return nullptr;
    }
    // If init fails, result is destroyed on return and its destructor deletes the SDL context.
    auto result = std::make_unique<CSdlGlContext>(window, context);
    const std::string missing = result->init();
    if (!missing.empty()) {
      // "glClear" becomes "no glClear"; a version message becomes "no OpenGL 2.1 (the driver
      // offers ...)".
      why = "no " + missing;
      return nullptr;
    }
    return result;
  }
  auto result = std::make_unique<CEglContext>();
  const std::string missing = result->init();
  if (!missing.empty()) {
    // rfind at position 0 tests for a "no " prefix. EGL reasons like "no EGL display" are kept as
    // they are, while a bare function name from load gets the prefix.
    why = missing.rfind("no ", 0) == 0 ? missing : "no " + missing;
    return nullptr;
  }
  return result;
}

}  // namespace velkora::platform
