#pragma once
// Points with a user pointer, found again by position: GetNeighboringPoints gives every stored
// point whose coordinates differ from the query's by at most the box size in plan (x and y; also
// z when the hash was set up for 3 dimensions). The order is by bucket, then by insertion.
//
// Buckets are squares of the box size in plan, so a query looks at 3 x 3 buckets.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

template <class T>
class CALPointHash {
 public:
  CALPointHash() = default;
  virtual ~CALPointHash() = default;

  // The box size, the dimensions compared (2: plan, 3: also z) and the number of points to make
  // room for at first. Empties the hash.
  void SetBoxSize(T size, int dimension = 2, int expectedPoints = 10) {
    mSize = size > 0 ? size : T(1);
    mDimension = dimension == 3 ? 3 : 2;
    mBuckets.clear();
    mBuckets.reserve(static_cast<size_t>(expectedPoints > 0 ? expectedPoints : 1));
    mCount = 0;
  }
  T BoxSize() const { return mSize; }
  int Count() const { return mCount; }
  void Clear() {
    mBuckets.clear();
    mCount = 0;
  }

  void AddPoint(const CALVec3d<T>& point, void* data) {
    mBuckets[Key(Bucket(point.x), Bucket(point.y))].push_back({point, data});
    ++mCount;
  }
  void AddPoint(const CALVec2d<T>& point, void* data) { AddPoint(CALVec3d<T>(point.x, point.y, T(0)), data); }

  // Empties out, then lists the data of every point within the box size of point.
  void GetNeighboringPoints(const CALVec3d<T>& point, CALVector<void*>& out) const {
    out.Clear();
    const int64_t bx = Bucket(point.x);
    const int64_t by = Bucket(point.y);
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const auto it = mBuckets.find(Key(bx + dx, by + dy));
        if (it == mBuckets.end()) continue;
        for (const SEntry& e : it->second) {
          if (std::abs(e.point.x - point.x) > mSize || std::abs(e.point.y - point.y) > mSize) continue;
          if (mDimension == 3 && std::abs(e.point.z - point.z) > mSize) continue;
          out.PushBack(e.data);
        }
      }
    }
  }
  void GetNeighboringPoints(const CALVec2d<T>& point, CALVector<void*>& out) const {
    GetNeighboringPoints(CALVec3d<T>(point.x, point.y, T(0)), out);
  }

 private:
  struct SEntry {
    CALVec3d<T> point;
    void* data;
  };

  struct SKey {
    int64_t x;
    int64_t y;
    bool operator==(const SKey& o) const { return x == o.x && y == o.y; }
  };
  struct SKeyHash {
    size_t operator()(const SKey& k) const {
      return static_cast<size_t>((static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(k.y));
    }
  };

  // Buckets far out (or of coordinates that are not numbers) are clamped; the distance test
  // keeps the answer exact.
  int64_t Bucket(T v) const {
    const double b = std::floor(double(v) / double(mSize));
    return static_cast<int64_t>(std::isnan(b) ? 0.0 : std::clamp(b, -4e18, 4e18));
  }
  static SKey Key(int64_t x, int64_t y) { return {x, y}; }

  T mSize = 1;
  int mDimension = 2;
  int mCount = 0;
  std::unordered_map<SKey, std::vector<SEntry>, SKeyHash> mBuckets;
};
