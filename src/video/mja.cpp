/*
 * Plays the motion-JPEG container laid out in mja.h. open checks the 8-byte header, walks the file
 * once to index each frame's offset and sizes, sizes two reusable read buffers to the largest
 * images, and shows frame 0. update turns elapsed clock time into a frame number, and showFrame
 * reads that frame's colour and optional alpha bytes into the buffers and hands them to the JPEG
 * decoder, which writes the surface. update does nothing until an open succeeds, because playing_
 * stays false. Every bool-returning method here returns true on failure.
 */
#include "video/mja.h"

#include <algorithm>
#include <cmath>

#include "file/file.h"
#include "image/jpg.h"
#include "platform/clock.h"
#include "render/surface.h"

namespace velkora {

namespace {

// Reads a little-endian 32-bit value, so bytes 10 00 00 00 give 16. Returns true when fewer than 4
// bytes remain, and then leaves out unchanged.
bool readU32(CFile& file, uint32_t& out) {
  uint8_t b[4];
  if (file.read(b, 4) != 4) return true;
  out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
        static_cast<uint32_t>(b[3]) << 24;
  return false;
}

}  // namespace

CMja::CMja(Clock clock) : clock_(std::move(clock)), jpeg_(std::make_unique<CJpg>()) {}

CMja::~CMja() = default;

// An injected clock takes precedence, so tests can drive time.
uint32_t CMja::now() const { return clock_ ? clock_() : platform::clockMs(); }

bool CMja::open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop) {
  if (!surface || !file || file->size() < 0) return true;
  uint8_t header[8];
  if (file->seek(0, SEEK_SET) != 0 || file->read(header, sizeof header) != sizeof header) return true;
  if (header[0] != 'M' || header[1] != 'J' || header[2] != 'A') return true;
  const uint32_t fps = static_cast<uint32_t>(header[4]) | static_cast<uint32_t>(header[5]) << 8 |
                       static_cast<uint32_t>(header[6]) << 16 | static_cast<uint32_t>(header[7]) << 24;
  if (fps == 0 || fps > kMaxFps) return true;
  // flags_ must be set before buildIndex, because hasAlpha decides whether each frame has an alpha
  // size field.
  flags_ = header[3];
  // 25 fps gives 40 ms a frame. The zero check above keeps this division defined.
  frameDuration_ = 1000.0f / static_cast<float>(fps);
  file_ = std::move(file);
  surface_ = std::move(surface);
  // An index with no whole frame fails the open. surface_ and file_ are then kept, but playing_
  // stays false.
  if (buildIndex(file_->size()) || frames_.empty()) return true;
  loop_ = loop;
  // The buffers hold the largest image; every size was checked against the
  // file's real length while indexing.
  uint32_t maxColor = 0, maxAlpha = 0;
  for (const CFrame& f : frames_) {
    maxColor = std::max(maxColor, f.colorSize);
    maxAlpha = std::max(maxAlpha, f.alphaSize);
  }
  colorBuffer_.resize(maxColor);
  alphaBuffer_.resize(maxAlpha);
  // Frame 0 appears at open, before the first update starts the clock.
  if (showFrame(0)) return true;
  playing_ = true;
  started_ = false;
  return false;
}

bool CMja::buildIndex(int64_t fileSize) {
  frames_.clear();
  if (fileSize < 8) return true;
  // Frames begin right after the 8-byte header.
  int64_t pos = 8;
  const bool alpha = hasAlpha();
  // Every frame takes at least its size fields, so the count is bounded by
  // the file's length whatever the sizes claim.
  for (;;) {
    uint32_t colorSize = 0, alphaSize = 0;
    if (file_->seek(pos, SEEK_SET) != 0 || readU32(*file_, colorSize)) break;
    // next is the offset of the following size field. It is 64-bit, so a huge claimed size cannot
    // wrap.
    int64_t next = pos + 4 + static_cast<int64_t>(colorSize);
    // A zero size or a frame that runs past the end stops the walk. The frames already indexed
    // stay valid, so this is not a failure.
    if (colorSize == 0 || next > fileSize) break;
    if (alpha) {
      if (file_->seek(next, SEEK_SET) != 0 || readU32(*file_, alphaSize)) break;
      next += 4 + static_cast<int64_t>(alphaSize);
      if (alphaSize == 0 || next > fileSize) break;
    }
    // The offset points past the size field, at the JPEG bytes themselves.
    frames_.push_back({pos + 4, colorSize, alphaSize});
    pos = next;
  }
  return false;
}

bool CMja::showFrame(size_t i) {
  if (i >= frames_.size()) return true;
  const CFrame& f = frames_[i];
  // open sized the buffers to the largest frame, so each read fits.
  if (file_->seek(f.offset, SEEK_SET) != 0 || file_->read(colorBuffer_.data(), f.colorSize) != f.colorSize) return true;
  const uint8_t* alpha = nullptr;
  if (f.alphaSize != 0) {
    // The alpha image follows its 4-byte size field.
    if (file_->seek(f.offset + f.colorSize + 4, SEEK_SET) != 0 ||
        file_->read(alphaBuffer_.data(), f.alphaSize) != f.alphaSize)
      return true;
    alpha = alphaBuffer_.data();
  }
  if (jpeg_->loadFromMemory(*surface_, colorBuffer_.data(), f.colorSize, alpha, f.alphaSize)) return true;
  // shown_ changes only after a successful decode.
  shown_ = static_cast<int>(i);
  return false;
}

void CMja::update() {
  if (!playing_) return;
  const uint32_t t = now();
  if (!started_) {
    start_ = t;
    started_ = true;
  }
  // A successful open guarantees at least one frame, so this cannot wrap.
  const size_t last = frames_.size() - 1;
  // Unsigned subtraction keeps the elapsed time right across clock wraparound. At 40 ms a frame, t
  // - start_ = 130 gives frame 3.
  size_t frame = static_cast<size_t>(std::floor(static_cast<float>(t - start_) / frameDuration_));
  // Reaching the last index ends a pass. A looping movie restarts its timing from now, so frame 0
  // follows; otherwise playback stops on the last frame.
  if (frame >= last) {
    frame = last;
    if (loop_) {
      start_ = t;
    } else {
      playing_ = false;
    }
  }
  if (static_cast<int>(frame) != shown_) {
    // A frame that no longer decodes (the file changed under us) ends the
    // movie rather than showing garbage.
    if (showFrame(frame)) playing_ = false;
  }
  if (!playing_ && onComplete_) {
    // The handler is moved out and cleared before the call, so it runs once, and a handler it
    // installs itself survives.
    std::function<void()> done = std::move(onComplete_);
    onComplete_ = nullptr;
    done();
  }
}

}  // namespace velkora
