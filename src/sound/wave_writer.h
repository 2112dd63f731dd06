// CWaveWriter: writes 16-bit interleaved stereo PCM to a RIFF WAVE file, for
// the headless runner's --audio-out (the whole mixed output of a run).
//
// Use: open(path, rate) -> write(samples, frames)* -> close(). The header's
// sizes are written at close() (or destruction), so a file is complete only
// after that. Output stops growing just short of the format's 4 GiB limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velkora {

class CWaveWriter {
 public:
  CWaveWriter() = default;
  ~CWaveWriter();
  CWaveWriter(const CWaveWriter&) = delete;
  CWaveWriter& operator=(const CWaveWriter&) = delete;

  // Creates or truncates path (UTF-8 OS path). Returns true on failure.
  bool open(const std::string& path, uint32_t sampleRate);
  // Appends frames stereo frames (2 * frames samples). Returns true on a
  // write error (the file is then closed as far as it got).
  bool write(const int16_t* samples, size_t frames);
  // Fixes the header sizes and closes. Returns true on failure.
  bool close();

  bool isOpen() const { return file_ != nullptr; }
  uint64_t framesWritten() const { return dataBytes_ / 4; }

 private:
  std::FILE* file_ = nullptr;
  uint32_t dataBytes_ = 0;
};

}  // namespace velkora
