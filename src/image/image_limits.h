// How large an image file may be, and how much memory decoding may take at
// once.
//
// A few bytes of an image header can claim gigabytes of pixels (a 161-byte
// PSD, a 736-byte progressive JPEG, a PNG whose compressed data inflates a
// thousandfold). The loaders therefore
//   - refuse every image wider or taller than kMaxImageSide before
//     allocating anything for it (16384: the largest texture graphics
//     hardware takes, so nothing larger could be shown anyway);
//   - refuse an image whose data cannot fill the claimed size (PNG image data
//     that could not inflate to it, PSD planes shorter than their rows)
//     before allocating its pixels;
//   - reserve their working memory (the surface and the decoder's own
//     buffers: inflated PNG rows, the coefficients of a progressive JPEG)
//     from one process-wide budget of kImageDecodeBudget bytes before
//     allocating it. Decodes on several threads (the engine thread, the
//     surface loader threads) wait for each other when their reservations
//     together would exceed the budget, so three large images never add up;
//     a single decode asking for more than the whole budget fails at once.
//     libjpeg gets the same figure as its memory limit.
#pragma once

#include <cstdint>

namespace velkora {

constexpr int kMaxImageSide = 16384;

// Enough for the largest accepted image of every format decoded alone: a
// 16384 x 16384 16-bit RGBA PNG needs its 1 GiB surface and 2 GiB of
// inflated rows.
constexpr uint64_t kImageDecodeBudget = (uint64_t{3} << 30) + (uint64_t{256} << 20);

// True when width x height lies inside the accepted size (both at least 1).
inline bool imageSizeAcceptable(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// A share of the decode budget, held for the lifetime of the object.
// Construction waits while other decodes hold too much; failed() is true
// (and nothing is held) when bytes exceed the whole budget.
class CDecodeReservation {
 public:
  explicit CDecodeReservation(uint64_t bytes);
  ~CDecodeReservation();
  CDecodeReservation(const CDecodeReservation&) = delete;
  CDecodeReservation& operator=(const CDecodeReservation&) = delete;

  bool failed() const { return failed_; }

  // Bytes held by every reservation now (tests and diagnostics).
  static uint64_t reservedBytes();

 private:
  uint64_t bytes_ = 0;
  bool failed_ = false;
};

}  // namespace velkora
