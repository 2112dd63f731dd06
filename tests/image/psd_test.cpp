// CPsdLoader: files written by tools/images/make_psd.py, checked against
// the pixels that tool says the engine must produce.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "file/file.h"
#include "image/image_test_util.h"
#include "image/memory_image_file.h"
#include "image/psd_loader.h"
#include "render/memory_renderer.h"
#include "render/surface.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::ExpectedImage;

void expectPixels(const std::string& dump, const ISurface& surface) {
  SCOPED_TRACE(dump);
  ExpectedImage want;
  // readExpectedDump returns false on success, following the same convention as the loaders.
  ASSERT_FALSE(test::readExpectedDump(test::imageDataPath("psd/" + dump), want));
  ExpectedImage got = test::pixelsOf(surface);
  EXPECT_EQ(want.width, got.width);
  EXPECT_EQ(want.height, got.height);
  EXPECT_EQ(want.format, got.format);
  EXPECT_TRUE(want.pixels == got.pixels);
}

// Where the merged image data (its compression word) starts: after the
// 26-byte header and three sections, each preceded by its length.
size_t imageDataOffset(const std::string& bytes) {
  const auto be32 = [&](size_t at) {
    // Each byte goes through uint8_t first, so bytes of 0x80 or more are not sign-extended into
    // the upper bits.
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]);
  };
  // With section lengths 0, 0 and 0 the result is 26 + 4 + 4 + 4 = 38.
  size_t pos = 26;
  for (int section = 0; section < 3; ++section) pos += 4 + be32(pos);
  return pos;
}

// Returns true on failure, whether the open failed or the load did; removeMatte defaults to on, as
// in the loader.
bool loadMerged(const std::string& name, CSurface& surface, bool removeMatte = true) {
  CFile file;
  if (file.open(test::imageDataPath("psd/" + name))) return true;
  return CPsdLoader(removeMatte).load(surface, file);
}

TEST(PsdTest, MergedImages) {
  // Each .psd is compared with the .expected pixel dump that sits next to it.
  for (const char* name : {"rgb_raw", "rgb_packbits", "rgba_raw", "rgba_packbits", "layers", "user_mask", "matte"}) {
    SCOPED_TRACE(name);
    CSurface surface;
    ASSERT_FALSE(loadMerged(std::string(name) + ".psd", surface));
    expectPixels(std::string(name) + ".expected", surface);
  }
}

TEST(PsdTest, MatteRemovalCanBeOff) {
  for (const char* name : {"rgba_raw", "rgba_packbits"}) {
    CSurface surface;
    // With matte removal off, the pixels must match the separate .nomatte dumps.
    ASSERT_FALSE(loadMerged(std::string(name) + ".psd", surface, false));
    expectPixels(std::string(name) + ".nomatte.expected", surface);
  }
}

TEST(PsdTest, MatteExample) {
  // Alpha 128: colour 255 stays, 128 becomes 1, 0 clamps to 0; alpha 0 and
  // 255 keep their colours.
  CSurface surface;
  ASSERT_FALSE(loadMerged("matte.psd", surface));
  // The pixel is laid out as ARGB. Alpha 0x80 keeps R at 0xFF, turns G from 128 into 0x01 and
  // clamps B at 0x00.
  EXPECT_EQ(0x80FF0100, surface.pixel(0, 0));
  // Alpha 0 leaves the colour 0A141E untouched.
  EXPECT_EQ(0x000A141E, surface.pixel(1, 0));
  EXPECT_EQ(0xFF0A141E, surface.pixel(2, 0));
}

TEST(PsdTest, RefusedHeaders) {
  const std::string good = test::readFile(test::imageDataPath("psd/rgb_raw.psd"));
  struct Case {
    const char* what;
    size_t offset;
    std::string bytes;
  };
  // The offsets follow the 26-byte header. The 4-byte signature, 2-byte version and 6 reserved
  // bytes end at 12. Then come channels (2 bytes, at 12), height and width (4 bytes each, ending
  // at 22), depth (at 22) and mode (at 24).
  const Case cases[] = {
      {"signature", 0, "8BPX"},
      {"two channels", 12, std::string("\0\2", 2)},
      {"five channels", 12, std::string("\0\5", 2)},
      {"16-bit depth", 22, std::string("\0\x10", 2)},
      {"greyscale mode", 24, std::string("\0\1", 2)},
      {"ZIP compression", imageDataOffset(good), std::string("\0\2", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    // replace overwrites exactly as many bytes as it inserts, so the file keeps its length and the
    // rest of its layout.
    bad.replace(c.offset, c.bytes.size(), c.bytes);
    CMemoryImageFile file(bad.data(), bad.size(), "bad.psd");
    CSurface surface;
    EXPECT_TRUE(CPsdLoader().load(surface, file));
  }
}

TEST(PsdTest, BrokenPackBitsRowsFail) {
  // rgb_packbits.psd: the byte-count table follows the compression word;
  // making a row's count one byte short leaves that row incomplete.
  std::string bytes = test::readFile(test::imageDataPath("psd/rgb_packbits.psd"));
  const size_t pos = imageDataOffset(bytes);
  // Byte pos+1 is the low byte of the compression word, and 1 is PackBits; asserting it guards the
  // count offset used below.
  ASSERT_EQ(1, bytes[pos + 1]);
  const size_t firstCount = pos + 2;
  // Row 0's count is a big-endian 16-bit value at pos+2, so lowering its low byte at pos+3 makes
  // the count one smaller.
  bytes[firstCount + 1] = static_cast<char>(static_cast<uint8_t>(bytes[firstCount + 1]) - 1);
  CMemoryImageFile file(bytes.data(), bytes.size(), "bad.psd");
  CSurface surface;
  EXPECT_TRUE(CPsdLoader().load(surface, file));
}

struct LayerLine {
  int index = 0;
  std::string name;
  int left = 0, top = 0, width = 0, height = 0, mode = 0, opacity = 0;
  std::string dump;
};

std::vector<LayerLine> readLayerLines(const std::string& path) {
  std::vector<LayerLine> lines;
  std::istringstream in(test::readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    LayerLine l;
    std::string field;
    std::vector<std::string> parts;
    while (std::getline(fields, field, '\t')) parts.push_back(field);
    // Lines that do not split into exactly 9 tab-separated fields are skipped; a numeric field
    // that is not a number makes stoi throw.
    if (parts.size() != 9) continue;
    l.index = std::stoi(parts[0]);
    l.name = parts[1];
    l.left = std::stoi(parts[2]);
    l.top = std::stoi(parts[3]);
    l.width = std::stoi(parts[4]);
    l.height = std::stoi(parts[5]);
    l.mode = std::stoi(parts[6]);
    l.opacity = std::stoi(parts[7]);
    l.dump = parts[8];
    lines.push_back(l);
  }
  return lines;
}

TEST(PsdTest, LayerRecords) {
  const auto expected = readLayerLines(test::imageDataPath("psd/layers.layers.txt"));
  ASSERT_EQ(5u, expected.size());
  CFile file;
  ASSERT_FALSE(file.open(test::imageDataPath("psd/layers.psd")));
  CMemoryRenderer renderer(8, 8);
  std::vector<CPsdLayer> layers;
  ASSERT_FALSE(CPsdLoader().loadLayers(file, renderer, layers));
  ASSERT_EQ(expected.size(), layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const CPsdLayer& layer = layers[i];
    EXPECT_EQ(expected[i].name, layer.name);
    EXPECT_EQ(expected[i].left, layer.left);
    EXPECT_EQ(expected[i].top, layer.top);
    EXPECT_EQ(expected[i].width, layer.width);
    EXPECT_EQ(expected[i].height, layer.height);
    EXPECT_EQ(expected[i].mode, layer.layerMode);
    // The file stores opacity from 0 to 255, and the loader gives it as a float, opacity / 255.
    EXPECT_FLOAT_EQ(expected[i].opacity / 255.0f, layer.alpha);
    // "-" in the dump column means the layer must have no surface.
    if (expected[i].dump == "-") {
      EXPECT_EQ(nullptr, layer.surface);
    } else {
      ASSERT_NE(nullptr, layer.surface);
      expectPixels(expected[i].dump, *layer.surface);
    }
  }
}

TEST(PsdTest, UserMaskAbandonsLayerLoad) {
  CFile file;
  ASSERT_FALSE(file.open(test::imageDataPath("psd/user_mask.psd")));
  CMemoryRenderer renderer(8, 8);
  std::vector<CPsdLayer> layers(1);
  // The layer load fails, and the vector, which starts with one element, comes back empty.
  EXPECT_TRUE(CPsdLoader().loadLayers(file, renderer, layers));
  EXPECT_TRUE(layers.empty());
}

TEST(PsdTest, FileWithoutLayersGivesNone) {
  CFile file;
  ASSERT_FALSE(file.open(test::imageDataPath("psd/rgb_raw.psd")));
  CMemoryRenderer renderer(8, 8);
  std::vector<CPsdLayer> layers;
  // A file without layers loads successfully and gives an empty list.
  EXPECT_FALSE(CPsdLoader().loadLayers(file, renderer, layers));
  EXPECT_TRUE(layers.empty());
}

}  // namespace
}  // namespace velkora
