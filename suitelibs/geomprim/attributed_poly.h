#pragma once
// A polyline with one attribute record per vertex, kept in a parallel vector: every edit of the
// vertices through this class edits the attributes alike, and swapping swaps both. A vertex added
// without an attribute gets a default one.

#include <algorithm>
#include <utility>

#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/geomprim/small_vector.h"

template <int D, class T, class Attr>
class CALAttributedPoly : public CALPolygon<D, T> {
  using Base = CALPolygon<D, T>;

 public:
  using Point = typename Base::Point;
  using Base::AddPoint;

  void AddPoint(const Point& p) override { AddPoint(p, Attr()); }
  void AddPoint(const Point& p, const Attr& attr) {
    Base::AddPoint(p);
    mAttributes.PushBack(attr);
  }
  void RemoveLastPoint() override {
    if (this->IsEmpty()) return;
    Base::RemoveLastPoint();
    mAttributes.PopBack();
  }
  void Clear() override {
    Base::Clear();
    mAttributes.Clear();
  }
  void InvertVertices() override {
    Base::InvertVertices();
    std::reverse(mAttributes.begin(), mAttributes.end());
  }
  void Reserve(int n) {
    Base::Reserve(n);
    mAttributes.Reserve(n);
  }
  void Swap(CALAttributedPoly& other) {
    Base::Swap(other);
    mAttributes.Swap(other.mAttributes);
  }

  Attr& Attribute(int i) { return mAttributes[i]; }
  const Attr& Attribute(int i) const { return mAttributes[i]; }
  const CALVector<Attr>& Attributes() const { return mAttributes; }
  CALVector<Attr>& Attributes() { return mAttributes; }

 private:
  CALVector<Attr> mAttributes;
};
