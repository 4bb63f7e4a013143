#include "suitelibs/lattice/connected_regions.h"

#include <algorithm>
#include <vector>

namespace {

// Runs of 0 cells row by row, joined by union-find. Every link points to a run that comes earlier
// in row-major order, so a region's root is its first run and a run's parent is labelled before
// the run itself.
class CRunLabeller {
 public:
  int Label(CALMatrix<int>& labels, CALVector<CALBox2d<int>>* boxes) {
    const int rows = labels.Rows(), cols = labels.Columns();
    if (boxes) boxes->Clear();
    int previous = 0;  // first run of the previous row
    for (int i = 0; i < rows; ++i) {
      const int first = static_cast<int>(mStart.size());
      const int* row = labels.Row(i);
      for (int j = 0; j < cols;) {
        if (row[j] != 0) {
          ++j;
          continue;
        }
        const int s = j;
        while (j < cols && row[j] == 0) ++j;
        mStart.push_back(s);
        mEnd.push_back(j - 1);
        mParent.push_back(static_cast<int>(mParent.size()));
      }
      JoinRows(previous, first, static_cast<int>(mStart.size()));
      mRowOf.resize(mStart.size(), i);
      previous = first;
    }
    // Labels in run order: a root opens the next label, any other run takes its parent's.
    const int runs = static_cast<int>(mStart.size());
    std::vector<int> label(runs);
    int count = 0;
    for (int r = 0; r < runs; ++r) {
      const int p = mParent[r];
      const int l = p == r ? count++ : label[p];
      label[r] = l;
      std::fill(labels.Row(mRowOf[r]) + mStart[r], labels.Row(mRowOf[r]) + mEnd[r] + 1, l);
      if (!boxes) continue;
      if (l == boxes->Count()) {
        boxes->PushBack(CALBox2d<int>(mRowOf[r], mStart[r], mRowOf[r], mEnd[r]));
      } else {
        CALBox2d<int>& box = (*boxes)[l];
        box.mMin.y = std::min(box.mMin.y, mStart[r]);
        box.mMax.y = std::max(box.mMax.y, mEnd[r]);
        box.mMax.x = mRowOf[r];  // rows come in order
      }
    }
    return count;
  }

 private:
  int Find(int r) {
    while (mParent[r] != r) {
      mParent[r] = mParent[mParent[r]];
      r = mParent[r];
    }
    return r;
  }
  void Join(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a < b)
      mParent[b] = a;
    else if (b < a)
      mParent[a] = b;
  }
  // Runs [c0, c1) of a row with the runs [p0, c0) of the row above: 8-connected when their column
  // spans overlap or touch diagonally.
  void JoinRows(int p0, int c0, int c1) {
    int p = p0;
    for (int q = c0; q < c1; ++q) {
      while (p < c0 && mEnd[p] < mStart[q] - 1) ++p;
      for (int o = p; o < c0 && mStart[o] <= mEnd[q] + 1; ++o) Join(q, o);
    }
  }

  std::vector<int> mStart, mEnd, mParent, mRowOf;
};

}  // namespace

int CALConnectedRegions::FindRegions(CALMatrix<int>& labels, CALVector<CALBox2d<int>>& boxes, bool) {
  return CRunLabeller().Label(labels, &boxes);
}

int CALConnectedRegions::FindRegions(CALMatrix<int>& labels, bool) { return CRunLabeller().Label(labels, nullptr); }
