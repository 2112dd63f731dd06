// CMemory: a view on a shared, immutable byte block (for example a whole
// file read into memory and handed to several decoders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velkora {

class CMemory {
 public:
  CMemory() = default;
  explicit CMemory(std::shared_ptr<const std::vector<uint8_t>> block)
      : block_(std::move(block)), offset_(0), length_(block_ ? block_->size() : 0) {}
  // A sub-view; offset and length are clamped to the block.
  CMemory(std::shared_ptr<const std::vector<uint8_t>> block, size_t offset, size_t length);

  const uint8_t* data() const { return block_ ? block_->data() + offset_ : nullptr; }
  size_t size() const { return length_; }
  size_t offset() const { return offset_; }
  bool empty() const { return length_ == 0; }
  const std::shared_ptr<const std::vector<uint8_t>>& block() const { return block_; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> block_;
  size_t offset_ = 0;
  size_t length_ = 0;
};

}  // namespace velkora
