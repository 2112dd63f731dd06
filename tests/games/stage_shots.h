// Shots of the stage fixtures taken both by the software golden tests and
// by the GPU renderer's comparison with the same goldens.
#pragma once

#include <vector>

#include "support/game_run.h"

namespace velkora::test {

// stage_trans: the crossfade's tween starts at frame 1 (10016 ms) and lasts
// a second: frame 31 (10516 ms) is its midpoint. It ends at frame 61, where
// the soft rule transition starts (step -32 to 287, one second from frame
// 62); the tiled hard rule runs from frame 122 for 600 ms.
inline const std::vector<SShot> kStageTransShots = {
    {31, "crossfade_mid"}, {77, "rule_quarter"}, {92, "rule_half"}, {107, "rule_three_quarters"},
    {131, "tile_early"},   {140, "tile_half"},   {170, "end"},
};
constexpr int kStageTransFrames = 175;

}  // namespace velkora::test
