#include "suitelibs/geomprim/simple_triangulation.h"

#include <algorithm>

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"

void CALSimpleTriangulation::Transform(const IXform& xform) {
  for (CALVec3d<float>& v : mVertices) xform.Xform(v);
}

CALBox3d<float> CALSimpleTriangulation::CalcBoundingBox() const {
  CALBox3d<float> box = CALBox3d<float>::Empty();
  for (const CALVec3d<float>& v : mVertices) box.Extend(v);
  return box;
}

int CALSimpleTriangulation::AddVertex(const CALVec3d<float>& p) {
  mVertices.PushBack(p);
  return mVertices.Count() - 1;
}

int CALSimpleTriangulation::AddTriangle(int a, int b, int c) {
  STriangle t;
  t.v[0] = a;
  t.v[1] = b;
  t.v[2] = c;
  mTriangles.PushBack(t);
  return mTriangles.Count() - 1;
}

void CALSimpleTriangulation::AddBoxTriangles(const CALBox3d<float>& box) {
  const int base = mVertices.Count();
  // Corner k has x from bit 0, y from bit 1, z from bit 2 (0 the minimum, 1 the maximum).
  for (int k = 0; k < 8; ++k) {
    AddVertex({(k & 1) ? box.mMax.x : box.mMin.x, (k & 2) ? box.mMax.y : box.mMin.y,
               (k & 4) ? box.mMax.z : box.mMin.z});
  }
  // Two triangles per face, counter-clockwise seen from outside.
  static const int kFaces[6][4] = {
      {0, 2, 3, 1},  // z min, seen from below
      {4, 5, 7, 6},  // z max
      {0, 1, 5, 4},  // y min
      {2, 6, 7, 3},  // y max
      {0, 4, 6, 2},  // x min
      {1, 3, 7, 5},  // x max
  };
  for (const auto& f : kFaces) {
    AddTriangle(base + f[0], base + f[1], base + f[2]);
    AddTriangle(base + f[0], base + f[2], base + f[3]);
  }
}

void CALSimpleTriangulation::Clear() {
  mVertices.Clear();
  mTriangles.Clear();
}

void CALSimpleTriangulation::Swap(CALSimpleTriangulation& other) noexcept {
  mVertices.Swap(other.mVertices);
  mTriangles.Swap(other.mTriangles);
}

void CALSimpleTriangulation::Corners(int i, CALVec3d<float>& a, CALVec3d<float>& b, CALVec3d<float>& c) const {
  const STriangle& t = mTriangles[i];
  a = mVertices[t.v[0]];
  b = mVertices[t.v[1]];
  c = mVertices[t.v[2]];
}

CALVec3d<float> CALSimpleTriangulation::Normal(int i) const {
  CALVec3d<float> a;
  CALVec3d<float> b;
  CALVec3d<float> c;
  Corners(i, a, b, c);
  CALVec3d<double> n = CALVec3d<double>(b - a).Cross(CALVec3d<double>(c - a));
  n.Normalize();
  return CALVec3d<float>(n);
}

void CALSimpleTriangulation::Write(CArchive& ar) const {
  ar << int32_t{kArchiveVersion};
  ar << int32_t{mVertices.Count()};
  for (const CALVec3d<float>& v : mVertices) ar << v.x << v.y << v.z;
  ar << int32_t{mTriangles.Count()};
  for (const STriangle& t : mTriangles) ar << int32_t{t.v[0]} << int32_t{t.v[1]} << int32_t{t.v[2]};
}

void CALSimpleTriangulation::Read(CArchive& ar) {
  // Room grows as the values arrive, so that a damaged count cannot ask for a huge block.
  constexpr int kReserveLimit = 1 << 16;
  int32_t version = 0;
  ar >> version;
  if (version != kArchiveVersion) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  CALSimpleTriangulation read;
  int32_t vertices = 0;
  ar >> vertices;
  if (vertices < 0) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  read.mVertices.Reserve(std::min(vertices, kReserveLimit));
  for (int32_t i = 0; i < vertices; ++i) {
    CALVec3d<float> v;
    ar >> v.x >> v.y >> v.z;
    read.mVertices.PushBack(v);
  }
  int32_t triangles = 0;
  ar >> triangles;
  if (triangles < 0) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  read.mTriangles.Reserve(std::min(triangles, kReserveLimit));
  for (int32_t i = 0; i < triangles; ++i) {
    STriangle t;
    ar >> t.v[0] >> t.v[1] >> t.v[2];
    for (int k : t.v)
      if (k < 0 || k >= vertices) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    read.mTriangles.PushBack(t);
  }
  Swap(read);
}
