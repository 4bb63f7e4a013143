#include "nc/triangulation/testing/stl_fill.h"

#include "suitelibs/kernelbridge/stl_loader.h"

namespace meshtest {

void FillPrjTriangulation(const CKorStlData& stl, CALPrjTriangulation& triangulation, int srfId, int srfType) {
  CKorPosition lo;
  CKorPosition hi;
  CALVertManager* vertices = triangulation.GetVertManager();
  if (stl.GetBox(lo, hi)) vertices->SetSortBox(CALBox2d<double>(lo.x(), lo.y(), hi.x(), hi.y()), 1e-8);
  triangulation.AddFaceInfo(srfId, srfType);
  for (const CKorTriangle* t = stl.GetFirstTriangle(); t; t = stl.GetNextTriangle(t)) {
    CALVertManager::CVertex* corner[3];
    for (int k = 0; k < 3; ++k) {
      const CKorPosition& p = t->GetPos(k);
      corner[k] = vertices->AddVertex(CALVec3d<double>(p.x(), p.y(), p.z()));
    }
    triangulation.AddTriangle(corner[0], corner[1], corner[2]);
  }
  triangulation.FinishInput();
}

bool LoadStlIntoPrjTriangulation(const char* path, CALPrjTriangulation& triangulation, std::string& error, int srfId,
                                 int srfType) {
  CKorStlDataPtr stl = CKorStlLoader::Load(path, error);
  if (!stl) return false;
  FillPrjTriangulation(*stl, triangulation, srfId, srfType);
  return true;
}

}  // namespace meshtest
