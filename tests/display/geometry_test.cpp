// TRect keeps its six values consistent; CMatrix2D composes, snaps tiny
// elements to zero and inverts.
#include <gtest/gtest.h>

#include "display/matrix_2d.h"
#include "display/rect.h"

namespace velkora {
namespace {

TEST(RectTest, EdgesAndSizeStayConsistent) {
  // The drag area 0,0,99,49 and the clip 0,0,100,50 are one rectangle.
  const TRect<float> byEdges = TRect<float>::fromEdges(0, 0, 99, 49);
  const TRect<float> bySize = TRect<float>::fromSize(0, 0, 100, 50);
  EXPECT_EQ(byEdges, bySize);
  EXPECT_EQ(bySize.right(), 99);
  EXPECT_EQ(bySize.bottom(), 49);

  TRect<int> r = TRect<int>::fromSize(10, 20, 30, 40);
  r.setLeft(0);  // moves: the size stays
  EXPECT_EQ(r.width(), 30);
  EXPECT_EQ(r.right(), 29);
  r.setRight(9);  // resizes
  EXPECT_EQ(r.width(), 10);
  r.setHeight(5);
  EXPECT_EQ(r.bottom(), 24);
  r.setBottom(20);
  EXPECT_EQ(r.height(), 1);

  EXPECT_TRUE(TRect<float>().isZero());
  EXPECT_TRUE(TRect<float>().isEmpty());
  // 0,0,0,0 as edges is one pixel, not "no area".
  EXPECT_FALSE(TRect<float>::fromEdges(0, 0, 0, 0).isZero());
}

TEST(RectTest, IncludeGrowsFromEmpty) {
  TRect<float> r;
  r.include(TPoint<float>(5, 7));
  EXPECT_EQ(r, TRect<float>::fromEdges(5, 7, 5, 7));
  r.include(TPoint<float>(-1, 10));
  EXPECT_EQ(r, TRect<float>::fromEdges(-1, 7, 5, 10));
}

TEST(MatrixTest, OperationsComposeLastAppliedFirst) {
  CMatrix2D m;
  m.translate(10, 20).scale(2, 3);
  const TPoint<float> p = m.transform(1, 1);
  EXPECT_FLOAT_EQ(p.x, 12);
  EXPECT_FLOAT_EQ(p.y, 23);
}

TEST(MatrixTest, QuarterTurnsSnapToExactValues) {
  // cos(90 degrees) in single-precision radians is about -4.37e-8: below
  // the epsilon, so it becomes exactly 0.
  CMatrix2D m;
  m.rotate(90);
  EXPECT_EQ(m.a(), 0.0f);
  EXPECT_EQ(m.d(), 0.0f);
  EXPECT_FLOAT_EQ(m.b(), -1.0f);
  EXPECT_FLOAT_EQ(m.c(), 1.0f);
  // Clockwise on screen (y down): the x axis turns onto the y axis.
  const TPoint<float> p = m.transform(1, 0);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_FLOAT_EQ(p.y, 1.0f);
  EXPECT_EQ(CMatrix2D(1e-8f, 0, 5e-8f, 0, 1, -1e-7f), CMatrix2D(0, 0, 0, 0, 1, 0));
}

TEST(MatrixTest, InverseUndoesAndSingularStaysUnchanged) {
  CMatrix2D m;
  m.translate(30, -4).rotate(33).scale(2, 0.5f);
  const TPoint<float> p = m.transform(7, 9);
  const TPoint<float> back = m.inverse().transform(p);
  EXPECT_NEAR(back.x, 7, 1e-4);
  EXPECT_NEAR(back.y, 9, 1e-4);

  const CMatrix2D singular(1, 2, 3, 2, 4, 5);
  EXPECT_EQ(singular.inverse(), singular);
}

TEST(MatrixTest, NearlyEqualsToleratesLessThanEpsilon) {
  const CMatrix2D m(1, 0, 10, 0, 1, 20);
  EXPECT_TRUE(m.nearlyEquals(CMatrix2D(1, 0, 10.0000001f, 0, 1, 20)));
  EXPECT_FALSE(m.nearlyEquals(CMatrix2D(1, 0, 11, 0, 1, 20)));
  EXPECT_TRUE(m.sameLinearPart(CMatrix2D(1, 0, 11, 0, 1, 20)));
  EXPECT_FALSE(m.sameLinearPart(CMatrix2D(2, 0, 10, 0, 1, 20)));
}

}  // namespace
}  // namespace velkora
