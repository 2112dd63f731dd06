/*
 * Helpers for the image tests: finding fixture files, decoding PNGs independently of the engine,
 * reading expected-pixel dumps, copying a surface's rows, and making JPEG fixtures.
 * referenceDecodePng first walks the chunks, gathering the header, palette, transparency and
 * concatenated IDAT data. It then sizes one inflate buffer from the geometry of every pass. Next
 * it unfilters each pass in place and scatters its pixels into a width × height buffer, writing
 * blue, green, red and alpha at byte offsets 0 to 3. Every bool-returning function here returns
 * true on failure.
 */
#include "image/image_test_util.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/test_support.h"

namespace velkora::test {

// Fixtures sit under the image folder of the shared test data path.
std::string imageDataPath(const std::string& relative) { return testDataPath("image/" + relative); }

// An empty suffix matches every regular file. Sorting makes the result independent of directory
// iteration order, which std::filesystem leaves unspecified.
std::vector<std::string> imageDataFiles(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(imageDataPath(folder))) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Big-endian, the byte order of PNG lengths and dimensions.
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Returns whichever of left (a), up (b) or up-left (c) is closest to a + b − c, preferring a, then
// b, on ties. For example, a = 10, b = 20, c = 15 gives p = 15, and the distances 5, 5 and 0 pick
// c.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Undoes the filters of one (sub)image in place; rows are 1 + rowBytes long.
bool unfilter(uint8_t* data, int rows, size_t rowBytes, int bpp) {
  // Starts zeroed, so the first row of each pass sees an up and up-left of 0.
  std::vector<uint8_t> previous(rowBytes, 0);
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = data + static_cast<size_t>(y) * (rowBytes + 1);
    const int filter = row[0];
    uint8_t* cur = row + 1;
    for (size_t i = 0; i < rowBytes; ++i) {
      // bpp is the size of one whole pixel in bytes, at least 1. The first bpp bytes of a row have
      // no left neighbour and use 0.
      const int a = i >= static_cast<size_t>(bpp) ? cur[i - bpp] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<size_t>(bpp) ? previous[i - bpp] : 0;
      int add;
      switch (filter) {
        case 0: add = 0; break;
        case 1: add = a; break;
        case 2: add = b; break;
        // a + b is computed in int before halving, so 200 + 100 gives 150 with no 8-bit wrap.
        case 3: add = (a + b) / 2; break;
        case 4: add = paeth(a, b, c); break;
        // An unknown filter type makes the whole decode fail.
        default: return true;
      }
      // The uint8_t cast gives the modulo-256 addition that PNG filters are defined with.
      cur[i] = static_cast<uint8_t>(cur[i] + add);
    }
    // The reconstructed row, not the filtered one, serves as the up row for the next line.
    std::memcpy(previous.data(), cur, rowBytes);
  }
  return false;
}

// index counts samples, not pixels; an RGB pixel px spans samples 3px to 3px+2. Sub-byte samples
// are packed high bits first: at depth 2, index 5 is byte 1 shifted right by 4.
int sampleAt(const uint8_t* row, int index, int depth) {
  switch (depth) {
    case 1: return (row[index / 8] >> (7 - index % 8)) & 1;
    case 2: return (row[index / 4] >> (6 - 2 * (index % 4))) & 3;
    case 4: return (row[index / 2] >> (4 - 4 * (index % 2))) & 15;
    case 8: return row[index];
    default: return row[index * 2];  // 16 bits: the high byte
  }
}

}  // namespace

bool referenceDecodePng(const std::string& bytes, ExpectedImage& out) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Anything without the 8-byte PNG signature is refused before any chunk is read.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) return true;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t pos = 8;
  int width = 0, height = 0, depth = 0, colorType = 0, interlace = 0;
  std::vector<uint8_t> palette, trns, idat;
  bool ended = false;
  // A chunk needs 12 bytes of overhead: length, type and CRC. The CRC is never checked.
  while (pos + 12 <= bytes.size()) {
    const uint32_t length = be32(data + pos);
    const std::string type(reinterpret_cast<const char*>(data + pos + 4), 4);
    // A chunk whose body and CRC run past the end of the data fails the decode.
    if (pos + 12 + length > bytes.size()) return true;
    const uint8_t* body = data + pos + 8;
    if (type == "IHDR") {
      width = static_cast<int>(be32(body));
      height = static_cast<int>(be32(body + 4));
      depth = body[8];
      colorType = body[9];
      // The compression and filter-method bytes at offsets 10 and 11 are not read.
      interlace = body[12];
    } else if (type == "PLTE") {
      palette.assign(body, body + length);
    } else if (type == "tRNS") {
      trns.assign(body, body + length);
    } else if (type == "IDAT") {
      // Image data may be split over several IDAT chunks. They form one zlib stream, so they are
      // joined in order.
      idat.insert(idat.end(), body, body + length);
    } else if (type == "IEND") {
      // Chunks after IEND are ignored. A stream without IEND, such as a truncated file, fails
      // below.
      ended = true;
      break;
    }
    pos += 12 + length;
  }
  if (!ended || width <= 0 || height <= 0) return true;

  int channels;
  switch (colorType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return true;
  }
  const int bitsPerPixel = channels * depth;
  // bitsPerPixel 1 (grey, depth 1) gives bpp 1; RGBA at 16 bits gives 64 bits and bpp 8.
  const int bpp = std::max(1, bitsPerPixel / 8);

  struct Pass {
    int x0, y0, dx, dy;
  };
  // Origin and step of each of the seven Adam7 passes; the non-interlaced case is one pass
  // stepping by 1.
  const Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const Pass whole[1] = {{0, 0, 1, 1}};
  const Pass* passes = interlace ? adam7 : whole;
  const int passCount = interlace ? 7 : 1;

  size_t rawSize = 0;
  for (int p = 0; p < passCount; ++p) {
    // Ceiling of the pixel count in this pass. With width 5, pass 2 (x0 4, dx 8) gives (5 − 4 + 7)
    // / 8 = 1. A pass whose origin lies past the image gives 0 and contributes no rows.
    const int pw = (width - passes[p].x0 + passes[p].dx - 1) / passes[p].dx;
    const int ph = (height - passes[p].y0 + passes[p].dy - 1) / passes[p].dy;
    if (pw <= 0 || ph <= 0) continue;
    // Each row is one filter byte plus its packed bits rounded up to whole bytes. Width 5 at 1 bit
    // is 1 + 12/8 = 2 bytes.
    rawSize += static_cast<size_t>(ph) * (1 + (static_cast<size_t>(pw) * bitsPerPixel + 7) / 8);
  }
  std::vector<uint8_t> raw(rawSize);
  uLongf rawLength = static_cast<uLongf>(rawSize);
  // The inflated data must fill the buffer exactly. A short stream fails the size check, and a
  // longer one makes uncompress itself fail.
  if (uncompress(raw.data(), &rawLength, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
      rawLength != rawSize)
    return true;

  const bool hasTrns = !trns.empty();
  out.width = width;
  out.height = height;
  if (colorType == 0) out.format = ISurface::PIXEL_A8;
  else if (colorType == 2 || (colorType == 3 && !hasTrns)) out.format = ISurface::PIXEL_X8R8G8B8;
  else out.format = ISurface::PIXEL_A8R8G8B8;
  const int outBpp = out.format == ISurface::PIXEL_A8 ? 1 : 4;
  // Every output byte starts at 0; each pixel of each pass then overwrites its own bytes.
  out.pixels.assign(static_cast<size_t>(width) * height * outBpp, 0);

  uint8_t* cursor = raw.data();
  for (int p = 0; p < passCount; ++p) {
    const int pw = (width - passes[p].x0 + passes[p].dx - 1) / passes[p].dx;
    const int ph = (height - passes[p].y0 + passes[p].dy - 1) / passes[p].dy;
    if (pw <= 0 || ph <= 0) continue;
    const size_t rowBytes = (static_cast<size_t>(pw) * bitsPerPixel + 7) / 8;
    // Filtering restarts with each pass, since unfilter's zeroed up row is rebuilt per call.
    if (unfilter(cursor, ph, rowBytes, bpp)) return true;
    for (int py = 0; py < ph; ++py) {
      const uint8_t* row = cursor + static_cast<size_t>(py) * (rowBytes + 1) + 1;
      const int y = passes[p].y0 + py * passes[p].dy;
      for (int px = 0; px < pw; ++px) {
        const int x = passes[p].x0 + px * passes[p].dx;
        uint8_t* o = out.pixels.data() + (static_cast<size_t>(y) * width + x) * outBpp;
        // Spreads low depths over 0..255: depth 2 value 3 times 0x55, and depth 4 value 15 times
        // 0x11, both give 255.
        const int scale8 = depth == 1 ? 255 : depth == 2 ? 0x55 : depth == 4 ? 0x11 : 1;
        switch (colorType) {
          case 0:
            // At depth 8 the sample is used as is; at 16 it is the high byte.
            o[0] = static_cast<uint8_t>(sampleAt(row, px, depth) * (depth < 8 ? scale8 : 1));
            break;
          case 2:
            // PNG stores red first; the surface layout puts red at byte 2 and blue at byte 0.
            o[2] = static_cast<uint8_t>(sampleAt(row, px * 3, depth));
            o[1] = static_cast<uint8_t>(sampleAt(row, px * 3 + 1, depth));
            o[0] = static_cast<uint8_t>(sampleAt(row, px * 3 + 2, depth));
            o[3] = 255;
            break;
          case 3: {
            const int index = sampleAt(row, px, depth);
            const size_t entry = static_cast<size_t>(index) * 3;
            // An index whose three palette bytes are not all present becomes black.
            o[2] = entry + 2 < palette.size() ? palette[entry] : 0;
            o[1] = entry + 2 < palette.size() ? palette[entry + 1] : 0;
            o[0] = entry + 2 < palette.size() ? palette[entry + 2] : 0;
            // Indices beyond the tRNS entries stay opaque. Without tRNS, alpha is 255 even though
            // the format is X8R8G8B8.
            o[3] = hasTrns && static_cast<size_t>(index) < trns.size() ? trns[index] : 255;
            break;
          }
          case 4: {
            const auto g = static_cast<uint8_t>(sampleAt(row, px * 2, depth));
            o[0] = o[1] = o[2] = g;
            o[3] = static_cast<uint8_t>(sampleAt(row, px * 2 + 1, depth));
            break;
          }
          case 6:
            o[2] = static_cast<uint8_t>(sampleAt(row, px * 4, depth));
            o[1] = static_cast<uint8_t>(sampleAt(row, px * 4 + 1, depth));
            o[0] = static_cast<uint8_t>(sampleAt(row, px * 4 + 2, depth));
            o[3] = static_cast<uint8_t>(sampleAt(row, px * 4 + 3, depth));
            break;
        }
      }
    }
    // Pass data lies back to back in the inflated buffer, so the cursor moves past this pass's
    // rows and filter bytes.
    cursor += static_cast<size_t>(ph) * (rowBytes + 1);
  }
  return false;
}

bool readExpectedDump(const std::string& path, ExpectedImage& out) {
  const std::string bytes = readFile(path);
  // Layout: the 4-byte tag, then little-endian width, height and format at offsets 4, 8 and 12,
  // then pixels from offset 16.
  if (bytes.size() < 16 || bytes.compare(0, 4, "VKEX") != 0) return true;
  auto le32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    return static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  };
  out.width = le32(4);
  out.height = le32(8);
  out.format = le32(12);
  out.pixels.assign(bytes.begin() + 16, bytes.end());
  // Only 4 bytes per pixel are accepted, so a dump of 2 × 3 pixels must carry exactly 24 pixel
  // bytes.
  return out.pixels.size() != static_cast<size_t>(out.width) * out.height * 4;
}

ExpectedImage pixelsOf(const ISurface& surface) {
  ExpectedImage image;
  image.width = surface.width();
  image.height = surface.height();
  image.format = surface.pixelBits();
  // Only width × bytesPerPixel bytes are taken from each row, dropping any row padding, so results
  // compare with tightly packed data.
  const size_t rowBytes = static_cast<size_t>(surface.width()) * surface.bytesPerPixel();
  for (int y = 0; y < surface.height(); ++y) {
    const uint8_t* row = surface.scanline(y);
    // A null row ends the copy, so a surface without pixels yields an empty pixel vector.
    if (!row) break;
    image.pixels.insert(image.pixels.end(), row, row + rowBytes);
  }
  return image;
}

std::string encodeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels, int quality,
                       bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows the output buffer and reports its final size. It is copied out and
  // released with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  // Any component count other than 1 or 3 is encoded as CMYK.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Must follow setting in_color_space, because jpeg_set_defaults bases its choices on it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is non-const; the pixels are only read. Rows are width × components
    // bytes, tightly packed.
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

// The same seed always gives the same bytes. The state advances once per pixel, and each component
// takes different bits of it.
std::vector<uint8_t> patternBytes(int width, int height, int components, uint32_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * components);
  uint32_t state = seed;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      for (int c = 0; c < components; ++c) {
        // Smooth gradients with a little noise: JPEG keeps them close.
        const int base = (x * 255 / std::max(1, width - 1) * (c + 1) + y * 255 / std::max(1, height - 1)) / (c + 2);
        // Three bits minus 3 give noise from −3 to +4.
        const int noise = static_cast<int>((state >> (8 + c * 4)) & 7) - 3;
        // The clamp keeps edge values near 0 and 255 from wrapping when noise is added.
        bytes[(static_cast<size_t>(y) * width + x) * components + c] =
            static_cast<uint8_t>(std::clamp(base + noise, 0, 255));
      }
    }
  }
  return bytes;
}

}  // namespace velkora::test
