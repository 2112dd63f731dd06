// Decompression bombs: tiny files whose headers claim gigabytes of pixels
// are refused before anything is allocated for them, alone and three at a
// time on three threads (measured as the peak memory of a child process);
// and the decode budget that keeps large decodes from adding up.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/image_limits.h"
#include "image/image_loaders.h"
#include "image/image_test_util.h"
#include "image/memory_image_file.h"
#include "render/surface.h"

namespace velkora {
namespace {

void putBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

void putBe16(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

std::string pngChunk(const std::string& type, const std::string& body) {
  std::string out;
  putBe32(out, static_cast<uint32_t>(body.size()));
  out += type + body;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  putBe32(out, static_cast<uint32_t>(crc));
  return out;
}

// A PNG of the given size and colour type whose image data is rawBytes
// zero bytes, compressed as tightly as zlib can.
std::string zeroPng(uint32_t width, uint32_t height, int colorType, size_t rawBytes) {
  std::string header;
  putBe32(header, width);
  putBe32(header, height);
  header += std::string{8, static_cast<char>(colorType), 0, 0, 0};
  const std::vector<uint8_t> raw(rawBytes, 0);
  std::vector<uint8_t> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  compress2(packed.data(), &packedSize, raw.data(), raw.size(), 9);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         pngChunk("IDAT", std::string(packed.begin(), packed.begin() + static_cast<long>(packedSize))) +
         pngChunk("IEND", "");
}

// A small progressive JPEG whose frame header is made to claim the size.
std::string progressiveJpegClaiming(int width, int height) {
  std::string jpeg = test::encodeJpeg(16, 16, 3, test::patternBytes(16, 16, 3, 7), 90, true);
  const size_t sof = jpeg.find("\xFF\xC2");
  EXPECT_NE(std::string::npos, sof);
  std::string size;
  putBe16(size, static_cast<uint32_t>(height));
  putBe16(size, static_cast<uint32_t>(width));
  jpeg.replace(sof + 5, 4, size);
  return jpeg;
}

// A raw-data PSD claiming the size, with a few bytes of image data.
std::string psdClaiming(uint32_t width, uint32_t height) {
  std::string psd = "8BPS";
  putBe16(psd, 1);
  psd += std::string(6, '\0');
  putBe16(psd, 3);
  putBe32(psd, height);
  putBe32(psd, width);
  putBe16(psd, 8);
  putBe16(psd, 3);
  putBe32(psd, 0);  // colour-mode data
  putBe32(psd, 0);  // image resources
  putBe32(psd, 0);  // layers and masks
  putBe16(psd, 0);  // raw
  psd += std::string(161 - psd.size(), '\x7F');
  return psd;
}

struct Bomb {
  const char* what;
  std::string bytes;
  const char* name;
};

std::vector<Bomb> bombs() {
  return {
      {"PNG 32768 x 32768", zeroPng(32768, 32768, 6, 1 << 20), "bomb.png"},
      {"PNG 16384 x 16384, data far too short to fill it", zeroPng(16384, 16384, 6, 4 << 20), "bomb16k.png"},
      {"progressive JPEG 32767 x 32767", progressiveJpegClaiming(32767, 32767), "bomb.jpg"},
      {"progressive JPEG 16384 x 16384, data for 16 x 16", progressiveJpegClaiming(16384, 16384), "bomb16k.jpg"},
      {"PSD 32768 x 32768", psdClaiming(32768, 32768), "bomb.psd"},
      {"PSD 16384 x 16384, 161 bytes", psdClaiming(16384, 16384), "bomb16k.psd"},
  };
}

bool loadThroughEngineLoaders(const Bomb& bomb, ISurface& surface) {
  auto loaders = createEngineImageLoaders(nullptr);
  CMemoryImageFile file(bomb.bytes.data(), bomb.bytes.size(), bomb.name);
  return loaders->load(surface, file);
}

TEST(DecodeLimitsTest, BombsAreRefusedBeforeAllocating) {
  for (const Bomb& bomb : bombs()) {
    SCOPED_TRACE(bomb.what);
    EXPECT_LT(bomb.bytes.size(), 8192u);
    CSurface surface;
    EXPECT_TRUE(loadThroughEngineLoaders(bomb, surface));
    EXPECT_EQ(0u, surface.sizeInBytes());
    EXPECT_EQ(0u, CDecodeReservation::reservedBytes());
  }
}

// In a child process, so that its peak resident size is the decodes' own:
// every bomb, three at a time on three threads, twice over.
TEST(DecodeLimitsTest, ThreeBombsAtOnceStaySmall) {
  const std::vector<Bomb> all = bombs();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    bool allRefused = true;
    for (int round = 0; round < 2; ++round) {
      for (size_t first = 0; first < all.size(); first += 3) {
        std::vector<std::thread> threads;
        bool refused[3] = {false, false, false};
        for (size_t i = 0; i < 3 && first + i < all.size(); ++i) {
          threads.emplace_back([&, i] {
            CSurface surface;
            refused[i] = loadThroughEngineLoaders(all[first + i], surface);
          });
        }
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < threads.size(); ++i) allRefused &= refused[i];
      }
    }
    _exit(allRefused ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(pid, wait4(pid, &status, 0, &usage));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "a bomb decoded";
  const long peakMiB = usage.ru_maxrss / 1024;
  std::printf("peak resident size of the child loading the bombs: %ld MiB\n", peakMiB);
  RecordProperty("bomb_peak_rss_mib", static_cast<int>(peakMiB));
  // Any of the bombs decoded as claimed would take gigabytes.
  EXPECT_LT(peakMiB, 256);
}

TEST(DecodeLimitsTest, LargestRatioDataStillDecodes) {
  // Zeros compress about a thousandfold, as close to deflate's limit as
  // real data gets: a 2048 x 2048 grey image from 4 KiB.
  const std::string png = zeroPng(2048, 2048, 0, static_cast<size_t>(2048) * 2049);
  ASSERT_LT(png.size(), 8192u);
  CMemoryImageFile file(png.data(), png.size(), "zeros.png");
  CSurface surface;
  auto loaders = createEngineImageLoaders(nullptr);
  ASSERT_FALSE(loaders->load(surface, file));
  EXPECT_EQ(2048, surface.width());
  EXPECT_EQ(0, surface.pixel(2047, 2047));
}

TEST(DecodeLimitsTest, SizeLimitIsInclusive) {
  // A 16384-pixel-wide strip decodes; one pixel more does not.
  for (uint32_t width : {16384u, 16385u}) {
    SCOPED_TRACE(width);
    const std::string png = zeroPng(width, 1, 0, width + 1);
    CMemoryImageFile file(png.data(), png.size(), "strip.png");
    CSurface surface;
    auto loaders = createEngineImageLoaders(nullptr);
    EXPECT_EQ(width > 16384u, loaders->load(surface, file));
  }
}

TEST(DecodeLimitsTest, ReservationsShareOneBudget) {
  {
    CDecodeReservation tooLarge(kImageDecodeBudget + 1);
    EXPECT_TRUE(tooLarge.failed());
    EXPECT_EQ(0u, CDecodeReservation::reservedBytes());
    CDecodeReservation a(kImageDecodeBudget / 2);
    CDecodeReservation b(kImageDecodeBudget / 4);
    EXPECT_FALSE(a.failed());
    EXPECT_FALSE(b.failed());
    EXPECT_EQ(kImageDecodeBudget / 2 + kImageDecodeBudget / 4, CDecodeReservation::reservedBytes());
  }
  EXPECT_EQ(0u, CDecodeReservation::reservedBytes());
  // A reservation that does not fit waits until enough is let go.
  auto holder = std::make_unique<CDecodeReservation>(kImageDecodeBudget);
  bool got = false;
  std::thread waiter([&] {
    CDecodeReservation second(kImageDecodeBudget / 2);
    got = !second.failed();
  });
  holder.reset();
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(0u, CDecodeReservation::reservedBytes());
}

}  // namespace
}  // namespace velkora
