// Reading what --audio-out wrote: 16-bit stereo at 44.1 kHz, starting at
// frame 0 of a fixed-clock run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velkora::test {

struct Capture {
  std::vector<int16_t> left, right;
};

// The samples of a WAV that --audio-out wrote (header checked, "data"
// found); empty, with a test failure, when the file is not such a WAV.
Capture readCapture(const std::string& path);

// Largest absolute sample of either channel in [from, to) (sample frames).
int capturePeak(const Capture& capture, size_t from, size_t to);

}  // namespace velkora::test
