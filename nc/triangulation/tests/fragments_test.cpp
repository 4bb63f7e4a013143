#include <gtest/gtest.h>

#include <typeinfo>

#include "nc/triangulation/mesh/triangle_fragment.h"
#include "nc/triangulation/tests/mesh_fixture.h"

namespace {

using meshtest::CMesh;
using CVertex = CALVertManager::CVertex;

TEST(Fragments, ClassesByCornerCount) {
  CALFragmentsStore store;
  struct SCase {
    int n;
    const std::type_info& type;
    int corners;
  };
  const SCase cases[] = {
      {3, typeid(CALTriangleFragment3), 3}, {4, typeid(CALTriangleFragment4), 4},
      {5, typeid(CALTriangleFragment5), 5}, {6, typeid(CALTriangleFragment6), 6},
      {7, typeid(CALTriangleFragment7), 7}, {8, typeid(CALTriangleFragment8), 8},
      {9, typeid(CALTriangleFragmentN), 9}, {2, typeid(CALTriangleFragmentN), 2},
      {0, typeid(CALTriangleFragmentN), 0}, {-4, typeid(CALTriangleFragmentN), 0},
  };
  for (const SCase& c : cases) {
    CALTriangleFragment* f = store.NewTriangleFragment(c.n);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(typeid(*f) == c.type) << c.n;
    EXPECT_EQ(f->NumberOfVertices(), c.corners);
    EXPECT_FALSE(f->IsDefault());
    EXPECT_EQ(f->mNext, nullptr);
    EXPECT_EQ(f->mPrevious, nullptr);
    for (int k = 0; k < c.corners; ++k) EXPECT_EQ(f->GetVertex(k), nullptr);
    EXPECT_EQ(store.NumOfFragments(), 1);
    store.RemoveTriangleFragment(f);
    EXPECT_EQ(store.NumOfFragments(), 0);
    // The element is reused by the next fragment of the same class.
    EXPECT_EQ(store.NewTriangleFragment(c.n), f);
    store.RemoveTriangleFragment(f);
  }
}

TEST(Fragments, CornersCountUsesAndGiveBoxAndLowestZ) {
  CALVertManager vertices;
  CVertex* v[9];
  for (int k = 0; k < 9; ++k) v[k] = vertices.AddVertex({double(k), 10.0 - k, 5.0 - (k % 4)});
  CALFragmentsStore store;
  CALTriangleFragment* four = store.NewTriangleFragment(4);
  CALTriangleFragment* nine = store.NewTriangleFragment(9);
  for (int k = 0; k < 4; ++k) four->SetVertex(v[k], k);
  for (int k = 0; k < 9; ++k) nine->SetVertex(v[k], k);
  EXPECT_EQ(v[0]->mUseCount, 2);
  EXPECT_EQ(v[8]->mUseCount, 1);
  EXPECT_EQ(four->MinZ(), 2.0);
  EXPECT_EQ(nine->MinZ(), 2.0);
  CALBox2d<double> box;
  EXPECT_EQ(four->GetBox2d(box), CALBox2d<double>(0, 7, 3, 10));
  EXPECT_EQ(nine->GetBox2d(box), CALBox2d<double>(0, 2, 8, 10));
  store.RemoveTriangleFragment(four);
  EXPECT_EQ(v[0]->mUseCount, 1);
  // Free destroys the fragments still in use: their corners lose their uses.
  store.Free();
  EXPECT_EQ(v[0]->mUseCount, 0);
  EXPECT_FALSE(store.IsReady());
  store.Free();
  store.Init();
  store.Init();
  EXPECT_TRUE(store.IsReady());
  EXPECT_NE(store.NewTriangleFragment(3), nullptr);
}

TEST(Fragments, DefaultFragment) {
  CALTriangleFragmentDefault whole;
  EXPECT_TRUE(whole.IsDefault());
  EXPECT_EQ(whole.NumberOfVertices(), 0);
  EXPECT_EQ(whole.GetVertex(0), nullptr);
  EXPECT_EQ(whole.MinZ(), 0.0);
  CALBox2d<double> box(1, 2, 3, 4);
  EXPECT_EQ(whole.GetBox2d(box), CALBox2d<double>(1, 2, 3, 4));
}

TEST(Fragments, RemoveFragmentsEmptiesATrianglesList) {
  CMesh m;
  CALTriangle* t = m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  CALFragmentsStore store;
  for (int n : {3, 5, 11}) {
    CALTriangleFragment* f = store.NewTriangleFragment(n);
    for (int k = 0; k < n; ++k) f->SetVertex(t->mVertex[k % 3], k);
    f->mNext = t->mFragments;
    if (t->mFragments) t->mFragments->mPrevious = f;
    t->mFragments = f;
  }
  EXPECT_EQ(t->mVertex[0]->mUseCount, 1 + 1 + 2 + 4);
  m.trg.RemoveFragments(t, &store);
  EXPECT_EQ(t->mFragments, nullptr);
  EXPECT_EQ(store.NumOfFragments(), 0);
  EXPECT_EQ(t->mVertex[0]->mUseCount, 1);
}

}  // namespace
