/*
 * Backs the stream with a list of fixed-size blocks. write first grows the list to cover position
 * + count, then copies in chunks that stop at block boundaries; read makes the same copies, capped
 * at size_. Each block index is position / blockSize_ and the offset inside it is position %
 * blockSize_. bytes() joins the blocks into one buffer, and assign() refills the stream from
 * scratch with the position back at 0.
 */
#include "file/binary_stream.h"

#include <algorithm>
#include <cstring>

namespace velkora {

// A block size of 0 would make every division by blockSize_ undefined, so it falls back to 1024.
CBinaryStream::CBinaryStream(size_t blockSize) : blockSize_(blockSize == 0 ? 1024 : blockSize) {}

void CBinaryStream::reserve(size_t total) {
  while (blocks_.size() * blockSize_ < total) {
    // The () zero-initializes each new block, which is what fills the gap left by seeking past the
    // end before a write.
    blocks_.emplace_back(new uint8_t[blockSize_]());
  }
}

void CBinaryStream::write(const void* data, size_t count) {
  if (count == 0) return;
  size_t end = position_ + count;
  reserve(end);
  const uint8_t* src = static_cast<const uint8_t*>(data);
  while (count > 0) {
    size_t block = position_ / blockSize_;
    size_t within = position_ % blockSize_;
    // Example with 1024-byte blocks: position 1000 and count 100 copy 24 bytes into block 0, then
    // 76 into block 1 at offset 0.
    size_t n = std::min(count, blockSize_ - within);
    std::memcpy(blocks_[block].get() + within, src, n);
    src += n;
    count -= n;
    position_ += n;
  }
  size_ = std::max(size_, end);
}

size_t CBinaryStream::read(void* data, size_t count) {
  if (position_ >= size_) return 0;
  count = std::min(count, size_ - position_);
  uint8_t* dst = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    size_t block = position_ / blockSize_;
    size_t within = position_ % blockSize_;
    size_t n = std::min(count - done, blockSize_ - within);
    std::memcpy(dst + done, blocks_[block].get() + within, n);
    done += n;
    position_ += n;
  }
  return done;
}

std::vector<uint8_t> CBinaryStream::bytes() const {
  std::vector<uint8_t> out(size_);
  // The last block is copied only up to size_, e.g. with blocks of 4 and size 10 the copies are 4,
  // 4 and 2 bytes.
  for (size_t done = 0, block = 0; done < size_; ++block) {
    size_t n = std::min(blockSize_, size_ - done);
    std::memcpy(out.data() + done, blocks_[block].get(), n);
    done += n;
  }
  return out;
}

void CBinaryStream::assign(const uint8_t* data, size_t count) {
  clear();
  write(data, count);
  position_ = 0;
}

void CBinaryStream::clear() {
  blocks_.clear();
  size_ = 0;
  position_ = 0;
}

}  // namespace velkora
