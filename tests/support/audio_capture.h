// The WAV files that --audio-out writes (16-bit stereo), read back as
// sample lists for end-to-end sound checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkora::test {

struct AudioCapture {
  std::vector<int16_t> left, right;
};

// The samples of the WAV at path (RIFF/WAVE header checked, the "data"
// chunk found); empty, with a test failure, when the file is not one.
AudioCapture readAudioCapture(const std::string& path);

}  // namespace velkora::test
