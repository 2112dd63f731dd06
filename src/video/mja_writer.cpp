/*
 * Builds an MJA movie in memory. The constructor writes the 8-byte header; each addFrame converts
 * a surface into packed RGB and grey planes, encodes them with libjpeg, and appends the
 * size-prefixed images; writeFile stores the bytes. The first frame fixes the width and height
 * that every later frame must match. A rejected frame returns true before anything is appended, so
 * out_ remains a valid movie.
 */
#include "video/mja_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/atomic_file.h"
#include "render/surface.h"

namespace velkora {

namespace {

// libjpeg's error manager with a jump buffer appended. base must come first so that the err
// pointer can be cast back to the whole struct.
struct CJpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg's default error_exit ends the process; jumping back instead lets encodeJpeg report the
// failure.
void onJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<CJpegErrors*>(info->err);
  std::longjmp(errors->jump, 1);
}

}  // namespace

CMjaWriter::CMjaWriter(uint32_t fps, bool alpha, int quality) : alpha_(alpha), quality_(quality) {
  // The flag byte has bit 0 set when frames carry alpha, as the reader's hasAlpha expects.
  out_ = {'M', 'J', 'A', static_cast<uint8_t>(alpha ? 1 : 0)};
  appendU32(fps);
}

void CMjaWriter::appendU32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool CMjaWriter::encodeJpeg(const uint8_t* pixels, int width, int height, int components, int quality,
                            std::vector<uint8_t>& out) {
  jpeg_compress_struct info;
  CJpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onJpegError;
  // libjpeg allocates and may grow this buffer. It is released with std::free both on success and
  // after an error jump.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Returns nonzero only when onJpegError jumps back here from inside a libjpeg call.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE limits the quantisation tables to baseline-compatible values.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Rows are handed over one at a time. pixels is tightly packed, so row y starts at y x width x
  // components bytes: row 2 of a 10-wide RGB image starts at byte 60.
  while (info.next_scanline < info.image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(info.next_scanline) *
                                                     static_cast<size_t>(width) * static_cast<size_t>(components));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + size);
  std::free(buffer);
  return false;
}

bool CMjaWriter::addFrame(const ISurface& surface) {
  const int w = surface.width(), h = surface.height();
  if (w <= 0 || h <= 0) return true;
  if (frames_ == 0) {
    width_ = w;
    height_ = h;
  } else if (w != width_ || h != height_) {
    return true;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int64_t v = surface.pixel(x, y);
      // Negative pixel values are treated as 0.
      const auto p = static_cast<uint32_t>(v < 0 ? 0 : v);
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      // An A8 surface has a single channel. It becomes grey colour over full opacity.
      if (surface.pixelBits() == ISurface::PIXEL_A8) {
        rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<uint8_t>(p);
        grey[i] = 255;
        continue;
      }
      rgb[i * 3] = static_cast<uint8_t>(p >> 16);
      rgb[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
      rgb[i * 3 + 2] = static_cast<uint8_t>(p);
      // Only A8R8G8B8 carries alpha in its top byte; the other formats count as opaque.
      grey[i] = surface.pixelBits() == ISurface::PIXEL_A8R8G8B8 ? static_cast<uint8_t>(p >> 24) : 255;
    }
  }
  std::vector<uint8_t> color, alpha;
  if (encodeJpeg(rgb.data(), w, h, 3, quality_, color)) return true;
  // The grey plane is filled in every case but encoded only for a movie with alpha.
  if (alpha_ && encodeJpeg(grey.data(), w, h, 1, quality_, alpha)) return true;
  // Sizes and images are appended only after both encodes succeed, so a failure leaves out_
  // untouched.
  appendU32(static_cast<uint32_t>(color.size()));
  out_.insert(out_.end(), color.begin(), color.end());
  if (alpha_) {
    appendU32(static_cast<uint32_t>(alpha.size()));
    out_.insert(out_.end(), alpha.begin(), alpha.end());
  }
  ++frames_;
  return false;
}

bool CMjaWriter::writeFile(const std::string& path, std::string* error) const {
  return platform::writeFileAtomically(path, out_.data(), out_.size(), error);
}

}  // namespace velkora
