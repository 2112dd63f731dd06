// CMatrix2D: the 2x3 affine matrix of the display tree.
//
//   | a  b  tx |      (x, y) -> (a*x + b*y + tx, c*x + d*y + ty)
//   | c  d  ty |
//
// Every operation post-multiplies (M = M * Op, so the last operation applied
// acts first on a point) and then snaps each element whose magnitude is
// below the single-precision epsilon (1.1920929e-7) to exactly 0. The snap
// keeps quarter turns and mirrorings exact, so a layer rotated by 90 degrees
// lands on whole pixels and compares equal to the same matrix next frame.
//
// Screen coordinates have y downward: a positive rotation turns clockwise.
#pragma once

#include "display/rect.h"

namespace velkora {

class CMatrix2D {
 public:
  // The single-precision epsilon: the snap threshold, and the tolerance of
  // nearlyEquals().
  static constexpr float kEpsilon = 1.1920929e-7f;

  // The identity.
  CMatrix2D() = default;
  CMatrix2D(float a, float b, float tx, float c, float d, float ty);

  float a() const { return a_; }
  float b() const { return b_; }
  float tx() const { return tx_; }
  float c() const { return c_; }
  float d() const { return d_; }
  float ty() const { return ty_; }

  // M = M * T(x, y).
  CMatrix2D& translate(float x, float y);
  // M = M * R(degrees). The angle is turned into radians in single
  // precision (degrees / 180 * 3.1415927); sine and cosine are double.
  CMatrix2D& rotate(float degrees);
  // M = M * S(sx, sy): a and c scale by sx, b and d by sy.
  CMatrix2D& scale(float sx, float sy);
  // Negates a and c (x) and / or b and d (y): mirroring about the origin.
  CMatrix2D& mirror(bool x, bool y);
  // M = M * other.
  CMatrix2D& multiply(const CMatrix2D& other);
  // The inverse; a singular matrix (determinant 0) is returned unchanged.
  CMatrix2D inverse() const;

  TPoint<float> transform(const TPoint<float>& p) const;
  TPoint<float> transform(float x, float y) const { return transform(TPoint<float>(x, y)); }

  // Every element within kEpsilon of other's.
  bool nearlyEquals(const CMatrix2D& other) const;
  // Only tx and ty may differ (a, b, c, d within kEpsilon).
  bool sameLinearPart(const CMatrix2D& other) const;

  bool operator==(const CMatrix2D& o) const {
    return a_ == o.a_ && b_ == o.b_ && tx_ == o.tx_ && c_ == o.c_ && d_ == o.d_ && ty_ == o.ty_;
  }
  bool operator!=(const CMatrix2D& o) const { return !(*this == o); }

 private:
  void snap();

  float a_ = 1.0f;
  float b_ = 0.0f;
  float tx_ = 0.0f;
  float c_ = 0.0f;
  float d_ = 1.0f;
  float ty_ = 0.0f;
};

}  // namespace velkora
