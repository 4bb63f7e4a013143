#pragma once
// A triangulation over its own vertex manager and store, with helpers to add triangles by corner
// positions.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "nc/triangulation/mesh/triangles_store.h"
#include "nc/triangulation/mesh/triangulation.h"
#include "nc/triangulation/mesh/vert_manager.h"

namespace meshtest {

struct CMesh {
  using P3 = CALVec3d<double>;

  // Merges equal corners when sorted over a box.
  void SortOver(const CALBox2d<double>& box, double tolerance = 1e-9) { vertices.SetSortBox(box, tolerance); }
  CALTriangle* Add(const P3& a, const P3& b, const P3& c) {
    return trg.AddTriangle(vertices.AddVertex(a), vertices.AddVertex(b), vertices.AddVertex(c));
  }

  CALVertManager vertices;
  CALTrianglesStore store;
  CALTriangulation trg{&store, &vertices};
};

// Points equal within eps in every coordinate.
inline ::testing::AssertionResult Near(const CALVec3d<double>& a, const CALVec3d<double>& b, double eps) {
  if (std::abs(a.x - b.x) <= eps && std::abs(a.y - b.y) <= eps && std::abs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ") within " << eps;
}

}  // namespace meshtest
