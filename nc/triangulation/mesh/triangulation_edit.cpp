// Editing and repair of a built triangulation, and the topology members that forward to
// CALTriangulationTopology.

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "nc/triangulation/mesh/srf_type_match.h"
#include "nc/triangulation/mesh/triangle_fragment.h"
#include "nc/triangulation/mesh/triangulation.h"
#include "nc/triangulation/mesh/triangulation_topology.h"

int CALTriangulation::SetNeighbours() { return CALTriangulationTopology().SetNeighbours(mTriangles); }

void CALTriangulation::RemoveTJunctions(double tolerance, double cellSize) {
  CALTriangulationTopology().RemoveTJunctions(*this, tolerance, cellSize);
}

void CALTriangulation::AddSkirts(double width, double bottomZ, CALTriangulation* target) {
  if (target) CALTriangulationTopology().AddSkirts(*this, width, bottomZ, *target);
}

void CALTriangulation::Translate(const CALVec3d<double>& v) {
  mVertManager->TranslateAll(v);
  mBox.mMin += v.XY();
  mBox.mMax += v.XY();
  if (mBox3dValid) {
    mBox3d.mMin += v;
    mBox3d.mMax += v;
  }
  mFastGrid.Free();
}

void CALTriangulation::DeleteAllSurfacesOfType(int type) {
  for (CALTriangle::SFaceInfo& info : mFaceInfos)
    if (MatchSrfType(info.mSrfType, type)) info.mSrfType = static_cast<signed char>(NALSrfType::kDeletedType);
}

void CALTriangulation::MoveAside(const CALBox2d<double>& box, CTriangleList& scratch) {
  scratch.Clear();
  for (CALTriangle* t : mTriangles) scratch.PushBack(t);
  for (CALTriangle* t : mAside) scratch.PushBack(t);
  mTriangles.Clear();
  mAside.Clear();
  CALBox2d<double> grown = box;
  grown.Grow(1e-5);
  for (CALTriangle* t : scratch) {
    CALBox2d<double> tb(t->Pos(0).XY(), t->Pos(0).XY());
    tb.Extend(t->Pos(1).XY());
    tb.Extend(t->Pos(2).XY());
    const bool meets = tb.mMax.x >= grown.mMin.x && tb.mMax.y >= grown.mMin.y && tb.mMin.x <= grown.mMax.x &&
                       tb.mMin.y <= grown.mMax.y;
    (meets ? mTriangles : mAside).PushBack(t);
  }
  scratch.Clear();
  CalcBox();
}

void CALTriangulation::RestoreAside() {
  for (CALTriangle* t : mAside) mTriangles.PushBack(t);
  mAside.Clear();
  CalcBox();
}

void CALTriangulation::RemoveIdenticalVertices(CALBox3d<double>& box, double tolerance) {
  using CVertex = CALVertManager::CVertex;
  mVertManager->SetBoxParam(box.XY(), tolerance);
  std::map<CVertex*, CVertex*, std::less<CVertex*>> map;
  CTriangleList kept;
  for (CALTriangle* t : mTriangles) {
    CVertex* made[3];
    const char type = static_cast<char>(t->SrfType());
    for (int k = 0; k < 3; ++k) {
      CVertex* old = t->mVertex[k];
      auto found = map.find(old);
      if (found != map.end()) {
        made[k] = found->second;
      } else {
        made[k] = mVertManager->AddVertexWithType(old->mPos, type);
        map.emplace(old, made[k]);
      }
    }
    if (made[0] == made[1] || made[1] == made[2] || made[0] == made[2]) {
      mTrgStore->RemoveTriangle(t);
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      t->mVertex[k]->RemoveUse();
      t->mVertex[k] = made[k];
      made[k]->AddUse();
    }
    kept.PushBack(t);
  }
  mTriangles.Swap(kept);
  map.clear();
  mVertManager->RemoveGarbage();
}

void CALTriangulation::RemoveIdenticalTriangles() {
  struct SKey {
    const CALVertManager::CVertex* k[3];
    CALTriangle* triangle;
    int type;
  };
  const std::less<const CALVertManager::CVertex*> before;
  std::vector<SKey> keys;
  keys.reserve(static_cast<size_t>(mTriangles.Count()));
  for (CALTriangle* t : mTriangles) {
    SKey key{{t->mVertex[0], t->mVertex[1], t->mVertex[2]}, t, t->SrfType()};
    std::sort(key.k, key.k + 3, before);
    keys.push_back(key);
  }
  const auto less = [&before](const SKey& a, const SKey& b) {
    for (int i = 0; i < 3; ++i)
      if (a.k[i] != b.k[i]) return before(a.k[i], b.k[i]);
    return a.type < b.type;
  };
  std::sort(keys.begin(), keys.end(), less);
  CTriangleList kept;
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool duplicate = i > 0 && keys[i].k[0] == keys[i - 1].k[0] && keys[i].k[1] == keys[i - 1].k[1] &&
                           keys[i].k[2] == keys[i - 1].k[2] && keys[i].type == keys[i - 1].type;
    if (duplicate) {
      mTrgStore->RemoveTriangle(keys[i].triangle);
    } else {
      kept.PushBack(keys[i].triangle);
    }
  }
  mTriangles.Swap(kept);
}

void CALTriangulation::RemoveFragments(CALTriangle* triangle, CALFragmentsStore* store) {
  while (CALTriangleFragment* f = triangle->mFragments) {
    if (f->mNext) f->mNext->mPrevious = f->mPrevious;
    if (f->mPrevious) {
      f->mPrevious->mNext = f->mNext;
    } else {
      triangle->mFragments = f->mNext;
    }
    f->mNext = f->mPrevious = nullptr;
    store->RemoveTriangleFragment(f);
  }
}
