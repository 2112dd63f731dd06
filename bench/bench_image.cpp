// Decoding a 1920 x 1080 PNG and JPEG through the engine's loaders, beside
// the plainest decode loop libpng and libjpeg offer for the same files and
// the same output layout (B, G, R, X rows in one buffer). The difference is
// the loaders' own cost: the file object, the surface, edge duplication.
//
// The images are made here: gradients with a little noise, which compress
// like painted backgrounds rather than like photographs or flat colour.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/jpg.h"
#include "image/memory_image_file.h"
#include "image/png.h"
#include "render/surface.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::vector<uint8_t> makeRgb() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t state = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>((state >> 24) & 7) - 3;
      uint8_t* p = rgb.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
      p[0] = static_cast<uint8_t>(std::min(255, std::max(0, x * 255 / kWidth + noise)));
      p[1] = static_cast<uint8_t>(std::min(255, std::max(0, y * 255 / kHeight + noise)));
      p[2] = static_cast<uint8_t>(std::min(255, std::max(0, (x + y) * 255 / (kWidth + kHeight) + noise)));
    }
  }
  return rgb;
}

// An RGB PNG with libpng's default filter choice and compression.
std::string makePng(const std::vector<uint8_t>& rgb) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * kWidth * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string makeJpeg(const std::vector<uint8_t>& rgb) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(cinfo.next_scanline) * kWidth * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

const std::string& pngFile() {
  static const std::string file = makePng(makeRgb());
  return file;
}

const std::string& jpegFile() {
  static const std::string file = makeJpeg(makeRgb());
  return file;
}

void BM_CPngLoad(benchmark::State& state) {
  const std::string& file = pngFile();
  velkora::CPng loader(state.range(0) != 0);
  for (auto _ : state) {
    velkora::CMemoryImageFile in(file.data(), file.size(), "bench.png");
    velkora::CSurface surface;
    if (loader.load(surface, in)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface.scanline(0));
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_CPngLoad)->Arg(0)->Arg(1)->ArgName("whole_file")->Unit(benchmark::kMillisecond);

struct PngMemory {
  const std::string* file;
  size_t position;
};

void BM_LibpngMinimal(benchmark::State& state) {
  const std::string& file = pngFile();
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * kWidth * 4;
  for (auto _ : state) {
    PngMemory memory{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_read_fn(png, &memory, [](png_structp p, png_bytep data, size_t length) {
      auto* m = static_cast<PngMemory*>(png_get_io_ptr(p));
      if (length > m->file->size() - m->position) png_error(p, "eof");
      std::memcpy(data, m->file->data() + m->position, length);
      m->position += length;
    });
    png_read_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibpngMinimal)->Unit(benchmark::kMillisecond);

void BM_CJpgLoad(benchmark::State& state) {
  const std::string& file = jpegFile();
  velkora::CJpg loader;
  for (auto _ : state) {
    velkora::CSurface surface;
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
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&cinfo, TRUE);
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
