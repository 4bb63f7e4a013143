// Vertex offset compensation: the vertices of the triangles of one surface type move so that
// their faces end up displaced by a distance that depends on each face's slope. Each vertex
// collects the displaced planes of all its faces of the type and goes to the point that satisfies
// them best: on the plane when the faces agree, on the line where two planes meet, or at the
// point of three or more.

#include <cmath>
#include <functional>
#include <map>

#include "nc/triangulation/projection/prj_triangulation.h"

namespace {

using CVertex = CALVertManager::CVertex;

// The unit normal of a triangle, turned to point up.
CALVec3d<double> UpNormal(const CALTriangle& t) {
  CALVec3d<double> n = t.Cross();
  n.Normalize();
  if (n.z < 0) n = -n;
  return n;
}

double Det3(const double m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Adds the plane n . x = c to the accumulator's normal equations.
void AddPlane(CALPrjTriangulation::CVertCompensate& acc, const CALVec3d<double>& n, double c) {
  for (int r = 0; r < 3; ++r) {
    for (int k = r; k < 3; ++k) acc.mSystem[r][k] += n[r] * n[k];
    acc.mSystem[r][3] += n[r] * c;
  }
}

// Where the accumulator puts its vertex v.
CALVec3d<double> Solve(const CALPrjTriangulation::CVertCompensate& acc, const CALVec3d<double>& v) {
  if (acc.mMaxDistance < 0.001) return v;
  if (acc.mSeveralPlanes) {
    double a[3][3];
    double b[3];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) a[r][k] = k >= r ? acc.mSystem[r][k] : acc.mSystem[k][r];
      b[r] = acc.mSystem[r][3];
    }
    const double det = Det3(a);
    if (std::abs(det) > 0.00001) {
      CALVec3d<double> x;
      for (int c = 0; c < 3; ++c) {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k) m[r][k] = k == c ? b[r] : a[r][k];
        x[c] = Det3(m) / det;
      }
      return x;
    }
    // The largest 2 x 2 minor: two rows (other than m) without column l.
    double best = 0.0;
    int bestM = 0;
    int bestL = 0;
    bool first = true;
    for (int m = 0; m < 3; ++m) {
      const int r0 = m == 0 ? 1 : 0;
      const int r1 = m == 2 ? 1 : 2;
      for (int l = 0; l < 3; ++l) {
        const int c0 = l == 0 ? 1 : 0;
        const int c1 = l == 2 ? 1 : 2;
        const double minor = a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0];
        if (first || std::abs(minor) > std::abs(best)) {
          best = minor;
          bestM = m;
          bestL = l;
          first = false;
        }
      }
    }
    if (std::abs(best) > 0.00001) {
      const int r0 = bestM == 0 ? 1 : 0;
      const int r1 = bestM == 2 ? 1 : 2;
      const int c0 = bestL == 0 ? 1 : 0;
      const int c1 = bestL == 2 ? 1 : 2;
      // Coordinate l is 0; the other two by Cramer's rule on the two rows.
      CALVec3d<double> q(0, 0, 0);
      q[c0] = (b[r0] * a[r1][c1] - a[r0][c1] * b[r1]) / best;
      q[c1] = (a[r0][c0] * b[r1] - b[r0] * a[r1][c0]) / best;
      const CALVec3d<double> n0(a[r0][0], a[r0][1], a[r0][2]);
      const CALVec3d<double> n1(a[r1][0], a[r1][1], a[r1][2]);
      CALVec3d<double> d = n0.Cross(n1);
      d.Normalize();
      return q + d * d.Dot(v - q);
    }
  }
  CALVec3d<double> s(acc.mSumDisplacement[0], acc.mSumDisplacement[1], acc.mSumDisplacement[2]);
  s.Normalize();
  return v + s * acc.mMaxDistance;
}

}  // namespace

void CALPrjTriangulation::NegativeOffsetCompensation(int type, double offset) {
  std::map<CVertex*, CVertCompensate, std::less<CVertex*>> accumulators;
  for (const CALTriangle* t : mTriangles) {
    if (!MatchSrfType(t->SrfType(), type)) continue;
    const CALVec3d<double> n = UpNormal(*t);
    const double length = n.Length();
    double d = 0.0;
    if (length > 0.0001) {
      CALVec3d<double> w(n.x, n.y, length);
      w /= std::sqrt(length * length + n.x * n.x + n.y * n.y);
      d = std::abs(std::sqrt(2.0) * w.Dot(n) - 1.0) * offset;
    }
    for (CVertex* v : t->mVertex) {
      CVertCompensate& acc = accumulators[v];
      const CALVec3d<double> maxNormal(acc.mMaxNormal[0], acc.mMaxNormal[1], acc.mMaxNormal[2]);
      if (!acc.mFirst && (std::abs(d - acc.mMaxDistance) > 0.001 || n.Dot(maxNormal) < 0.95))
        acc.mSeveralPlanes = true;
      acc.mFirst = false;
      if (d > acc.mMaxDistance) {
        acc.mMaxDistance = d;
        for (int r = 0; r < 3; ++r) acc.mMaxNormal[r] = n[r];
      }
      for (int r = 0; r < 3; ++r) acc.mSumDisplacement[r] += d * n[r];
      AddPlane(acc, n, n.Dot(v->mPos) + d);
    }
  }
  for (auto& [v, acc] : accumulators) v->mPos = Solve(acc, v->mPos);
}

void CALPrjTriangulation::ReverseZOffset(int type, double a, double b) {
  std::map<CVertex*, CVertZOffset, std::less<CVertex*>> accumulators;
  for (const CALTriangle* t : mTriangles) {
    if (!MatchSrfType(t->SrfType(), type)) continue;
    const CALVec3d<double> n = UpNormal(*t);
    double d = 0.0;
    if (n.z < 0.2) d = std::max(0.0, a - b - n.z * a);
    for (CVertex* v : t->mVertex) {
      CVertZOffset& acc = accumulators[v];
      if (!acc.mFirst && std::abs(d - acc.mMaxDistance) > 0.001) acc.mSeveralPlanes = true;
      acc.mFirst = false;
      if (d > acc.mMaxDistance) acc.mMaxDistance = d;
      AddPlane(acc, n, n.Dot(v->mPos - CALVec3d<double>(0, 0, d)));
    }
  }
  const double limit = std::abs(a);
  for (auto& [v, acc] : accumulators) {
    CALVec3d<double> p = Solve(acc, v->mPos);
    const CALVec3d<double> move = p - v->mPos;
    const double length = move.Length();
    if (length > limit) p = v->mPos + move * (limit / length);
    v->mPos = p;
  }
}
