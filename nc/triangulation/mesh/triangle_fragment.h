#pragma once
// Triangle fragments: the pieces of a triangle still visible from above while the upper envelope
// is computed. A fragment is a convex polygon in its triangle's plane, given by its corner
// vertices in order; it counts one use of each corner it holds (corners start null). Fragments
// of 3 to 8 corners keep them inline; any other count keeps a vector (on the memory manager's
// current heap). The default fragment stands for the whole triangle, not cut yet: it has no
// corners and is never stored.
//
// CALFragmentsStore hands out fragments from one object heap per class (arrays of 1024 on a
// private memory heap) and takes them back; freeing the store destroys the fragments still in use
// (their corners lose their uses, so the vertices must still exist) and releases the private heap
// at once. A store belongs to one computation on one thread.

#include <cmath>

#include "nc/triangulation/mesh/vert_manager.h"
#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/memory_mngr.h"
#include "suitelibs/geomprim/object_heap.h"
#include "suitelibs/geomprim/small_vector.h"

class CALTriangleFragment {
 public:
  using CVertex = CALVertManager::CVertex;

  CALTriangleFragment() = default;
  CALTriangleFragment(const CALTriangleFragment&) = delete;
  CALTriangleFragment& operator=(const CALTriangleFragment&) = delete;
  virtual ~CALTriangleFragment() = default;

  virtual bool IsDefault() const { return false; }
  virtual int NumberOfVertices() const = 0;
  // Stores the corner and gives it one use.
  virtual void SetVertex(CVertex* vertex, int index) = 0;
  virtual CVertex* GetVertex(int index) const = 0;
  // The smallest z of the corners.
  virtual double MinZ() const = 0;
  // The x/y box of the corners.
  virtual CALBox2d<double>& GetBox2d(CALBox2d<double>& box) const = 0;

  CALTriangleFragment* mNext = nullptr;      // next fragment of the same triangle
  CALTriangleFragment* mPrevious = nullptr;  // previous one, null for the first

 protected:
  // min(a, b) as the fragments fold it.
  static double Min(double a, double b) { return (a + b - std::abs(a - b)) / 2; }
  static double FoldMinZ(CVertex* const* vertices, int n);
  static CALBox2d<double>& FoldBox(CVertex* const* vertices, int n, CALBox2d<double>& box);
  static void Release(CVertex* const* vertices, int n);
};

// A fragment of N corners kept inline.
template <int N>
class CALTriangleFragmentFixed : public CALTriangleFragment {
 public:
  ~CALTriangleFragmentFixed() override { Release(mVertices, N); }
  int NumberOfVertices() const override { return N; }
  void SetVertex(CVertex* vertex, int index) override {
    mVertices[index] = vertex;
    vertex->AddUse();
  }
  CVertex* GetVertex(int index) const override { return mVertices[index]; }
  double MinZ() const override { return FoldMinZ(mVertices, N); }
  CALBox2d<double>& GetBox2d(CALBox2d<double>& box) const override { return FoldBox(mVertices, N, box); }

 private:
  CVertex* mVertices[N] = {};
};

class CALTriangleFragment3 : public CALTriangleFragmentFixed<3> {};
class CALTriangleFragment4 : public CALTriangleFragmentFixed<4> {};
class CALTriangleFragment5 : public CALTriangleFragmentFixed<5> {};
class CALTriangleFragment6 : public CALTriangleFragmentFixed<6> {};
class CALTriangleFragment7 : public CALTriangleFragmentFixed<7> {};
class CALTriangleFragment8 : public CALTriangleFragmentFixed<8> {};

// A fragment of any other corner count.
class CALTriangleFragmentN : public CALTriangleFragment {
 public:
  explicit CALTriangleFragmentN(int n) : mVertices(n > 0 ? n : 0, nullptr) {}
  ~CALTriangleFragmentN() override { Release(mVertices.Data(), mVertices.Count()); }
  int NumberOfVertices() const override { return mVertices.Count(); }
  void SetVertex(CVertex* vertex, int index) override {
    mVertices[index] = vertex;
    vertex->AddUse();
  }
  CVertex* GetVertex(int index) const override { return mVertices[index]; }
  double MinZ() const override { return FoldMinZ(mVertices.Data(), mVertices.Count()); }
  CALBox2d<double>& GetBox2d(CALBox2d<double>& box) const override {
    return FoldBox(mVertices.Data(), mVertices.Count(), box);
  }

 private:
  CALVector<CVertex*> mVertices;
};

// The whole triangle, not cut yet.
class CALTriangleFragmentDefault : public CALTriangleFragment {
 public:
  bool IsDefault() const override { return true; }
  int NumberOfVertices() const override { return 0; }
  void SetVertex(CVertex*, int) override {}
  CVertex* GetVertex(int) const override { return nullptr; }
  double MinZ() const override { return 0.0; }
  CALBox2d<double>& GetBox2d(CALBox2d<double>& box) const override { return box; }
};

class CALFragmentsStore {
 public:
  CALFragmentsStore() { Init(); }
  CALFragmentsStore(const CALFragmentsStore&) = delete;
  CALFragmentsStore& operator=(const CALFragmentsStore&) = delete;
  ~CALFragmentsStore() { Free(); }

  // Creates the private heap and the object heaps, once.
  void Init();
  // A fragment of n corners, all null: 3 to 8 from their own heaps, any other n from the N heap.
  CALTriangleFragment* NewTriangleFragment(int n);
  // Destroys a fragment made by NewTriangleFragment (its corners lose their uses) and takes it
  // back. The caller unlinks it from its triangle first.
  void RemoveTriangleFragment(CALTriangleFragment* fragment);
  // Destroys every fragment still in use and releases the heaps; Init may follow.
  void Free();

  bool IsReady() const { return mHeap != nullptr; }
  // Fragments in use.
  int NumOfFragments() const;

 private:
  HANDLE mHeap = nullptr;
  CALObjHeap<CALTriangleFragment3>* mHeap3 = nullptr;
  CALObjHeap<CALTriangleFragment4>* mHeap4 = nullptr;
  CALObjHeap<CALTriangleFragment5>* mHeap5 = nullptr;
  CALObjHeap<CALTriangleFragment6>* mHeap6 = nullptr;
  CALObjHeap<CALTriangleFragment7>* mHeap7 = nullptr;
  CALObjHeap<CALTriangleFragment8>* mHeap8 = nullptr;
  CALObjHeap<CALTriangleFragmentN>* mHeapN = nullptr;
};
