// The GPU renderer's pass table and blend choice: plain arithmetic, no GL.
#include "render/gpu_effect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velkora {
namespace {

TEST(GpuEffectTest, PassIndexOfTheEdgeCases) {
  // "add" on the screen: kind 0 with additive blending.
  SGpuBlendChoice add = gpuBlendFor(1, false);
  EXPECT_EQ(0, gpuPassIndex({add.blend, 0, false, false, false}));
  EXPECT_TRUE(add.blending);
  EXPECT_EQ(kGpuSrcAlpha, add.source);
  EXPECT_EQ(kGpuOne, add.destination);
  // The same layer into a render target with alpha: kind 5 (pass 96), plus
  // the mask and filter offsets.
  add = gpuBlendFor(1, true);
  EXPECT_FALSE(add.blending);
  EXPECT_EQ(96, gpuPassIndex({add.blend, 0, false, false, false}));
  EXPECT_EQ(96 + 16 + 4 + 1, gpuPassIndex({add.blend, 2, true, false, true}));
  // Negative and grayscale on a plain normal layer: 6; with colour
  // multiply: 7.
  EXPECT_EQ(6, gpuPassIndex({0, 0, true, true, false}));
  EXPECT_EQ(7, gpuPassIndex({0, 0, true, true, true}));
  // Where each blend kind starts.
  const int starts[][2] = {{0, 0}, {2, 24}, {3, 48}, {4, 72}, {5, 96}, {6, 120}, {7, 144}};
  for (const auto& start : starts) EXPECT_EQ(start[1], gpuPassIndex({start[0], 0, false, false, false})) << start[0];
  EXPECT_EQ(167, gpuPassIndex({7, 2, true, true, true}));
  // Not kinds.
  EXPECT_EQ(-1, gpuPassIndex({1, 0, false, false, false}));
  EXPECT_EQ(-1, gpuPassIndex({8, 0, false, false, false}));
  EXPECT_EQ(-1, gpuPassIndex({0, 3, false, false, false}));
}

TEST(GpuEffectTest, EveryCombinationHasItsOwnPassInOrder) {
  // Walking the kinds in their nesting order (blend, mask, negative,
  // grayscale, multiply) counts the passes 0..167.
  int expected = 0;
  std::set<std::string> names;
  for (int blend : {0, 2, 3, 4, 5, 6, 7}) {
    for (int mask = 0; mask < 3; ++mask) {
      for (int n = 0; n < 2; ++n) {
        for (int g = 0; g < 2; ++g) {
          for (int c = 0; c < 2; ++c) {
            const SGpuPass pass{blend, mask, n != 0, g != 0, c != 0};
            ASSERT_EQ(expected, gpuPassIndex(pass));
            const SGpuPass back = gpuPassOf(expected);
            EXPECT_EQ(blend, back.blend);
            EXPECT_EQ(mask, back.mask);
            EXPECT_EQ(n != 0, back.negative);
            EXPECT_EQ(g != 0, back.grayscale);
            EXPECT_EQ(c != 0, back.multiply);
            const std::string name = gpuPassName(pass);
            EXPECT_EQ("blend_" + std::to_string(blend) + "_mask_" + std::to_string(mask) + "_nega_" +
                          std::to_string(n) + "_gray_" + std::to_string(g) + "_multiply_" + std::to_string(c),
                      name);
            names.insert(name);
            // The program is the template with this pass's kinds.
            const std::string source = gpuFragmentShader(expected);
            EXPECT_NE(std::string::npos, source.find("#define BLEND " + std::to_string(blend) + "\n"));
            EXPECT_NE(std::string::npos, source.find("#define MASK " + std::to_string(mask) + "\n"));
            EXPECT_NE(std::string::npos, source.find(name));
            ++expected;
          }
        }
      }
    }
  }
  EXPECT_EQ(kGpuPassCount, expected);
  EXPECT_EQ(static_cast<size_t>(kGpuPassCount), names.size());
}

TEST(GpuEffectTest, BlendKindAndStateByLayerModeAndTarget) {
  struct SCase {
    int mode;
    bool targetAlpha;
    int blend;
    bool blending;
    int source;
    int destination;
  };
  const SCase cases[] = {
      {0, false, 0, true, kGpuSrcAlpha, kGpuInvSrcAlpha},  // normal
      {3, false, 0, true, kGpuSrcAlpha, kGpuInvSrcAlpha},  // colour key
      {1, false, 0, true, kGpuSrcAlpha, kGpuOne},          // add
      {2, false, 3, true, kGpuZero, kGpuSrcColor},         // multiply
      {4, false, 2, true, kGpuInvDestColor, kGpuOne},      // screen
      {0, true, 4, false, 0, 0},
      {3, true, 4, false, 0, 0},
      {1, true, 5, false, 0, 0},
      {2, true, 7, false, 0, 0},
      {4, true, 6, false, 0, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.targetAlpha ? " into alpha" : " onto opaque"));
    const SGpuBlendChoice choice = gpuBlendFor(c.mode, c.targetAlpha);
    EXPECT_EQ(c.blend, choice.blend);
    EXPECT_EQ(c.blending, choice.blending);
    EXPECT_FALSE(choice.keepState);
    if (c.blending) {
      EXPECT_EQ(c.source, choice.source);
      EXPECT_EQ(c.destination, choice.destination);
    }
  }
  // A mode above 4: kind 0, the blend state left as it is.
  for (bool alpha : {false, true}) {
    const SGpuBlendChoice choice = gpuBlendFor(5, alpha);
    EXPECT_EQ(0, choice.blend);
    EXPECT_TRUE(choice.keepState);
  }
}

}  // namespace
}  // namespace velkora
