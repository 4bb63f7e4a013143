#include "nc/triangulation/projection/srf_type_table.h"

#include <algorithm>

bool CALSrfTypeTable::AddSurfaceType(int type, float offset, bool on) {
  if (type == DeletedTypeNumber() || mDefined[type]) return false;
  mDefined[type] = true;
  mValid = true;
  mOffset[type] = offset;
  mOn[type] = on;
  return true;
}

void CALSrfTypeTable::Delete(int type) {
  mOn[type] = false;
  mOffset[type] = 0.0f;
}

void CALSrfTypeTable::Clear() {
  mValid = false;
  for (int t = 0; t < kNumTypes; ++t) {
    mDefined[t] = false;
    mOn[t] = true;
    mOffset[t] = 0.0f;
    mTranslation[t] = CALVec3d<float>(0, 0, 0);
  }
}

void CALSrfTypeTable::SetTranslation(int type, const CALVec3d<float>& t) {
  if (mDefined[type]) mTranslation[type] = t;
}

void CALSrfTypeTable::AddTranslation(int type, const CALVec3d<float>& t) {
  if (mDefined[type]) mTranslation[type] += t;
}

void CALSrfTypeTable::SetAllTranslations(const CALVec3d<float>& t) {
  for (CALVec3d<float>& translation : mTranslation) translation = t;
}

float CALSrfTypeTable::MaxOffset() const {
  bool any = false;
  float result = 0.0f;
  for (int t = 0; t < kNumTypes; ++t) {
    if (!mDefined[t]) continue;
    result = any ? std::max(result, mOffset[t]) : mOffset[t];
    any = true;
  }
  return result;
}

float CALSrfTypeTable::MinOffset() const {
  bool any = false;
  float result = 1000000.0f;
  for (int t = 0; t < kNumTypes; ++t) {
    if (!mDefined[t]) continue;
    result = any ? std::min(result, mOffset[t]) : mOffset[t];
    any = true;
  }
  return result;
}
