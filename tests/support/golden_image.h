// Golden images: frames the engine drew, compared with PNG files committed
// beside the fixture games (tests/games/<game>/golden/<name>.png).
//
// Regenerating after an intended change of the drawing:
//   VELKORA_UPDATE_GOLDEN=1 build/tests/test_games --gtest_filter='...'
// writes every frame over its golden file (the test then passes); look at
// the new pictures before committing them.
//
// A frame that differs is kept as build/golden-mismatch/<game>-<name>.png
// for a look.
#pragma once

#include <cstdint>
#include <string>

#include "render/surface.h"

namespace velkora::test {

// Decodes the PNG file at path (any folder) into out. Returns true on
// failure.
bool loadPngFile(const std::string& path, CSurface& out);

// Whether VELKORA_UPDATE_GOLDEN asks for new golden files.
bool updatingGoldens();

// The golden file of a fixture game's frame: tests/games/<game>/golden/<name>.png.
std::string goldenPath(const std::string& game, const std::string& name);

// How far a frame may stray from its golden image. The default is exact.
// Frames with text allow for glyph edges that another FreeType release
// rasterises a unit or two differently; a broken layout moves whole glyphs
// and still fails.
struct SGoldenTolerance {
  int channel = 0;             // largest difference of one colour byte that still counts as equal
  double differentShare = 0;   // share of pixels that may differ by more
};
constexpr SGoldenTolerance kExactPicture{};
constexpr SGoldenTolerance kTextPicture{3, 0.002};

// Where two pictures differ: count of differing pixels and the first of
// them (count 0 when equal). Pixels compare by their colour bytes only.
struct SPictureDiff {
  int count = 0;
  int firstX = -1;
  int firstY = -1;
  uint32_t expected = 0;
  uint32_t actual = 0;
};
SPictureDiff comparePictures(const ISurface& expected, const ISurface& actual, int channelTolerance = 0);

// Checks the PNG at framePath against the golden file of (game, name) or,
// while updating, replaces the golden file with it. Failures are reported
// through GoogleTest.
void expectMatchesGolden(const std::string& framePath, const std::string& game, const std::string& name,
                         const SGoldenTolerance& tolerance = kExactPicture);

}  // namespace velkora::test
