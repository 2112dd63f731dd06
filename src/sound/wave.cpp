/*
 * Parses a RIFF WAVE header and streams its PCM data chunk from the file, then continues into a
 * continuation source when one was opened. open() validates with parse() before taking the file,
 * so a failure leaves it closed; parse() records the format and the data chunk's offset and size,
 * and read() counts bytes in position_ against that size.
 */
#include "sound/wave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "file/file.h"

namespace velkora {

namespace {

// True when fewer than count bytes arrived, following the true-on-failure convention used
// throughout.
bool readBytes(CFile& file, void* out, size_t count) { return file.read(out, count) != count; }

bool readU16(CFile& file, uint16_t& value) {
  uint8_t b[2];
  if (readBytes(file, b, 2)) return true;
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return false;
}

bool readU32(CFile& file, uint32_t& value) {
  uint8_t b[4];
  if (readBytes(file, b, 4)) return true;
  value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return false;
}

bool readTag(CFile& file, char tag[4]) { return readBytes(file, tag, 4); }

// Reads chunk headers until one named id; chunks are skipped by their stated
// size. Returns true on failure (the file ran out first).
bool findChunk(CFile& file, const char* id, uint32_t& size) {
  for (;;) {
    char tag[4];
    if (readTag(file, tag) || readU32(file, size)) return true;
    if (std::memcmp(tag, id, 4) == 0) return false;
    if (file.seek(size, SEEK_CUR) != 0) return true;
  }
}

}  // namespace

bool CWave::open(std::shared_ptr<CFile> file) {
  open_ = false;
  file_.reset();
  continuation_.reset();
  inContinuation_ = false;
  if (!file || parse(*file)) return true;
  file_ = std::move(file);
  position_ = 0;
  open_ = true;
  continuation_ = openSoundContinuation(*file_, [] { return std::make_shared<CWave>(); });
  return false;
}

bool CWave::parse(CFile& file) {
  char tag[4];
  uint32_t riffSize = 0;
  if (file.seek(0, SEEK_SET) != 0) return true;
  if (readTag(file, tag) || std::memcmp(tag, "RIFF", 4) != 0) return true;
  if (readU32(file, riffSize)) return true;
  if (readTag(file, tag) || std::memcmp(tag, "WAVE", 4) != 0) return true;

  uint32_t fmtSize = 0;
  if (findChunk(file, "fmt ", fmtSize)) return true;
  const int64_t fmtStart = file.tell();
  uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0, bytesPerSecond = 0;
  if (readU16(file, formatTag) || readU16(file, channels) || readU32(file, rate) ||
      readU32(file, bytesPerSecond) || readU16(file, blockAlign) || readU16(file, bits)) {
    return true;
  }
  // Format tag 1 is uncompressed PCM; only mono and stereo pass.
  if (formatTag != 1 || (channels != 1 && channels != 2)) return true;
  // The header's sizes must agree: 16-bit stereo needs blockAlign 4 and, at 44100 Hz, 176400 bytes
  // per second.
  if (blockAlign != channels * bits / 8) return true;
  if (bytesPerSecond != static_cast<uint64_t>(blockAlign) * rate) return true;

  uint32_t size = 0;
  // Skips the rest of the fmt chunk by its stated size, so longer fmt chunks still parse.
  if (file.seek(fmtStart + fmtSize, SEEK_SET) != 0) return true;
  if (findChunk(file, "data", size)) return true;
  const int64_t offset = file.tell();
  if (offset < 0) return true;

  sampleRate_ = rate;
  bitsPerSample_ = bits;
  channels_ = channels;
  dataSize_ = size;
  dataOffset_ = offset;
  return false;
}

int CWave::read(void* buffer, int bytes) {
  if (inContinuation_) return continuation_->read(buffer, bytes);
  if (!open_ || bytes <= 0) return 0;
  // left is 0 at the end of the data, and then no file read is made.
  const uint32_t left = dataSize_ - position_;
  const size_t want = std::min<uint64_t>(static_cast<uint32_t>(bytes), left);
  const size_t got = want ? file_->read(buffer, want) : 0;
  position_ += static_cast<uint32_t>(got);
  int total = static_cast<int>(got);
  // The switch comes only once the whole stated data size has been read; a file that ends early
  // just returns fewer bytes.
  if (position_ >= dataSize_ && continuation_) {
    inContinuation_ = true;
    if (total < bytes) {
      const int more = continuation_->read(static_cast<uint8_t*>(buffer) + total, bytes - total);
      if (more > 0) total += more;
    }
  }
  return total;
}

void CWave::rewind() {
  if (inContinuation_) {
    continuation_->rewind();
    return;
  }
  if (!open_) return;
  // Returns to the first data byte recorded by parse().
  file_->seek(dataOffset_, SEEK_SET);
  position_ = 0;
}

}  // namespace velkora
