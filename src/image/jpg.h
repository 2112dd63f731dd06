// CJpg: JPEG decoding into surfaces, from files and from memory.
//
// Formats produced:
//   three components (YCbCr or RGB)            -> PIXEL_X8R8G8B8 (alpha 0xFF)
//   three components with an alpha image        -> PIXEL_A8R8G8B8
//   one component without an alpha image        -> PIXEL_A8
// Other component counts, a one-component image with an alpha image, and
// data that is not 8-bit JPEG (12-bit files, for instance) fail. Baseline,
// progressive and arithmetic-coded files decode. A file that ends before
// its image data does fails rather than being padded with grey.
//
// The alpha image (used by motion-JPEG video frames) is a second JPEG of
// the same size whose grey values become the alpha bytes.
//
// Thread safety: loads from files keep no state. loadFromMemory with an
// alpha image reuses one buffer owned by the loader, guarded by a mutex, so
// concurrent calls are safe but serialised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "image/image_loader.h"

namespace velkora {

class CJpg : public IImageLoader {
 public:
  CJpg() = default;
  ~CJpg() override = default;

  // "jpg", "jpeg", "JPG", "JPEG".
  void extensions(std::vector<std::string>& out) const override;
  // Reads the rest of the file into memory and decodes it without alpha.
  bool load(ISurface& surface, CFile& file) override;

  // Decodes size bytes at data; with alpha (non-null, alphaSize bytes) that
  // image's grey values become the alpha channel. Returns true on failure.
  bool loadFromMemory(ISurface& surface, const uint8_t* data, size_t size, const uint8_t* alpha = nullptr,
                      size_t alphaSize = 0);

  // Spare bytes allocated after a file's content when it is read whole.
  static constexpr size_t kFilePadding = 4096;

 private:
  std::mutex alphaMutex_;
  std::vector<uint8_t> alphaBuffer_;  // width x height grey values of the last alpha image
};

}  // namespace velkora
