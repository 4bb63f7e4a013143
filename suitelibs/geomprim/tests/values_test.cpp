#include <gtest/gtest.h>

#include <cmath>

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/mat3d.h"
#include "suitelibs/geomprim/memory_mngr.h"
#include "suitelibs/geomprim/transformation.h"
#include "suitelibs/geomprim/vec.h"

namespace {

TEST(ValuesTest, VectorArithmeticStaysInTheScalarType) {
  const CALVec2d<float> a(1.5f, -2.0f);
  const CALVec2d<float> b(0.5f, 4.0f);
  EXPECT_EQ(a + b, CALVec2d<float>(2.0f, 2.0f));
  EXPECT_EQ(-a * 2.0f, CALVec2d<float>(-3.0f, 4.0f));
  EXPECT_EQ(a / 2.0f, CALVec2d<float>(0.75f, -1.0f));
  EXPECT_EQ(a.Cross(b), 1.5f * 4.0f + 2.0f * 0.5f);
  EXPECT_EQ(CALVec2d<double>(-1.0, 2.5).AbsSum(), 3.5);
  EXPECT_EQ(CALVec2d<int>::Min({1, 5}, {3, 2}), CALVec2d<int>(1, 2));
  CALVec3d<float> zero;
  zero.Normalize();  // a zero vector stays zero
  EXPECT_EQ(zero, CALVec3d<float>(0, 0, 0));
  CALVec3d<double> v(3, 0, 4);
  EXPECT_EQ(v.Normalize(), 5.0);
  EXPECT_EQ(v, CALVec3d<double>(0.6, 0, 0.8));
  EXPECT_EQ(CALVec3d<int>(1, 0, 0).Cross({0, 1, 0}), CALVec3d<int>(0, 0, 1));
  EXPECT_EQ(CALVec2d<int>(3, 4).Length(), 5.0);
}

TEST(ValuesTest, BoxesAreClosedAndIntegerBoxesInclusive) {
  CALBox2d<float> box = CALBox2d<float>::Empty();
  EXPECT_TRUE(box.IsEmpty());
  box.Extend({1, 2});
  box.Extend({-1, 5});
  EXPECT_EQ(box, CALBox2d<float>(-1, 2, 1, 5));
  EXPECT_EQ(box.Center(), CALVec2d<float>(0, 3.5f));
  box.Grow(1);
  EXPECT_EQ(box, CALBox2d<float>(-2, 1, 2, 6));
  EXPECT_TRUE(box.Contains({2, 6}));

  const CALBox2d<int> cells(0, 0, 3, 3);
  EXPECT_TRUE(cells.Intersects({3, 3, 5, 5}));  // sharing the last cell
  EXPECT_EQ(cells.Intersection({3, 1, 5, 5}), CALBox2d<int>(3, 1, 3, 3));
  EXPECT_TRUE(cells.Intersection({4, 0, 5, 5}).IsEmpty());

  CALBox3d<float> b3 = CALBox3d<float>::Empty();
  b3.Extend({1, 2, 3});
  b3.Extend({0, 5, -1});
  EXPECT_EQ(b3, CALBox3d<float>(0, 2, -1, 1, 5, 3));
  EXPECT_EQ(b3.XY(), CALBox2d<float>(0, 2, 1, 5));
}

TEST(ValuesTest, MatricesMultiplyAndInvert) {
  const CALMat3d<double> m(2, 0, 1, 0, 1, 0, 1, 0, 1);  // row by row
  EXPECT_EQ(m(0, 2), 1.0);
  EXPECT_EQ(m * CALVec3d<double>(1, 2, 3), CALVec3d<double>(5, 2, 4));
  CALMat3d<double> inv;
  ASSERT_TRUE(m.Inverse(inv));
  EXPECT_EQ(m * inv, CALMat3d<double>::Identity());
  EXPECT_EQ(m.Transposed()(2, 0), 1.0);
  CALMat3d<double> singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
  EXPECT_FALSE(singular.Inverse(inv));
}

TEST(TransformationTest, UniformScaleWithTranslationAndItsInverse) {
  const auto before = CALMemoryMngr::Counters(CALMemoryMngr::Instance().CurrentHeap());
  CALTransformation<2> t(new CALTransformation<2>::CUniScaleWithTrans(2.0, {1.0, -3.0}));
  CALVec2d<double> p(1.5, 2.0);
  t.Apply(p);
  EXPECT_EQ(p, CALVec2d<double>(4.0, 1.0));
  const CALTransformation<2> inverse = t.Inverse();
  EXPECT_EQ(inverse(p), CALVec2d<double>(1.5, 2.0));
  const auto* imp = dynamic_cast<const CALTransformation<2>::CUniScaleWithTrans*>(inverse.Imp());
  ASSERT_NE(imp, nullptr);
  EXPECT_EQ(imp->Scale(), 0.5);
  EXPECT_EQ(imp->Translation(), CALVec2d<double>(-0.5, 1.5));
  CALTransformation<2> copy = t;
  EXPECT_NE(copy.Imp(), t.Imp());
  EXPECT_EQ(copy({0, 0}), CALVec2d<double>(1.0, -3.0));
  EXPECT_EQ(CALTransformation<2>()({7, 8}), CALVec2d<double>(7, 8));  // no implementation: identity
  // Implementations live on the plain allocator, outside the heaps.
  EXPECT_EQ(CALMemoryMngr::Counters(CALMemoryMngr::Instance().CurrentHeap()).blocks, before.blocks);
  EXPECT_EQ(sizeof(CALTransformation<2>::CUniScaleWithTrans), 32u);
}

TEST(TransformationTest, AffineFrameAndItsInverse) {
  // A local frame: rows X, Y, Z, origin O; p -> R (p - O).
  const CALMat3d<double> r = CALMat3d<double>::FromRows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  const CALVec3d<double> o(1, 2, 3);
  CALTransformation<3> frame(r, -(r * o));
  EXPECT_EQ(frame(o), CALVec3d<double>(0, 0, 0));
  EXPECT_EQ(frame({1, 3, 3}), CALVec3d<double>(1, 0, 0));
  bool ok = false;
  const CALTransformation<3> back = frame.Inverse(&ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back({1, 0, 0}), CALVec3d<double>(1, 3, 3));
  CALTransformation<3> flat(CALMat3d<double>(), {0, 0, 0});
  flat.Inverse(&ok);
  EXPECT_FALSE(ok);
}

}  // namespace
