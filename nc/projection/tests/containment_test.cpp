// The general containment and its four region bodies: sharing and copy on write, the empty
// operand rules, conversions, offsets, queries, and the named cases of each body.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "nc/projection/containment/cloned_2d_region.h"
#include "nc/projection/containment/cloned_bool_grid.h"
#include "nc/projection/containment/cloned_multi_region.h"
#include "nc/projection/containment/cloned_poly_region.h"
#include "nc/projection/containment/general_containment.h"

namespace {

using NALContainment::eBoolGrid;
using NALContainment::eInside;
using NALContainment::eMultiRegion;
using NALContainment::eOnBoundary;
using NALContainment::eOutside;
using NALContainment::ePolyRegion;
using NALContainment::eRegion2D;
using GC = CALGeneralContainment;
using P2 = CALVec2d<float>;

CALClosedPoly2D Rect(float x0, float y0, float x1, float y1, bool ccw = true) {
  CALClosedPoly2D p;
  if (ccw) {
    p.AddPoint({x0, y0});
    p.AddPoint({x1, y0});
    p.AddPoint({x1, y1});
    p.AddPoint({x0, y1});
  } else {
    p.AddPoint({x0, y0});
    p.AddPoint({x0, y1});
    p.AddPoint({x1, y1});
    p.AddPoint({x1, y0});
  }
  p.FinishInput();
  return p;
}

GC Region(NALContainment::ERegionType type, const std::vector<CALClosedPoly2D>& polygons, bool invert = false) {
  GC h(type, invert);
  for (const CALClosedPoly2D& p : polygons) h.AddPolygon(p, 0.001);
  return h;
}

GC Poly(const std::vector<CALClosedPoly2D>& polygons, bool invert = false) {
  return Region(ePolyRegion, polygons, invert);
}

GC TwoD(const std::vector<CALClosedPoly2D>& polygons, bool invert = false) {
  return Region(eRegion2D, polygons, invert);
}

// A grid of unit cells at origin with the listed cells set.
GC Grid(int rows, int columns, const std::vector<std::pair<int, int>>& set, CALVec2d<int> origin = {0, 0},
        float unit = 1.0f) {
  CALBoolMat cells(rows, columns, false);
  for (const auto& [i, j] : set) cells.Set(i, j, true);
  return GC(eBoolGrid, cells, origin, unit);
}

GC Expression(const std::vector<std::pair<GC, CALPolyRegion::eOpType>>& operands) {
  GC h(eMultiRegion);
  for (const auto& [region, op] : operands) h.AddRegion(region, op);
  return h;
}

int SetCells(const GC& h) {
  const CALBoolGrid* g = h.GetBoolGrid();
  return g ? g->Count() : -1;
}

// --- the handle

TEST(GeneralContainmentTest, DefaultHandle) {
  const GC h;
  EXPECT_EQ(h.PointLocation({1, 2}), eOutside);
  EXPECT_TRUE(h.IsEmptyRegion());
  EXPECT_EQ(h.Area(), 0.0);
  EXPECT_EQ(h.Box(), CALBox2d<float>(0, 0, 0, 0));
  EXPECT_EQ(h.RegionType(), 0);
  EXPECT_TRUE(h.Preprocessed());
  EXPECT_FALSE(h.IsInvert());
  EXPECT_FALSE(h.IsPointCloserThan({0, 0}, 100));
  bool inside = true;
  P2 point;
  EXPECT_EQ(h.IntersectSegment({0, 0}, {1, 1}, inside, point), 0);
  EXPECT_EQ(h.NumOfPolygons(), 0);
  EXPECT_EQ(h.GetPolyRegion(), nullptr);
  EXPECT_EQ(h.GetRegion2d(), nullptr);
  EXPECT_EQ(h.GetBoolGrid(), nullptr);
  EXPECT_EQ(h.Region2D(true, false, 1).RegionType(), eRegion2D);
  EXPECT_TRUE(h.Region2D(true, false, 1).IsInvert());
  EXPECT_EQ(h.PolyRegion(false, false, true).RegionType(), ePolyRegion);
  EXPECT_EQ(h.BoolGrid(1).RegionType(), eBoolGrid);
  EXPECT_EQ(h.GetOffset(1, 0.01f).PBody(), nullptr);
  GC changed;
  changed.AddPolygon(Rect(0, 0, 1, 1), 0.001);
  changed.InvertRegion();
  EXPECT_EQ(changed.PBody(), nullptr);
  EXPECT_TRUE(changed.SetOrientationByTopology());
}

TEST(GeneralContainmentTest, CopyOnWrite) {
  // Each kind of body with a change that copies it first.
  struct SCase {
    const char* name;
    std::function<GC()> make;
    std::function<void(GC&)> change;
  };
  const SCase cases[] = {
      {"polygon region", [] { return Poly({Rect(0, 0, 4, 4)}); },
       [](GC& h) { h.AddPolygon(Rect(10, 10, 12, 12), 0.001); }},
      {"two-dimensional region", [] { return TwoD({Rect(0, 0, 4, 4)}); },
       [](GC& h) { h.AddPolygon(Rect(10, 10, 12, 12), 0.001); }},
      {"boolean grid", [] { return Grid(20, 20, {{1, 1}}); }, [](GC& h) { h.GetBoolGrid()->Set(11, 11, true); }},
      {"expression", [] { return Expression({{Poly({Rect(0, 0, 4, 4)}), CALPolyRegion::eUnion}}); },
       [](GC& h) { h.AddRegion(Poly({Rect(10, 10, 12, 12)}), CALPolyRegion::eUnion); }},
  };
  for (const SCase& c : cases) {
    GC a = c.make();
    GC b = a;
    ASSERT_EQ(a.PBody(), b.PBody()) << c.name;
    EXPECT_EQ(a.PBody()->RefCount(), 2) << c.name;
    const NALContainment::EPointLocation before = a.PointLocation({11.5f, 11.5f});
    c.change(b);
    EXPECT_NE(a.PBody(), b.PBody()) << c.name;
    EXPECT_EQ(a.PBody()->RefCount(), 1) << c.name;
    EXPECT_EQ(b.PBody()->RefCount(), 1) << c.name;
    EXPECT_EQ(before, eOutside) << c.name;
    EXPECT_EQ(a.PointLocation({11.5f, 11.5f}), eOutside) << c.name;
    EXPECT_EQ(b.PointLocation({11.5f, 11.5f}), eInside) << c.name;
  }
  // Areas of the exact kinds.
  GC a = Poly({Rect(0, 0, 4, 4)});
  GC b = a;
  b.AddPolygon(Rect(10, 10, 12, 12), 0.001);
  EXPECT_DOUBLE_EQ(a.Area(), 16.0);
  EXPECT_DOUBLE_EQ(b.Area(), 20.0);
  // The last holder of a body deletes it; a body held by one handle changes in place.
  GC c = Poly({Rect(0, 0, 1, 1)});
  CALClonedBase* body = c.PBody();
  c.AddPolygon(Rect(5, 5, 6, 6), 0.001);
  EXPECT_EQ(c.PBody(), body);
  GC d = c.NewInstance();
  EXPECT_NE(d.PBody(), c.PBody());
  EXPECT_DOUBLE_EQ(d.Area(), 2.0);
}

TEST(GeneralContainmentTest, EmptyOperandsShareBodies) {
  const GC square = Poly({Rect(0, 0, 4, 4)});
  const GC grid = Grid(4, 4, {{1, 1}});
  const GC empties[] = {GC(), Poly({}), TwoD({}), Grid(3, 3, {}), GC(eBoolGrid)};
  for (const GC& empty : empties) {
    for (const GC* full : {&square, &grid}) {
      EXPECT_EQ((empty + *full).PBody(), full->PBody());
      EXPECT_EQ((*full + empty).PBody(), full->PBody());
      EXPECT_EQ((empty - *full).PBody(), empty.PBody());
      EXPECT_EQ((*full - empty).PBody(), full->PBody());
      EXPECT_EQ((empty * *full).PBody(), empty.PBody());
      EXPECT_EQ((*full * empty).PBody(), empty.PBody());
    }
  }
  // The assignment forms.
  GC a = square;
  a += GC();
  EXPECT_EQ(a.PBody(), square.PBody());
  a *= Poly({});
  EXPECT_EQ(a.RegionType(), ePolyRegion);
  EXPECT_TRUE(a.IsEmptyRegion());
}

TEST(GeneralContainmentTest, OffsetBelow1e8SharesTheBody) {
  for (const GC& h : {Poly({Rect(0, 0, 4, 4)}), TwoD({Rect(0, 0, 4, 4)}), Grid(4, 4, {{1, 1}})}) {
    EXPECT_EQ(h.GetOffset(0, 0.01f).PBody(), h.PBody());
    EXPECT_EQ(h.GetOffset(5e-9f, 0.01f).PBody(), h.PBody());
    EXPECT_EQ(h.GetOffset(-5e-9f, 0.005f, 0.01f).PBody(), h.PBody());
    EXPECT_NE(h.GetOffset(1e-3f, 0.01f).PBody(), h.PBody());
  }
}

TEST(GeneralContainmentTest, IsOverlapped) {
  struct SCase {
    const char* name;
    GC a, b;
    bool overlapped;
  };
  const SCase cases[] = {
      {"disjoint squares", TwoD({Rect(0, 0, 1, 1)}), TwoD({Rect(3, 0, 4, 1)}), false},
      {"square inside (step 3)", TwoD({Rect(1, 1, 2, 2)}), TwoD({Rect(0, 0, 4, 4)}), true},
      {"square around (step 4)", TwoD({Rect(0, 0, 4, 4)}), TwoD({Rect(1, 1, 2, 2)}), true},
      {"crossing rectangles (step 5)", TwoD({Rect(0, 1, 4, 2)}), TwoD({Rect(1, 0, 2, 4)}), true},
      {"polygon regions", Poly({Rect(0, 0, 4, 4)}), Poly({Rect(1, 1, 2, 2)}), false},
      {"grid", Grid(4, 4, {{1, 1}}), TwoD({Rect(0, 0, 4, 4)}), false},
      {"no polygons", TwoD({}, true), TwoD({Rect(0, 0, 4, 4)}), false},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(c.a.IsOverlapped(c.b), c.overlapped) << c.name;
    EXPECT_EQ(c.b.IsOverlapped(c.a), c.overlapped) << c.name;
  }
}

TEST(GeneralContainmentTest, IsEmptyRegion) {
  GC unevaluated = Expression({{Poly({Rect(0, 0, 4, 4)}), CALPolyRegion::eUnion}});
  struct SCase {
    const char* name;
    GC h;
    bool empty;
  };
  const SCase cases[] = {
      {"two-dimensional, nothing", TwoD({}), true},
      {"two-dimensional, inverted without polygons", TwoD({}, true), false},
      {"two-dimensional square", TwoD({Rect(0, 0, 1, 1)}), false},
      {"polygon region, inverted without polygons", Poly({}, true), false},
      {"polygon region square", Poly({Rect(0, 0, 1, 1)}), false},
      {"grid with set cells", Grid(4, 4, {{1, 1}}), true},
      {"grid without raster", GC(eBoolGrid), true},
      {"unevaluated expression", unevaluated, true},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.h.IsEmptyRegion(), c.empty) << c.name;
  // The grid's body is not empty though, and the expression's area is evaluated.
  EXPECT_FALSE(Grid(4, 4, {{1, 1}}).PBody()->IsEmpty());
  EXPECT_DOUBLE_EQ(unevaluated.Area(), 16.0);
  EXPECT_EQ(unevaluated.RegionType(), eRegion2D);
}

TEST(GeneralContainmentTest, ConstructionAndRegionTypes) {
  const GC invertedGrid(eBoolGrid, true);
  EXPECT_EQ(invertedGrid.RegionType(), eRegion2D);
  EXPECT_TRUE(invertedGrid.IsInvert());
  EXPECT_EQ(invertedGrid.NumOfPolygons(), 0);
  EXPECT_EQ(GC(eMultiRegion, true).RegionType(), eRegion2D);
  EXPECT_EQ(GC(ePolyRegion, true).RegionType(), ePolyRegion);
  EXPECT_TRUE(GC(ePolyRegion, true).IsInvert());

  for (auto type : {eBoolGrid, ePolyRegion, eRegion2D, eMultiRegion}) {
    GC h;
    h.SetRegionType(type, false);
    EXPECT_EQ(h.RegionType(), type);
    EXPECT_EQ(h.PBody()->RefCount(), 1);
  }
  GC h(eRegion2D);
  h.SetRegionType(static_cast<NALContainment::ERegionType>(7), false);
  EXPECT_EQ(h.PBody(), nullptr);
  h.SetRegionType(eRegion2D, true);
  EXPECT_TRUE(h.IsInvert());
  h.Clear();
  EXPECT_EQ(h.PBody(), nullptr);

  const GC filled(eRegion2D, 3, 5, true, {1, 2}, 0.5f);
  EXPECT_EQ(filled.RegionType(), eBoolGrid);
  EXPECT_EQ(SetCells(filled), 15);
  EXPECT_EQ(filled.GetBoolGrid()->Origin(), CALVec2d<int>(1, 2));

  // From a two-dimensional region: a copy; null gives an empty, non-inverted region.
  CALR2dRegion source(true);
  source.AddPolygon(CALBox2d<double>(0, 0, 1, 1), false);
  const GC copied(&source);
  EXPECT_EQ(copied.RegionType(), eRegion2D);
  EXPECT_TRUE(copied.IsInvert());
  EXPECT_EQ(copied.NumOfPolygons(), 1);
  EXPECT_NE(copied.GetRegion2d(), &source);
  const GC none(static_cast<const CALR2dRegion*>(nullptr));
  EXPECT_EQ(none.RegionType(), eRegion2D);
  EXPECT_FALSE(none.IsInvert());
  EXPECT_TRUE(none.IsEmptyRegion());
}

TEST(GeneralContainmentTest, ConstructionFromPolygonRegions) {
  // A plain set: an inverted polygon region with copies of the polygons.
  const CALClosedPoly2D square = Rect(0, 0, 4, 4);
  CALPolyRegion plain(true);
  plain.AddPolygon(square);
  const GC fromPlain(ePolyRegion, &plain, -1);
  EXPECT_EQ(fromPlain.RegionType(), ePolyRegion);
  EXPECT_TRUE(fromPlain.IsInvert());
  EXPECT_EQ(fromPlain.NumOfPolygons(), 1);
  EXPECT_NE(fromPlain.PolygonInterface(0), &square);
  EXPECT_EQ(fromPlain.PointLocation({2, 2}), eOutside);
  EXPECT_EQ(fromPlain.PointLocation({5, 2}), eInside);

  // A compound region: an expression of its operands, nested ones too.
  const CALClosedPoly2D hole = Rect(1, 1, 2, 2);
  const CALClosedPoly2D extra = Rect(10, 10, 11, 11);
  CALPolyRegion outer, cut, more;
  outer.AddPolygon(square);
  cut.AddPolygon(hole);
  more.AddPolygon(extra);
  CALMultiPolyRegion inner;
  inner.AddPolyRegion(&more, CALPolyRegion::eUnion);
  CALMultiPolyRegion compound;
  compound.AddPolyRegion(&outer, CALPolyRegion::eUnion);
  compound.AddPolyRegion(&cut, CALPolyRegion::eSubtraction);
  compound.AddPolyRegion(&inner, CALPolyRegion::eUnion);
  const GC fromCompound(ePolyRegion, &compound, -1);
  ASSERT_EQ(fromCompound.RegionType(), eMultiRegion);
  const auto* expression = static_cast<const CALClonedMultiRegion*>(fromCompound.PBody());
  ASSERT_EQ(expression->NumOfOperands(), 3);
  EXPECT_EQ(expression->Operand(2).RegionType(), eMultiRegion);
  EXPECT_EQ(fromCompound.PointLocation({3, 3}), eInside);
  EXPECT_EQ(fromCompound.PointLocation({1.5f, 1.5f}), eOutside);
  EXPECT_EQ(fromCompound.PointLocation({10.5f, 10.5f}), eInside);
  EXPECT_DOUBLE_EQ(fromCompound.Area(), 16.0 - 1.0 + 1.0);

  const GC fromNull(ePolyRegion, static_cast<const CALPolyRegion*>(nullptr), -1);
  EXPECT_EQ(fromNull.RegionType(), ePolyRegion);
  EXPECT_FALSE(fromNull.IsInvert());
  EXPECT_TRUE(fromNull.IsEmptyRegion());
}

TEST(GeneralContainmentTest, AddPolygonByInterface) {
  GC h = TwoD({});
  h.AddPolygon(static_cast<const CALPolygonInterface*>(nullptr), 0.001);
  const CALClosedPoly2D single = Rect(0, 0, 1, 1);
  h.AddPolygon(static_cast<const CALPolygonInterface*>(&single), 0.001);
  CALClosedPoly2DTemplate<double> twin;
  for (auto p : {CALVec2d<double>(5, 5), CALVec2d<double>(7, 5), CALVec2d<double>(7, 7)}) twin.AddPoint(p);
  twin.FinishInput();
  h.AddPolygon(static_cast<const CALPolygonInterface*>(&twin), 0.001);
  CALPolygon<2, float> open;
  open.AddPoint({0, 0});
  open.AddPoint({9, 0});
  open.AddPoint({9, 9});
  open.FinishInput(false);
  h.AddPolygon(static_cast<const CALPolygonInterface*>(&open), 0.001);
  EXPECT_EQ(h.NumOfPolygons(), 2);
  EXPECT_DOUBLE_EQ(h.Area(), 1.0 + 2.0);
}

TEST(GeneralContainmentTest, IssueChoices) {
  // Inverting a polygon region body without a polygon region toggles nothing, also when the body
  // is shared (its copy has no polygon region either).
  GC bare;
  bare.SetBody(new CALClonedPolyRegion());
  bare.InvertRegion();
  EXPECT_FALSE(bare.IsInvert());
  EXPECT_EQ(bare.PointLocation({0, 0}), eOutside);
  GC shared = bare;
  shared.InvertRegion();
  EXPECT_NE(shared.PBody(), bare.PBody());
  EXPECT_FALSE(shared.IsInvert());
  EXPECT_FALSE(shared.Preprocessed());
  shared.AddPolygon(Rect(0, 0, 1, 1), 0.001);
  EXPECT_EQ(shared.NumOfPolygons(), 0);

  // A grid combined with an operand rasterized at cell size 0 (an inverted region without
  // polygons) treats that operand as empty.
  const GC grid = Grid(4, 4, {{1, 1}, {2, 3}});
  const GC everything = Poly({}, true);
  EXPECT_EQ(everything.BoolGrid(1.0f).GetBoolGrid()->Unit(), 0.0f);
  struct SCase {
    const char* name;
    GC result;
    int cells;
  };
  const SCase cases[] = {
      {"union", grid + everything, 2},
      {"difference", grid - everything, 2},
      {"intersection", grid * everything, 0},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(c.result.RegionType(), eBoolGrid) << c.name;
    EXPECT_EQ(SetCells(c.result), c.cells) << c.name;
    if (c.cells) {
      EXPECT_EQ(c.result.PointLocation({2.5f, 3.5f}), eInside) << c.name;
    }
  }

  // An expression whose first typed operand is a grid starts from a grid without cells and
  // follows the handle's rules for an empty left operand.
  GC unionFirst = Expression({{GC(), CALPolyRegion::eUnion},
                              {grid, CALPolyRegion::eUnion},
                              {Poly({Rect(10, 0, 12, 2)}), CALPolyRegion::eUnion}});
  EXPECT_EQ(unionFirst.Area(), 0.0);  // a grid has no polygon area
  EXPECT_EQ(unionFirst.RegionType(), eBoolGrid);
  EXPECT_EQ(unionFirst.PointLocation({1.5f, 1.5f}), eInside);
  EXPECT_EQ(unionFirst.PointLocation({11, 1}), eInside);
  GC intersectionFirst = Expression({{grid, CALPolyRegion::eIntersection}});
  intersectionFirst.Calc();
  EXPECT_EQ(intersectionFirst.RegionType(), eBoolGrid);
  EXPECT_TRUE(intersectionFirst.PBody()->IsEmpty());
}

// --- the two-dimensional region body

TEST(Cloned2DRegionTest, NamedCases) {
  // Inverted without polygons: not empty.
  EXPECT_FALSE(TwoD({}, true).PBody()->IsEmpty());
  EXPECT_TRUE(TwoD({}).PBody()->IsEmpty());

  // Region2D of the body's own inversion shares it; of the other gives a separate inverted copy.
  const GC square = TwoD({Rect(0, 0, 4, 4)});
  EXPECT_EQ(square.Region2D(false, false, 0.3f).PBody(), square.PBody());
  const GC flipped = square.Region2D(true, false, 0.3f);
  EXPECT_NE(flipped.PBody(), square.PBody());
  EXPECT_TRUE(flipped.IsInvert());
  EXPECT_EQ(flipped.PointLocation({2, 2}), eOutside);
  EXPECT_EQ(flipped.PointLocation({9, 9}), eInside);
  EXPECT_FALSE(square.IsInvert());
  EXPECT_EQ(square.PointLocation({2, 2}), eInside);

  // DeleteSmallRegions at exactly a polygon's area removes it.
  GC pieces = TwoD({Rect(0, 0, 2, 2), Rect(5, 5, 8, 8)}, true);
  pieces.DeleteSmallRegions(4.0f);
  EXPECT_EQ(pieces.NumOfPolygons(), 1);
  EXPECT_TRUE(pieces.IsInvert());
  EXPECT_EQ(pieces.PointLocation({1, 1}), eInside);

  // A square with a clockwise hole.
  EXPECT_DOUBLE_EQ(TwoD({Rect(0, 0, 4, 4), Rect(1, 1, 3, 3, false)}).Area(), 12.0);

  // Point location answers the boundary within 1e-4.
  EXPECT_EQ(square.PointLocation({4.00005f, 2}), eOnBoundary);
  EXPECT_EQ(square.PointLocation({4.001f, 2}), eOutside);
  EXPECT_EQ(square.PointLocation({NAN, 2}), NALContainment::eUnknown);

  // SpaceRegionPolygons keeps the inversion and cuts long edges.
  GC spaced = TwoD({Rect(0, 0, 4, 4)}, true);
  spaced.SpaceRegionPolygons(1.0);
  EXPECT_TRUE(spaced.IsInvert());
  ASSERT_EQ(spaced.NumOfPolygons(), 1);
  EXPECT_EQ(spaced.GetRegion2d()->operator[](0).NumOfVertices(), 16);

  // Connected pieces.
  CALVector<GC> parts;
  TwoD({Rect(0, 0, 1, 1), Rect(3, 3, 4, 4)}).Divide2ConnectedRegions(parts);
  ASSERT_EQ(parts.Count(), 2);
  EXPECT_EQ(parts[0].RegionType(), eRegion2D);
  EXPECT_DOUBLE_EQ(parts[0].Area() + parts[1].Area(), 2.0);
  Poly({Rect(0, 0, 1, 1)}).Divide2ConnectedRegions(parts);
  EXPECT_EQ(parts.Count(), 0);
}

TEST(ContainmentTest, CopyClosedPolies) {
  // The two-dimensional form closes every polygon by repeating its first vertex and finishes it;
  // the polygon region's form repeats it without finishing.
  struct SCase {
    const char* name;
    GC h;
    bool finished;
  };
  const SCase cases[] = {
      {"two-dimensional", TwoD({Rect(0, 0, 1, 1), Rect(3, 3, 4, 4)}), true},
      {"polygon region", Poly({Rect(0, 0, 1, 1), Rect(3, 3, 4, 4)}), false},
  };
  for (const SCase& c : cases) {
    CALVector<CALPolygon<2, float>> polygons;
    polygons.PushBack(CALPolygon<2, float>());
    c.h.CopyClosedPolies(polygons);
    ASSERT_EQ(polygons.Count(), 2) << c.name;
    for (const auto& p : polygons) {
      ASSERT_EQ(p.NumOfVertices(), 5) << c.name;
      EXPECT_EQ(p[4], p[0]) << c.name;
      EXPECT_EQ(p.IsFinished(), c.finished) << c.name;
    }
    CALVector<CALClosedPoly2D> closed;
    c.h.CopyClosedPolies(closed);
    ASSERT_EQ(closed.Count(), 2) << c.name;
    EXPECT_EQ(closed[1].NumOfVertices(), 4) << c.name;
    EXPECT_DOUBLE_EQ(closed[1].Area(), 1.0) << c.name;
  }
  // A grid goes through its traced outlines.
  CALVector<CALClosedPoly2D> outlines;
  Grid(4, 4, {{1, 1}, {1, 2}}).CopyClosedPolies(outlines);
  ASSERT_EQ(outlines.Count(), 1);
  EXPECT_DOUBLE_EQ(outlines[0].Area(), 2.0);
  GC().CopyClosedPolies(outlines);
  EXPECT_EQ(outlines.Count(), 0);
}

TEST(ContainmentTest, OffsetsFollowTheAreaTypes) {
  // Plain bodies grow with positive distances; inverted ones grow their complement area, moving
  // the boundary into the polygons.
  struct SCase {
    const char* name;
    bool inverted;
    float distance;
    P2 point;
    NALContainment::EPointLocation expected;
  };
  const SCase cases[] = {
      {"plain grows", false, 1, {-0.5f, 2}, eInside},
      {"plain grows, round corner", false, 1, {-0.8f, -0.8f}, eOutside},
      {"plain shrinks", false, -1, {0.5f, 2}, eOutside},
      {"plain shrinks, core", false, -1, {2, 2}, eInside},
      {"inverted grows into the square", true, 1, {0.5f, 2}, eInside},
      {"inverted grows, core stays out", true, 1, {2, 2}, eOutside},
      {"inverted shrinks away", true, -1, {-0.5f, 2}, eOutside},
      {"inverted shrinks, far stays in", true, -1, {-3, 2}, eInside},
  };
  for (auto type : {ePolyRegion, eRegion2D}) {
    for (const SCase& c : cases) {
      const GC h = Region(type, {Rect(0, 0, 4, 4)}, c.inverted);
      const GC offset = h.GetOffset(c.distance, 0.002f);
      EXPECT_EQ(offset.RegionType(), type) << c.name;
      EXPECT_EQ(offset.IsInvert(), c.inverted) << c.name;
      EXPECT_EQ(offset.PointLocation(c.point), c.expected) << c.name << " type " << type;
    }
    const GC square = Region(type, {Rect(0, 0, 4, 4)});
    EXPECT_NEAR(square.GetOffset(1, 0.001f).Area(), 16 + 16 + 3.14159265, 0.01);
    EXPECT_NEAR(square.GetOffset(-1, 0.001f).Area(), 4, 1e-6);
    GC moved = square;
    moved.DoOffset(-1, 0.001f);
    EXPECT_NEAR(moved.Area(), 4, 1e-6);
    EXPECT_NEAR(square.Area(), 16, 1e-9);
  }
  // The polygon region's offset is preprocessed, also when empty, and keeps the inversion.
  for (bool inverted : {false, true}) {
    const GC empty = Poly({}, inverted).GetOffset(2, 0.01f);
    EXPECT_EQ(empty.RegionType(), ePolyRegion);
    EXPECT_TRUE(empty.Preprocessed());
    EXPECT_EQ(empty.IsInvert(), inverted);
    EXPECT_EQ(empty.NumOfPolygons(), 0);
    const GC emptyTwoD = TwoD({}, inverted).GetOffset(2, 0.01f);
    EXPECT_EQ(emptyTwoD.IsInvert(), inverted);
    EXPECT_EQ(emptyTwoD.NumOfPolygons(), 0);
  }
}

TEST(ContainmentTest, SegmentsAndDistances) {
  struct SCase {
    const char* name;
    GC h;
    bool startsInside;
  };
  const SCase cases[] = {
      {"polygon region", Poly({Rect(0, 0, 4, 4)}), true},
      {"two-dimensional", TwoD({Rect(0, 0, 4, 4)}), true},
      // An inverted body's start flag describes its own area, not the complement's.
      {"two-dimensional, inverted", TwoD({Rect(0, 0, 4, 4)}, true), false},
      {"polygon region, inverted", Poly({Rect(0, 0, 4, 4)}, true), false},
      {"grid", Grid(4, 4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2},
                          {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}}),
       true},
      {"expression", Expression({{TwoD({Rect(0, 0, 4, 4)}, true), CALPolyRegion::eUnion}}), false},
  };
  for (const SCase& c : cases) {
    bool inside = !c.startsInside;
    P2 point(-1, -1);
    EXPECT_EQ(c.h.IntersectSegment({2, 2}, {6, 2}, inside, point), 1) << c.name;
    EXPECT_EQ(inside, c.startsInside) << c.name;
    EXPECT_NEAR(point.x, 4, 1e-5) << c.name;
    EXPECT_NEAR(point.y, 2, 1e-5) << c.name;

    // The nearest polygon stays valid after the question (the sanitizer would see a freed one).
    const CALClosedPoly2D* polygon = nullptr;
    int index = -1;
    EXPECT_TRUE(c.h.IsPointCloserThan({2, 3.9f}, 0.2f, polygon, index)) << c.name;
    ASSERT_NE(polygon, nullptr) << c.name;
    EXPECT_EQ(polygon->NumOfVertices(), 4) << c.name;
    EXPECT_GE(index, 0) << c.name;
    EXPECT_FALSE(c.h.IsPointCloserThan({2, 2}, 0.5f)) << c.name;
    EXPECT_TRUE(c.h.IsPointCloserThan({2, 2}, 2.5f)) << c.name;
  }
}

// --- the polygon region body

TEST(ClonedPolyRegionTest, NamedCases) {
  // Without a polygon region: outside everywhere, not prepared, nothing added.
  GC bare;
  bare.SetBody(new CALClonedPolyRegion());
  EXPECT_EQ(bare.PointLocation({0, 0}), eOutside);
  EXPECT_FALSE(bare.Preprocessed());
  EXPECT_EQ(bare.GetPolyRegion(), nullptr);
  EXPECT_EQ(bare.Box(), CALBox2d<float>(0, 0, 0, 0));
  EXPECT_EQ(bare.Region2D(false, false, 1).RegionType(), eRegion2D);
  EXPECT_FALSE(bare.Region2D(true, false, 1).IsInvert());

  // The 4 x 4 grid of a unit square at cell 0.5: the cells whose lower-left corners lie inside or
  // on the square are set.
  const GC unit = Poly({Rect(0, 0, 1, 1)});
  const GC grid = unit.BoolGrid(0.5f);
  const CALBoolGrid* g = grid.GetBoolGrid();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Origin(), CALVec2d<int>(0, 0));
  EXPECT_EQ(g->Rows(), 4);
  EXPECT_EQ(g->Columns(), 4);
  EXPECT_EQ(g->Unit(), 0.5f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(g->Get(i, j), i < 3 && j < 3) << i << "," << j;
  // An empty region rasterizes to an empty grid of cell size 0.
  EXPECT_EQ(Poly({}).BoolGrid(0.5f).GetBoolGrid()->Rows(), 0);
  EXPECT_EQ(Poly({}).BoolGrid(0.5f).GetBoolGrid()->Unit(), 0.0f);

  // PolyRegion of the own inversion shares the body; of the other, the same polygons apart.
  EXPECT_EQ(unit.PolyRegion(false, false, true).PBody(), unit.PBody());
  const GC other = unit.PolyRegion(true, false, true);
  EXPECT_NE(other.PBody(), unit.PBody());
  EXPECT_TRUE(other.IsInvert());
  EXPECT_EQ(other.NumOfPolygons(), 1);
  EXPECT_FALSE(unit.IsInvert());

  // Boxes: counterclockwise or clockwise corners from the minimum.
  GC boxes = Poly({});
  boxes.AddPolygon(CALBox2d<float>(0, 0, 2, 1), false);
  boxes.AddPolygon(CALBox2d<double>(5, 5, 6, 7), true);
  ASSERT_EQ(boxes.NumOfPolygons(), 2);
  const auto* cw = static_cast<const CALClosedPoly2D*>(boxes.PolygonInterface(0));
  EXPECT_EQ((*cw)[1], P2(0, 1));
  EXPECT_EQ((*cw)[3], P2(2, 0));
  EXPECT_FALSE(cw->Ccw());
  EXPECT_TRUE(static_cast<const CALClosedPoly2D*>(boxes.PolygonInterface(1))->Ccw());
  EXPECT_DOUBLE_EQ(boxes.Area(), -2.0 + 2.0);
  EXPECT_EQ(boxes.Box(), CALBox2d<float>(0, 0, 6, 7));

  // DeleteSmallRegions replaces the region by an unprepared one that the next query prepares.
  GC small = Poly({Rect(0, 0, 1, 1), Rect(3, 3, 6, 6)}, true);
  small.Preprocess();
  small.DeleteSmallRegions(1.0f);
  EXPECT_FALSE(small.Preprocessed());
  EXPECT_EQ(small.NumOfPolygons(), 1);
  EXPECT_TRUE(small.IsInvert());
  EXPECT_EQ(small.PointLocation({0.5f, 0.5f}), eInside);
  EXPECT_EQ(small.PointLocation({4, 4}), eOutside);
  EXPECT_TRUE(small.Preprocessed());

  // Booleans go through the two-dimensional form.
  const GC sum = unit + Poly({Rect(0.5f, 0, 2, 1)});
  EXPECT_EQ(sum.RegionType(), eRegion2D);
  EXPECT_NEAR(sum.Area(), 2.0, 1e-9);
}

TEST(ClonedPolyRegionTest, InvertedRegionsKeepTheirAreaInTheTwoDimensionalForm) {
  // The two-dimensional form takes the body's inversion once.
  const GC outside = Poly({Rect(0, 0, 4, 4)}, true);
  const GC converted = outside.Region2D(true, false, 0.3f);
  EXPECT_EQ(converted.RegionType(), eRegion2D);
  EXPECT_TRUE(converted.IsInvert());
  EXPECT_EQ(converted.PointLocation({2, 2}), eOutside);
  EXPECT_EQ(converted.PointLocation({9, 9}), eInside);
  // So booleans with an inverted polygon region see its area on either side.
  const GC frame = TwoD({Rect(-2, -2, 6, 6)}) * outside;
  EXPECT_NEAR(frame.Area(), 64 - 16, 1e-9);
  EXPECT_EQ(frame.PointLocation({-1, 2}), eInside);
  EXPECT_EQ(frame.PointLocation({2, 2}), eOutside);
  const GC same = outside * TwoD({Rect(-2, -2, 6, 6)});
  EXPECT_EQ(same.PointLocation({-1, 2}), eInside);
  EXPECT_EQ(same.PointLocation({2, 2}), eOutside);
  EXPECT_EQ(same.PointLocation({9, 2}), eOutside);

  // An inverted region without polygons covers the plane, and stays so in the other form.
  const GC everything = Poly({}, true);
  EXPECT_TRUE(everything.Region2D(true, false, 0.3f).IsInvert());
  const GC cut = everything - Poly({Rect(0, 0, 1, 1)});
  EXPECT_EQ(cut.PointLocation({0.5f, 0.5f}), eOutside);
  EXPECT_EQ(cut.PointLocation({5, 5}), eInside);

  // Crossing polygons (a bow tie) cannot be oriented by nesting: the form goes through a raster,
  // and an inverted body keeps its area there too.
  CALClosedPoly2D bowTie;
  for (P2 p : {P2(0, 0), P2(4, 4), P2(4, 0), P2(0, 4)}) bowTie.AddPoint(p);
  bowTie.FinishInput();
  for (bool inverted : {false, true}) {
    const GC tie = Poly({bowTie}, inverted);
    const GC raster = tie.Region2D(inverted, false, 0.05f);
    EXPECT_EQ(raster.RegionType(), eRegion2D);
    EXPECT_EQ(raster.IsInvert(), inverted);
    for (P2 p : {P2(0.5f, 2), P2(2, 0.5f), P2(3.5f, 2), P2(2, 3.5f), P2(9, 9)}) {
      EXPECT_EQ(raster.PointLocation(p), tie.PointLocation(p)) << inverted << " " << p.x << "," << p.y;
    }
  }
}

// --- the boolean grid body

TEST(ClonedBoolGridTest, TheGridAndItsCells) {
  // The raster type the body keeps.
  CALBoolGrid g(3, 40, false, {2, -1}, 0.5f);
  EXPECT_EQ(g.WordsPerRow(), 40 / 32 + 1);
  EXPECT_FLOAT_EQ(g.UnitZ(), 0.00001f);
  CALBoolGrid like;
  like.ResetLike(g);
  EXPECT_TRUE(like.IsSameGrid(g));
  like.SetOrigin({2, 0});
  EXPECT_FALSE(like.IsSameGrid(g));
  like.Reset(2, 2, 1.0f, {0, 0}, true);
  EXPECT_EQ(like.Count(), 4);
  like.Swap(g);
  EXPECT_EQ(like.Rows(), 3);
  EXPECT_EQ(like.Origin(), CALVec2d<int>(2, -1));
  EXPECT_EQ(g.Unit(), 1.0f);

  // Truncation toward zero: x = -0.25 lies in row 0.
  const GC unit = Grid(2, 2, {{0, 0}});
  EXPECT_EQ(unit.PointLocation({-0.25f, 0.5f}), eInside);
  EXPECT_EQ(unit.PointLocation({-1.25f, 0.5f}), eOutside);
  EXPECT_EQ(unit.PointLocation({0.5f, 1.5f}), eOutside);
  EXPECT_EQ(unit.PointLocation({2.5f, 0.5f}), eOutside);
  EXPECT_EQ(unit.PointLocation({1e30f, 0.5f}), eOutside);
  EXPECT_EQ(unit.PointLocation({NAN, 0.5f}), eOutside);
  EXPECT_EQ(GC(eBoolGrid).PointLocation({0, 0}), eOutside);

  // The box spans the lower-left corners of the first and the last cell.
  EXPECT_EQ(GC(eBoolGrid, 3, 4, false, {2, -1}, 0.5f).Box(), CALBox2d<float>(1.0f, -0.5f, 2.0f, 1.0f));
  EXPECT_EQ(GC(eBoolGrid).Box(), CALBox2d<float>(0, 0, 0, 0));

  // Inverting flips every cell; clearing frees them; a clone copies them.
  GC flip = Grid(3, 3, {{1, 1}});
  GC kept = flip;
  flip.InvertRegion();
  EXPECT_EQ(SetCells(flip), 8);
  EXPECT_EQ(SetCells(kept), 1);
  EXPECT_FALSE(flip.IsInvert());
  flip.PBody()->Clear();
  EXPECT_EQ(flip.GetBoolGrid()->Rows(), 0);
  EXPECT_TRUE(flip.PBody()->IsEmpty());
}

TEST(ClonedBoolGridTest, CombiningUnitsAndExtents) {
  // Units 1.0 and 1.0005 combine index by index at 1.0.
  const GC a = Grid(4, 4, {{0, 0}});
  const GC close = Grid(4, 4, {{3, 3}}, {0, 0}, 1.0005f);
  const GC both = a + close;
  EXPECT_EQ(both.GetBoolGrid()->Unit(), 1.0f);
  EXPECT_EQ(SetCells(both), 2);
  EXPECT_TRUE(both.GetBoolGrid()->Get(3, 3));

  // Units 1.0 and 2.0: the unit-2 grid is re-sampled to 1.0 first, covering its whole extent.
  const GC coarse = Grid(2, 3, {{0, 0}, {1, 2}}, {1, 1}, 2.0f);  // cells [2,4)x[2,4) and [4,6)x[6,8)
  for (const GC& sum : {a + coarse, coarse + a}) {
    EXPECT_EQ(sum.GetBoolGrid()->Unit(), 1.0f);
    EXPECT_EQ(SetCells(sum), 1 + 8);
    for (P2 p : {P2(2.5f, 2.5f), P2(3.5f, 3.5f), P2(4.5f, 6.5f), P2(5.5f, 7.5f), P2(0.5f, 0.5f)}) {
      EXPECT_EQ(sum.PointLocation(p), eInside) << p.x << "," << p.y;
    }
    EXPECT_EQ(sum.PointLocation({4.5f, 2.5f}), eOutside);
  }
  // Re-sampling on its own: the same area at the new cell size, this body unchanged.
  const GC fine = coarse.BoolGrid(0.5f);
  EXPECT_EQ(SetCells(fine), 2 * 16);
  EXPECT_EQ(fine.GetBoolGrid()->Origin(), CALVec2d<int>(4, 4));
  EXPECT_EQ(coarse.BoolGrid(2.0f).PBody(), coarse.PBody());
  EXPECT_EQ(SetCells(coarse), 2);

  // Subtracting a grid without set cells returns the left operand; subtracting one whose only
  // set cell lies outside the left grid gives a grid over both extents with the left's cells.
  EXPECT_EQ((a - Grid(4, 4, {})).PBody(), a.PBody());
  const GC far = Grid(2, 2, {{1, 1}}, {10, -5});
  const GC diff = a - far;
  const CALBoolGrid* d = diff.GetBoolGrid();
  EXPECT_EQ(d->Origin(), CALVec2d<int>(0, -5));
  EXPECT_GE(d->Rows(), 12);
  EXPECT_GE(d->Columns(), 9);
  EXPECT_EQ(d->Count(), 1);
  EXPECT_EQ(diff.PointLocation({0.5f, 0.5f}), eInside);
  EXPECT_EQ((a * far).GetBoolGrid()->Count(), 0);

  // A polygon operand is rasterized at the grid's cell size.
  const GC withSquare = Grid(6, 6, {{0, 0}}, {0, 0}, 0.5f) + Poly({Rect(0.9f, 0.9f, 2.1f, 2.1f)});
  EXPECT_EQ(withSquare.RegionType(), eBoolGrid);
  EXPECT_EQ(SetCells(withSquare), 1 + 9);  // corners 1.0, 1.5 and 2.0 in each direction
  EXPECT_EQ(withSquare.PointLocation({1.2f, 1.2f}), eInside);
}

TEST(ClonedBoolGridTest, OffsetsByWholeCells) {
  const GC one = Grid(9, 9, {{4, 4}});
  struct SCase {
    float distance;
    int cells;
  };
  const SCase cases[] = {{2.5f, 25}, {1.0f, 9}, {0.5f, 1}, {-0.5f, 1}, {0.0f, 1}};
  for (const SCase& c : cases) {
    const GC offset = one.GetOffset(c.distance, 0.01f);
    EXPECT_EQ(SetCells(offset), c.cells) << c.distance;
    EXPECT_EQ(offset.GetBoolGrid()->Origin(), one.GetBoolGrid()->Origin());
  }
  EXPECT_EQ(SetCells(one), 1);
  // A negative distance shrinks by as many whole cells.
  const GC block = Grid(9, 9, {{3, 3}, {3, 4}, {3, 5}, {4, 3}, {4, 4}, {4, 5}, {5, 3}, {5, 4}, {5, 5}});
  EXPECT_EQ(SetCells(block.GetOffset(-1.5f, 0.01f)), 1);
  EXPECT_EQ(SetCells(block.GetOffset(-2.0f, 0.01f)), 0);
  // Without a raster: an empty grid region.
  EXPECT_EQ(GC(eBoolGrid).GetOffset(2, 0.01f).RegionType(), eBoolGrid);
  EXPECT_EQ(GC(eBoolGrid).GetOffset(2, 0.01f).GetBoolGrid(), nullptr);
}

TEST(ClonedBoolGridTest, TracedOutlines) {
  // A ring of cells (3 x 3 minus the centre) and a lone cell, at unit 0.5 and origin (2, 1).
  const GC ring = Grid(6, 6, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {4, 4}}, {2, 1}, 0.5f);
  const GC outlines = ring.Region2D(false, false, -1);
  EXPECT_EQ(outlines.RegionType(), eRegion2D);
  EXPECT_FALSE(outlines.IsInvert());
  EXPECT_EQ(outlines.NumOfPolygons(), 3);
  EXPECT_NEAR(outlines.Area(), 9 * 0.25, 1e-9);
  const CALBoolGrid& g = *ring.GetBoolGrid();
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      const P2 centre((2 + i + 0.5f) * 0.5f, (1 + j + 0.5f) * 0.5f);
      EXPECT_EQ(outlines.PointLocation(centre), g.Get(i, j) ? eInside : eOutside) << i << "," << j;
    }
  }
  // The inverted form bounds the clear cells and everything outside.
  const GC complement = ring.PolyRegion(true, false, true);
  EXPECT_TRUE(complement.IsInvert());
  EXPECT_TRUE(complement.Preprocessed());
  EXPECT_EQ(complement.PointLocation({(2 + 1.5f) * 0.5f, (1 + 1.5f) * 0.5f}), eInside);
  EXPECT_EQ(complement.PointLocation({(2 + 0.5f) * 0.5f, (1 + 0.5f) * 0.5f}), eOutside);
  EXPECT_EQ(complement.PointLocation({-50, -50}), eInside);

  // Smoothed outlines stay within half a cell of the staircase: a diagonal band of cells.
  std::vector<std::pair<int, int>> band;
  for (int i = 0; i < 30; ++i)
    for (int j = std::max(0, i - 2); j <= std::min(39, i + 2); ++j) band.push_back({i, j});
  const GC stairs = Grid(30, 40, band, {0, 0}, 1.0f);
  const GC raw = stairs.PolyRegion(false, false, true);
  const GC smooth = stairs.PolyRegion(false, true, true);
  ASSERT_EQ(smooth.NumOfPolygons(), raw.NumOfPolygons());
  for (int k = 0; k < raw.NumOfPolygons(); ++k) {
    const auto* a = static_cast<const CALClosedPoly2D*>(raw.PolygonInterface(k));
    const auto* b = static_cast<const CALClosedPoly2D*>(smooth.PolygonInterface(k));
    ASSERT_EQ(a->NumOfVertices(), b->NumOfVertices());
    for (int i = 0; i < a->NumOfVertices(); ++i) EXPECT_LE(std::sqrt(((*a)[i] - (*b)[i]).SqLength()), 0.5f + 1e-5f);
  }
  EXPECT_NEAR(smooth.Area(), raw.Area(), 0.1 * raw.Area());

  // Without a raster: empty regions of the asked kind.
  EXPECT_EQ(GC(eBoolGrid).Region2D(false, false, 1).NumOfPolygons(), 0);
  EXPECT_EQ(GC(eBoolGrid).PolyRegion(true, false, true).RegionType(), ePolyRegion);
}

// --- the multi-operand body

TEST(ClonedMultiRegionTest, NamedCases) {
  const GC square = Poly({Rect(0, 0, 4, 4)});
  const GC hole = Poly({Rect(1, 1, 3, 3)});
  const GC patch = Poly({Rect(1.5f, 1.5f, 2.5f, 2.5f)});

  // A subtraction as the first operand is ignored; a union and then a subtraction are kept.
  const GC ignored = Expression({{hole, CALPolyRegion::eSubtraction}});
  EXPECT_EQ(static_cast<const CALClonedMultiRegion*>(ignored.PBody())->NumOfOperands(), 0);
  EXPECT_EQ(ignored.PointLocation({2, 2}), eOutside);
  const GC kept = Expression({{square, CALPolyRegion::eUnion}, {hole, CALPolyRegion::eSubtraction}});
  EXPECT_EQ(static_cast<const CALClonedMultiRegion*>(kept.PBody())->NumOfOperands(), 2);

  // Point location through the expression, without evaluating it.
  const GC patched = Expression(
      {{square, CALPolyRegion::eUnion}, {hole, CALPolyRegion::eSubtraction}, {patch, CALPolyRegion::eUnion}});
  struct SCase {
    const char* name;
    const GC* h;
    P2 point;
    NALContainment::EPointLocation expected;
  };
  const SCase cases[] = {
      {"inside the first and a subtracted operand", &kept, {2, 2}, eOutside},
      {"then inside a later union", &patched, {2, 2}, eInside},
      {"inside the first only", &patched, {0.5f, 0.5f}, eInside},
      {"on the first operand's boundary", &patched, {4, 2}, eOutside},
      {"on a subtracted operand's boundary", &patched, {1, 2}, eInside},
      {"outside everything", &patched, {9, 9}, eOutside},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.h->PointLocation(c.point), c.expected) << c.name;
  EXPECT_EQ(patched.RegionType(), eMultiRegion);
  EXPECT_TRUE(patched.Preprocessed());

  // Evaluating polygon regions gives a two-dimensional region; other handles sharing the
  // expression keep it.
  GC evaluated = patched;
  EXPECT_NEAR(evaluated.Area(), 16 - 4 + 1, 1e-9);
  EXPECT_EQ(evaluated.RegionType(), eRegion2D);
  EXPECT_EQ(patched.RegionType(), eMultiRegion);
  EXPECT_EQ(evaluated.PointLocation({2, 2}), eInside);
  EXPECT_EQ(evaluated.PointLocation({1.2f, 1.2f}), eOutside);

  // An intersection as the first code: evaluation starts empty, point location from the operand.
  const GC intersectionFirst = Expression({{square, CALPolyRegion::eIntersection}});
  EXPECT_EQ(intersectionFirst.PointLocation({2, 2}), eInside);
  GC forced = intersectionFirst;
  forced.Calc();
  EXPECT_EQ(forced.PointLocation({2, 2}), eOutside);
  EXPECT_TRUE(forced.IsEmptyRegion());

  // Unknown codes are kept and play no part.
  GC odd(eMultiRegion);
  odd.AddRegion(square, CALPolyRegion::eUnion);
  odd.AddRegion(hole, static_cast<CALPolyRegion::eOpType>(7));
  EXPECT_EQ(odd.PointLocation({2, 2}), eInside);
  EXPECT_NEAR(odd.Area(), 16, 1e-9);

  // An expression without operands is an empty two-dimensional region.
  GC nothing(eMultiRegion);
  EXPECT_EQ(nothing.PointLocation({0, 0}), eOutside);
  nothing.Calc();
  EXPECT_EQ(nothing.RegionType(), eRegion2D);
  EXPECT_TRUE(nothing.IsEmptyRegion());

  // A clone copies the operands deeply; queries that convert evaluate a copy.
  const GC copy = kept.NewInstance();
  const auto* a = static_cast<const CALClonedMultiRegion*>(kept.PBody());
  const auto* b = static_cast<const CALClonedMultiRegion*>(copy.PBody());
  ASSERT_EQ(b->NumOfOperands(), 2);
  EXPECT_NE(b->Operand(0).PBody(), a->Operand(0).PBody());
  EXPECT_EQ(b->Operation(1), CALPolyRegion::eSubtraction);
  EXPECT_EQ(kept.Region2D(false, false, 0.3f).RegionType(), eRegion2D);
  EXPECT_EQ(kept.BoolGrid(0.5f).RegionType(), eBoolGrid);
  EXPECT_EQ(kept.RegionType(), eMultiRegion);
  EXPECT_TRUE(kept.IsPointCloserThan({2, 2}, 1.1f));
  EXPECT_FALSE(kept.IsPointCloserThan({2, 2}, 0.9f));

  // An expression given itself takes its value before the change.
  GC twice = Expression({{square, CALPolyRegion::eUnion}});
  twice.AddRegion(twice, CALPolyRegion::eUnion);
  ASSERT_EQ(static_cast<const CALClonedMultiRegion*>(twice.PBody())->NumOfOperands(), 2);
  EXPECT_NE(static_cast<const CALClonedMultiRegion*>(twice.PBody())->Operand(1).PBody(), twice.PBody());
  EXPECT_EQ(twice.PointLocation({2, 2}), eInside);
  EXPECT_NEAR(twice.Area(), 16, 1e-9);

  // Clearing empties the expression and lets go of its operands.
  const GC operand = Poly({Rect(0, 0, 1, 1)});
  GC cleared = Expression({{operand, CALPolyRegion::eUnion}});
  EXPECT_EQ(operand.PBody()->RefCount(), 2);
  cleared.PBody()->Clear();
  EXPECT_EQ(operand.PBody()->RefCount(), 1);
}

}  // namespace
