#include "image/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "file/file.h"
#include "render/surface.h"

// libpng reports errors by longjmp back to the setjmp of the function that
// drives it. Each such function (decodePng, encodePng) therefore keeps no
// C++ object with a destructor in its own frame, and the callbacks libpng
// calls finish every C++ call before raising an error, so a jump never
// skips a destructor. Everything that needs freeing lives in a context
// object owned by the caller.

namespace velkora {

const char* const kLoadPngCommentsBadArgument = "loadPngCommentsの引数が不正です";
const char* const kLoadPngCommentsNotFound = "loadPngCommentsで対象のファイルが見つかりません";
const char* const kLoadPngCommentsReadFailed = "loadPngCommentsで対象のファイルからコメントを読み込めません";

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void pngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

void pngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// ---------------------------------------------------------------------------
// Decoding

struct ReadContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  CFile* file = nullptr;
  // Set when the whole file was read into memory first.
  const uint8_t* memory = nullptr;
  size_t memorySize = 0;
  size_t memoryPosition = 0;
  std::vector<png_bytep> rows;

  ~ReadContext() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

void readFromFile(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
  const size_t got = context->file->read(data, length);
  if (got != length) png_error(png, "file ended early");
}

void readFromMemory(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
  const size_t left = context->memorySize - context->memoryPosition;
  if (length > left) png_error(png, "file ended early");
  std::memcpy(data, context->memory + context->memoryPosition, length);
  context->memoryPosition += length;
}

// Ancillary chunks the decoder never uses. They are skipped unread: libpng
// would otherwise allocate and clear a buffer of the declared length for
// some of them (a 57-byte file declaring a 1 GB text chunk costs a gigabyte
// and seconds), and the comments have their own reader. tRNS is kept.
const png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = 18;

// Chooses the transformations for the file's colour type and returns the
// surface format, or -1 for a type the engine does not take.
int chooseTransformations(png_structp png, png_infop info) {
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (bitDepth == 16) png_set_strip_16(png);
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
      return ISurface::PIXEL_A8;
    case PNG_COLOR_TYPE_RGB:
      png_set_bgr(png);
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      return ISurface::PIXEL_X8R8G8B8;
    case PNG_COLOR_TYPE_PALETTE:
      // Expanding a palette also turns its tRNS entries into alpha.
      png_set_palette_to_rgb(png);
      png_set_bgr(png);
      if (png_get_valid(png, info, PNG_INFO_tRNS)) return ISurface::PIXEL_A8R8G8B8;
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      return ISurface::PIXEL_X8R8G8B8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      return ISurface::PIXEL_A8R8G8B8;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_bgr(png);
      return ISurface::PIXEL_A8R8G8B8;
    default:
      return -1;
  }
}

// Runs libpng on a prepared context. Returns true on failure.
bool decodePng(ReadContext* context, ISurface* surface) {
  png_structp png = context->png;
  png_infop info = context->info;
  if (setjmp(png_jmpbuf(png))) return true;

  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
  png_read_info(png, info);
  const int format = chooseTransformations(png, info);
  if (format < 0) return true;
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > static_cast<png_uint_32>(CSurface::kMaxSide) || height > static_cast<png_uint_32>(CSurface::kMaxSide))
    return true;
  if (surface->create(static_cast<int>(width), static_cast<int>(height), format)) return true;
  if (png_get_rowbytes(png, info) != static_cast<size_t>(surface->bytesPerPixel()) * width) return true;

  surface->lock();
  context->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    context->rows[y] = surface->scanline(static_cast<int>(y));
    if (!context->rows[y]) return true;
  }
  png_read_image(png, context->rows.data());
  png_read_end(png, nullptr);
  return false;
}

// Reads the rest of the file into out. Returns true on a read error.
bool readAll(CFile& file, std::vector<uint8_t>& out) {
  out.clear();
  const int64_t size = file.size();
  const int64_t here = file.tell();
  if (size > 0 && here >= 0 && size > here) out.reserve(static_cast<size_t>(size - here));
  uint8_t buffer[65536];
  for (;;) {
    const size_t got = file.read(buffer, sizeof buffer);
    if (got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  return false;
}

// ---------------------------------------------------------------------------
// Encoding

struct WriteContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t>* out = nullptr;
  std::vector<png_text> texts;

  ~WriteContext() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

bool appendBytes(std::vector<uint8_t>& out, const uint8_t* data, size_t length) noexcept {
  try {
    out.insert(out.end(), data, data + length);
    return false;
  } catch (const std::bad_alloc&) {
    return true;
  }
}

void writeToMemory(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
  if (appendBytes(*context->out, data, length)) png_error(png, "out of memory");
}

void flushNothing(png_structp /*png*/) {}

bool encodePng(WriteContext* context, ISurface* surface) {
  png_structp png = context->png;
  png_infop info = context->info;
  if (setjmp(png_jmpbuf(png))) return true;

  int colorType;
  switch (surface->pixelBits()) {
    case ISurface::PIXEL_A8:
      colorType = PNG_COLOR_TYPE_GRAY;
      break;
    case ISurface::PIXEL_X8R8G8B8:
      colorType = PNG_COLOR_TYPE_RGB;
      break;
    case ISurface::PIXEL_A8R8G8B8:
      colorType = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
    default:
      return true;
  }
  const int width = surface->width();
  const int height = surface->height();
  if (width <= 0 || height <= 0) return true;

  png_set_write_fn(png, context, writeToMemory, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (!context->texts.empty()) png_set_text(png, info, context->texts.data(), static_cast<int>(context->texts.size()));
  png_write_info(png, info);
  if (colorType != PNG_COLOR_TYPE_GRAY) png_set_bgr(png);
  // The unused fourth byte of a colour-only surface is dropped.
  if (colorType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0, PNG_FILLER_AFTER);

  surface->lock();
  for (int y = 0; y < height; ++y) {
    png_bytep row = surface->scanline(y);
    if (!row) return true;
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return false;
}

bool readExactly(CFile& file, void* buffer, size_t length) { return file.read(buffer, length) != length; }

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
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

  std::vector<uint8_t> whole;
  if (readWholeFile_ && readAll(file, whole)) return true;

  ReadContext context;
  context.file = &file;
  context.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!context.png) return true;
  context.info = png_create_info_struct(context.png);
  if (!context.info) return true;
  if (readWholeFile_) {
    context.memory = whole.data();
    context.memorySize = whole.size();
    png_set_read_fn(context.png, &context, readFromMemory);
  } else {
    png_set_read_fn(context.png, &context, readFromFile);
  }
  if (decodePng(&context, &surface)) return true;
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
  out.reserve(kEncodeInitialCapacity);
  WriteContext context;
  context.out = &out;
  for (const auto& [key, value] : comments) {
    // libpng would shorten a longer key rather than refuse it.
    if (key.empty() || key.size() > 79) return true;
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(key.c_str());
    text.text = const_cast<char*>(value.c_str());
    text.text_length = std::strlen(text.text);
    context.texts.push_back(text);
  }
  context.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!context.png) return true;
  context.info = png_create_info_struct(context.png);
  if (!context.info) return true;
  if (encodePng(&context, &surface)) {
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
