// Fuzzes pre-rendered font files: selecting the face (magic, "rft3" header),
// opening glyphs through the directory, decoding them, composing them with
// every decoration, and reading and seeking inside a glyph.
//
// The input is the ".rft" file itself. Its last byte chooses the charset
// and whether the file is read as version-3 header text; codes come from a
// fixed list plus the input's last words, so that the fuzzer can steer
// which entries are read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "file/file.h"
#include "render/memory_renderer.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"
#include "text/rendered_font.h"
#include "text/rendered_font_file.h"

namespace {

using namespace velkora;

// One named file in memory.
class CFuzzFile : public CFile {
 public:
  explicit CFuzzFile(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  std::shared_ptr<CFile> clone(bool copyState) const override {
    auto copy = std::make_shared<CFuzzFile>(bytes_);
    if (copyState) {
      copy->open_ = open_;
      copy->position_ = position_;
      copy->name_ = name_;
    }
    return copy;
  }
  bool open(const std::string& name) override {
    open_ = name == "fuzz_16.rft";
    position_ = 0;
    if (open_) name_ = name;
    return !open_;
  }
  size_t read(void* buffer, size_t count) override {
    if (!open_ || position_ >= bytes_->size()) return 0;
    const size_t n = std::min(count, bytes_->size() - position_);
    std::memcpy(buffer, bytes_->data() + position_, n);
    position_ += n;
    return n;
  }
  int seek(int64_t offset, int origin) override {
    if (!open_) return -1;
    const int64_t base = origin == SEEK_CUR ? static_cast<int64_t>(position_)
                         : origin == SEEK_END ? static_cast<int64_t>(bytes_->size())
                                              : 0;
    if (offset < -base || offset > (int64_t{1} << 40)) return -1;
    position_ = static_cast<size_t>(base + offset);
    return 0;
  }
  int64_t tell() override { return open_ ? static_cast<int64_t>(position_) : -1; }
  int64_t size() override { return open_ ? static_cast<int64_t>(bytes_->size()) : -1; }
  int close() override {
    name_.clear();
    const bool was = open_;
    open_ = false;
    return was ? 0 : -1;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  size_t position_ = 0;
  bool open_ = false;
};

class CFuzzFactory : public CFileFactory {
 public:
  explicit CFuzzFactory(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  std::shared_ptr<CFile> create() override { return std::make_shared<CFuzzFile>(bytes_); }

 private:
  std::shared_ptr<const std::string> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  auto files = std::make_shared<CFuzzFactory>(bytes);
  const uint8_t last = size ? data[size - 1] : 0;
  const int charset = (last & 1) ? kCharsetUtf8 : kCharsetShiftJis;

  std::vector<uint32_t> codes = {0x41, 0x20, 0x8140, 0x3000, 0x3042, 0x82A0, 0x21, 0xFFFF, 0};
  for (size_t i = 0; i + 2 <= std::min<size_t>(size, 8); i += 2) {
    codes.push_back(static_cast<uint32_t>(data[size - 1 - i]) << 8 | data[size - 2 - i]);
  }

  // The glyph file alone: directory lookups, bounded reads and seeks.
  {
    CRenderedFontFile file(files);
    for (uint32_t code : codes) {
      if (file.openGlyph("fuzz_16.rft", code)) continue;
      char buffer[64];
      file.read(buffer, sizeof buffer);
      file.seek(-3, SEEK_END);
      file.read(buffer, sizeof buffer);
      file.seek(static_cast<int64_t>(code), SEEK_SET);
      file.tell();
    }
  }

  // The whole source through the glyph renderer, every decoration on.
  {
    auto renderer = std::make_shared<CMemoryRenderer>(8, 8);
    CFontRenderer font(renderer, std::vector<std::shared_ptr<CFont>>{std::make_shared<CRenderedFont>(files)},
                       charset);
    if (!font.selectFont("fuzz", 16, false, false, true, true)) {
      font.setShadow((last & 2) != 0);
      font.setOutline((last & 4) != 0);
      for (uint32_t code : codes) font.renderGlyph(code, 0xFFFFFF, 0x123456, 0x654321);
    }
  }
  clearFontCache();
  CRenderedFontFile::forgetHeaders();
  return 0;
}
