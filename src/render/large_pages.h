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
// The same for a caller that writes every byte before reading any (a
// decoder filling a surface): the memory may hold anything. Large buffers
// then come from the few that freePixelMemory keeps mapped when one of the
// same size is there: memory already faulted in, which nobody has to zero.
uint8_t* allocateUninitialisedPixelMemory(size_t bytes);
// Gives memory back. Of the large buffers, the last few freed (at most
// kRecycledPixelBytes together) stay mapped for
// allocateUninitialisedPixelMemory; older ones return to the system.
void freePixelMemory(uint8_t* memory, size_t bytes);
constexpr size_t kRecycledPixelBytes = size_t{48} << 20;

// Asks for large pages on the whole 2 MiB blocks inside memory that some
// other allocator gave (a string about to be filled with megabytes of
// converted text). A no-op for less than 4 MiB and off Linux.
void adviseLargePages(void* memory, size_t bytes);

}  // namespace velkora
