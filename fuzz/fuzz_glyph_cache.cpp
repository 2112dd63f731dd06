// Fuzzes the glyph-cache reader (restoreFontCache): the input is the
// folder's "index.dat"; the folder also holds one small valid page, so that
// entries naming page 0 reach the region checks and the cache.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "image/memory_image_file.h"
#include "image/png.h"
#include "render/memory_renderer.h"
#include "render/surface.h"
#include "text/glyph_cache.h"

namespace {

using namespace velkora;

using Folder = std::map<std::string, std::string>;

// A file object over a folder held in memory.
class CFolderFile : public CFile {
 public:
  explicit CFolderFile(std::shared_ptr<const Folder> folder) : folder_(std::move(folder)) {}
  // Opening reports failure as true: a name missing from the folder returns true and leaves no
  // file open, while a found name returns false. The current file is closed first, so reopening
  // drops the earlier one.
  bool open(const std::string& name) override {
    close();
    auto it = folder_->find(name);
    if (it == folder_->end()) return true;
    file_ = std::make_unique<CMemoryImageFile>(it->second.data(), it->second.size(), name);
    name_ = name;
    return false;
  }
  // With no file open, read gives 0 bytes and seek, tell and size give -1.
  size_t read(void* buffer, size_t count) override { return file_ ? file_->read(buffer, count) : 0; }
  int seek(int64_t offset, int origin) override { return file_ ? file_->seek(offset, origin) : -1; }
  int64_t tell() override { return file_ ? file_->tell() : -1; }
  int64_t size() override { return file_ ? file_->size() : -1; }
  // The name is cleared even when nothing was open; the result is -1 in that case and 0 otherwise.
  int close() override {
    name_.clear();
    if (!file_) return -1;
    file_.reset();
    return 0;
  }

 private:
  std::shared_ptr<const Folder> folder_;
  std::unique_ptr<CMemoryImageFile> file_;
};

class CFolderFactory : public CFileFactory {
 public:
  explicit CFolderFactory(std::shared_ptr<const Folder> folder) : folder_(std::move(folder)) {}
  // Each created file shares the same folder through the shared pointer, which keeps the folder
  // alive while any file holds it.
  std::shared_ptr<CFile> create() override { return std::make_shared<CFolderFile>(folder_); }

 private:
  std::shared_ptr<const Folder> folder_;
};

// Builds the PNG bytes of one 16x16 page filled with a single value.
std::string pagePng() {
  CSurface page;
  page.create(16, 16, ISurface::PIXEL_A8R8G8B8);
  page.fill(0x80FFFFFFu);
  std::vector<uint8_t> png;
  CPng::encode(page, png);
  return std::string(png.begin(), png.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once per process and reused by every input.
  static const std::string page = pagePng();
  static CMemoryRenderer renderer(8, 8);
  // A fresh folder for each input, so "index.dat" holds exactly this input's bytes next to the
  // fixed page.
  auto folder = std::make_shared<Folder>();
  (*folder)["cache/0.png"] = page;
  (*folder)["cache/index.dat"] = std::string(reinterpret_cast<const char*>(data), size);
  CFolderFactory files(folder);
  loadFontCache("cache/", renderer, files);
  // Cleared after each load, so every input starts from an emptied cache.
  clearFontCache();
  return 0;
}
