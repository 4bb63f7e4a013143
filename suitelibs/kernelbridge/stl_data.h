#pragma once
// The triangle sets of STL bodies.
//
// CKorStlData holds the triangles of one body in the order they were added; each CKorTriangle has
// three corners (CKorPosition, single precision) and a unit normal. The data is shared by the
// bodies and face records that refer to it and counted: a new object holds one reference, addRC
// adds one, decRC drops one and deletes the object with the last. Triangles are walked with
// GetFirstTriangle and GetNextTriangle, which gives null after the last one; adding triangles
// may move them, so a walk does not overlap additions.

#include <atomic>
#include <memory>
#include <vector>

#include "platform/kernel/core/position.h"

class CKorPosition {
 public:
  CKorPosition() = default;
  CKorPosition(float x, float y, float z) : m_c{x, y, z} {}

  float x() const { return m_c[0]; }
  float y() const { return m_c[1]; }
  float z() const { return m_c[2]; }
  float operator[](int i) const { return m_c[i]; }
  float& operator[](int i) { return m_c[i]; }
  bool operator==(const CKorPosition& o) const { return m_c[0] == o.m_c[0] && m_c[1] == o.m_c[1] && m_c[2] == o.m_c[2]; }
  bool operator!=(const CKorPosition& o) const { return !(*this == o); }

  // The position in the kernel's double precision.
  void CopyToPosition(SPAposition& p) const;

 private:
  float m_c[3] = {0, 0, 0};
};

class CKorTriangle {
 public:
  // Corner 0, 1 or 2.
  const CKorPosition& GetPos(int corner) const { return mCorners[corner]; }
  void SetPos(int corner, const CKorPosition& p) { mCorners[corner] = p; }
  // The unit normal (P1 - P0) x (P2 - P0) as UpdateNormalAndBox made it; zero for a triangle
  // without area.
  const CKorPosition& GetNormal() const { return mNormal; }
  void SetNormal(const CKorPosition& n) { mNormal = n; }

 private:
  CKorPosition mCorners[3];
  CKorPosition mNormal;
};

class CKorStlData {
 public:
  CKorStlData() = default;
  CKorStlData(const CKorStlData&) = delete;
  CKorStlData& operator=(const CKorStlData&) = delete;

  int GetTriCount() const { return static_cast<int>(mTriangles.size()); }
  // The first triangle, null when there is none.
  const CKorTriangle* GetFirstTriangle() const { return mTriangles.empty() ? nullptr : mTriangles.data(); }
  // The triangle after t, null after the last one.
  const CKorTriangle* GetNextTriangle(const CKorTriangle* t) const;

  // Sets a corner of the triangle being filled: corner 0 starts a new triangle, corners 1 and 2
  // complete the last one (a first call with another corner starts one too).
  void AddTriNode(const CKorPosition& p, int corner);
  // Computes the normal of the last triangle from its corners and grows the box by them.
  void UpdateNormalAndBox();
  // Room for n triangles.
  void Reserve(int n) { mTriangles.reserve(n > 0 ? static_cast<size_t>(n) : 0); }

  // The box of the corners of every triangle completed by UpdateNormalAndBox; false when there is
  // none.
  bool GetBox(CKorPosition& minimum, CKorPosition& maximum) const;

  void addRC() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one deletes the object.
  void decRC();
  int GetRC() const { return mRefCount.load(std::memory_order_relaxed); }

 private:
  ~CKorStlData() = default;

  std::vector<CKorTriangle> mTriangles;
  CKorPosition mBoxMin;
  CKorPosition mBoxMax;
  bool mHasBox = false;
  std::atomic<int> mRefCount{1};
};

// Drops the reference a CKorStlDataPtr holds.
struct CKorStlDataRelease {
  void operator()(CKorStlData* data) const {
    if (data) data->decRC();
  }
};
// One reference to STL data, dropped when the holder goes.
using CKorStlDataPtr = std::unique_ptr<CKorStlData, CKorStlDataRelease>;
