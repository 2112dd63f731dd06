/*
 * Implements the header's affine operations. Each mutator works from copies of the current
 * elements, so none is overwritten while it is still needed. It then stores the results and calls
 * snap(), so every matrix held has its sub-epsilon elements forced to zero, including the one
 * inverse() builds through the constructor.
 */
#include "display/matrix_2d.h"

#include <cmath>

namespace velkora {

namespace {

float snapped(float v) { return std::fabs(v) < CMatrix2D::kEpsilon ? 0.0f : v; }

// Negated so that a NaN difference also counts as near.
bool near(float x, float y) { return !(std::fabs(x - y) >= CMatrix2D::kEpsilon); }

}  // namespace

CMatrix2D::CMatrix2D(float a, float b, float tx, float c, float d, float ty)
    : a_(a), b_(b), tx_(tx), c_(c), d_(d), ty_(ty) {
  snap();
}

void CMatrix2D::snap() {
  a_ = snapped(a_);
  b_ = snapped(b_);
  tx_ = snapped(tx_);
  c_ = snapped(c_);
  d_ = snapped(d_);
  ty_ = snapped(ty_);
}

CMatrix2D& CMatrix2D::translate(float x, float y) {
  // The offset passes through the linear part: after scale(2, 1), translate(3, 0) adds 6 to tx.
  tx_ += a_ * x + b_ * y;
  ty_ += c_ * x + d_ * y;
  snap();
  return *this;
}

CMatrix2D& CMatrix2D::rotate(float degrees) {
  // At 90 degrees theta is about 1.5707964 and its cosine about -4.4e-8, which snap() turns into
  // 0.
  const float theta = degrees / 180.0f * 3.1415927f;
  const double cs = std::cos(static_cast<double>(theta));
  const double sn = std::sin(static_cast<double>(theta));
  // Old values are kept so each new element reads the unrotated ones.
  const double a = a_, b = b_, c = c_, d = d_;
  a_ = static_cast<float>(a * cs + b * sn);
  b_ = static_cast<float>(b * cs - a * sn);
  c_ = static_cast<float>(c * cs + d * sn);
  d_ = static_cast<float>(d * cs - c * sn);
  snap();
  return *this;
}

CMatrix2D& CMatrix2D::scale(float sx, float sy) {
  a_ *= sx;
  c_ *= sx;
  b_ *= sy;
  d_ *= sy;
  snap();
  return *this;
}

CMatrix2D& CMatrix2D::mirror(bool x, bool y) {
  if (x) {
    a_ = -a_;
    c_ = -c_;
  }
  if (y) {
    b_ = -b_;
    d_ = -d_;
  }
  snap();
  return *this;
}

CMatrix2D& CMatrix2D::multiply(const CMatrix2D& o) {
  // Temporaries let o be this matrix itself.
  const float a = a_ * o.a_ + b_ * o.c_;
  const float b = a_ * o.b_ + b_ * o.d_;
  const float tx = a_ * o.tx_ + b_ * o.ty_ + tx_;
  const float c = c_ * o.a_ + d_ * o.c_;
  const float d = c_ * o.b_ + d_ * o.d_;
  const float ty = c_ * o.tx_ + d_ * o.ty_ + ty_;
  a_ = a;
  b_ = b;
  tx_ = tx;
  c_ = c;
  d_ = d;
  ty_ = ty;
  snap();
  return *this;
}

CMatrix2D CMatrix2D::inverse() const {
  const float det = a_ * d_ - b_ * c_;
  // Only an exact zero determinant counts as singular; a near-singular matrix is still divided.
  if (det == 0.0f) return *this;
  return CMatrix2D(d_ / det, -b_ / det, (b_ * ty_ - d_ * tx_) / det, -c_ / det, a_ / det, (c_ * tx_ - a_ * ty_) / det);
}

TPoint<float> CMatrix2D::transform(const TPoint<float>& p) const {
  return TPoint<float>(a_ * p.x + b_ * p.y + tx_, c_ * p.x + d_ * p.y + ty_);
}

bool CMatrix2D::nearlyEquals(const CMatrix2D& o) const {
  return sameLinearPart(o) && near(tx_, o.tx_) && near(ty_, o.ty_);
}

bool CMatrix2D::sameLinearPart(const CMatrix2D& o) const {
  return near(a_, o.a_) && near(b_, o.b_) && near(c_, o.c_) && near(d_, o.d_);
}

}  // namespace velkora
