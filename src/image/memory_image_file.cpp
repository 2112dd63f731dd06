/*
 * Serves reads, seeks and size queries from a CMemory held by the object and tracks only a read
 * position. The object starts open; close drops the bytes, and after that read, seek, tell and
 * size report failure. clone builds a new object over bytes_ that either has the same position or
 * is closed.
 */
#include "image/memory_image_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velkora {

CMemoryImageFile::CMemoryImageFile(CMemory bytes, std::string name) : bytes_(std::move(bytes)) {
  name_ = std::move(name);
}

// The bytes are copied into a new vector, so the caller's buffer need not outlive the object.
CMemoryImageFile::CMemoryImageFile(const void* data, size_t size, std::string name)
    : CMemoryImageFile(CMemory(std::make_shared<const std::vector<uint8_t>>(
                           static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)),
                       std::move(name)) {}

std::shared_ptr<CFile> CMemoryImageFile::clone(bool copyState) const {
  auto copy = std::make_shared<CMemoryImageFile>(bytes_, name_);
  if (!copyState) copy->close();
  else copy->position_ = position_;
  return copy;
}

size_t CMemoryImageFile::read(void* buffer, size_t count) {
  if (!open_ || count == 0 || position_ >= bytes_.size()) return 0;
  // A position past the end, which seek allows, makes the check above return 0.
  const size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

int CMemoryImageFile::seek(int64_t offset, int origin) {
  if (!open_) return -1;
  int64_t base = 0;
  if (origin == SEEK_CUR) base = static_cast<int64_t>(position_);
  else if (origin == SEEK_END) base = static_cast<int64_t>(bytes_.size());
  else if (origin != SEEK_SET) return -1;
  // Only a positive offset can overflow, because base is never negative: base 10 with offset
  // INT64_MAX fails instead of wrapping.
  if (offset > 0 && base > INT64_MAX - offset) return -1;
  const int64_t target = base + offset;
  // Targets past the end are accepted; only negative ones fail.
  if (target < 0) return -1;
  position_ = static_cast<size_t>(target);
  return 0;
}

int CMemoryImageFile::close() {
  // The name is cleared even when the object is already closed and -1 is returned.
  name_.clear();
  if (!open_) return -1;
  open_ = false;
  bytes_ = CMemory();
  position_ = 0;
  return 0;
}

}  // namespace velkora
