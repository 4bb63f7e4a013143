#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "nc/triangulation/projection/prj_triangulation.h"

namespace {

using P3 = CALVec3d<double>;
using CVertex = CALVertManager::CVertex;

// A projection triangulation built from quads (two triangles each), corners merged.
class CQuads {
 public:
  CQuads() { trg.GetVertManager()->SetSortBox(CALBox2d<double>(-5, -5, 5, 5), 1e-9); }
  void Quad(const P3& a, const P3& b, const P3& c, const P3& d, int type) {
    trg.AddFaceInfo(face++, type);
    CALVertManager* v = trg.GetVertManager();
    trg.AddTriangle(v->AddVertex(a), v->AddVertex(b), v->AddVertex(c));
    trg.AddTriangle(v->AddVertex(a), v->AddVertex(c), v->AddVertex(d));
  }
  CVertex* At(const P3& p) {
    CVertex* found = nullptr;
    trg.GetVertManager()->ForEachVertex([&](CVertex& v) {
      if ((v.mPos - p).Length() < 1e-6) found = &v;
    });
    return found;
  }

  CALPrjTriangulation trg;
  int face = 1;
};

// The face distance of a face with the upward unit normal n.
double FaceDistance(const P3& n, double offset) {
  const double l = n.Length();
  const P3 w = P3(n.x, n.y, l) / std::sqrt(l * l + n.x * n.x + n.y * n.y);
  return std::abs(std::sqrt(2.0) * w.Dot(n) - 1) * offset;
}

TEST(OffsetCompensation, HorizontalFaceRisesBySqrtTwoMinusOne) {
  CQuads q;
  q.Quad({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, 0);
  q.Quad({2, 0, 1}, {3, 0, 1}, {3, 1, 1}, {2, 1, 1}, 5);
  q.trg.NegativeOffsetCompensation(0, 1.0);
  EXPECT_NEAR(q.At({0, 0, 1 + 0.41421356})->mPos.z, 1.41421356, 1e-8);
  EXPECT_NEAR(q.trg.GetTriangle(0).Pos(2).z - 1, std::sqrt(2.0) - 1, 1e-15);
  // Faces of other types, and offsets of 0 or below, move nothing.
  EXPECT_EQ(q.trg.GetTriangle(2).Pos(0).z, 1.0);
  q.trg.NegativeOffsetCompensation(5, 0.0);
  q.trg.NegativeOffsetCompensation(5, -1.0);
  EXPECT_EQ(q.trg.GetTriangle(2).Pos(0).z, 1.0);
}

TEST(OffsetCompensation, TwoPlanesMeetInALine) {
  // A horizontal face and a 45-degree face sharing the edge x = 1.
  CQuads q;
  q.Quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0);
  q.Quad({1, 0, 0}, {2, 0, 1}, {2, 1, 1}, {1, 1, 0}, 0);
  CVertex* shared = q.At({1, 0, 0});
  q.trg.NegativeOffsetCompensation(0, 1.0);
  const double d1 = FaceDistance({0, 0, 1}, 1.0);
  const P3 n2 = P3(-1, 0, 1) / std::sqrt(2.0);
  const double d2 = FaceDistance(n2, 1.0);
  EXPECT_NEAR(d2, 0.3938, 1e-4);
  // On both displaced planes (z = d1 and n2 . X = n2 . (1, 0, 0) + d2), nearest the old position.
  const P3 expected(d1 + 1 - std::sqrt(2.0) * d2, 0, d1);
  EXPECT_NEAR(shared->mPos.x, expected.x, 1e-9);
  EXPECT_NEAR(shared->mPos.y, expected.y, 1e-9);
  EXPECT_NEAR(shared->mPos.z, expected.z, 1e-9);
}

TEST(OffsetCompensation, ThreePlanesMeetInAPoint) {
  // A horizontal face and two 45-degree faces, rising in x and in y, meeting at (1, 1, 0).
  CQuads q;
  q.Quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0);
  q.Quad({1, 0, 0}, {2, 0, 1}, {2, 1, 1}, {1, 1, 0}, 0);
  q.Quad({0, 1, 0}, {1, 1, 0}, {1, 2, 1}, {0, 2, 1}, 0);
  CVertex* corner = q.At({1, 1, 0});
  const P3 old = corner->mPos;
  q.trg.NegativeOffsetCompensation(0, 1.0);
  const P3 n[3] = {{0, 0, 1}, P3(-1, 0, 1) / std::sqrt(2.0), P3(0, -1, 1) / std::sqrt(2.0)};
  for (const P3& normal : n)
    EXPECT_NEAR(normal.Dot(corner->mPos), normal.Dot(old) + FaceDistance(normal, 1.0), 1e-9);
}

TEST(OffsetCompensation, ReverseZOffsetLowersSteepFaces) {
  CQuads q;
  q.Quad({0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, 0);                    // an upright wall
  const double s = 0.3 / std::sqrt(1 - 0.09);                              // slope with n.z = 0.3
  q.Quad({3, 0, 0}, {4, 0, 0}, {4, 1, 1 / s}, {3, 1, 1 / s}, 0);
  q.trg.ReverseZOffset(0, 1.0, 0.2);
  EXPECT_NEAR(q.At({0, 0, -0.8})->mPos.z, -0.8, 1e-12);
  EXPECT_NEAR(q.At({1, 0, 0.2})->mPos.z, 0.2, 1e-12);
  EXPECT_NE(q.At({3, 0, 0}), nullptr);
  EXPECT_NE(q.At({4, 1, 1 / s}), nullptr);

  // A cone of many slopes: no vertex moves farther than |a|.
  CALPrjTriangulation cone;
  cone.GetVertManager()->SetSortBox(CALBox2d<double>(-3, -3, 3, 3), 1e-9);
  cone.AddFaceInfo(1, 0);
  std::map<const CVertex*, P3> before;
  for (int k = 0; k < 24; ++k) {
    const double a0 = 2 * M_PI * k / 24;
    const double a1 = 2 * M_PI * (k + 1) / 24;
    const double r0 = 1 + 0.5 * std::sin(3 * a0);
    const double r1 = 1 + 0.5 * std::sin(3 * a1);
    CALVertManager* v = cone.GetVertManager();
    cone.AddTriangle(v->AddVertex({0, 0, 5}), v->AddVertex({r0 * std::cos(a0), r0 * std::sin(a0), 0.1 * k}),
                     v->AddVertex({r1 * std::cos(a1), r1 * std::sin(a1), 0.1 * (k + 1)}));
  }
  for (const CALTriangle* t : cone.GetTriangles())
    for (const CVertex* v : t->mVertex) before[v] = v->mPos;
  cone.ReverseZOffset(0, 1.0, 0.2);
  int moved = 0;
  for (const auto& [v, p] : before) {
    EXPECT_LE((v->mPos - p).Length(), 1.0 + 1e-12);
    if ((v->mPos - p).Length() > 1e-9) ++moved;
  }
  EXPECT_GT(moved, 0);
}

}  // namespace
