#pragma once
// Axis-aligned boxes: the minimum corner, then the maximum corner. All tests are closed: a point
// on the boundary is inside, two boxes that share an edge intersect. For integer boxes the two
// corners are the first and the last cell, both included.

#include <limits>

#include "suitelibs/geomprim/vec.h"

template <class T>
struct CALBox2d {
  CALVec2d<T> mMin;
  CALVec2d<T> mMax;

  constexpr CALBox2d() = default;
  constexpr CALBox2d(T minX, T minY, T maxX, T maxY) : mMin(minX, minY), mMax(maxX, maxY) {}
  constexpr CALBox2d(const CALVec2d<T>& minPt, const CALVec2d<T>& maxPt) : mMin(minPt), mMax(maxPt) {}
  template <class U>
  constexpr explicit CALBox2d(const CALBox2d<U>& other) : mMin(other.mMin), mMax(other.mMax) {}

  // The box that any point grows to itself.
  static constexpr CALBox2d Empty() {
    return {std::numeric_limits<T>::max(), std::numeric_limits<T>::max(),
            std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()};
  }

  constexpr bool IsEmpty() const { return mMin.x > mMax.x || mMin.y > mMax.y; }
  constexpr T Width() const { return mMax.x - mMin.x; }
  constexpr T Height() const { return mMax.y - mMin.y; }
  constexpr CALVec2d<T> Center() const { return {T((mMin.x + mMax.x) / 2), T((mMin.y + mMax.y) / 2)}; }

  // Grows the box by a point or by another box.
  void Extend(const CALVec2d<T>& p) {
    mMin.SetMin(p);
    mMax.SetMax(p);
  }
  void Extend(const CALBox2d& b) {
    mMin.SetMin(b.mMin);
    mMax.SetMax(b.mMax);
  }
  // Moves every side outward by d (inward for negative d).
  void Grow(T d) {
    mMin.x -= d;
    mMin.y -= d;
    mMax.x += d;
    mMax.y += d;
  }

  constexpr bool Contains(const CALVec2d<T>& p) const {
    return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y;
  }
  constexpr bool Intersects(const CALBox2d& b) const {
    return mMin.x <= b.mMax.x && b.mMin.x <= mMax.x && mMin.y <= b.mMax.y && b.mMin.y <= mMax.y;
  }
  // The common part; empty (IsEmpty) when the boxes do not meet.
  constexpr CALBox2d Intersection(const CALBox2d& b) const {
    return {CALVec2d<T>::Max(mMin, b.mMin), CALVec2d<T>::Min(mMax, b.mMax)};
  }

  constexpr bool operator==(const CALBox2d& o) const { return mMin == o.mMin && mMax == o.mMax; }
  constexpr bool operator!=(const CALBox2d& o) const { return !(*this == o); }
};

template <class T>
struct CALBox3d {
  CALVec3d<T> mMin;
  CALVec3d<T> mMax;

  constexpr CALBox3d() = default;
  constexpr CALBox3d(T minX, T minY, T minZ, T maxX, T maxY, T maxZ)
      : mMin(minX, minY, minZ), mMax(maxX, maxY, maxZ) {}
  constexpr CALBox3d(const CALVec3d<T>& minPt, const CALVec3d<T>& maxPt) : mMin(minPt), mMax(maxPt) {}
  template <class U>
  constexpr explicit CALBox3d(const CALBox3d<U>& other) : mMin(other.mMin), mMax(other.mMax) {}

  static constexpr CALBox3d Empty() {
    constexpr T hi = std::numeric_limits<T>::max();
    constexpr T lo = std::numeric_limits<T>::lowest();
    return {hi, hi, hi, lo, lo, lo};
  }

  constexpr bool IsEmpty() const { return mMin.x > mMax.x || mMin.y > mMax.y || mMin.z > mMax.z; }
  constexpr CALVec3d<T> Center() const {
    return {T((mMin.x + mMax.x) / 2), T((mMin.y + mMax.y) / 2), T((mMin.z + mMax.z) / 2)};
  }
  constexpr CALBox2d<T> XY() const { return {mMin.XY(), mMax.XY()}; }

  void Extend(const CALVec3d<T>& p) {
    mMin.SetMin(p);
    mMax.SetMax(p);
  }
  void Extend(const CALBox3d& b) {
    mMin.SetMin(b.mMin);
    mMax.SetMax(b.mMax);
  }
  void Grow(T d) {
    mMin -= CALVec3d<T>(d, d, d);
    mMax += CALVec3d<T>(d, d, d);
  }

  constexpr bool Contains(const CALVec3d<T>& p) const {
    return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y && p.z >= mMin.z &&
           p.z <= mMax.z;
  }
  constexpr bool Intersects(const CALBox3d& b) const {
    return mMin.x <= b.mMax.x && b.mMin.x <= mMax.x && mMin.y <= b.mMax.y && b.mMin.y <= mMax.y &&
           mMin.z <= b.mMax.z && b.mMin.z <= mMax.z;
  }
  constexpr CALBox3d Intersection(const CALBox3d& b) const {
    return {CALVec3d<T>::Max(mMin, b.mMin), CALVec3d<T>::Min(mMax, b.mMax)};
  }

  constexpr bool operator==(const CALBox3d& o) const { return mMin == o.mMin && mMax == o.mMax; }
  constexpr bool operator!=(const CALBox3d& o) const { return !(*this == o); }
};
