/*
 * Writes 16-bit stereo PCM WAVE files. open writes a 44-byte header whose size fields are
 * placeholders, write appends little-endian frames and counts the data bytes, and close seeks back
 * to patch both sizes. Every method returns true on failure.
 */
#include "sound/wave_writer.h"

#include <algorithm>
#include <vector>


namespace velkora {

namespace {

constexpr uint32_t kHeaderBytes = 44;
// Caps the data so the RIFF size (36 + data bytes) still fits in 32 bits.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes - 3;

void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

CWaveWriter::~CWaveWriter() { close(); }

bool CWaveWriter::open(const std::string& path, uint32_t sampleRate) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  // A failed open returns true, matching write and close.
  if (!file_) return true;
  dataBytes_ = 0;
  uint8_t header[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  putU32(header + 16, 16);
  putU16(header + 20, 1);  // PCM
  putU16(header + 22, 2);
  putU32(header + 24, sampleRate);
  // Byte rate is four bytes per stereo frame, so 44100 Hz gives 176400.
  putU32(header + 28, sampleRate * 4);
  putU16(header + 32, 4);
  putU16(header + 34, 16);
  std::copy_n("data", 4, header + 36);
  putU32(header + 4, kHeaderBytes - 8);
  if (std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) {
    std::fclose(file_);
    file_ = nullptr;
    return true;
  }
  return false;
}

bool CWaveWriter::write(const int16_t* samples, size_t frames) {
  if (!file_) return true;
  // Free room in whole frames. Once it is full, frames becomes 0 and write returns false without
  // writing.
  const size_t room = (kMaxDataBytes - dataBytes_) / 4;
  frames = std::min(frames, room);
  if (frames == 0) return false;
  std::vector<uint8_t> bytes(frames * 4);
  // Stores each sample low byte first, whatever the host byte order.
  for (size_t i = 0; i < frames * 2; ++i) putU16(bytes.data() + 2 * i, static_cast<uint16_t>(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    close();
    return true;
  }
  dataBytes_ += static_cast<uint32_t>(bytes.size());
  return false;
}

bool CWaveWriter::close() {
  if (!file_) return false;
  uint8_t size[4];
  bool failed = false;
  putU32(size, kHeaderBytes - 8 + dataBytes_);
  // Offset 4 holds the RIFF size and offset 40 the data size.
  failed |= std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4;
  putU32(size, dataBytes_);
  failed |= std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4;
  // fclose runs even if patching failed, and file_ is cleared either way.
  failed |= std::fclose(file_) != 0;
  file_ = nullptr;
  return failed;
}

}  // namespace velkora
