#include "image/png.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "file/file.h"
#include "image/image_limits.h"
#include "render/large_pages.h"
#include "render/surface.h"

// The decoder reads the chunks itself, inflates the whole image data in one
// call to libdeflate (about twice as fast as zlib's streaming inflate), then
// undoes the row filters and converts each row straight into the surface.
// What it accepts follows libpng's reading rules: broken critical chunks
// (IHDR, PLTE, IDAT, IEND: bad CRC, wrong length, out of place) and image
// data that is damaged or too short fail the load; ancillary chunks are
// skipped unread (their CRC unchecked) except tRNS, which a bad CRC or an
// impossible length makes ignored; data after the image's last row is
// ignored. The encoder writes the chunks around one libdeflate stream.

namespace velkora {

const char* const kLoadPngCommentsBadArgument = "loadPngCommentsの引数が不正です";
const char* const kLoadPngCommentsNotFound = "loadPngCommentsで対象のファイルが見つかりません";
const char* const kLoadPngCommentsReadFailed = "loadPngCommentsで対象のファイルからコメントを読み込めません";

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr int kColorGrey = 0;
constexpr int kColorRgb = 2;
constexpr int kColorPalette = 3;
constexpr int kColorGreyAlpha = 4;
constexpr int kColorRgba = 6;

// Deflate cannot inflate more than 1032 bytes from one; image data that
// claims more rows than that is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

void putBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool readExactly(CFile& file, void* buffer, size_t length) { return file.read(buffer, length) != length; }

struct PixelMemoryDeleter {
  size_t bytes;
  void operator()(uint8_t* p) const { freePixelMemory(p, bytes); }
};

// ---------------------------------------------------------------------------
// Chunks

// Reads chunks from a file object, or from memory when the whole file was
// read first.
class ChunkSource {
 public:
  explicit ChunkSource(CFile& file) : file_(&file) {
    const int64_t size = file.size();
    const int64_t here = file.tell();
    if (size >= 0 && here >= 0 && size >= here) left_ = static_cast<uint64_t>(size - here);
  }
  ChunkSource(const uint8_t* data, size_t size) : memory_(data), left_(size) {}

  // True on a short read.
  bool read(void* out, size_t n) {
    if (memory_) {
      if (n > left_) return true;
      std::memcpy(out, memory_, n);
      memory_ += n;
      left_ -= n;
      return false;
    }
    if (readExactly(*file_, out, n)) return true;
    if (left_ != kUnknown) left_ -= n;
    return false;
  }
  // Appends n bytes to out; true on a short read. A length beyond what the
  // file holds fails before anything is allocated for it.
  bool append(std::vector<uint8_t>& out, size_t n) {
    if (left_ != kUnknown && n > left_) return true;
    const size_t at = out.size();
    if (left_ != kUnknown) {
      try {
        // The image data is most of a file: room for the rest of it at
        // once, instead of regrowing by every chunk.
        if (out.capacity() < at + n) out.reserve(static_cast<size_t>(at + left_));
        out.resize(at + n);
      } catch (const std::bad_alloc&) {
        return true;
      }
      return read(out.data() + at, n);
    }
    // Unknown size: grow with what actually arrives.
    uint8_t piece[65536];
    while (n > 0) {
      const size_t want = std::min(n, sizeof piece);
      if (read(piece, want)) return true;
      out.insert(out.end(), piece, piece + want);
      n -= want;
    }
    return false;
  }
  bool skip(uint64_t n) {
    if (memory_) {
      if (n > left_) return true;
      memory_ += n;
      left_ -= n;
      return false;
    }
    if (left_ != kUnknown) {
      if (n > left_) return true;
      left_ -= n;
    }
    return file_->seek(static_cast<int64_t>(n), SEEK_CUR) != 0;
  }

 private:
  static constexpr uint64_t kUnknown = ~uint64_t{0};
  CFile* file_ = nullptr;
  const uint8_t* memory_ = nullptr;
  uint64_t left_ = kUnknown;
};

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colorType = 0;
  bool interlaced = false;
  // Palette entries as little-endian words 0xAARRGGBB (bytes B, G, R, A);
  // indices past the palette are opaque black, as libpng pads it.
  uint32_t palette[256];
  int paletteSize = 0;
  bool hasTrns = false;
  std::vector<uint8_t> data;  // the image data of every IDAT chunk
};

bool depthAllowed(int colorType, int depth) {
  switch (colorType) {
    case kColorGrey:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kColorPalette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kColorRgb:
    case kColorGreyAlpha:
    case kColorRgba:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

int channelsOf(int colorType) {
  switch (colorType) {
    case kColorRgb:
      return 3;
    case kColorGreyAlpha:
      return 2;
    case kColorRgba:
      return 4;
    default:
      return 1;
  }
}

bool isCritical(const uint8_t* type) { return (type[0] & 0x20) == 0; }

// Reads every chunk up to IEND. Returns true on failure.
bool readChunks(ChunkSource& in, PngHeader& png) {
  uint8_t signature[8];
  if (in.read(signature, 8) || std::memcmp(signature, kSignature, 8) != 0) return true;
  bool sawHeader = false, sawPalette = false, sawData = false, dataEnded = false;
  uint8_t head[8];
  std::vector<uint8_t> body;
  for (;;) {
    if (in.read(head, 8)) return true;
    const uint32_t length = bigEndian32(head);
    const uint8_t* type = head + 4;
    if (length > 0x7FFFFFFFu) return true;
    const bool isData = std::memcmp(type, "IDAT", 4) == 0;
    if (sawData && !isData) dataEnded = true;
    if (isData) {
      if (!sawHeader || dataEnded) return true;
      if (png.colorType == kColorPalette && !sawPalette) return true;
      const size_t at = png.data.size();
      if (in.append(png.data, length)) return true;
      uint8_t crc[4];
      if (in.read(crc, 4)) return true;
      uint32_t sum = libdeflate_crc32(0, type, 4);
      if (length) sum = libdeflate_crc32(sum, png.data.data() + at, length);
      if (sum != bigEndian32(crc)) return true;
      sawData = true;
      continue;
    }
    const bool critical = isCritical(type);
    const bool wanted = critical || std::memcmp(type, "tRNS", 4) == 0;
    if (!wanted) {
      if (in.skip(static_cast<uint64_t>(length) + 4)) return true;
      continue;
    }
    // The chunks read here are small (IHDR 13 bytes, PLTE and tRNS at most
    // 768 and 256 when valid); longer ones are refused or skipped before
    // their bytes are read.
    if (length > 768) {
      if (critical && std::memcmp(type, "IEND", 4) != 0) return true;
      if (in.skip(static_cast<uint64_t>(length) + 4)) return true;
      if (!critical) continue;
      return true;
    }
    body.resize(length + 4);
    if (in.read(body.data(), length + 4)) return true;
    uint32_t sum = libdeflate_crc32(0, type, 4);
    if (length) sum = libdeflate_crc32(sum, body.data(), length);
    const bool crcGood = sum == bigEndian32(body.data() + length);
    if (critical && !crcGood) return true;
    if (!crcGood) continue;
    const uint8_t* p = body.data();
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (sawHeader || length != 13) return true;
      png.width = bigEndian32(p);
      png.height = bigEndian32(p + 4);
      png.depth = p[8];
      png.colorType = p[9];
      if (p[10] != 0 || p[11] != 0 || p[12] > 1) return true;
      png.interlaced = p[12] == 1;
      if (png.width == 0 || png.height == 0 || png.width > 0x7FFFFFFFu || png.height > 0x7FFFFFFFu) return true;
      if (!depthAllowed(png.colorType, png.depth)) return true;
      // Refused before anything is allocated for the pixels.
      if (!imageSizeAcceptable(png.width, png.height)) return true;
      sawHeader = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (!sawHeader || sawData) return true;
      if (png.colorType == kColorGrey || png.colorType == kColorGreyAlpha) continue;  // ignored, as by libpng
      if (sawPalette || length == 0 || length % 3 != 0) return true;
      int count = static_cast<int>(length / 3);
      if (png.colorType == kColorPalette) count = std::min(count, 1 << png.depth);
      for (int i = 0; i < count; ++i) {
        png.palette[i] = 0xFF000000u | static_cast<uint32_t>(p[i * 3]) << 16 |
                         static_cast<uint32_t>(p[i * 3 + 1]) << 8 | p[i * 3 + 2];
      }
      png.paletteSize = count;
      sawPalette = true;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      // Only a palette's transparency is used; misplaced or impossible ones
      // are ignored.
      if (png.colorType != kColorPalette || !sawPalette || sawData || png.hasTrns) continue;
      if (length == 0 || static_cast<int>(length) > png.paletteSize) continue;
      for (uint32_t i = 0; i < length; ++i) png.palette[i] = (png.palette[i] & 0x00FFFFFFu) | static_cast<uint32_t>(p[i]) << 24;
      png.hasTrns = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      return !sawData;
    } else {
      return true;  // an unknown critical chunk
    }
  }
}

// ---------------------------------------------------------------------------
// Filters

inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes one row's filter in place; prior is the previous row of the same
// pass after its own unfiltering (zeros for the first). Returns true for an
// unknown filter type.
template <int Bpp>
bool unfilterRow(int filter, uint8_t* row, const uint8_t* prior, size_t n) {
  switch (filter) {
    case 0:
      return false;
    case 1:
      for (size_t i = Bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Bpp]);
      return false;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      return false;
    case 3:
      for (size_t i = 0; i < Bpp && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
      for (size_t i = Bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - Bpp] + prior[i]) >> 1));
      return false;
    case 4:
      for (size_t i = 0; i < Bpp && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      for (size_t i = Bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + paeth(row[i - Bpp], prior[i], prior[i - Bpp]));
      return false;
    default:
      return true;
  }
}

using Unfilter = bool (*)(int, uint8_t*, const uint8_t*, size_t);

Unfilter unfilterFor(int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return unfilterRow<1>;
    case 2: return unfilterRow<2>;
    case 3: return unfilterRow<3>;
    case 4: return unfilterRow<4>;
    case 6: return unfilterRow<6>;
    default: return unfilterRow<8>;
  }
}

// ---------------------------------------------------------------------------
// Rows into surface pixels

// Converts one unfiltered row of width pixels into the surface's format.
void convertRow(const PngHeader& png, const uint8_t* src, uint8_t* dst, size_t width) {
  switch (png.colorType) {
    case kColorGrey:
      if (png.depth == 8) {
        std::memcpy(dst, src, width);
      } else if (png.depth == 16) {
        for (size_t x = 0; x < width; ++x) dst[x] = src[x * 2];
      } else {
        // 1, 2 and 4 bits scaled to the full byte, as libpng expands them.
        const int depth = png.depth;
        const int scale = depth == 1 ? 255 : depth == 2 ? 85 : 17;
        const int perByte = 8 / depth;
        const int mask = (1 << depth) - 1;
        for (size_t x = 0; x < width; ++x) {
          const int shift = 8 - depth * (1 + static_cast<int>(x % perByte));
          dst[x] = static_cast<uint8_t>(((src[x / perByte] >> shift) & mask) * scale);
        }
      }
      return;
    case kColorRgb:
      if (png.depth == 8) {
        for (size_t x = 0; x < width; ++x, src += 3, dst += 4) {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
          dst[3] = 0xFF;
        }
      } else {
        for (size_t x = 0; x < width; ++x, src += 6, dst += 4) {
          dst[0] = src[4];
          dst[1] = src[2];
          dst[2] = src[0];
          dst[3] = 0xFF;
        }
      }
      return;
    case kColorPalette: {
      auto* out = reinterpret_cast<uint32_t*>(dst);
      if (png.depth == 8) {
        for (size_t x = 0; x < width; ++x) out[x] = png.palette[src[x]];
      } else {
        const int depth = png.depth;
        const int perByte = 8 / depth;
        const int mask = (1 << depth) - 1;
        for (size_t x = 0; x < width; ++x) {
          const int shift = 8 - depth * (1 + static_cast<int>(x % perByte));
          out[x] = png.palette[(src[x / perByte] >> shift) & mask];
        }
      }
      return;
    }
    case kColorGreyAlpha: {
      const size_t step = png.depth == 8 ? 2 : 4;
      const size_t alpha = png.depth == 8 ? 1 : 2;
      for (size_t x = 0; x < width; ++x, src += step, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = src[alpha];
      }
      return;
    }
    default:  // RGBA
      if (png.depth == 8) {
        // R and B trade places: bytes R, G, B, A become B, G, R, A.
        for (size_t x = 0; x < width; ++x) {
          uint32_t v;
          std::memcpy(&v, src + x * 4, 4);
          v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
          std::memcpy(dst + x * 4, &v, 4);
        }
      } else {
        for (size_t x = 0; x < width; ++x, src += 8, dst += 4) {
          dst[0] = src[4];
          dst[1] = src[2];
          dst[2] = src[0];
          dst[3] = src[6];
        }
      }
      return;
  }
}

struct Pass {
  uint32_t x0, y0, dx, dy;
};
const Pass kWholeImage[1] = {{0, 0, 1, 1}};
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t passSize(uint32_t size, uint32_t start, uint32_t step) { return size > start ? (size - start + step - 1) / step : 0; }

uint64_t rowBytes(const PngHeader& png, uint64_t width) {
  return (width * static_cast<uint64_t>(channelsOf(png.colorType) * png.depth) + 7) / 8;
}

// Bytes of inflated image data: every row of every pass with its filter
// byte.
uint64_t inflatedSize(const PngHeader& png) {
  const Pass* passes = png.interlaced ? kAdam7 : kWholeImage;
  const int count = png.interlaced ? 7 : 1;
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t w = passSize(png.width, passes[i].x0, passes[i].dx);
    const uint64_t h = passSize(png.height, passes[i].y0, passes[i].dy);
    if (w != 0 && h != 0) total += h * (1 + rowBytes(png, w));
  }
  return total;
}

int surfaceFormat(const PngHeader& png) {
  switch (png.colorType) {
    case kColorGrey:
      return ISurface::PIXEL_A8;
    case kColorRgb:
      return ISurface::PIXEL_X8R8G8B8;
    case kColorPalette:
      return png.hasTrns ? ISurface::PIXEL_A8R8G8B8 : ISurface::PIXEL_X8R8G8B8;
    default:
      return ISurface::PIXEL_A8R8G8B8;
  }
}

// Inflates the image data into exactly size bytes. Returns true on failure.
bool inflateImageData(const std::vector<uint8_t>& data, uint8_t* out, size_t size) {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (!decompressor) return true;
  const libdeflate_result result = libdeflate_zlib_decompress(decompressor, data.data(), data.size(), out, size, nullptr);
  libdeflate_free_decompressor(decompressor);
  if (result == LIBDEFLATE_SUCCESS) return false;
  if (result != LIBDEFLATE_INSUFFICIENT_SPACE) return true;
  // The stream holds more than the image: libpng takes the image's bytes and
  // ignores the rest, and so does zlib's streaming inflate here.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return true;
  stream.next_in = const_cast<Bytef*>(data.data());
  size_t inLeft = data.size();
  size_t outDone = 0;
  int status = Z_OK;
  while (outDone < size && status == Z_OK) {
    const uInt inChunk = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
    const uInt outChunk = static_cast<uInt>(std::min<size_t>(size - outDone, 1u << 30));
    stream.avail_in = inChunk;
    stream.next_out = out + outDone;
    stream.avail_out = outChunk;
    status = inflate(&stream, Z_NO_FLUSH);
    inLeft -= inChunk - stream.avail_in;
    outDone += outChunk - stream.avail_out;
    if (status == Z_BUF_ERROR && outDone < size) break;
  }
  inflateEnd(&stream);
  return outDone != size;
}

// Unfilters the inflated data pass by pass and writes the pixels into the
// surface. Returns true on failure.
bool writePixels(const PngHeader& png, uint8_t* data, ISurface& surface) {
  const int pixelBits = channelsOf(png.colorType) * png.depth;
  const Unfilter unfilter = unfilterFor(std::max(1, pixelBits / 8));
  const size_t outBytes = static_cast<size_t>(surface.bytesPerPixel());
  const Pass* passes = png.interlaced ? kAdam7 : kWholeImage;
  const int count = png.interlaced ? 7 : 1;
  std::vector<uint8_t> zeros(static_cast<size_t>(rowBytes(png, png.width)));
  std::vector<uint8_t> passRow;
  uint8_t* p = data;
  for (int i = 0; i < count; ++i) {
    const Pass& pass = passes[i];
    const uint32_t w = passSize(png.width, pass.x0, pass.dx);
    const uint32_t h = passSize(png.height, pass.y0, pass.dy);
    if (w == 0 || h == 0) continue;
    const size_t bytes = static_cast<size_t>(rowBytes(png, w));
    const uint8_t* prior = zeros.data();
    if (png.interlaced) passRow.resize(w * outBytes);
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t* row = p + 1;
      if (unfilter(p[0], row, prior, bytes)) return true;
      uint8_t* line = surface.scanline(static_cast<int>(pass.y0 + y * pass.dy));
      if (!line) return true;
      if (!png.interlaced) {
        convertRow(png, row, line, w);
      } else {
        convertRow(png, row, passRow.data(), w);
        for (uint32_t x = 0; x < w; ++x)
          std::memcpy(line + (pass.x0 + static_cast<size_t>(x) * pass.dx) * outBytes, passRow.data() + x * outBytes,
                      outBytes);
      }
      prior = row;
      p += 1 + bytes;
    }
  }
  return false;
}

bool decodePng(ChunkSource& in, ISurface& surface) {
  auto png = std::make_unique<PngHeader>();
  std::fill(png->palette, png->palette + 256, 0xFF000000u);
  if (readChunks(in, *png)) return true;
  const uint64_t inflated = inflatedSize(*png);
  if (inflated > static_cast<uint64_t>(png->data.size()) * kMaxInflateRatio + 64) return true;
  const int format = surfaceFormat(*png);
  const uint64_t pixels = static_cast<uint64_t>(png->width) * png->height * CSurface::bytesPerPixelOf(format);
  CDecodeReservation reservation(inflated + pixels);
  if (reservation.failed()) return true;
  const size_t inflatedBytes = static_cast<size_t>(inflated);
  std::unique_ptr<uint8_t, PixelMemoryDeleter> data(allocatePixelMemory(inflatedBytes),
                                                    PixelMemoryDeleter{inflatedBytes});
  if (!data || inflateImageData(png->data, data.get(), inflatedBytes)) return true;
  png->data = std::vector<uint8_t>();
  if (surface.create(static_cast<int>(png->width), static_cast<int>(png->height), format)) return true;
  surface.lock();
  return writePixels(*png, data.get(), surface);
}

// Reads the rest of the file into out. Returns true on a read error.
bool readAll(CFile& file, std::vector<uint8_t>& out) {
  out.clear();
  const int64_t size = file.size();
  const int64_t here = file.tell();
  try {
    if (size > 0 && here >= 0 && size > here) out.reserve(static_cast<size_t>(size - here));
    uint8_t buffer[65536];
    for (;;) {
      const size_t got = file.read(buffer, sizeof buffer);
      if (got == 0) break;
      out.insert(out.end(), buffer, buffer + got);
    }
  } catch (const std::bad_alloc&) {
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Encoding

// libdeflate's level 6 gives smaller files than zlib's default level, which
// the encoder used before, at about a third of the time.
constexpr int kEncodeLevel = 6;
// Image data is split into IDAT chunks of this size.
constexpr size_t kDataChunk = 1 << 20;

void appendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
  uint8_t head[8];
  putBigEndian32(head, static_cast<uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  out.insert(out.end(), head, head + 8);
  if (length) out.insert(out.end(), data, data + length);
  uint32_t sum = libdeflate_crc32(0, head + 4, 4);
  // (A null buffer would restart the sum, as in zlib.)
  if (length) sum = libdeflate_crc32(sum, data, length);
  uint8_t crc[4];
  putBigEndian32(crc, sum);
  out.insert(out.end(), crc, crc + 4);
}

// The rows as PNG wants them: a filter byte 0, then R, G, B(, A) or grey.
bool rawRows(ISurface& surface, int channels, std::vector<uint8_t>& raw) {
  const size_t width = static_cast<size_t>(surface.width());
  const size_t stride = 1 + width * channels;
  raw.resize(stride * static_cast<size_t>(surface.height()));
  surface.lock();
  for (int y = 0; y < surface.height(); ++y) {
    const uint8_t* line = surface.scanline(y);
    if (!line) return true;
    uint8_t* out = raw.data() + stride * static_cast<size_t>(y);
    *out++ = 0;
    if (channels == 1) {
      std::memcpy(out, line, width);
    } else if (channels == 3) {
      for (size_t x = 0; x < width; ++x, line += 4, out += 3) {
        out[0] = line[2];
        out[1] = line[1];
        out[2] = line[0];
      }
    } else {
      for (size_t x = 0; x < width; ++x) {
        uint32_t v;
        std::memcpy(&v, line + x * 4, 4);
        v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        std::memcpy(out + x * 4, &v, 4);
      }
    }
  }
  return false;
}

bool encodePng(ISurface& surface, const CPng::Comments& comments, std::vector<uint8_t>& out) {
  int colorType, channels;
  switch (surface.pixelBits()) {
    case ISurface::PIXEL_A8:
      colorType = kColorGrey;
      channels = 1;
      break;
    case ISurface::PIXEL_X8R8G8B8:
      colorType = kColorRgb;
      channels = 3;
      break;
    case ISurface::PIXEL_A8R8G8B8:
      colorType = kColorRgba;
      channels = 4;
      break;
    default:
      return true;
  }
  if (surface.width() <= 0 || surface.height() <= 0) return true;
  for (const auto& item : comments) {
    if (item.first.empty() || item.first.size() > 79 || item.first.find('\0') != std::string::npos) return true;
  }
  std::vector<uint8_t> raw;
  if (rawRows(surface, channels, raw)) return true;

  // One compressor per thread, made once: its tables are large enough that
  // making them for every screenshot costs as much as compressing it.
  struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kEncodeLevel));
  if (!compressor) return true;
  std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
  const size_t packedSize =
      libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), packed.data(), packed.size());
  if (packedSize == 0) return true;
  raw = std::vector<uint8_t>();

  out.insert(out.end(), kSignature, kSignature + 8);
  uint8_t header[13];
  putBigEndian32(header, static_cast<uint32_t>(surface.width()));
  putBigEndian32(header + 4, static_cast<uint32_t>(surface.height()));
  header[8] = 8;
  header[9] = static_cast<uint8_t>(colorType);
  header[10] = header[11] = header[12] = 0;
  appendChunk(out, "IHDR", header, sizeof header);
  std::vector<uint8_t> text;
  for (const auto& [key, value] : comments) {
    // The value ends at its first zero byte, as a C string would.
    const size_t valueLength = std::strlen(value.c_str());
    text.assign(key.begin(), key.end());
    text.push_back(0);
    text.insert(text.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(valueLength));
    appendChunk(out, "tEXt", text.data(), text.size());
  }
  for (size_t at = 0; at < packedSize; at += kDataChunk)
    appendChunk(out, "IDAT", packed.data() + at, std::min(kDataChunk, packedSize - at));
  appendChunk(out, "IEND", nullptr, 0);
  return false;
}

}  // namespace

void CPng::extensions(std::vector<std::string>& out) const {
  out.push_back("png");
  out.push_back("PNG");
}

bool CPng::load(ISurface& surface, CFile& file) {
  const int64_t start = file.tell();
  if (start < 0) return true;
  uint8_t head[16];
  if (readExactly(file, head, sizeof head)) return true;
  if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return true;
  if (file.seek(start, SEEK_SET) != 0) return true;

  if (readWholeFile_) {
    std::vector<uint8_t> whole;
    if (readAll(file, whole)) return true;
    ChunkSource in(whole.data(), whole.size());
    if (decodePng(in, surface)) return true;
  } else {
    ChunkSource in(file);
    if (decodePng(in, surface)) return true;
  }
  surface.finishLoading();
  return false;
}

bool CPng::readComments(CFile& file, Comments& out) {
  uint8_t signature[8];
  if (readExactly(file, signature, sizeof signature) || std::memcmp(signature, kSignature, 8) != 0) return true;
  std::string text;
  for (;;) {
    uint8_t header[8];
    if (readExactly(file, header, sizeof header)) return true;
    const uint32_t length = bigEndian32(header);
    if (std::memcmp(header + 4, "tEXt", 4) == 0) {
      // Grows with the bytes actually read, so a forged length cannot make
      // us allocate more than the file holds.
      text.clear();
      char buffer[4096];
      uint32_t left = length;
      while (left > 0) {
        const size_t want = left < sizeof buffer ? left : sizeof buffer;
        if (readExactly(file, buffer, want)) return true;
        text.append(buffer, want);
        left -= static_cast<uint32_t>(want);
      }
      const size_t zero = text.find('\0');
      if (zero == std::string::npos) {
        out[text] = std::string();
      } else {
        const char* value = text.c_str() + zero + 1;
        out[text.substr(0, zero)] = std::string(value);
      }
      if (file.seek(4, SEEK_CUR) != 0) return true;
    } else if (std::memcmp(header + 4, "IEND", 4) == 0) {
      return false;
    } else {
      if (file.seek(static_cast<int64_t>(length) + 4, SEEK_CUR) != 0) return true;
    }
  }
}

bool CPng::encode(ISurface& surface, const Comments& comments, std::vector<uint8_t>& out) {
  out.clear();
  try {
    out.reserve(kEncodeInitialCapacity);
    if (encodePng(surface, comments, out)) {
      out.clear();
      return true;
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return true;
  }
  return false;
}

bool CPng::encode(ISurface& surface, std::vector<uint8_t>& out) { return encode(surface, Comments(), out); }

PngCommentsResult loadPngComments(CFileFactory& factory, const std::string& name, CPng::Comments& out) {
  out.clear();
  std::shared_ptr<CFile> file = factory.create();
  if (!file || file->open(name)) return PngCommentsResult::FileNotFound;
  if (CPng::readComments(*file, out)) {
    out.clear();
    return PngCommentsResult::ReadFailed;
  }
  return PngCommentsResult::Ok;
}

}  // namespace velkora
