// CBinaryStream: a growable byte stream made of fixed-size blocks with one
// read/write position, for the tagged binary serializer (save data).
//
// Writing past the end grows the stream; reading past the end reads fewer
// bytes. Growth never moves bytes already written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velkora {

class CBinaryStream {
 public:
  explicit CBinaryStream(size_t blockSize = 1024);

  size_t size() const { return size_; }
  size_t position() const { return position_; }
  // Positions beyond the end are allowed; a later write fills the gap with 0.
  void seek(size_t position) { position_ = position; }

  void write(const void* data, size_t count);
  // Returns the number of bytes read (fewer at the end).
  size_t read(void* data, size_t count);

  // The whole contents as one contiguous buffer.
  std::vector<uint8_t> bytes() const;
  void assign(const uint8_t* data, size_t count);
  void clear();

 private:
  void reserve(size_t total);

  size_t blockSize_;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t size_ = 0;
  size_t position_ = 0;
};

}  // namespace velkora
