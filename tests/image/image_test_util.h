// Helpers for the image loader tests: reading test files, an independent
// PNG decoder (zlib only) that yields what the engine's surfaces must
// hold, expected-pixel dumps written by tools/images/make_psd.py, and a
// JPEG encoder for fixtures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/surface.h"

namespace velkora::test {

// Pixels as a surface holds them: rows of width x bytes-per-pixel bytes.
struct ExpectedImage {
  int width = 0;
  int height = 0;
  int format = 0;  // ISurface::PIXEL_BITS
  std::vector<uint8_t> pixels;
};

// A file under tests/data/image.
std::string imageDataPath(const std::string& relative);
// The names of the regular files of a folder under tests/data/image with
// the given suffix, sorted.
std::vector<std::string> imageDataFiles(const std::string& folder, const std::string& suffix);

// Decodes a PNG with zlib and this file's own unfiltering, deinterlacing
// and sample expansion, mapping it to the engine's surface formats:
// grey -> A8 (low depths scaled to 0..255), RGB and palette without tRNS ->
// X8R8G8B8 with alpha 0xFF, palette with tRNS, grey+alpha and RGBA ->
// A8R8G8B8; 16-bit samples keep their high byte. Returns true on failure.
bool referenceDecodePng(const std::string& bytes, ExpectedImage& out);

// Reads a .expected dump. Returns true on failure.
bool readExpectedDump(const std::string& path, ExpectedImage& out);

// The surface's pixels in the same layout (rows tightly packed).
ExpectedImage pixelsOf(const ISurface& surface);

// Encodes an image with libjpeg at the given quality. components 1 (grey
// values), 3 (R, G, B) or 4 (CMYK). pixels hold width x height x components
// bytes.
std::string encodeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels, int quality = 90,
                       bool progressive = false);

// A deterministic test pattern of width x height x components bytes.
std::vector<uint8_t> patternBytes(int width, int height, int components, uint32_t seed);

}  // namespace velkora::test
