// Tests that draw with the GPU renderer: they run on Mesa's software
// rasteriser (llvmpipe), chosen here for this process and the engine
// processes it starts, and skip only where no OpenGL context can be made
// at all.
#pragma once

namespace velkora::test {

// Selects llvmpipe (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER; values already
// set are kept) and says whether an offscreen OpenGL 2.1 context can be
// made. The answer is worked out once.
bool gpuAvailable();

}  // namespace velkora::test

// Skips the test when there is no OpenGL at all (on CI Mesa is installed:
// these tests run there).
#define VELKORA_REQUIRE_GPU()                                                   \
  do {                                                                          \
    if (!::velkora::test::gpuAvailable()) GTEST_SKIP() << "no OpenGL context"; \
  } while (0)
