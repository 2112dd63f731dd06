/*
 * Selects Mesa's software driver unless one is already chosen, then checks once whether an OpenGL
 * context can be made; the static keeps the answer.
 */
#include "support/gpu_support.h"

#include <cstdlib>
#include <string>

#include "platform/gl_context.h"

namespace velkora::test {

bool gpuAvailable() {
  static const bool available = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    std::string why;
    return platform::CGlContext::create(nullptr, why) != nullptr;
  }();
  return available;
}

}  // namespace velkora::test
