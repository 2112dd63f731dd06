/*
 * Scales and saves screenshots. take() fills the capture and remembers the fitting offsets. save()
 * cuts those offsets off both sides, scales the rest with resampleScreenshot(), encodes it as PNG,
 * writes it under the save folder and drops stale cache entries. resampleScreenshot() halves large
 * reductions repeatedly before the one bilinear pass that resampleScreenshotPass() does in 16.16
 * fixed point.
 */
#include "render/screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "file/file_helpers.h"
#include "file/file_name.h"
#include "image/png.h"
#include "platform/atomic_file.h"
#include "render/graphics_renderer.h"
#include "render/surface_manager.h"

namespace velkora {

// Returned by save() when width or height is below 1.
const char kMsgSavessBadParameter[] = "不正なパラメータです。";
// Returned by save() when the capture is empty, that is, before any take() or after a failed one.
const char kMsgSavessWithoutTakess[] = "takessタグを実行せずにsavessタグが実行されました。";

namespace {

// floor(v / 65536) and the fraction byte without shifting negative values
// (a rectangle may start left of or above the capture).
constexpr int64_t kBias = int64_t{1} << 40;
// The bias makes the shifted value non-negative for any v down to -2^40, so the shift floors: v =
// -1 gives (2^24 - 1) - 2^24 = -1.
inline int64_t wholePart(int64_t v) { return ((v + kBias) >> 16) - (kBias >> 16); }
// v = -1 gives 0xFF, the fraction that pairs with whole part -1.
inline int fractionByte(int64_t v) { return static_cast<int>(((v + kBias) >> 8) & 0xFF); }

// p + floor((q - p) * f / 256), with the floor taken on a non-negative
// value: the same as (p * 256 + (q - p) * f) >> 8.
inline int interpolate(int p, int q, int f) { return (p * 256 + (q - p) * f) >> 8; }

// A source without a first scanline has no pixels to read.
bool sizedFor(const ISurface& s) { return s.width() >= 1 && s.height() >= 1 && s.scanline(0) != nullptr; }

}  // namespace

// Example: w = 800 into W = 400 gives stepX = trunc(800 * 65535 / 400) = 131070, about two source
// columns per target column.
void resampleScreenshotPass(const ISurface& source, float x, float y, float w, float h, ISurface& target) {
  const int W = target.width();
  const int H = target.height();
  if (!(w > 0.0f) || !(h > 0.0f) || W < 1 || H < 1 || !sizedFor(source)) return;
  const int bpp = source.bytesPerPixel();
  if (bpp != target.bytesPerPixel()) return;
  const int64_t stepX = static_cast<int64_t>(w * 65535.0f / static_cast<float>(W));
  const int64_t stepY = static_cast<int64_t>(h * 65535.0f / static_cast<float>(H));
  const int64_t startX = static_cast<int64_t>(x * 65535.0f);
  int64_t fy = static_cast<int64_t>(y * 65535.0f);
  const int64_t lastColumn = source.width() - 1;
  const int64_t lastRow = source.height() - 1;
  for (int ty = 0; ty < H; ++ty, fy += stepY) {
    const int64_t r0 = std::clamp<int64_t>(wholePart(fy), 0, lastRow);
    const int64_t r1 = std::clamp<int64_t>(wholePart(fy) + 1, 0, lastRow);
    const int fracY = fractionByte(fy);
    const uint8_t* row0 = source.scanline(static_cast<int>(r0));
    const uint8_t* row1 = source.scanline(static_cast<int>(r1));
    uint8_t* out = target.scanline(ty);
    // A missing scanline ends the pass, and rows from here on stay as they were.
    if (!row0 || !row1 || !out) return;
    int64_t fx = startX;
    for (int tx = 0; tx < W; ++tx, fx += stepX) {
      const int64_t c0 = std::clamp<int64_t>(wholePart(fx), 0, lastColumn);
      const int64_t c1 = std::clamp<int64_t>(wholePart(fx) + 1, 0, lastColumn);
      const int fracX = fractionByte(fx);
      const uint8_t* p00 = row0 + c0 * bpp;
      const uint8_t* p01 = row0 + c1 * bpp;
      const uint8_t* p10 = row1 + c0 * bpp;
      const uint8_t* p11 = row1 + c1 * bpp;
      // interpolate() keeps bytes in 0..255, since its result lies between p and q.
      for (int i = 0; i < bpp; ++i) {
        const int top = interpolate(p00[i], p01[i], fracX);
        const int bottom = interpolate(p10[i], p11[i], fracX);
        out[static_cast<size_t>(tx) * bpp + i] = static_cast<uint8_t>(interpolate(top, bottom, fracY));
      }
    }
  }
}

void resampleScreenshot(const ISurface& source, float x, float y, float w, float h, ISurface& target) {
  const int W = target.width();
  const int H = target.height();
  if (!(w > 0.0f) || !(h > 0.0f) || W < 1 || H < 1) return;
  // Example: w = 1600 into W = 200 (ratio 0.125) halves to 800, then to 400. 200 / 400 is 0.5, so
  // the last step is a single pass.
  if (static_cast<float>(W) / w < 0.5f || static_cast<float>(H) / h < 0.5f) {
    CSurface half;
    const float hw = std::ceil(w * 0.5f);
    const float hh = std::ceil(h * 0.5f);
    // The negated test also rejects NaN before the float becomes an int.
    if (!(hw <= CSurface::kMaxSide) || !(hh <= CSurface::kMaxSide)) return;
    // create() returns true on failure, and the scale then does nothing.
    if (half.create(static_cast<int>(hw), static_cast<int>(hh), source.pixelBits())) return;
    resampleScreenshot(source, x, y, w, h, half);
    resampleScreenshot(half, 0.0f, 0.0f, static_cast<float>(half.width()), static_cast<float>(half.height()), target);
    return;
  }
  resampleScreenshotPass(source, x, y, w, h, target);
}

bool CScreenshot::take(IGraphicsRenderer& renderer, float offsetX, float offsetY) {
  offsetX_ = offsetX;
  offsetY_ = offsetY;
  // captureScreen() returns true on failure. The capture is then emptied so that save() reports
  // that no capture was taken.
  if (renderer.captureScreen(surface_)) {
    surface_.create(0, 0, ISurface::PIXEL_X8R8G8B8);
    return true;
  }
  return false;
}

bool writeScreenPng(IGraphicsRenderer& renderer, const std::string& osPath) {
  CSurface screen;
  if (renderer.captureScreen(screen)) return true;
  std::vector<uint8_t> png;
  if (CPng::encode(screen, png)) return true;
  return platform::writeFileAtomically(osPath, png.data(), png.size());
}

std::string CScreenshot::fileNameFor(const std::string& file) {
  const std::string extension = CFileName(file).extension();
  // An extension that contains '/' counts as no extension.
  if (extension.empty() || extension.find('/') != std::string::npos) return file + ".png";
  return file;
}

std::string CScreenshot::save(const std::string& file, int width, int height, CSurfaceManager* surfaces,
                              bool* writeFailed) {
  if (writeFailed) *writeFailed = false;
  if (width < 1 || height < 1) return kMsgSavessBadParameter;
  if (surface_.width() < 1 || surface_.height() < 1) return kMsgSavessWithoutTakess;

  CSurface scaled;
  // Encoding and writing failures return no message; only the flag tells of them.
  auto fail = [writeFailed]() {
    if (writeFailed) *writeFailed = true;
    return std::string();
  };
  if (scaled.create(width, height, ISurface::PIXEL_X8R8G8B8)) return fail();
  // The bars lie on both sides, so twice the offset is cut. Example: a 1600-wide capture with
  // offset 400 gives w = 800. On a cut axis the offset is negative, so w is wider than the capture
  // and the edge pixels repeat.
  const float w = static_cast<float>(surface_.width()) - 2.0f * offsetX_;
  const float h = static_cast<float>(surface_.height()) - 2.0f * offsetY_;
  resampleScreenshot(surface_, offsetX_, offsetY_, w, h, scaled);

  std::vector<uint8_t> png;
  if (CPng::encode(scaled, png)) return fail();
  const std::string name = fileNameFor(file);
  if (writeFileCreatingFolders(saveFolderPath(name), png.data(), png.size())) return fail();
  if (surfaces) {
    // The cache may hold the picture under the name as given or with ".png" added, so both entries
    // are dropped.
    surfaces->dropCache(file);
    if (name != file) surfaces->dropCache(name);
  }
  return std::string();
}

}  // namespace velkora
