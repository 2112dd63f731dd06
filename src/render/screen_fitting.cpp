/*
 * Fits a game image into a window with one uniform scale, centred by a float offset, and records
 * the two bar rectangles that the scaled image leaves uncovered; matrix() turns the result into a
 * translate and scale.
 */
#include "render/screen_fitting.h"

#include <algorithm>
#include <cmath>

namespace velkora {

namespace {

// The software renderer puts an image edge at floor(x + 0.5).
int edge(float x) { return static_cast<int>(std::floor(static_cast<double>(x) + 0.5)); }

}  // namespace

CScreenFitting CScreenFitting::compute(int gameWidth, int gameHeight, int windowWidth, int windowHeight,
                                       bool sideCut) {
  CScreenFitting fit;
  // Any non-positive size returns the default-constructed fit unchanged.
  if (gameWidth <= 0 || gameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return fit;
  const float sx = static_cast<float>(windowWidth) / static_cast<float>(gameWidth);
  const float sy = static_cast<float>(windowHeight) / static_cast<float>(gameHeight);
  if (sx == 1.0f && sy == 1.0f) return fit;

  fit.identity_ = false;
  // For example, a 640x480 game in a 1280x720 window gives sx 2 and sy 1.5; min picks 1.5, so the
  // image is 960x720 and offsetX is 160.
  fit.scale_ = sideCut ? std::max(sx, sy) : std::min(sx, sy);
  const float imageWidth = static_cast<float>(gameWidth) * fit.scale_;
  const float imageHeight = static_cast<float>(gameHeight) * fit.scale_;
  fit.offsetX_ = (static_cast<float>(windowWidth) - imageWidth) / 2.0f;
  fit.offsetY_ = (static_cast<float>(windowHeight) - imageHeight) / 2.0f;
  // Side cut overflows the window instead, and equal scales leave no spare room.
  fit.barsShown_ = !sideCut && sx != sy;
  if (!fit.barsShown_) return fit;

  if (sx > sy) {
    // Room to spare left and right.
    const int left = std::clamp(edge(fit.offsetX_), 0, windowWidth);
    // Both edges use the renderer's rounding, so bars meet the image exactly: the example gives
    // bars {0,0,160,720} and {1120,0,160,720}.
    const int right = std::clamp(edge(fit.offsetX_ + imageWidth), left, windowWidth);
    fit.bars_[0] = {0, 0, left, windowHeight};
    fit.bars_[1] = {right, 0, windowWidth - right, windowHeight};
  } else {
    const int top = std::clamp(edge(fit.offsetY_), 0, windowHeight);
    const int bottom = std::clamp(edge(fit.offsetY_ + imageHeight), top, windowHeight);
    fit.bars_[0] = {0, 0, windowWidth, top};
    fit.bars_[1] = {0, bottom, windowWidth, windowHeight - bottom};
  }
  return fit;
}

CMatrix2D CScreenFitting::matrix() const {
  CMatrix2D m;
  if (identity_) return m;
  m.translate(offsetX_, offsetY_);
  m.scale(scale_, scale_);
  return m;
}

}  // namespace velkora
