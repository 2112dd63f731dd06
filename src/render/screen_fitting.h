// CScreenFitting: how the game screen is placed in a window of another
// size.
//
// The game is drawn at one scale on both axes, centred: the smaller of the
// two window / game ratios (the whole game is visible, with bars beside it
// on the axis with room to spare), or with side cut the larger one (the
// window is filled and the overflow cut off). A window of exactly the game's
// size gives the identity.
//
//   CScreenFitting fit = CScreenFitting::compute(800, 600, 1600, 600, false);
//   // fit.scale() == 1, fit.offsetX() == 400, two bars 400 pixels wide
//   stage matrix = fit.matrix();           // game coordinates -> window pixels
//   input.setScale(fit.inverseScale());    // window pixels -> game coordinates
//   input.setOffset(fit.offsetX(), fit.offsetY());
//
// Units: window pixels for offsets and bars; scale is window pixels per game
// pixel.
#pragma once

#include "display/matrix_2d.h"

namespace velkora {

class CScreenFitting {
 public:
  // A bar beside the image, in window pixels (empty when width or height is
  // 0).
  struct SBar {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
  };

  // The identity: a window of the game's size.
  CScreenFitting() = default;

  // Game size gameWidth x gameHeight in a window of windowWidth x
  // windowHeight. Sizes that are not positive give the identity.
  static CScreenFitting compute(int gameWidth, int gameHeight, int windowWidth, int windowHeight, bool sideCut);

  float scale() const { return scale_; }
  // 1 / scale: what the input multiplies window offsets by.
  float inverseScale() const { return 1.0f / scale_; }
  // Where the game's top-left corner lies in the window (negative on a cut
  // axis).
  float offsetX() const { return offsetX_; }
  float offsetY() const { return offsetY_; }
  // translate(offset) * scale(scale).
  CMatrix2D matrix() const;
  bool isIdentity() const { return identity_; }
  // Whether the bars are shown: only without side cut, and only when the
  // two ratios differ.
  bool barsShown() const { return barsShown_; }
  // The two bars (left and right, or top and bottom); meaningful when
  // barsShown(). They meet the image where the software renderer places its
  // edge (positions rounded half up), so no column lies between bar and
  // image.
  const SBar& bar(int index) const { return bars_[index & 1]; }

 private:
  float scale_ = 1.0f;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
  bool identity_ = true;
  bool barsShown_ = false;
  SBar bars_[2];
};

}  // namespace velkora
