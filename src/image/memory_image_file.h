// CMemoryImageFile: a file object over bytes already in memory, so that
// image bytes that do not come from a game file (embedded in another
// format, produced by an encoder, fed by a fuzzer or a test) go through the
// same loaders as files do.
//
// The object is open from construction; open(name) always fails (there is
// nothing to open by name). name() is the name given at construction, which
// CImageLoaders uses to pick loaders by extension.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "file/file.h"
#include "file/memory.h"

namespace velkora {

class CMemoryImageFile : public CFile {
 public:
  CMemoryImageFile(CMemory bytes, std::string name);
  CMemoryImageFile(const void* data, size_t size, std::string name);

  std::shared_ptr<CFile> clone(bool copyState) const override;
  bool open(const std::string& name) override { return true; }
  size_t read(void* buffer, size_t count) override;
  int seek(int64_t offset, int origin) override;
  int64_t tell() override { return open_ ? static_cast<int64_t>(position_) : -1; }
  int64_t size() override { return open_ ? static_cast<int64_t>(bytes_.size()) : -1; }
  int close() override;

 private:
  CMemory bytes_;
  size_t position_ = 0;  // may lie past the end, as after fseek
  bool open_ = true;
};

}  // namespace velkora
