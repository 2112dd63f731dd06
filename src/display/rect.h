// TPoint and TRect: points and rectangles of the display tree, for float
// (positions, clips, bounds) and int (pixels).
//
// A rectangle keeps six values consistent: left, top, width, height and the
// inclusive right and bottom edges (right = left + width - 1, bottom =
// top + height - 1). So the rectangle 0, 0, 99, 49 given by its edges is the
// one of width 100 and height 50. Setting left or top moves the rectangle
// (its size stays); setting width or height moves the right or bottom edge;
// setting right or bottom changes the size.
//
//   TRect<float> clip = TRect<float>::fromSize(0, 0, 100, 50);
//   TRect<int> area = TRect<int>::fromEdges(0, 0, 99, 49);   // == same box
//
// A rectangle whose width or height is 0 (or less) is empty. include() grows
// a rectangle to contain a point; an empty one becomes that point (width and
// height 1).
#pragma once

#include <algorithm>

namespace velkora {

template <typename T>
struct TPoint {
  T x = 0;
  T y = 0;

  TPoint() = default;
  TPoint(T px, T py) : x(px), y(py) {}
  bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const TPoint& o) const { return !(*this == o); }
};

template <typename T>
class TRect {
 public:
  TRect() = default;

  static TRect fromSize(T left, T top, T width, T height) {
    TRect r;
    r.left_ = left;
    r.top_ = top;
    r.setWidth(width);
    r.setHeight(height);
    return r;
  }
  // Inclusive edges.
  static TRect fromEdges(T left, T top, T right, T bottom) {
    TRect r;
    r.left_ = left;
    r.top_ = top;
    r.setRight(right);
    r.setBottom(bottom);
    return r;
  }

  T left() const { return left_; }
  T top() const { return top_; }
  T width() const { return width_; }
  T height() const { return height_; }
  T right() const { return right_; }
  T bottom() const { return bottom_; }

  void setLeft(T v) {
    left_ = v;
    right_ = left_ + width_ - 1;
  }
  void setTop(T v) {
    top_ = v;
    bottom_ = top_ + height_ - 1;
  }
  void setWidth(T v) {
    width_ = v;
    right_ = left_ + width_ - 1;
  }
  void setHeight(T v) {
    height_ = v;
    bottom_ = top_ + height_ - 1;
  }
  void setRight(T v) {
    right_ = v;
    width_ = right_ - left_ + 1;
  }
  void setBottom(T v) {
    bottom_ = v;
    height_ = bottom_ - top_ + 1;
  }

  bool isEmpty() const { return !(width_ > 0) || !(height_ > 0); }
  // Position and size all zero: the "no clip" and "no drag area" value.
  bool isZero() const { return left_ == 0 && top_ == 0 && width_ == 0 && height_ == 0; }

  // Grows the rectangle to contain p (an empty rectangle becomes p).
  void include(const TPoint<T>& p) {
    if (isEmpty()) {
      *this = fromEdges(p.x, p.y, p.x, p.y);
      return;
    }
    const T l = std::min(left_, p.x);
    const T t = std::min(top_, p.y);
    const T r = std::max(right_, p.x);
    const T b = std::max(bottom_, p.y);
    *this = fromEdges(l, t, r, b);
  }

  bool operator==(const TRect& o) const {
    return left_ == o.left_ && top_ == o.top_ && width_ == o.width_ && height_ == o.height_;
  }
  bool operator!=(const TRect& o) const { return !(*this == o); }

 private:
  // The default is the all-zero box (no clip, no drag area); its edges
  // follow the same rule as every other rectangle.
  T left_ = 0;
  T top_ = 0;
  T width_ = 0;
  T height_ = 0;
  T right_ = -1;
  T bottom_ = -1;
};

}  // namespace velkora
