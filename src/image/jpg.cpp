#include "image/jpg.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <csetjmp>
#include <new>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

#include "file/file.h"
#include "image/image_limits.h"
#include "render/surface.h"

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's extended colour spaces (JCS_EXT_BGRX) are required"
#endif

// libjpeg reports errors through error_exit, which must not return: it
// longjmps back to the setjmp of the decoding function. Those functions
// (decodeGrey, decodeColour) keep no C++ object with a destructor in their
// frame; the decompressor is owned by a context object in the caller,
// destroyed there whatever happened.

namespace velkora {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  // Running out of data is only a warning to libjpeg, which then pads the
  // image with grey; for us a cut-off file is a failed load.
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) errorExit(cinfo);
  cinfo->err->num_warnings++;
}

void outputMessage(j_common_ptr /*cinfo*/) {}

struct DecodeContext {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  bool created = false;
  // The surface has been made for this image (its pixels not yet written).
  bool surfaceCreated = false;
  // The decode's share of the image decode budget, taken once the header
  // has told how much it needs.
  std::optional<CDecodeReservation> reservation;

  DecodeContext() {
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = errorExit;
    errors.base.emit_message = emitMessage;
    errors.base.output_message = outputMessage;
  }
  ~DecodeContext() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  DecodeContext(const DecodeContext&) = delete;
  DecodeContext& operator=(const DecodeContext&) = delete;
};

bool growBuffer(std::vector<uint8_t>& buffer, size_t size) noexcept {
  if (buffer.size() >= size) return false;
  try {
    buffer.resize(size);
    return false;
  } catch (const std::bad_alloc&) {
    return true;
  }
}

// Room for libjpeg's buffers besides a whole-image coefficient array: row
// buffers of a few image rows at most.
constexpr uint64_t kDecoderWorkingBytes = 64u << 20;

// After the header: refuses an image outside the accepted size, reserves
// what decoding it needs (extraBytes for the caller's own buffers, plus the
// coefficients of every block when the file has several scans, as
// progressive files do: libjpeg keeps them all until the last scan) and
// sets that as libjpeg's memory limit, so no header can make it allocate
// more. Returns true on refusal. Called from the setjmp functions: it keeps
// no object with a destructor in its own frame.
//
// A Huffman-coded file also has to be large enough for its size: every
// block of the first component takes at least one bit (a DC code, in a
// baseline file also an end-of-block code), so fewer bits than blocks
// cannot be a real image of that size. (A progressive file that claims
// 16384 x 16384 pixels from a few hundred bytes would otherwise decode as
// gigabytes of grey.) Arithmetic coding has no such floor; its files are
// bounded by the size limit and the budget only.
bool reserveDecodeMemory(DecodeContext* context, size_t dataSize, uint64_t extraBytes) {
  j_decompress_ptr cinfo = &context->cinfo;
  if (!imageSizeAcceptable(cinfo->image_width, cinfo->image_height)) return true;
  if (!cinfo->arith_code && cinfo->num_components > 0) {
    const jpeg_component_info& first = cinfo->comp_info[0];
    const uint64_t blocks = static_cast<uint64_t>(first.width_in_blocks) * first.height_in_blocks;
    if (static_cast<uint64_t>(dataSize) * 8 < blocks) return true;
  }
  uint64_t coefficients = 0;
  if (jpeg_has_multiple_scans(cinfo)) {
    for (int i = 0; i < cinfo->num_components; ++i) {
      const jpeg_component_info& c = cinfo->comp_info[i];
      const uint64_t h = static_cast<uint64_t>(std::max(1, c.h_samp_factor));
      const uint64_t v = static_cast<uint64_t>(std::max(1, c.v_samp_factor));
      const uint64_t across = (c.width_in_blocks + h - 1) / h * h;
      const uint64_t down = (c.height_in_blocks + v - 1) / v * v;
      coefficients += across * down * sizeof(JBLOCK);
    }
  }
  const uint64_t limit = coefficients + kDecoderWorkingBytes;
  context->reservation.emplace(limit + extraBytes);
  if (context->reservation->failed()) return true;
  cinfo->mem->max_memory_to_use = static_cast<long>(limit);
  return false;
}

// Decodes a JPEG as grey values into buffer (grown when too small), rows of
// width bytes. Returns true on failure.
bool decodeGrey(DecodeContext* context, const uint8_t* data, size_t size, std::vector<uint8_t>* buffer,
                int* width, int* height) {
  j_decompress_ptr cinfo = &context->cinfo;
  if (setjmp(context->errors.jump)) return true;
  context->created = true;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return true;
  if (reserveDecodeMemory(context, size, static_cast<uint64_t>(cinfo->image_width) * cinfo->image_height)) return true;
  cinfo->out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(cinfo);
  if (!imageSizeAcceptable(cinfo->output_width, cinfo->output_height) || cinfo->output_components != 1) return true;
  const size_t rowBytes = cinfo->output_width;
  if (growBuffer(*buffer, rowBytes * cinfo->output_height)) return true;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = buffer->data() + rowBytes * cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return true;
  }
  jpeg_finish_decompress(cinfo);
  *width = static_cast<int>(cinfo->output_width);
  *height = static_cast<int>(cinfo->output_height);
  return false;
}

// Decodes the main image straight into the surface; with alpha (width x
// height grey values) those become the alpha bytes. Returns true on failure.
bool decodeColour(DecodeContext* context, const uint8_t* data, size_t size, ISurface* surface, const uint8_t* alpha,
                  int alphaWidth, int alphaHeight) {
  j_decompress_ptr cinfo = &context->cinfo;
  if (setjmp(context->errors.jump)) return true;
  context->created = true;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return true;

  int format;
  if (cinfo->num_components == 3) {
    cinfo->out_color_space = alpha ? JCS_EXT_BGRA : JCS_EXT_BGRX;
    format = alpha ? ISurface::PIXEL_A8R8G8B8 : ISurface::PIXEL_X8R8G8B8;
  } else if (cinfo->num_components == 1 && !alpha) {
    cinfo->out_color_space = JCS_GRAYSCALE;
    format = ISurface::PIXEL_A8;
  } else {
    return true;
  }
  if (alpha && (static_cast<int>(cinfo->image_width) != alphaWidth ||
                static_cast<int>(cinfo->image_height) != alphaHeight))
    return true;
  // The surface, and the alpha image the caller still holds.
  const uint64_t pixels = static_cast<uint64_t>(cinfo->image_width) * cinfo->image_height;
  if (reserveDecodeMemory(context, size, pixels * (format == ISurface::PIXEL_A8 ? 1 : 4) + (alpha ? pixels : 0)))
    return true;

  jpeg_start_decompress(cinfo);
  if (!imageSizeAcceptable(cinfo->output_width, cinfo->output_height)) return true;
  // Every byte of every row is written below (the fourth of BGRX too), so
  // the pixels need not start zeroed; a failed decode empties the surface
  // (decodeInto).
  if (surface->create(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), format,
                      ISurface::FLAG_UNINITIALISED))
    return true;
  context->surfaceCreated = true;
  surface->lock();
  const size_t width = cinfo->output_width;
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION y = cinfo->output_scanline;
    JSAMPROW row = surface->scanline(static_cast<int>(y));
    if (!row || jpeg_read_scanlines(cinfo, &row, 1) != 1) return true;
    if (alpha) {
      const uint8_t* source = alpha + width * y;
      for (size_t x = 0; x < width; ++x) row[x * 4 + 3] = source[x];
    }
  }
  jpeg_finish_decompress(cinfo);
  return false;
}

// decodeColour, leaving the surface empty when it fails after making it: a
// half-decoded surface may still hold bytes of an earlier image.
bool decodeInto(ISurface& surface, const uint8_t* data, size_t size, const uint8_t* alpha, int alphaWidth,
                int alphaHeight) {
  DecodeContext context;
  if (!decodeColour(&context, data, size, &surface, alpha, alphaWidth, alphaHeight)) return false;
  if (context.surfaceCreated) surface.create(0, 0, surface.pixelBits());
  return true;
}

}  // namespace

void CJpg::extensions(std::vector<std::string>& out) const {
  out.push_back("jpg");
  out.push_back("jpeg");
  out.push_back("JPG");
  out.push_back("JPEG");
}

bool CJpg::load(ISurface& surface, CFile& file) {
  const int64_t start = file.tell();
  const int64_t end = file.size();
  std::vector<uint8_t> bytes;
  size_t length = 0;
  try {
    if (start >= 0 && end >= start) {
      // The whole file in one read, with spare room after it.
      length = static_cast<size_t>(end - start);
      bytes.resize(length + kFilePadding);
      if (file.read(bytes.data(), length) != length) return true;
    } else {
      uint8_t chunk[65536];
      for (;;) {
        const size_t got = file.read(chunk, sizeof chunk);
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
      }
      length = bytes.size();
      bytes.resize(length + kFilePadding);
    }
  } catch (const std::bad_alloc&) {
    return true;
  }
  return loadFromMemory(surface, bytes.data(), length);
}

bool CJpg::loadFromMemory(ISurface& surface, const uint8_t* data, size_t size, const uint8_t* alpha,
                          size_t alphaSize) {
  if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return true;
  if (!alpha) {
    if (decodeInto(surface, data, size, nullptr, 0, 0)) return true;
    surface.finishLoading();
    return false;
  }
  if (alphaSize < 2 || alpha[0] != 0xFF || alpha[1] != 0xD8) return true;
  std::lock_guard<std::mutex> lock(alphaMutex_);
  int alphaWidth = 0;
  int alphaHeight = 0;
  {
    DecodeContext context;
    if (decodeGrey(&context, alpha, alphaSize, &alphaBuffer_, &alphaWidth, &alphaHeight)) return true;
  }
  if (decodeInto(surface, data, size, alphaBuffer_.data(), alphaWidth, alphaHeight)) return true;
  surface.finishLoading();
  return false;
}

}  // namespace velkora
