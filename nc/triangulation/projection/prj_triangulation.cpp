#include "nc/triangulation/projection/prj_triangulation.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace {

using CVertex = CALVertManager::CVertex;

}  // namespace

CALPrjTriangulation::CALPrjTriangulation()
    : CALTriangulation(nullptr, nullptr), mOwnVertManager(new CALVertManager), mOwnTrgStore(new CALTrianglesStore) {
  mVertManager = mOwnVertManager;
  mTrgStore = mOwnTrgStore;
}

CALPrjTriangulation::~CALPrjTriangulation() {
  // The grid and the lists point into the store; they go first.
  mFastGrid.Free();
  mTriangles.Free();
  mAside.Free();
  mOwnTrgStore->Free();
  delete mOwnTrgStore;
  mOwnVertManager->Free();
  delete mOwnVertManager;
}

void CALPrjTriangulation::Swap(CALPrjTriangulation& other) {
  std::swap(mOwnVertManager, other.mOwnVertManager);
  std::swap(mOwnTrgStore, other.mOwnTrgStore);
  std::swap(mVertManager, other.mVertManager);
  std::swap(mTrgStore, other.mTrgStore);
  std::swap(mBox, other.mBox);
  std::swap(mBox3d, other.mBox3d);
  std::swap(mBox3dValid, other.mBox3dValid);
  mTriangles.Swap(other.mTriangles);
  mFaceInfos.Swap(other.mFaceInfos);
  mAside.Swap(other.mAside);
  std::swap(mNumUsedVertices, other.mNumUsedVertices);
  mFastGrid.Free();
  other.mFastGrid.Free();
  mCurFaceInfo = mFaceInfos.IsEmpty() ? nullptr : &mFaceInfos.Back();
  other.mCurFaceInfo = other.mFaceInfos.IsEmpty() ? nullptr : &other.mFaceInfos.Back();
}

void CALPrjTriangulation::FinishInput() {
  SetNeighbours();
  int index = 0;
  CALBox3d<double> box = CALBox3d<double>::Empty();
  for (CALTriangle* t : mTriangles) {
    t->mMark = index++;
    for (int k = 0; k < 3; ++k) box.Extend(t->Pos(k));
  }
  if (index > 0) mBox3d = box;
  mBox = mBox3d.XY();
  mBox3dValid = true;
  int used = 0;
  for (CALTriangle* t : mTriangles) {
    for (CVertex* v : t->mVertex) {
      if (v->mFlags & CVertex::kUsed) continue;
      v->mFlags |= CVertex::kUsed;
      ++used;
    }
  }
  for (CALTriangle* t : mTriangles)
    for (CVertex* v : t->mVertex) v->mFlags &= static_cast<uint8_t>(~CVertex::kUsed);
  mNumUsedVertices = used;
}

int CALPrjTriangulation::NeighborId(int triangle, int j) const {
  const CALTriangle* n = mTriangles[triangle]->mNeighbour[j];
  return n ? n->mMark : -1;
}

void CALPrjTriangulation::ExpandElement(CALTrgElem element, CALTrgElemEx& out) const {
  out.mElem = element;
  out.mTriangle = mTriangles[element.Triangle()];
  out.mSrfType = out.mTriangle->SrfType();
  out.mSrfID = out.mTriangle->mFaceInfo ? out.mTriangle->mFaceInfo->mSrfID : 0;
}

CALTrgElemEx CALPrjTriangulation::ExpandElement(CALTrgElem element) const {
  CALTrgElemEx out;
  ExpandElement(element, out);
  return out;
}

CALPrjTriangulation::CEdgeIterator::CEdgeIterator(CALTrgElem element, const CALPrjTriangulation* triangulation,
                                                  bool atEnd)
    : mElem(element), mTriangulation(triangulation) {
  if (!atEnd)
    while (!AtEnd() && Skipped()) Step();
}

bool CALPrjTriangulation::CEdgeIterator::Skipped() const {
  const int t = mElem.Triangle();
  const CALTriangle* n = mTriangulation->mTriangles[t]->mNeighbour[mElem.Local()];
  return n && n->mMark < t;
}

void CALPrjTriangulation::CEdgeIterator::Step() {
  const int t = mElem.Triangle();
  const int j = mElem.Local();
  mElem = j < 2 ? CALTrgElem(t, j + 1, CALTrgElem::eEdge) : CALTrgElem(t + 1, 0, CALTrgElem::eEdge);
}

CALPrjTriangulation::CEdgeIterator& CALPrjTriangulation::CEdgeIterator::operator++() {
  do {
    Step();
  } while (!AtEnd() && Skipped());
  return *this;
}

CALPrjTriangulation::CEdgeIterator CALPrjTriangulation::BeginEdges() const {
  return CEdgeIterator(CALTrgElem(0, 0, CALTrgElem::eEdge), this, false);
}

CALPrjTriangulation::CEdgeIterator CALPrjTriangulation::EndEdges() const {
  return CEdgeIterator(CALTrgElem(NumberOfTriangles(), 0, CALTrgElem::eEdge), this, true);
}

CALPrjTriangulation::CSetVertices::CSetVertices(const CALPrjTriangulation& triangulation) {
  std::unordered_set<const CVertex*> seen;
  seen.reserve(static_cast<size_t>(triangulation.NumberOfTriangles()));
  int index = 0;
  for (const CALTriangle* t : triangulation.GetTriangles()) {
    for (int j = 0; j < 3; ++j)
      if (seen.insert(t->mVertex[j]).second) mVertices.PushBack(CALTrgElem(index, j, CALTrgElem::eVertex));
    ++index;
  }
}

void CALPrjTriangulation::GetVertexNeighbors(CALTrgElem vertex, std::vector<CALVec3d<double>>& out) const {
  const CALTriangle* t = mTriangles[vertex.Triangle()];
  const int j = vertex.Local();
  const CVertex* pivot = t->mVertex[j];
  std::vector<const CVertex*> listed = {t->mVertex[(j + 1) % 3], t->mVertex[(j + 2) % 3]};
  out.push_back(listed[0]->mPos);
  out.push_back(listed[1]->mPos);
  // Walks from t across its edge `first`; true when the fan closed.
  const auto walk = [&](int first) {
    const CALTriangle* r = t;
    const CALTriangle* s = t->mNeighbour[first];
    while (s) {
      int shared = -1;
      for (int m = 0; m < 3; ++m)
        if (s->mNeighbour[m] == r) shared = m;
      const int c = s->IndexOf(pivot);
      if (shared < 0 || c < 0 || (shared != c && shared != (c + 1) % 3)) return false;
      const CVertex* opposite = s->mVertex[(shared + 1) % 3];
      if (std::find(listed.begin(), listed.end(), opposite) != listed.end()) return true;
      listed.push_back(opposite);
      out.push_back(opposite->mPos);
      // The other edge of s at the pivot: edges c and (c + 1) mod 3 hold corner c.
      const int other = shared == c ? (c + 1) % 3 : c;
      r = s;
      s = s->mNeighbour[other];
    }
    return false;
  };
  if (walk(j)) return;
  walk((j + 1) % 3);
}

void CALPrjTriangulation::ShiftByZ(int type, double dz) {
  for (CALTriangle* t : mTriangles) {
    if (!MatchSrfType(t->SrfType(), type)) continue;
    for (CVertex* v : t->mVertex) {
      if (v->mFlags & CVertex::kUsed) continue;
      v->mFlags |= CVertex::kUsed;
      v->mPos.z += dz;
    }
  }
  for (CALTriangle* t : mTriangles) {
    if (!MatchSrfType(t->SrfType(), type)) continue;
    for (CVertex* v : t->mVertex) v->mFlags &= static_cast<uint8_t>(~CVertex::kUsed);
  }
}

bool CALPrjTriangulation::IsAppropriateType(int type, int exclude, int include) const {
  if (exclude != -1 && MatchSrfType(type, exclude)) return false;
  if (include != -1 && !MatchSrfType(type, include)) return false;
  return true;
}

bool CALPrjTriangulation::ExistInVec(int value, const CALVector<int>& values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

void CALPrjTriangulation::BuildFastGridByType(const CALSrfTypeTable* table, double cellSize, bool specialOnly,
                                              int exclude, int include) {
  mSrfTypeTable = table;
  const int candidates = specialOnly ? std::min(SpecialTrigsNum(), NumberOfTriangles()) : NumberOfTriangles();
  CALBox2d<double> box = CALBox2d<double>::Empty();
  bool any = false;
  for (int i = 0; i < candidates; ++i) {
    const CALTriangle* t = mTriangles[i];
    const int type = t->SrfType();
    if (!IsAppropriateType(type, exclude, include)) continue;
    double grow = 0.0;
    if (table && type >= 0 && type < CALSrfTypeTable::kNumTypes) grow = std::max(0.0, double(table->Offset(type)));
    CALBox2d<double> tb(t->Pos(0).XY(), t->Pos(0).XY());
    tb.Extend(t->Pos(1).XY());
    tb.Extend(t->Pos(2).XY());
    tb.Grow(grow);
    box.Extend(tb);
    any = true;
  }
  if (!any) box = CALBox2d<double>(0, 0, 0, 0);
  mFastGrid.Free();
  mFastGrid.Init(box, cellSize);
  for (int i = 0; i < candidates; ++i) {
    CALTriangle* t = mTriangles[i];
    if (IsAppropriateType(t->SrfType(), exclude, include)) mFastGrid.AddTriangle(t);
  }
}

bool CALPrjTriangulation::IsPointInTreeTriangles(const CALVec2d<double>& p, double tol, double z) const {
  std::lock_guard<std::mutex> lock(mCritSect);
  const CALBox2d<double> box(p.x - 2 * tol, p.y - 2 * tol, p.x + 2 * tol, p.y + 2 * tol);
  for (const CALTriangle* t : mFastGrid.GetTrianglesInBox(box)) {
    bool near = true;
    for (int j = 0; j < 3 && near; ++j) {
      const CALVec2d<double> a = t->Pos((j + 2) % 3).XY();
      CALVec2d<double> dir = t->Pos(j).XY() - a;
      dir.Normalize();
      // Positive to the right of the edge's direction.
      const double distance = dir.y * (p.x - a.x) - dir.x * (p.y - a.y);
      near = distance <= tol;
    }
    if (!near) continue;
    const double lo = std::min({t->Pos(0).z, t->Pos(1).z, t->Pos(2).z});
    const double hi = std::max({t->Pos(0).z, t->Pos(1).z, t->Pos(2).z});
    if (z >= lo - tol && z <= hi + tol) return true;
  }
  return false;
}
