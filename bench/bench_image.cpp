// Decoding PNG and JPEG through the engine's loaders, beside the plainest
// decode loop libpng and libjpeg offer for the same files and the same
// output layout (B, G, R, X/A rows in one buffer); and encoding PNG (what
// screenshots, savess and the glyph-cache dumps do) beside libpng writing
// the same rows with filter "none" at zlib's default level, which is how
// the engine encoded before; and a scene's twelve images loaded through the
// surface manager with one or two loader threads.
//
// PNG files, made here (Arg = index):
//   0 gradient   1920 x 1080 RGB, colour gradients with a little noise
//                (compresses like a painted background)
//   1 screenshot 1280 x 720 RGB: flat panels, a gradient, lines of "text"
//   2 art        1920 x 1080 RGBA: a soft-edged figure on clear pixels
//   3 palette    1920 x 1080, 8-bit palette with tRNS
//   4 interlaced the gradient, Adam7-interlaced
// All are written by libpng with its default filter choice. Before the
// benchmarks run, every file is decoded both ways and the pixels compared;
// a difference stops the benchmark with an error.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "file/file.h"
#include "image/image_loaders.h"
#include "image/jpg.h"
#include "image/memory_image_file.h"
#include "image/png.h"
#include "render/memory_renderer.h"
#include "render/surface.h"
#include "render/surface_manager.h"

namespace {

// Size of the gradient, art and palette images and of the JPEG; the screenshot is 1280 x 720.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Keeps noise at the ends of a ramp from wrapping, e.g. 255 + 3 gives 255 and 0 - 3 gives 0.
uint8_t clampByte(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// One picture before encoding; colorType and interlaced go straight into the PNG header, and each
// maker sizes pixels to width x height x channels(colorType).
struct Image {
  const char* name;
  int width = 0;
  int height = 0;
  int colorType = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<uint8_t> pixels{};  // rows of width x channels bytes (palette: indices)
};

// Each channel ramps across the picture with small noise from the top bits of a linear
// congruential step; the fixed seed makes the file identical on every run.
Image gradient() {
  Image image{"gradient", kWidth, kHeight};
  image.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t state = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      // (state >> 24) & 7 is 0..7, so noise is -3..4; e.g. at x = 960 red is 960 * 255 / 1920 =
      // 127 before noise.
      const int noise = static_cast<int>((state >> 24) & 7) - 3;
      uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
      p[0] = clampByte(x * 255 / kWidth + noise);
      p[1] = clampByte(y * 255 / kHeight + noise);
      p[2] = clampByte((x + y) * 255 / (kWidth + kHeight) + noise);
    }
  }
  return image;
}

Image screenshot() {
  constexpr int w = 1280, h = 720;
  Image image{"screenshot", w, h};
  image.pixels.resize(static_cast<size_t>(w) * h * 3);
  uint32_t state = 777;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * w + x) * 3;
      // A background picture, a message window, and glyph-like marks in it.
      int r = 40 + x * 120 / w, g = 60 + y * 100 / h, b = 140;
      // The window spans x 41..1239 and y 481..699; outside it the pixels are a smooth ramp with
      // no noise.
      if (y > 480 && y < 700 && x > 40 && x < 1240) {
        r = 20, g = 24, b = 48;
        state = state * 1664525u + 1013904223u;
        // Ink falls in 6 of every 11 three-pixel columns, on 30-pixel text rows whose top 7 pixel
        // rows stay blank, and on about 9 of 16 random draws.
        const bool ink = ((x / 3 + (y / 30) * 7) % 11 < 6) && ((y % 30) > 6) && (state >> 28) < 9;
        if (ink) r = g = b = 235;
      }
      p[0] = clampByte(r);
      p[1] = clampByte(g);
      p[2] = clampByte(b);
    }
  }
  return image;
}

Image art() {
  Image image{"art", kWidth, kHeight, PNG_COLOR_TYPE_RGB_ALPHA};
  image.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
  uint32_t state = 4242;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>((state >> 24) & 3) - 1;
      uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
      const int dx = x - kWidth / 2, dy = y - kHeight / 2;
      // d is 0 at the centre; alpha = (900 - d) * 4 clamped is 255 while d <= 836 and 0 from d =
      // 900, e.g. dx = 900, dy = 0 gives d = 900 and alpha 0.
      const int d = (dx * dx) / 900 + (dy * dy) / 400;  // an ellipse with a soft edge
      const int alpha = std::max(0, std::min(255, (900 - d) * 4));
      // Colour is zeroed wherever alpha is 0, so the clear area is plain zeros.
      p[0] = alpha ? clampByte(200 - y / 8 + noise) : 0;
      p[1] = alpha ? clampByte(150 + x / 20 + noise) : 0;
      p[2] = alpha ? clampByte(120 + noise) : 0;
      p[3] = static_cast<uint8_t>(alpha);
    }
  }
  return image;
}

Image palette() {
  Image image{"palette", kWidth, kHeight, PNG_COLOR_TYPE_PALETTE};
  image.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
  // Indices are an 8-pixel XOR checker plus (x + y) & 3 steps of 64; the cast to uint8_t keeps
  // them in 0..255.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.pixels[static_cast<size_t>(y) * kWidth + x] =
          static_cast<uint8_t>(((x / 8) ^ (y / 8)) + ((x + y) & 3) * 64);
  return image;
}

Image interlaced() {
  // Same pixels as gradient() with Adam7 on, so its cost can be set against file 0.
  Image image = gradient();
  image.name = "interlaced";
  image.interlaced = true;
  return image;
}

// Bytes per pixel in Image::pixels: 4 for RGBA, 3 for RGB, 1 for a palette index.
int channels(int colorType) {
  return colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
}

// libpng with its default filter choice and compression.
std::string writePng(const Image& image) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Any libpng error jumps here and ends the process.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t length) {
        // Every written chunk is appended to the string given as the io pointer; no flush callback
        // is set.
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, image.width, image.height, 8, image.colorType,
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (image.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color colours[256];
    png_byte alpha[256];
    for (int i = 0; i < 256; ++i) {
      colours[i].red = static_cast<png_byte>(i);
      colours[i].green = static_cast<png_byte>(255 - i);
      colours[i].blue = static_cast<png_byte>((i * 7) & 255);
      // Entries below 64 get alpha i * 4 (0..252) and the rest are opaque, so the palette file
      // carries partial transparency.
      alpha[i] = static_cast<png_byte>(i < 64 ? i * 4 : 255);
    }
    png_set_PLTE(png, info, colours, 256);
    png_set_tRNS(png, info, alpha, 256, nullptr);
  }
  png_write_info(png, info);
  // Row stride is width times channels, e.g. 1920 * 3 = 5760 bytes for the gradient.
  const size_t stride = static_cast<size_t>(image.width) * channels(image.colorType);
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.pixels.data() + y * stride);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string makeJpeg(const Image& image) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are read as 3 bytes a pixel, matching input_components, so only an RGB Image such as
    // gradient() fits.
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + static_cast<size_t>(cinfo.next_scanline) * image.width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer jpeg_mem_dest allocated is copied into the string and then freed.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

struct PngFile {
  std::string name;
  std::string bytes;
  int width = 0;
  int height = 0;
};

const std::vector<PngFile>& pngFiles() {
  // All five files are encoded once, in Arg order 0..4, on the first call from any benchmark.
  static const std::vector<PngFile> files = [] {
    std::vector<PngFile> out;
    for (const Image& image : {gradient(), screenshot(), art(), palette(), interlaced()})
      out.push_back(PngFile{image.name, writePng(image), image.width, image.height});
    return out;
  }();
  return files;
}

const std::string& jpegFile() {
  static const std::string file = makeJpeg(gradient());
  return file;
}

// Read cursor for libpng's callback: the file's bytes and how many have been consumed.
struct PngMemory {
  const std::string* file;
  size_t position;
};

// libpng's plainest loop into rows of 4 bytes per pixel (grey files are not
// in the set). Returns the pixels.
void libpngDecode(const PngFile& file, std::vector<uint8_t>& pixels, std::vector<png_bytep>& rows) {
  PngMemory memory{&file.bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_read_fn(png, &memory, [](png_structp p, png_bytep data, size_t length) {
    auto* m = static_cast<PngMemory*>(png_get_io_ptr(p));
    // A read past the end raises a libpng error, which jumps to the setjmp above and aborts.
    if (length > m->file->size() - m->position) png_error(p, "eof");
    std::memcpy(data, m->file->data() + m->position, length);
    m->position += length;
  });
  png_read_info(png, info);
  // The palette file carries tRNS, which libpng's palette expansion turns into an alpha byte, so
  // the filler below is skipped for it.
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  // Swaps to B, G, R order, the byte order the comparison in samePixels expects from the engine's
  // surface rows.
  png_set_bgr(png);
  // The 0xFF filler is added only when the file has neither an alpha channel nor tRNS, so every
  // output row is width * 4 bytes.
  if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image run all Adam7 passes into the full rows for the interlaced file.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

// Decodes every file both ways once; true when the pixels agree.
bool samePixels(const PngFile& file) {
  // Rows point into one contiguous buffer of width * 4 bytes each.
  std::vector<uint8_t> pixels(static_cast<size_t>(file.width) * file.height * 4);
  std::vector<png_bytep> rows(static_cast<size_t>(file.height));
  for (int y = 0; y < file.height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * file.width * 4;
  libpngDecode(file, pixels, rows);
  velkora::CMemoryImageFile in(file.bytes.data(), file.bytes.size(), "check.png");
  velkora::CSurface surface;
  // A nonzero return from load is taken as failure, as in the benchmarks below.
  if (velkora::CPng(true).load(surface, in)) return false;
  // Whole rows of width * 4 bytes are compared, so the fourth byte must match as well as the
  // colour.
  for (int y = 0; y < file.height; ++y)
    if (std::memcmp(surface.scanline(y), rows[y], static_cast<size_t>(file.width) * 4) != 0) return false;
  return true;
}

void BM_CPngLoad(benchmark::State& state) {
  const PngFile& file = pngFiles()[static_cast<size_t>(state.range(0))];
  // Static so each file index is checked once across both whole_file runs: -1 unchecked, 0
  // differs, 1 matches.
  static std::vector<int> checked(8, -1);
  int& same = checked[static_cast<size_t>(state.range(0))];
  if (same < 0) same = samePixels(file) ? 1 : 0;
  if (!same) {
    state.SkipWithError("pixels differ from libpng's");
    return;
  }
  velkora::CPng loader(state.range(1) != 0);
  for (auto _ : state) {
    // A new file object and surface each iteration, so each decode includes setting up the input
    // and allocating the pixels.
    velkora::CMemoryImageFile in(file.bytes.data(), file.bytes.size(), "bench.png");
    velkora::CSurface surface;
    if (loader.load(surface, in)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface.scanline(0));
  }
  state.SetLabel(file.name);
  state.counters["file_bytes"] = static_cast<double>(file.bytes.size());
}
// Ten runs: each of the five files with whole_file 0 and 1, the value handed to CPng's
// constructor.
BENCHMARK(BM_CPngLoad)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"file", "whole_file"})
    ->Unit(benchmark::kMillisecond);

void BM_LibpngMinimal(benchmark::State& state) {
  const PngFile& file = pngFiles()[static_cast<size_t>(state.range(0))];
  // Output buffer and row pointers are made once, outside the timed loop.
  std::vector<uint8_t> pixels(static_cast<size_t>(file.width) * file.height * 4);
  std::vector<png_bytep> rows(static_cast<size_t>(file.height));
  for (int y = 0; y < file.height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * file.width * 4;
  for (auto _ : state) {
    libpngDecode(file, pixels, rows);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(file.name);
}
BENCHMARK(BM_LibpngMinimal)->DenseRange(0, 4)->ArgName("file")->Unit(benchmark::kMillisecond);

// --- encoding ----------------------------------------------------------------

// Surfaces to encode (Arg = index): 0 a 1280 x 720 screenshot (no alpha),
// 1 the 1920 x 1080 art with alpha, 2 a 1024 x 1024 glyph-cache page
// (white glyphs, coverage as alpha).
velkora::CSurface& encodeSource(int index) {
  // One surface per index, made on the first call and kept; width() > 0 marks it as made.
  static velkora::CSurface surfaces[3];
  velkora::CSurface& s = surfaces[index];
  if (s.width() > 0) return s;
  if (index == 0 || index == 1) {
    const Image image = index == 0 ? screenshot() : art();
    const int c = channels(image.colorType);
    // Three-channel pictures become X8R8G8B8 with 0xFF in the fourth byte, four-channel ones
    // A8R8G8B8.
    s.create(image.width, image.height, c == 4 ? velkora::ISurface::PIXEL_A8R8G8B8 : velkora::ISurface::PIXEL_X8R8G8B8);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * c;
        uint8_t* q = s.scanline(y) + x * 4;
        // Colour bytes are stored reversed, giving B, G, R then alpha or 0xFF in memory.
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = c == 4 ? p[3] : 0xFF;
      }
  } else {
    // A glyph-cache page: white glyphs (coverage in alpha) on clear pixels.
    s.create(1024, 1024, velkora::ISurface::PIXEL_A8R8G8B8);
    uint32_t state = 99;
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1024; ++x) {
        state = state * 1664525u + 1013904223u;
        // Cells of 28 x 30 pixels stand for glyphs; inside a 21 x 23 box about 4 in 9 pixels are
        // covered.
        const int cx = x % 28, cy = y % 30;
        const bool inside = cx > 3 && cx < 25 && cy > 3 && cy < 27 && ((cx * 3 + cy * 5 + x / 28) % 9) < 4;
        // Covered pixels get alpha 160..253, that is 160 plus (0..31) * 3.
        const uint32_t alpha = inside ? 160 + (state >> 27) * 3 : 0;
        // Copied as a native 32-bit value, so on a little-endian machine the bytes read 0xFF,
        // 0xFF, 0xFF, alpha.
        const uint32_t pixel = alpha ? alpha << 24 | 0xFFFFFFu : 0;
        std::memcpy(s.scanline(y) + x * 4, &pixel, 4);
      }
  }
  return s;
}

const char* encodeName(int index) { return index == 0 ? "screenshot" : index == 1 ? "art" : "glyph atlas"; }

void BM_CPngEncode(benchmark::State& state) {
  velkora::CSurface& surface = encodeSource(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // A nonzero return is taken as failure; out is passed again each iteration.
    if (velkora::CPng::encode(surface, out)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(encodeName(static_cast<int>(state.range(0))));
  // Size of the last encoded PNG, to set its compression against BM_LibpngEncode's.
  state.counters["png_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_CPngEncode)->DenseRange(0, 2)->ArgName("image")->Unit(benchmark::kMillisecond);

// libpng as the engine used it: filter "none", zlib's default level, rows
// handed over in B, G, R(, A) order with png_set_bgr.
void BM_LibpngEncode(benchmark::State& state) {
  velkora::CSurface& surface = encodeSource(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.clear();
    // Reserves the starting capacity CPng declares, so both paths begin with the same buffer size.
    out.reserve(velkora::CPng::kEncodeInitialCapacity);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
          auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
          o->insert(o->end(), data, data + length);
        },
        [](png_structp) {});
    // The format from pixelBits() picks the colour type: A8 gives grey, X8R8G8B8 RGB, anything
    // else RGBA.
    const int format = surface.pixelBits();
    const int colorType = format == velkora::ISurface::PIXEL_A8             ? PNG_COLOR_TYPE_GRAY
                          : format == velkora::ISurface::PIXEL_X8R8G8B8 ? PNG_COLOR_TYPE_RGB
                                                                           : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, surface.width(), surface.height(), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Forces filter none on every row instead of libpng's own per-row choice.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    if (colorType != PNG_COLOR_TYPE_GRAY) png_set_bgr(png);
    // For RGB the filler tells libpng each input pixel has a fourth byte after the colour, which
    // it drops, so 4-byte surface rows are passed as they stand.
    if (colorType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < surface.height(); ++y) png_write_row(png, surface.scanline(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(encodeName(static_cast<int>(state.range(0))));
  state.counters["png_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_LibpngEncode)->DenseRange(0, 2)->ArgName("image")->Unit(benchmark::kMillisecond);

// --- a scene's images at once ---------------------------------------------------

// Twelve 1920 x 1080 PNG files with alpha queued at once through the
// surface manager (as a scene change with bindSurfaceAsync does), until the
// last one is bound, with 1 or 2 loader threads (Arg). Nothing is cached,
// so every round decodes all twelve. Wall-clock time.
void BM_SurfaceLoaderThreads(benchmark::State& state) {
  namespace fs = std::filesystem;
  // One folder per process id, so runs at the same time keep their files apart.
  const fs::path dir = fs::temp_directory_path() / ("velkora-bench-loader-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // All twelve files hold the same art picture, so each decode does equal work.
  const std::string file = writePng(art());
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    names.push_back("art" + std::to_string(i) + ".png");
    std::ofstream(dir / names.back(), std::ios::binary) << file;
  }
  // Files are named relative to the current folder, so it is switched to dir for the run and
  // restored afterwards.
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  {
    auto loaders = velkora::createEngineImageLoaders(std::make_shared<velkora::CFileFactory>());
    velkora::CSurfaceManager manager(std::make_shared<velkora::CMemoryRenderer>(8, 8), loaders, 0,
                                     static_cast<int>(state.range(0)));
    for (auto _ : state) {
      // All twelve are requested before any waiting, so with two threads two decodes can overlap.
      for (const std::string& name : names) manager.get(name, true);
      while (manager.isLoading()) std::this_thread::sleep_for(std::chrono::microseconds(200));
      // Releasing every name each round means the next round decodes all twelve again.
      for (const std::string& name : names) manager.release(name);
    }
  }
  fs::current_path(previous);
  fs::remove_all(dir);
  // kIsRate divides the count by elapsed time, giving images per second over all rounds.
  state.counters["images_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * 12), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SurfaceLoaderThreads)->Arg(1)->Arg(2)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

// --- JPEG ----------------------------------------------------------------------

void BM_CJpgLoad(benchmark::State& state) {
  const std::string& file = jpegFile();
  velkora::CJpg loader;
  for (auto _ : state) {
    velkora::CSurface surface;
    // Decodes straight from the bytes, without the copy into a file object timed in the next
    // benchmark.
    if (loader.loadFromMemory(surface, reinterpret_cast<const uint8_t*>(file.data()), file.size()))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface.scanline(0));
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_CJpgLoad)->Unit(benchmark::kMillisecond);

// Through a file object: the whole file is copied into a padded buffer first.
void BM_CJpgLoadFromFile(benchmark::State& state) {
  const std::string& file = jpegFile();
  velkora::CJpg loader;
  for (auto _ : state) {
    velkora::CMemoryImageFile in(file.data(), file.size(), "bench.jpg");
    velkora::CSurface surface;
    if (loader.load(surface, in)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface.scanline(0));
  }
}
BENCHMARK(BM_CJpgLoadFromFile)->Unit(benchmark::kMillisecond);

void BM_LibjpegMinimal(benchmark::State& state) {
  const std::string& file = jpegFile();
  // Sized for the 1920 x 1080 gradient at 4 bytes a pixel and made once.
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // JCS_EXT_BGRX, a libjpeg-turbo extension, yields B, G, R and a pad byte per pixel, the same
    // 4-byte layout as the surfaces.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * kWidth * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegMinimal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
