// Screenshots: `takess` captures the window, `savess` scales the capture and
// stores it as a PNG file in the save-data folder.
//
// The stage owns one CScreenshot. The tag handlers call:
//   takess:  stage.screenshot().take(renderer, fitOffsetX, fitOffsetY);
//   savess:  std::string message = stage.screenshot().save(file, width, height, surfaces.get());
//            if (!message.empty()) engine.tagMessage(block, message);
// The offsets are those of the screen fitting (where the game image starts
// in the window); save() cuts them off both sides again, so the file shows
// the game image without the side bars.
//
// resampleScreenshot() is the scaler: bilinear in 16.16 fixed point, and
// for reductions below one half it first halves the image (repeatedly), so
// large reductions average every pixel instead of skipping most of them.
#pragma once

#include <string>

#include "render/surface.h"

namespace velkora {

class CSurfaceManager;
class IGraphicsRenderer;

// Messages of savess (UTF-8).
extern const char kMsgSavessBadParameter[];
extern const char kMsgSavessWithoutTakess[];

class CScreenshot {
 public:
  // Captures the renderer's screen, replacing the previous capture, and
  // remembers the image offsets. Returns true on failure (the capture is
  // then empty).
  bool take(IGraphicsRenderer& renderer, float offsetX, float offsetY);
  // Scales the capture without its side bars to width x height, encodes it
  // as PNG and writes it to file (".png" appended when the name has no
  // extension) relative to the save-data folder; then drops the file's
  // cached surface from surfaces (may be null) so a later load reads the new
  // picture. Returns the tag's message, empty on success; writeFailed (may
  // be null) tells whether encoding or writing failed, which has no message
  // of its own.
  std::string save(const std::string& file, int width, int height, CSurfaceManager* surfaces,
                   bool* writeFailed = nullptr);

  // The capture (0 x 0 before the first take) and its offsets.
  const CSurface& surface() const { return surface_; }
  CSurface& surface() { return surface_; }
  float offsetX() const { return offsetX_; }
  float offsetY() const { return offsetY_; }

  // The file name save() writes for file.
  static std::string fileNameFor(const std::string& file);

 private:
  CSurface surface_;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
};

// The headless "shot" of an input timeline: the renderer's screen as drawn
// so far, written as a PNG file at osPath (a UTF-8 OS path). Returns true on
// failure (no screen, encoding, writing).
bool writeScreenPng(IGraphicsRenderer& renderer, const std::string& osPath);

// Resamples the rectangle (x, y, w, h) of source into the whole of target.
// Nothing happens unless w and h are positive, target is at least 1 x 1 and
// both have the same bytes per pixel. When target / w or target / h is below
// 0.5 the rectangle is first resampled into a temporary image of the
// source's format sized ceil(w / 2) x ceil(h / 2), which is then resampled
// to target the same way. Otherwise one bilinear pass: steps
// trunc(w * 65535 / W) and trunc(h * 65535 / H), start trunc(x * 65535) and
// trunc(y * 65535); row r0 = y >> 16 and r1 = r0 + 1, column c0 = x >> 16
// and c1 = c0 + 1, fractions (v >> 8) & 0xFF; each byte p + floor((q - p) *
// f / 256), first along x in both rows, then along y. Rows and columns
// outside the source (a rectangle reaching past the capture) read the
// nearest edge.
void resampleScreenshot(const ISurface& source, float x, float y, float w, float h, ISurface& target);
// One bilinear pass, never halving (the last step of resampleScreenshot).
void resampleScreenshotPass(const ISurface& source, float x, float y, float w, float h, ISurface& target);

}  // namespace velkora
