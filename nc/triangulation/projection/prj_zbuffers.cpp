// Z-buffers of the projection triangulation: the triangles drawn into integer height grids.
//
// A corner (x, y, z) becomes the cell point (i, j, h): i = trunc((x - ox * s) / s), minus one when
// the quotient is negative, j likewise, h = z in single precision. The triangle is walked one line
// at a time along the axis of its larger cell spread (j on ties), its edges with an integer
// midpoint walker, and every line is filled from edge to edge with the height linear along it. A
// covered cell keeps the larger of its value and trunc(h / height unit) (truncation toward zero,
// held strictly between the reserved values of the height grids).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "nc/triangulation/projection/prj_triangulation.h"
#include "suitelibs/lattice/triangle_scans.h"

namespace {

constexpr int kLowestHeight = -2147483645;
constexpr int kHighestHeight = 2147483646;
// Cell indices are held within this range, so that far-off corners only clamp.
constexpr double kIndexLimit = double(1 << 30);
// Lines or cells this far below the grid are stepped over in one go.
constexpr int64_t kSlack = 4096;

struct SCellPoint {
  int64_t major = 0;
  int64_t minor = 0;
  float h = 0.0f;
};

// One edge walked one major step at a time.
class CEdgeWalker {
 public:
  CEdgeWalker(const SCellPoint& p, const SCellPoint& q) : mFrom(p), mMinor(p.minor), mH(p.h) {
    mSteps = q.major - p.major;
    if (mSteps <= 0) return;
    const int64_t delta = q.minor - p.minor;
    mQuotient = delta / mSteps;
    mRemainder2 = 2 * ((delta < 0 ? -delta : delta) % mSteps);
    mSign = delta < 0 ? -1 : 1;
    mDh = (q.h - p.h) / static_cast<float>(mSteps);
  }
  void Step() {
    mMinor += mQuotient;
    mError += mRemainder2;
    if (mError >= mSteps) {
      mMinor += mSign;
      mError -= 2 * mSteps;
    }
    mH += mDh;
    ++mTaken;
  }
  // Moves k steps further at once (far below the grid, where no cell is written).
  void Advance(int64_t k) {
    if (k <= 0 || mSteps <= 0) return;
    mTaken += k;
    const __int128 r2k = static_cast<__int128>(mRemainder2) * mTaken;
    const int64_t extra = static_cast<int64_t>((r2k + mSteps) / (2 * static_cast<__int128>(mSteps)));
    mMinor = mFrom.minor + mQuotient * mTaken + mSign * extra;
    mError = static_cast<int64_t>(r2k - static_cast<__int128>(2 * mSteps) * extra);
    mH = mFrom.h + static_cast<float>(mTaken) * mDh;
  }
  int64_t Minor() const { return mMinor; }
  float H() const { return mH; }

 private:
  SCellPoint mFrom;
  int64_t mMinor;
  float mH;
  int64_t mSteps = 0;
  int64_t mQuotient = 0;
  int64_t mRemainder2 = 0;
  int64_t mSign = 1;
  int64_t mError = 0;
  int64_t mTaken = 0;
  float mDh = 0.0f;
};

class CTriangleDrawer {
 public:
  explicit CTriangleDrawer(CALGrid<int>& grid)
      : mGrid(grid),
        mUnit(grid.ZUnit()),
        mX0(static_cast<float>(grid.Origin().x) * grid.CellSize()),
        mY0(static_cast<float>(grid.Origin().y) * grid.CellSize()),
        mInv(1.0 / static_cast<double>(grid.CellSize())) {}

  void Draw(const CALVec3d<double>& p0, const CALVec3d<double>& p1, const CALVec3d<double>& p2) {
    int64_t ci[3];
    int64_t cj[3];
    float ch[3];
    const CALVec3d<double>* p[3] = {&p0, &p1, &p2};
    for (int k = 0; k < 3; ++k) {
      if (!Index(p[k]->x - mX0, ci[k]) || !Index(p[k]->y - mY0, cj[k])) return;
      ch[k] = static_cast<float>(p[k]->z);
    }
    const int64_t di = std::max({ci[0], ci[1], ci[2]}) - std::min({ci[0], ci[1], ci[2]});
    const int64_t dj = std::max({cj[0], cj[1], cj[2]}) - std::min({cj[0], cj[1], cj[2]});
    mAlongI = dj < di;
    SCellPoint c[3];
    for (int k = 0; k < 3; ++k) c[k] = mAlongI ? SCellPoint{ci[k], cj[k], ch[k]} : SCellPoint{cj[k], ci[k], ch[k]};
    SCellPoint a = c[0];
    SCellPoint b = c[1];
    SCellPoint e = c[2];
    if (b.major < a.major) std::swap(a, b);
    if (e.major < a.major) std::swap(a, e);
    if (e.major < b.major) std::swap(b, e);
    mMajorLimit = mAlongI ? mGrid.Rows() : mGrid.Columns();
    mMinorLimit = mAlongI ? mGrid.Columns() : mGrid.Rows();

    CEdgeWalker longEdge(a, e);
    int64_t m = a.major;
    if (a.major != b.major) {
      CEdgeWalker shortEdge(a, b);
      if (m < -kSlack) {
        const int64_t k = std::min(b.major, int64_t(-1)) - m;
        longEdge.Advance(k);
        shortEdge.Advance(k);
        m += k;
      }
      for (;; ++m) {
        if (m >= mMajorLimit) return;
        Span(m, longEdge.Minor(), longEdge.H(), shortEdge.Minor(), shortEdge.H());
        if (m == b.major) break;
        longEdge.Step();
        shortEdge.Step();
      }
    } else {
      if (m >= mMajorLimit) return;
      Span(m, a.minor, a.h, b.minor, b.h);
    }
    // The line of B is drawn; the rest of the long edge goes with B -> C.
    CEdgeWalker lastEdge(b, e);
    m = b.major;
    if (m + 1 < -kSlack && e.major > m) {
      const int64_t k = std::min(e.major, int64_t(-1)) - m - 1;
      longEdge.Advance(k);
      lastEdge.Advance(k);
      m += k;
    }
    while (m < e.major) {
      ++m;
      if (m >= mMajorLimit) return;
      longEdge.Step();
      lastEdge.Step();
      Span(m, longEdge.Minor(), longEdge.H(), lastEdge.Minor(), lastEdge.H());
    }
  }

 private:
  // The cell index of a coordinate (relative to the grid's origin); false when it is no number.
  bool Index(double relative, int64_t& index) const {
    double q = relative * mInv;
    if (std::isnan(q)) return false;
    q = std::clamp(q, -kIndexLimit, kIndexLimit);
    index = static_cast<int64_t>(std::trunc(q));
    if (q < 0) --index;
    return true;
  }

  void Span(int64_t major, int64_t m1, float h1, int64_t m2, float h2) {
    if (major < 0) return;
    if (m1 == m2) {
      Write(major, m1, h1);
      Write(major, m1, h2);
      return;
    }
    if (m2 < m1) {
      std::swap(m1, m2);
      std::swap(h1, h2);
    }
    const float dh = (h2 - h1) / static_cast<float>(m2 - m1);
    int64_t k = m1;
    float h = h1;
    if (k < -kSlack) {
      // Far below the grid: no cell there is written; step over them at once.
      h = h1 + static_cast<float>(-k) * dh;
      k = 0;
    }
    for (; k <= m2 && k < mMinorLimit; ++k, h += dh) Write(major, k, h);
  }

  void Write(int64_t major, int64_t minor, float h) {
    const int64_t i = mAlongI ? major : minor;
    const int64_t j = mAlongI ? minor : major;
    if (i < 0 || j < 0 || i >= mGrid.Rows() || j >= mGrid.Columns()) return;
    const float q = h / mUnit;
    if (std::isnan(q)) return;
    const int v = q <= float(kLowestHeight) ? kLowestHeight
                  : q >= float(kHighestHeight) ? kHighestHeight
                                                : static_cast<int>(std::trunc(q));
    int& cell = mGrid(static_cast<int>(i), static_cast<int>(j));
    if (v > cell) cell = v;
  }

  CALGrid<int>& mGrid;
  float mUnit;
  float mX0;
  float mY0;
  double mInv;
  bool mAlongI = false;
  int64_t mMajorLimit = 0;
  int64_t mMinorLimit = 0;
};

bool IsHorizontal(const CALTriangle& t) {
  CALVec3d<double> n = t.Cross();
  n.Normalize();
  return n.x * n.x + n.y * n.y < 0.00001;
}

}  // namespace

void CALPrjTriangulation::CalcZBufferForSrfTypeAndHorizMode(int selector, int mode, CALGrid<int>& grid) const {
  grid.Fill(kEmptyHeight);
  CTriangleDrawer drawer(grid);
  for (const CALTriangle* t : mTriangles) {
    if (!MatchSrfType(t->SrfType(), selector)) continue;
    if (mode == 1 && !IsHorizontal(*t)) continue;
    if (mode == 2 && IsHorizontal(*t)) continue;
    drawer.Draw(t->Pos(0), t->Pos(1), t->Pos(2));
  }
}

void CALPrjTriangulation::CalcZBuffer(const CALSrfTypeTable& table, CALGrid<int>& grid) const {
  grid.Fill(kEmptyHeight);
  CTriangleDrawer drawer(grid);
  for (const CALTriangle* t : mTriangles) {
    const int type = t->SrfType();
    CALVec3d<double> shift(0, 0, 0);
    if (type >= 0 && type < CALSrfTypeTable::kNumTypes) shift = CALVec3d<double>(table.Translation(type));
    drawer.Draw(t->Pos(0) + shift, t->Pos(1) + shift, t->Pos(2) + shift);
  }
}

void CALPrjTriangulation::CalcZBuffer1(CALGrid<int>& grid) const {
  grid.Fill(kEmptyHeight);
  CALScanInsideTriangle2Grid inside(false, grid);
  for (const CALTriangle* t : mTriangles) inside.ScanTriangle(t->Pos(0), t->Pos(1), t->Pos(2));
  grid.Dilate();
  CALScanTriangleEdges2Grid edges(false, grid);
  for (const CALTriangle* t : mTriangles) edges.ScanTriangle(t->Pos(0), t->Pos(1), t->Pos(2));
}

void CALPrjTriangulation::ListPartHorizontalIds(int tolU, float unit, CALVector<int>& ids, CALVector<int>* offsets,
                                                CALVector<CALVec2d<int>>* levels) const {
  const float inverse = 1.0f / unit;
  for (const CALTriangle::SFaceInfo& info : mFaceInfos) {
    const int type = info.mSrfType;
    if (!NALSrfType::InPartFamily(type)) continue;
    const int offU = mSrfTypeTable ? static_cast<int>(std::trunc(mSrfTypeTable->Offset(type) * inverse)) : 0;
    int64_t lo = 2147483647;
    int64_t hi = -2147483647;
    bool any = false;
    for (const CALTriangle* t : mTriangles) {
      if (t->mFaceInfo != &info) continue;
      any = true;
      const double zMin = std::min({t->Pos(0).z, t->Pos(1).z, t->Pos(2).z});
      const double zMax = std::max({t->Pos(0).z, t->Pos(1).z, t->Pos(2).z});
      lo = std::min<int64_t>(lo, static_cast<int64_t>(std::trunc(std::clamp(zMin / unit, -2e9, 2e9))));
      hi = std::max<int64_t>(hi, static_cast<int64_t>(std::trunc(std::clamp(zMax / unit, -2e9, 2e9))));
      if (hi - lo > tolU) break;
    }
    if (!any || hi - lo > tolU) continue;
    ids.PushBack(info.mSrfID);
    if (levels) levels->PushBack(CALVec2d<int>(static_cast<int>(hi), static_cast<int>(lo)));
    if (offsets) offsets->PushBack(offU);
  }
}

void CALPrjTriangulation::GetListOfPartHorizontalIds(float tol, float unit, CALVector<int>& ids,
                                                     CALVector<int>& offsets, CALVector<CALVec2d<int>>& levels) const {
  const float inverse = 1.0f / unit;
  ListPartHorizontalIds(static_cast<int>(std::trunc(inverse * tol)), unit, ids, &offsets, &levels);
}

void CALPrjTriangulation::GetListOfPartHorizontalIds(float tol, float unit, CALVector<int>& ids) const {
  ListPartHorizontalIds(static_cast<int>(std::trunc(tol / unit)), unit, ids, nullptr, nullptr);
}

void CALPrjTriangulation::RemoveIdenticalHeights(CALVector<CALVec2d<int>>& levels, int tolerance) {
  if (levels.Count() < 2) return;
  int kept = 1;
  for (int k = 1; k < levels.Count(); ++k) {
    CALVec2d<int>& last = levels[kept - 1];
    const CALVec2d<int> level = levels[k];
    if (int64_t(level.x) < int64_t(last.x) - tolerance) {
      levels[kept++] = level;
    } else {
      last.y = std::min(last.y, level.y);
    }
  }
  levels.Resize(kept);
}

void CALPrjTriangulation::CalcPartHorizontalPlanesZBuffer(float tol, CALGrid<int>& grid,
                                                          CALVector<CALVec2d<int>>& levels) const {
  grid.Fill(kEmptyHeight);
  const float u = grid.ZUnit();
  CALVector<int> ids;
  CALVector<int> offsets;
  GetListOfPartHorizontalIds(tol, u, ids, offsets, levels);
  CTriangleDrawer drawer(grid);
  for (const CALTriangle* t : mTriangles) {
    if (!t->mFaceInfo) continue;
    const int* found = std::find(ids.begin(), ids.end(), t->mFaceInfo->mSrfID);
    if (found == ids.end()) continue;
    const double raise = double(offsets[static_cast<int>(found - ids.begin())]) * double(u);
    const CALVec3d<double> shift(0, 0, raise);
    drawer.Draw(t->Pos(0) + shift, t->Pos(1) + shift, t->Pos(2) + shift);
  }
  for (int k = 0; k < levels.Count(); ++k) {
    levels[k].x += offsets[k];
    levels[k].y += offsets[k];
  }
  std::stable_sort(levels.begin(), levels.end(),
                   [](const CALVec2d<int>& a, const CALVec2d<int>& b) { return a.x > b.x; });
  RemoveIdenticalHeights(levels, static_cast<int>(std::trunc(tol / u)));
}
