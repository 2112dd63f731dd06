// Memory for large pixel buffers.
//
// A buffer of megabytes that is written right after it is allocated (a
// decoded image, inflated PNG rows) costs one page fault per 4 KiB page on
// first touch; in a virtual machine that is most of the time a decoder
// spends on a fresh surface. Buffers of 4 MiB and more therefore come
// straight from the system (fresh zero pages, never a memset of recycled
// heap memory) with Linux's transparent huge pages requested, so they fault
// in a few 2 MiB pages instead of thousands. Smaller ones come from calloc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkora {

// bytes of zeroed memory; null on failure (or for 0 bytes). Free it with
// freePixelMemory and the same size.
uint8_t* allocatePixelMemory(size_t bytes);
void freePixelMemory(uint8_t* memory, size_t bytes);

// Asks for large pages on the whole 2 MiB blocks inside memory that some
// other allocator gave (a string about to be filled with megabytes of
// converted text). A no-op for less than 4 MiB and off Linux.
void adviseLargePages(void* memory, size_t bytes);

}  // namespace velkora
