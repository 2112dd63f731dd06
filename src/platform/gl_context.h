// CGlContext: an OpenGL 2.1 context and the functions the GPU renderer
// calls, loaded at run time.
//
// Two kinds of context:
//   - on an SDL window (the window must have been created for OpenGL,
//     CSdlWindow's WindowStyle::opengl): SDL loads the system's GL library;
//   - offscreen (headless runs, tests, benchmarks): EGL without any window
//     surface (Mesa's surfaceless platform, llvmpipe when there is no GPU).
// Nothing links against libGL or libEGL: a game drawn by the software
// renderer never loads either.
//
//   std::string why;
//   auto context = CGlContext::create(sdlWindow /* or null */, why);
//   if (!context) ... why says what is missing
//   const SGlFunctions& gl = context->gl();
//   gl.Clear(GL_COLOR_BUFFER_BIT);
//   context->swapBuffers();          // window contexts only
//
// A context belongs to the thread that created it (the engine thread).
#pragma once

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>

namespace velkora::platform {

// The GL entry points the renderer uses, by their names without "gl".
struct SGlFunctions {
  const GLubyte*(APIENTRY* GetString)(GLenum);
  GLenum(APIENTRY* GetError)();
  void(APIENTRY* GetIntegerv)(GLenum, GLint*);
  void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
  void(APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
  void(APIENTRY* Clear)(GLbitfield);
  void(APIENTRY* Enable)(GLenum);
  void(APIENTRY* Disable)(GLenum);
  void(APIENTRY* BlendFunc)(GLenum, GLenum);
  void(APIENTRY* GenTextures)(GLsizei, GLuint*);
  void(APIENTRY* DeleteTextures)(GLsizei, const GLuint*);
  void(APIENTRY* BindTexture)(GLenum, GLuint);
  void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  void(APIENTRY* TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
  void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
  void(APIENTRY* PixelStorei)(GLenum, GLint);
  void(APIENTRY* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  void(APIENTRY* CopyTexSubImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei);
  void(APIENTRY* DrawArrays)(GLenum, GLint, GLsizei);
  void(APIENTRY* Finish)();
  PFNGLACTIVETEXTUREPROC ActiveTexture;
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLUNIFORM1FPROC Uniform1f;
  PFNGLUNIFORM2FPROC Uniform2f;
  PFNGLUNIFORM3FPROC Uniform3f;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
  // Framebuffer objects: GL 3.0 / ARB_framebuffer_object, or the EXT
  // extension of 2.1 drivers (same signatures and values).
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  // Optional (robustness): null when the driver cannot report a lost context.
  PFNGLGETGRAPHICSRESETSTATUSARBPROC GetGraphicsResetStatus;
};

class CGlContext {
 public:
  virtual ~CGlContext() = default;

  // A context on sdlWindow (an SDL_Window made for OpenGL), or offscreen
  // when it is null. Null on failure, with the reason in why: no GL library,
  // no context, a version below 2.1, a missing entry point.
  static std::unique_ptr<CGlContext> create(void* sdlWindow, std::string& why);

  const SGlFunctions& gl() const { return gl_; }
  // "2.1 Mesa ..." and the renderer's name, for the log.
  std::string description() const;
  // Shows the window's back buffer (nothing offscreen).
  virtual void swapBuffers() = 0;
  // Waits for the vertical blank on swap (true) or not. Nothing offscreen.
  virtual void setVsync(bool on) = 0;
  // The drawable size of the window in pixels (0 x 0 offscreen).
  virtual void drawableSize(int& width, int& height) const = 0;
  // Makes this context current on the calling thread again.
  virtual void makeCurrent() = 0;

 protected:
  CGlContext() = default;
  // Fills gl_ through getProc; returns the name of the first missing entry
  // point (empty when all required ones were found).
  std::string load(void* (*getProc)(const char*));

  SGlFunctions gl_{};
};

}  // namespace velkora::platform
