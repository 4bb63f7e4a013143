#include "nc/triangulation/mesh/triangles_store.h"

CALTriangle* CALTrianglesStore::NewTriangle(CALVertManager::CVertex* p0, CALVertManager::CVertex* p1,
                                            CALVertManager::CVertex* p2) {
  CALTriangle* t = mHeap.NewObject();
  t->mVertex[0] = p0;
  t->mVertex[1] = p1;
  t->mVertex[2] = p2;
  p0->AddUse();
  p1->AddUse();
  p2->AddUse();
  return t;
}

void CALTrianglesStore::RemoveTriangle(CALTriangle* triangle) {
  for (CALVertManager::CVertex* v : triangle->mVertex) v->RemoveUse();
  mHeap.FreeObject(triangle);
}

void CALTrianglesStore::Free() {
  mHeap.ForEach([](CALTriangle& t) {
    for (CALVertManager::CVertex* v : t.mVertex) v->RemoveUse();
  });
  mHeap.FreeAll();
}
