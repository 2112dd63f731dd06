// Golden images of the stage tests: frames the engine drew, compared pixel
// for pixel with PNG files committed beside the fixture games
// (tests/games/<game>/golden/<name>.png).
//
// Regenerating after an intended change of the drawing:
//   VELKORA_UPDATE_GOLDEN=1 build/tests/test_games --gtest_filter='StageGolden*'
// writes every frame over its golden file (the test then passes); look at the
// new pictures before committing them.
//
// A frame that differs is kept as build/golden-mismatch/<game>-<name>.png for
// a look.
#pragma once

#include <string>

#include "render/surface.h"

namespace velkora::test {

// Decodes the PNG file at path (any folder) into out. Returns true on
// failure.
bool loadPngFile(const std::string& path, CSurface& out);

// Whether VELKORA_UPDATE_GOLDEN asks for new golden files.
bool updatingGoldens();

// The golden file of a fixture game's frame.
std::string goldenPath(const std::string& game, const std::string& name);

// Checks the PNG at framePath against the golden file (or, while updating,
// replaces the golden file with it). Failures are reported through
// GoogleTest.
void expectMatchesGolden(const std::string& framePath, const std::string& game, const std::string& name);

// Where two pictures differ: count of differing pixels and the first of
// them (count 0 when equal). Pixels compare by their colour bytes only.
struct SPictureDiff {
  int count = 0;
  int firstX = -1;
  int firstY = -1;
  uint32_t expected = 0;
  uint32_t actual = 0;
};
SPictureDiff comparePictures(const ISurface& expected, const ISurface& actual);

}  // namespace velkora::test
