/*
 * Reads a 16-bit stereo WAV file into one sample vector per channel, and measures the loudest
 * sample over a range of frames. readCapture walks the RIFF chunks up to the first "data" chunk,
 * and capturePeak works on the Capture that readCapture returns.
 */
#include "support/audio_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/test_support.h"

namespace velkora::test {

Capture readCapture(const std::string& path) {
  const std::string bytes = readFile(path);
  Capture out;
  EXPECT_GE(bytes.size(), 44u) << path;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return out;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      const size_t end = std::min(bytes.size(), at + 8 + size);
      // Each frame is 4 bytes, left sample then right. A trailing partial frame is dropped, and so
      // are bytes past the file end, so a size of 10 gives 2 frames.
      for (size_t p = at + 8; p + 4 <= end; p += 4) {
        int16_t l = 0, r = 0;
        std::memcpy(&l, bytes.data() + p, 2);
        std::memcpy(&r, bytes.data() + p + 2, 2);
        out.left.push_back(l);
        out.right.push_back(r);
      }
      break;
    }
    at += 8 + size;
  }
  return out;
}

int capturePeak(const Capture& capture, size_t from, size_t to) {
  int peak = 0;
  // A range past the end is cut to the captured length; an empty or reversed range gives 0.
  to = std::min(to, capture.left.size());
  for (size_t i = from; i < to; ++i)
    peak = std::max({peak, std::abs(static_cast<int>(capture.left[i])), std::abs(static_cast<int>(capture.right[i]))});
  return peak;
}

}  // namespace velkora::test
