#pragma once
// STL parts into projection triangulations, the way the milling kernel fills one: one face info
// for the file, every corner through the vertex manager (sorted over the part's box, so that
// equal corners become one vertex), the triangles in file order, then FinishInput.

#include <string>
#include <vector>

#include "nc/triangulation/projection/prj_triangulation.h"
#include "suitelibs/kernelbridge/stl_data.h"

namespace meshtest {

// Fills the triangulation with the STL data under one face info (id, type).
void FillPrjTriangulation(const CKorStlData& stl, CALPrjTriangulation& triangulation, int srfId = 1, int srfType = 0);
// Loads the STL file through the loader and fills the triangulation; false with the loader's
// error when the file is refused.
bool LoadStlIntoPrjTriangulation(const char* path, CALPrjTriangulation& triangulation, std::string& error,
                                 int srfId = 1, int srfType = 0);

}  // namespace meshtest
