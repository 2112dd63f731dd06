#include "render/large_pages.h"

#include <cstdint>
#include <cstdlib>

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
    munmap(memory, mappedLength(bytes));
    return;
  }
#endif
  std::free(memory);
}

}  // namespace velkora
