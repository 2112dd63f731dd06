// CMjaWriter: writes motion-JPEG movies (".mja", see video/mja.h) from
// surfaces, for the velkora-mja tool, tests and benchmarks.
//
//   CMjaWriter writer(30, true);          // 30 fps, frames carry alpha
//   writer.addFrame(surface);             // any pixel format; alpha from the surface
//   writer.finish(bytes);                 // or writeFile(path)
//
// Colour frames are baseline JPEGs at the given quality; with alpha, the
// surface's alpha channel becomes a grey JPEG of the same size (an opaque
// format gives 255 everywhere).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkora {

class ISurface;

class CMjaWriter {
 public:
  CMjaWriter(uint32_t fps, bool alpha, int quality = 90);

  // Encodes one frame. Returns true on failure (an empty surface, or one of
  // another size than the first frame).
  bool addFrame(const ISurface& surface);
  size_t frameCount() const { return frames_; }
  const std::vector<uint8_t>& bytes() const { return out_; }
  // Writes the movie through the never-half-written writer. Returns true on
  // failure; *error (optional) receives the reason.
  bool writeFile(const std::string& path, std::string* error = nullptr) const;

  // One image as a baseline JPEG: rgb (3 bytes per pixel) or grey (1).
  static bool encodeJpeg(const uint8_t* pixels, int width, int height, int components, int quality,
                         std::vector<uint8_t>& out);

 private:
  void appendU32(uint32_t v);

  bool alpha_;
  int quality_;
  int width_ = 0, height_ = 0;
  size_t frames_ = 0;
  std::vector<uint8_t> out_;
};

}  // namespace velkora
