#include "render/large_pages.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velkora {
namespace {

#if defined(__linux__)
constexpr size_t kSystemBlock = size_t{4} << 20;
constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kPage = 4096;

bool fromSystem(size_t bytes) { return bytes >= kSystemBlock; }

// The length mapped for a buffer: rounded up to whole large pages when that
// wastes at most an eighth (a 1920 x 1080 surface is 94 KiB short of 8 MiB),
// else to whole small pages and the tail stays in small pages.
size_t mappedLength(size_t bytes) {
  const size_t large = (bytes + kLargePage - 1) & ~(kLargePage - 1);
  if (large - bytes <= bytes / 8) return large;
  return (bytes + kPage - 1) & ~(kPage - 1);
}

// Large buffers freed lately, newest last, kept mapped for reuse.
struct SRecycled {
  uint8_t* memory;
  size_t length;  // mappedLength
};
constexpr int kRecycledSlots = 6;

struct SRecycleBin {
  std::mutex mutex;
  SRecycled entries[kRecycledSlots] = {};
  int count = 0;
  size_t bytes = 0;

  // The newest buffer of exactly this mapped length, or null.
  uint8_t* take(size_t length) {
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = count - 1; i >= 0; --i) {
      if (entries[i].length != length) continue;
      uint8_t* memory = entries[i].memory;
      for (int j = i; j + 1 < count; ++j) entries[j] = entries[j + 1];
      --count;
      bytes -= length;
      return memory;
    }
    return nullptr;
  }

  // Keeps the buffer; returns the oldest ones that no longer fit through
  // `evicted` (at most kRecycledSlots), to be unmapped outside the lock.
  int put(uint8_t* memory, size_t length, SRecycled* evicted) {
    int out = 0;
    if (length > kRecycledPixelBytes) {
      evicted[out++] = {memory, length};
      return out;
    }
    std::lock_guard<std::mutex> lock(mutex);
    while (count > 0 && (count == kRecycledSlots || bytes + length > kRecycledPixelBytes)) {
      evicted[out++] = entries[0];
      bytes -= entries[0].length;
      for (int j = 0; j + 1 < count; ++j) entries[j] = entries[j + 1];
      --count;
    }
    entries[count++] = {memory, length};
    bytes += length;
    return out;
  }
};

SRecycleBin& recycleBin() {
  // Never destroyed: buffers may be freed by static destructors.
  static SRecycleBin* const bin = new SRecycleBin;
  return *bin;
}
#endif

}  // namespace

uint8_t* allocatePixelMemory(size_t bytes) {
  if (bytes == 0) return nullptr;
#if defined(__linux__)
  if (fromSystem(bytes)) {
    // Mapped with room to start on a 2 MiB boundary, and the slack before
    // and after given back, so that every whole 2 MiB of the buffer can be
    // one large page.
    const size_t length = mappedLength(bytes);
    const size_t total = length + kLargePage;
    void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (base + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
    const uintptr_t end = start + length;
    if (start > base) munmap(mapped, start - base);
    if (base + total > end) munmap(reinterpret_cast<void*>(end), base + total - end);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<uint8_t*>(start);
  }
#endif
  return static_cast<uint8_t*>(std::calloc(bytes, 1));
}

uint8_t* allocateUninitialisedPixelMemory(size_t bytes) {
#if defined(__linux__)
  if (fromSystem(bytes)) {
    if (uint8_t* memory = recycleBin().take(mappedLength(bytes))) return memory;
  }
#endif
  return allocatePixelMemory(bytes);
}

void adviseLargePages(void* memory, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!memory || !fromSystem(bytes)) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(uintptr_t{kLargePage} - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

void freePixelMemory(uint8_t* memory, size_t bytes) {
  if (!memory) return;
#if defined(__linux__)
  if (fromSystem(bytes)) {
    SRecycled evicted[kRecycledSlots];
    const int n = recycleBin().put(memory, mappedLength(bytes), evicted);
    for (int i = 0; i < n; ++i) munmap(evicted[i].memory, evicted[i].length);
    return;
  }
#endif
  std::free(memory);
}

}  // namespace velkora
