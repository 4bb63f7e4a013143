#include "nc/triangulation/mesh/triangle_fragment.h"

double CALTriangleFragment::FoldMinZ(CVertex* const* vertices, int n) {
  if (n <= 0) return 0.0;
  double z = vertices[0]->mPos.z;
  for (int k = 1; k < n; ++k) z = Min(z, vertices[k]->mPos.z);
  return z;
}

CALBox2d<double>& CALTriangleFragment::FoldBox(CVertex* const* vertices, int n, CALBox2d<double>& box) {
  if (n <= 0) return box;
  box = CALBox2d<double>(vertices[0]->mPos.XY(), vertices[0]->mPos.XY());
  for (int k = 1; k < n; ++k) box.Extend(vertices[k]->mPos.XY());
  return box;
}

void CALTriangleFragment::Release(CVertex* const* vertices, int n) {
  for (int k = 0; k < n; ++k)
    if (vertices[k]) vertices[k]->RemoveUse();
}

void CALFragmentsStore::Init() {
  if (mHeap) return;
  mHeap = CALMemoryMngr::Instance().HeapCreate(0, 0);
  mHeap3 = new CALObjHeap<CALTriangleFragment3>(1024, mHeap);
  mHeap4 = new CALObjHeap<CALTriangleFragment4>(1024, mHeap);
  mHeap5 = new CALObjHeap<CALTriangleFragment5>(1024, mHeap);
  mHeap6 = new CALObjHeap<CALTriangleFragment6>(1024, mHeap);
  mHeap7 = new CALObjHeap<CALTriangleFragment7>(1024, mHeap);
  mHeap8 = new CALObjHeap<CALTriangleFragment8>(1024, mHeap);
  mHeapN = new CALObjHeap<CALTriangleFragmentN>(1024, mHeap);
}

CALTriangleFragment* CALFragmentsStore::NewTriangleFragment(int n) {
  if (!mHeap) return nullptr;
  switch (n) {
    case 3:
      return mHeap3->NewObject();
    case 4:
      return mHeap4->NewObject();
    case 5:
      return mHeap5->NewObject();
    case 6:
      return mHeap6->NewObject();
    case 7:
      return mHeap7->NewObject();
    case 8:
      return mHeap8->NewObject();
    default:
      return mHeapN->NewObject(n);
  }
}

void CALFragmentsStore::RemoveTriangleFragment(CALTriangleFragment* fragment) {
  if (!fragment || !mHeap || fragment->IsDefault()) return;
  switch (fragment->NumberOfVertices()) {
    case 3:
      mHeap3->FreeObject(static_cast<CALTriangleFragment3*>(fragment));
      break;
    case 4:
      mHeap4->FreeObject(static_cast<CALTriangleFragment4*>(fragment));
      break;
    case 5:
      mHeap5->FreeObject(static_cast<CALTriangleFragment5*>(fragment));
      break;
    case 6:
      mHeap6->FreeObject(static_cast<CALTriangleFragment6*>(fragment));
      break;
    case 7:
      mHeap7->FreeObject(static_cast<CALTriangleFragment7*>(fragment));
      break;
    case 8:
      mHeap8->FreeObject(static_cast<CALTriangleFragment8*>(fragment));
      break;
    default:
      mHeapN->FreeObject(static_cast<CALTriangleFragmentN*>(fragment));
      break;
  }
}

void CALFragmentsStore::Free() {
  if (!mHeap) return;
  delete mHeap3;
  delete mHeap4;
  delete mHeap5;
  delete mHeap6;
  delete mHeap7;
  delete mHeap8;
  delete mHeapN;
  mHeap3 = nullptr;
  mHeap4 = nullptr;
  mHeap5 = nullptr;
  mHeap6 = nullptr;
  mHeap7 = nullptr;
  mHeap8 = nullptr;
  mHeapN = nullptr;
  CALMemoryMngr::Instance().HeapDestroy(mHeap);
}

int CALFragmentsStore::NumOfFragments() const {
  if (!mHeap) return 0;
  return mHeap3->Count() + mHeap4->Count() + mHeap5->Count() + mHeap6->Count() + mHeap7->Count() + mHeap8->Count() +
         mHeapN->Count();
}
