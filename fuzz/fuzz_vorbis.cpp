// Fuzzes the Ogg Vorbis source: the bytes become a file (and, through the
// "_a" name, its own "_b" continuation) that is opened, read to the end,
// rewound, preloaded into memory and read again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "sound/vorbis.h"

namespace {

// Every name opens the same bytes.
class FuzzFile : public velkora::CFile {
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

// Reads at most limit bytes in uneven requests.
void drain(velkora::ISound& sound, size_t limit) {
  std::vector<char> buffer(8191);
  size_t total = 0;
  int request = 1;
  while (total < limit) {
    const int got = sound.read(buffer.data(), request);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
    request = request * 7 % static_cast<int>(buffer.size()) + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  auto file = std::make_shared<FuzzFile>(bytes);
  file->open(size % 2 ? "fuzz_a.ogg" : "fuzz.ogg");
  velkora::CVorbis vorbis;
  if (vorbis.open(file)) return 0;
  (void)vorbis.sampleRate();
  (void)vorbis.dataSize();
  (void)vorbis.continuationSize();
  const size_t limit = 1u << 20;
  drain(vorbis, limit);
  vorbis.rewind();
  drain(vorbis, limit / 4);
  vorbis.preload();
  drain(vorbis, limit);
  return 0;
}
