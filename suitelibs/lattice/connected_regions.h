#pragma once
// Connected regions of a label matrix (see docs/lattice.md).
//
// CALConnectedRegions::FindRegions (matrix, out boxes, flag): the cells holding 0 are labelled in
// place by region, 8-connected (cells that touch at a corner belong together): labels 0, 1, 2 ...
// in the order of each region's first cell in row-major order. Every other cell keeps its value
// (callers hold -1 there). The boxes receive one inclusive cell box per label, in label order
// (mMin = (first row, first column), mMax = (last row, last column)). The result is the number of
// regions. The flag is accepted and changes nothing.

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/small_vector.h"

class CALConnectedRegions {
 public:
  int FindRegions(CALMatrix<int>& labels, CALVector<CALBox2d<int>>& boxes, bool flag);
  // The same without the boxes.
  int FindRegions(CALMatrix<int>& labels, bool flag);
};
