// Hints to the kernel about how the engine will use a range of memory.
#pragma once

#include <cstddef>

namespace velkora::platform {

// Asks for huge pages behind the whole 2 MiB pages inside [data, data +
// bytes), where the kernel offers them for advised memory. A large array
// that is about to be filled then costs one page fault per 2 MiB instead of
// one per 4 KiB. Does nothing elsewhere or for smaller ranges.
void adviseHugePages(void* data, size_t bytes);

}  // namespace velkora::platform
