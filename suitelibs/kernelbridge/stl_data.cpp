#include "suitelibs/kernelbridge/stl_data.h"

#include <algorithm>
#include <cmath>

void CKorPosition::CopyToPosition(SPAposition& p) const {
  p = SPAposition(m_c[0], m_c[1], m_c[2]);
}

const CKorTriangle* CKorStlData::GetNextTriangle(const CKorTriangle* t) const {
  if (!t || mTriangles.empty()) return nullptr;
  const CKorTriangle* next = t + 1;
  return next < mTriangles.data() + mTriangles.size() ? next : nullptr;
}

void CKorStlData::AddTriNode(const CKorPosition& p, int corner) {
  if (corner < 0 || corner > 2) return;
  if (corner == 0 || mTriangles.empty()) mTriangles.emplace_back();
  mTriangles.back().SetPos(corner, p);
}

void CKorStlData::UpdateNormalAndBox() {
  if (mTriangles.empty()) return;
  CKorTriangle& t = mTriangles.back();
  const double ax = t.GetPos(1).x() - double(t.GetPos(0).x());
  const double ay = t.GetPos(1).y() - double(t.GetPos(0).y());
  const double az = t.GetPos(1).z() - double(t.GetPos(0).z());
  const double bx = t.GetPos(2).x() - double(t.GetPos(0).x());
  const double by = t.GetPos(2).y() - double(t.GetPos(0).y());
  const double bz = t.GetPos(2).z() - double(t.GetPos(0).z());
  double nx = ay * bz - az * by;
  double ny = az * bx - ax * bz;
  double nz = ax * by - ay * bx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length > 0) {
    nx /= length;
    ny /= length;
    nz /= length;
  }
  t.SetNormal(CKorPosition(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz)));
  for (int k = 0; k < 3; ++k) {
    const CKorPosition& p = t.GetPos(k);
    if (!mHasBox) {
      mBoxMin = mBoxMax = p;
      mHasBox = true;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      mBoxMin[c] = std::min(mBoxMin[c], p[c]);
      mBoxMax[c] = std::max(mBoxMax[c], p[c]);
    }
  }
}

bool CKorStlData::GetBox(CKorPosition& minimum, CKorPosition& maximum) const {
  if (!mHasBox) return false;
  minimum = mBoxMin;
  maximum = mBoxMax;
  return true;
}

void CKorStlData::decRC() {
  if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
