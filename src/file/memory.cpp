/*
 * Builds sub-views of a shared byte block, clamped to its bounds.
 */
#include "file/memory.h"

#include <algorithm>

namespace velkora {

CMemory::CMemory(std::shared_ptr<const std::vector<uint8_t>> block, size_t offset, size_t length)
    : block_(std::move(block)) {
  size_t total = block_ ? block_->size() : 0;
  offset_ = std::min(offset, total);
  // Clamping the offset first keeps total - offset_ from underflowing.
  length_ = std::min(length, total - offset_);
}

}  // namespace velkora
