// Shared by the sound decoder fuzz targets: a file object over the fuzzer's
// bytes and a reader that pulls a decoded stream in uneven requests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "sound/sound.h"

namespace velkora::fuzz {

// Every name opens the same bytes, so an "_a" name finds its own "_b"
// continuation.
class FuzzFile : public CFile {
 public:
  explicit FuzzFile(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  std::shared_ptr<CFile> clone(bool) const override { return std::make_shared<FuzzFile>(bytes_); }
  bool open(const std::string& name) override {
    fileName_ = name;
    position_ = 0;
    return false;
  }
  size_t read(void* buffer, size_t count) override {
    const size_t n = std::min(count, bytes_->size() - std::min(position_, bytes_->size()));
    if (n) std::memcpy(buffer, bytes_->data() + position_, n);
    position_ += n;
    return n;
  }
  int seek(int64_t offset, int origin) override {
    const int64_t base = origin == SEEK_SET ? 0
                         : origin == SEEK_CUR ? static_cast<int64_t>(position_)
                                              : static_cast<int64_t>(bytes_->size());
    if (base + offset < 0) return -1;
    position_ = static_cast<size_t>(base + offset);
    return 0;
  }
  int64_t tell() override { return static_cast<int64_t>(position_); }
  int64_t size() override { return static_cast<int64_t>(bytes_->size()); }
  int close() override { return 0; }
  const std::string& name() const override { return fileName_; }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::string fileName_;
  size_t position_ = 0;
};

// Reads at most limit bytes in requests of uneven sizes (1, then
// request × multiplier mod bufferSize + 1), to hit every buffer boundary.
inline void drain(ISound& sound, size_t limit, int bufferSize, int multiplier) {
  std::vector<char> buffer(static_cast<size_t>(bufferSize));
  size_t total = 0;
  int request = 1;
  while (total < limit) {
    const int got = sound.read(buffer.data(), request);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
    request = request * multiplier % bufferSize + 1;
  }
}

}  // namespace velkora::fuzz
