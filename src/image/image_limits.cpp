#include "image/image_limits.h"

#include <condition_variable>
#include <mutex>

namespace velkora {
namespace {

struct Budget {
  std::mutex mutex;
  std::condition_variable freed;
  uint64_t reserved = 0;
};

Budget& budget() {
  static Budget b;
  return b;
}

}  // namespace

CDecodeReservation::CDecodeReservation(uint64_t bytes) {
  if (bytes > kImageDecodeBudget) {
    failed_ = true;
    return;
  }
  Budget& b = budget();
  std::unique_lock<std::mutex> lock(b.mutex);
  // Every holder asks for at most the whole budget and lets go when its
  // decode ends, so the wait always ends.
  b.freed.wait(lock, [&] { return b.reserved + bytes <= kImageDecodeBudget; });
  b.reserved += bytes;
  bytes_ = bytes;
}

CDecodeReservation::~CDecodeReservation() {
  if (bytes_ == 0) return;
  Budget& b = budget();
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    b.reserved -= bytes_;
  }
  b.freed.notify_all();
}

uint64_t CDecodeReservation::reservedBytes() {
  Budget& b = budget();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.reserved;
}

}  // namespace velkora
