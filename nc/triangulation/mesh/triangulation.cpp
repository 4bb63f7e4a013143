#include "nc/triangulation/mesh/triangulation.h"

#include <algorithm>
#include <cmath>

#include "nc/triangulation/mesh/srf_type_match.h"

CALTriangulation::CALTriangulation(CALTrianglesStore* store, CALVertManager* vertManager)
    : mTrgStore(store), mVertManager(vertManager), mBox(0, 0, 0, 0), mBox3d(0, 0, 0, 0, 0, 0) {}

CALTriangulation::~CALTriangulation() {
  mFastGrid.Free();
  mTriangles.Free();
  mAside.Free();
  mFaceInfos.Free();
}

void CALTriangulation::Clear() {
  mTriangles.Clear();
  mAside.Clear();
  mFaceInfos.Clear();
  mCurFaceInfo = nullptr;
  mBox3dValid = false;
}

void CALTriangulation::ReleaseLinked(CALTriangle* t) {
  for (CALTriangle*& n : t->mNeighbour) {
    if (!n) continue;
    // Only the neighbour's link back to this triangle goes; a one-sided link leaves the
    // neighbour's other links alone.
    for (CALTriangle*& back : n->mNeighbour) {
      if (back == t) {
        back = nullptr;
        break;
      }
    }
    n = nullptr;
  }
  mTrgStore->RemoveTriangle(t);
}

void CALTriangulation::Free() {
  // The grid would point to released triangles.
  mFastGrid.Free();
  for (CALTriangle* t : mTriangles) ReleaseLinked(t);
  for (CALTriangle* t : mAside) ReleaseLinked(t);
  mTriangles.Clear();
  mAside.Clear();
  mFaceInfos.Clear();
  mCurFaceInfo = nullptr;
  mBox3dValid = false;
  mVertManager->RemoveGarbage();
}

CALTriangle* CALTriangulation::AddTriangle(CALVertManager::CVertex* p0, CALVertManager::CVertex* p1,
                                           CALVertManager::CVertex* p2) {
  CALTriangle* t = mTrgStore->NewTriangle(p0, p1, p2);
  t->mFaceInfo = mCurFaceInfo;
  mTriangles.PushBack(t);
  return t;
}

void CALTriangulation::AddTriangle(CALTriangle* triangle) {
  triangle->mFaceInfo = mCurFaceInfo;
  mTriangles.PushBack(triangle);
}

void CALTriangulation::AddFaceInfo(int id, int type) {
  CALTriangle::SFaceInfo& info = mFaceInfos.PushBack();
  info.mSrfID = id;
  info.mSrfType = static_cast<signed char>(type);
  mCurFaceInfo = &info;
}

int CALTriangulation::SrfID(int i) const {
  const CALTriangle::SFaceInfo* info = mTriangles[i]->mFaceInfo;
  return info ? info->mSrfID : 0;
}

int CALTriangulation::SrfType(int i) const { return mTriangles[i]->SrfType(); }

void CALTriangulation::CalcBox() {
  if (mTriangles.IsEmpty()) {
    mBox = CALBox2d<double>(0, 0, 0, 0);
    return;
  }
  CALBox2d<double> box = CALBox2d<double>::Empty();
  for (const CALTriangle* t : mTriangles)
    for (int k = 0; k < 3; ++k) box.Extend(t->Pos(k).XY());
  mBox = box;
}

void CALTriangulation::Calc3DBox() {
  if (mBox3dValid) return;
  CalcBoundingBox(mBox3d, NALSrfType::kAllTypes);
  mBox3dValid = true;
}

void CALTriangulation::CalcBoundingBox(CALBox3d<double>& box, int type) const {
  CALBox3d<double> found = CALBox3d<double>::Empty();
  bool any = false;
  for (const CALTriangle* t : mTriangles) {
    if (!MatchSrfType(t->SrfType(), type)) continue;
    any = true;
    for (int k = 0; k < 3; ++k) found.Extend(t->Pos(k));
  }
  if (any) box = found;
}

void CALTriangulation::CalcBoundingBox(CALBox3d<float>& box, int type) const {
  CALBox3d<double> found(0, 0, 0, 0, 0, 0);
  CalcBoundingBox(found, type);
  box = CALBox3d<float>(found);
}

void CALTriangulation::BuildFastGrid(double cellSize) {
  mFastGrid.Init(mBox, cellSize);
  for (CALTriangle* t : mTriangles) mFastGrid.AddTriangle(t);
}

double CALTriangulation::NearestOnSegment(const CALVec3d<double>& p, const CALVec3d<double>& a,
                                          const CALVec3d<double>& b, CALVec3d<double>& q) {
  const CALVec3d<double> ab = b - a;
  const CALVec3d<double> ap = p - a;
  const double t = ap.Dot(ab);
  if (t <= 0) {
    q = a;
    return (a - p).SqLength();
  }
  const double length = ab.SqLength();
  if (length < 1e-20 || t >= length) {
    q = b;
    return (b - p).SqLength();
  }
  q = a + ab * (t / length);
  return ap.Cross(ab).SqLength() / length;
}

double CALTriangulation::NearestPoint(const CALTriangle& t, const CALVec3d<double>& p, CALVec3d<double>& q) {
  const CALVec3d<double>& p0 = t.Pos(0);
  const CALVec3d<double>& p1 = t.Pos(1);
  const CALVec3d<double>& p2 = t.Pos(2);
  double best = NearestOnSegment(p, p0, p1, q);
  CALVec3d<double> e;
  double d = NearestOnSegment(p, p1, p2, e);
  if (d < best) {
    best = d;
    q = e;
  }
  d = NearestOnSegment(p, p2, p0, e);
  if (d < best) {
    best = d;
    q = e;
  }
  CALVec3d<double> n = (p1 - p0).Cross(p2 - p0);
  n.Normalize();
  const double s = n.Dot(p) - n.Dot(p0);
  if (best > s * s) {
    const CALVec3d<double> f = p - n * s;
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      const CALVec3d<double>& a = t.Pos((k + 2) % 3);
      CALVec2d<double> dir = (t.Pos(k) - a).XY();
      dir.Normalize();
      const CALVec2d<double> out(dir.y, -dir.x);
      if (out.Dot((f - a).XY()) > 0) inside = false;
    }
    if (inside) {
      q = f;
      return s * s;
    }
  }
  return best;
}

bool CALTriangulation::Project(const CALVec3d<double>& p, double radius, CALVec3d<double>& q, double& squaredDistance) {
  squaredDistance = radius * radius;
  const CALBox2d<double> square(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
  bool found = false;
  for (const CALTriangle* t : mFastGrid.GetTrianglesInBox(square)) {
    CALVec3d<double> point;
    const double d = NearestPoint(*t, p, point);
    if (d < squaredDistance) {
      squaredDistance = d;
      q = point;
      found = true;
    }
  }
  return found;
}

bool CALTriangulation::Project(const CALVec3d<float>& p, double radius, CALVec3d<float>& q, double& squaredDistance) {
  CALVec3d<double> point(0, 0, 0);
  const bool found = Project(CALVec3d<double>(p), radius, point, squaredDistance);
  q = CALVec3d<float>(point);
  return found;
}

bool CALTriangulation::ProjectOnBoundaryEdges(const CALVec3d<double>& p, double radius, CALVec3d<double>& q,
                                              double& squaredDistance) const {
  squaredDistance = radius * radius;
  const CALBox2d<double> square(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
  bool found = false;
  // Edges in the order P0-P1 (edge 1), P1-P2 (edge 2), P2-P0 (edge 0).
  static constexpr int kEdges[3] = {1, 2, 0};
  for (const CALTriangle* t : mFastGrid.GetTrianglesInBox(square)) {
    bool any = false;
    double best = 0;
    CALVec3d<double> bestPoint;
    for (const int k : kEdges) {
      const CALTriangle* n = t->mNeighbour[k];
      bool boundary = !n;
      if (n) {
        const CALTriangle::SFaceInfo* mine = t->mFaceInfo;
        const CALTriangle::SFaceInfo* theirs = n->mFaceInfo;
        boundary = mine && theirs ? mine->mSrfID != theirs->mSrfID : mine != theirs;
      }
      if (!boundary) continue;
      CALVec3d<double> point;
      const double d = NearestOnSegment(p, t->Pos((k + 2) % 3), t->Pos(k), point);
      if (!any || d < best) {
        best = d;
        bestPoint = point;
        any = true;
      }
    }
    if (any && best < squaredDistance) {
      squaredDistance = best;
      q = bestPoint;
      found = true;
    }
  }
  return found;
}

bool CALTriangulation::GetNormal(const CALVec3d<double>& p, double radius, CALVec3d<double>& n) {
  n = CALVec3d<double>(0, 0, 0);
  const CALBox2d<double> square(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
  double nearest = radius * radius;
  const CALTriangle* winner = nullptr;
  for (const CALTriangle* t : mFastGrid.GetTrianglesInBox(square)) {
    CALVec3d<double> point;
    const double d = NearestPoint(*t, p, point);
    if (d < nearest) {
      nearest = d;
      winner = t;
    }
  }
  if (!winner) return false;
  n = winner->Cross();
  n.Normalize();
  return true;
}

bool CALTriangulation::GetNormal(const CALVec3d<float>& p, double radius, CALVec3d<float>& n) {
  CALVec3d<double> normal;
  const bool found = GetNormal(CALVec3d<double>(p), radius, normal);
  n = CALVec3d<float>(normal);
  return found;
}

void CALTriangulation::GetTrianglesPoints(
    CALVector<CALVec3d<double>, CALSmallVecAllocator<CALVec3d<double>>>& points) const {
  points.Clear();
  for (const CALTriangle* t : mTriangles)
    for (int k = 0; k < 3; ++k) points.PushBack(t->Pos(k));
}
