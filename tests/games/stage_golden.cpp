/*
 * Decodes PNG files, compares them pixel by pixel and writes golden files when asked.
 * expectMatchesGolden drives the rest: it reads the frame's raw bytes, then either copies them
 * over the golden file (update mode) or decodes both pictures with loadPngFile, requires equal
 * sizes and counts differences with comparePictures. A differing frame is kept under the binary
 * folder's golden-mismatch directory beside the failure report.
 */
#include "stage_golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "file/file.h"
#include "image/image_loaders.h"
#include "image/png.h"
#include "support/game_run.h"
#include "support/test_support.h"

namespace velkora::test {

namespace fs = std::filesystem;

bool loadPngFile(const std::string& path, CSurface& out) {
  // Made absolute first, because the scope below changes the current folder and a relative path
  // would then point elsewhere.
  const fs::path file = fs::absolute(path);
  if (!fs::is_regular_file(file)) return true;
  // The loaders read game files relative to the current folder.
  CurrentDirScope inFolder(file.parent_path().string());
  CImageLoaders loaders(std::make_shared<CFileFactory>());
  loaders.add(std::make_shared<CPng>());
  if (loaders.load(out, file.filename().string())) return true;
  out.lock();
  // A picture that loads but has no width or height also counts as a failure.
  return out.width() <= 0 || out.height() <= 0;
}

bool updatingGoldens() {
  const char* value = std::getenv("VELKORA_UPDATE_GOLDEN");
  // Any non-empty value but "0" turns updating on, so "1" and "yes" both do.
  return value && *value && std::string(value) != "0";
}

std::string goldenPath(const std::string& game, const std::string& name) {
  return gameFixture(game) + "/golden/" + name + ".png";
}

SPictureDiff comparePictures(const ISurface& expected, const ISurface& actual) {
  SPictureDiff diff;
  // Only the area both pictures share is walked; callers assert equal sizes before comparing.
  for (int y = 0; y < expected.height() && y < actual.height(); ++y) {
    for (int x = 0; x < expected.width() && x < actual.width(); ++x) {
      // The mask drops the top byte, so 0x80FF0000 and 0xFFFF0000 compare equal.
      const uint32_t e = static_cast<uint32_t>(expected.pixel(x, y)) & 0xFFFFFFu;
      const uint32_t a = static_cast<uint32_t>(actual.pixel(x, y)) & 0xFFFFFFu;
      if (e == a) continue;
      // The post-increment makes only the first differing pixel fill the position and colours.
      if (diff.count++ == 0) {
        diff.firstX = x;
        diff.firstY = y;
        diff.expected = e;
        diff.actual = a;
      }
    }
  }
  return diff;
}

void expectMatchesGolden(const std::string& framePath, const std::string& game, const std::string& name) {
  SCOPED_TRACE(game + "/" + name);
  const std::string golden = goldenPath(game, name);
  const std::string bytes = readFile(framePath);
  ASSERT_FALSE(bytes.empty()) << "no frame was written to " << framePath;
  if (updatingGoldens()) {
    // The raw bytes are copied without decoding, so the next run compares byte-identical pictures.
    writeFile(golden, bytes);
    std::fprintf(stderr, "golden written: %s\n", golden.c_str());
    return;
  }
  CSurface expected, actual;
  ASSERT_FALSE(loadPngFile(golden, expected))
      << "missing golden " << golden << " (VELKORA_UPDATE_GOLDEN=1 writes it)";
  ASSERT_FALSE(loadPngFile(framePath, actual)) << "the frame is not a readable PNG";
  ASSERT_EQ(expected.width(), actual.width());
  ASSERT_EQ(expected.height(), actual.height());
  const SPictureDiff diff = comparePictures(expected, actual);
  if (diff.count == 0) return;
  const fs::path kept = fs::path(VELKORA_BINARY_DIR) / "golden-mismatch" / (game + "-" + name + ".png");
  writeFile(kept.string(), bytes);
  ADD_FAILURE() << diff.count << " pixels differ from " << golden << "; first at (" << diff.firstX << ", "
                << diff.firstY << "): expected " << std::hex << diff.expected << ", drew " << diff.actual
                << std::dec << "; the frame is kept as " << kept.string();
}

}  // namespace velkora::test
