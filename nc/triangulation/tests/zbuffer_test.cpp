#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "nc/triangulation/projection/prj_triangulation.h"

namespace {

using P3 = CALVec3d<double>;
constexpr int kEmpty = -2147483647;

struct STri {
  P3 a, b, c;
  int type;
};

enum EOp { eSelector, eTable, eBuffer1, eHorizontalPlanes, eHorizontalIds3, eHorizontalIds5 };

struct SCase {
  const char* name;
  std::vector<STri> triangles;
  EOp op;
  int selector = -9999;
  int mode = 0;
  float unit = 0.25f;
  float tol = 0.0f;
  CALVec2d<int> origin = {0, 0};
  std::vector<std::tuple<int, int, int>> cells = {};  // row, column, value
  std::vector<CALVec2d<int>> levels = {};
  std::vector<int> ids = {};
};

// Draws the case into an 8 x 8 grid of unit cells and checks the listed cells.
void Draw(const SCase& c) {
  SCOPED_TRACE(c.name);
  CALPrjTriangulation trg;
  CALSrfTypeTable table;
  for (int t = 0; t < 19; ++t)
    if (t != 9) table.AddSurfaceType(t, t == 12 ? 0.5f : 0.0f, true);
  table.SetTranslation(3, CALVec3d<float>(0, 0, 5));
  trg.SetSrfTypeTable(&table);
  int id = 100;
  for (const STri& t : c.triangles) {
    trg.AddFaceInfo(id++, t.type);
    CALVertManager* v = trg.GetVertManager();
    trg.AddTriangle(v->AddVertex(t.a), v->AddVertex(t.b), v->AddVertex(t.c));
  }
  trg.FinishInput();
  CALGrid<int> grid(8, 8, c.origin, 1.0f, c.unit);
  grid.Fill(12345);
  CALVector<CALVec2d<int>> levels;
  CALVector<int> ids;
  CALVector<int> offsets;
  switch (c.op) {
    case eSelector:
      trg.CalcZBufferForSrfTypeAndHorizMode(c.selector, c.mode, grid);
      break;
    case eTable:
      trg.CalcZBuffer(table, grid);
      break;
    case eBuffer1:
      trg.CalcZBuffer1(grid);
      break;
    case eHorizontalPlanes:
      trg.CalcPartHorizontalPlanesZBuffer(c.tol, grid, levels);
      break;
    case eHorizontalIds3:
      trg.GetListOfPartHorizontalIds(c.tol, c.unit, ids);
      break;
    case eHorizontalIds5:
      trg.GetListOfPartHorizontalIds(c.tol, c.unit, ids, offsets, levels);
      break;
  }
  for (const auto& [i, j, value] : c.cells) EXPECT_EQ(grid(i, j), value) << "cell " << i << ", " << j;
  std::vector<CALVec2d<int>> gotLevels(levels.begin(), levels.end());
  EXPECT_EQ(gotLevels, c.levels);
  std::vector<int> gotIds(ids.begin(), ids.end());
  EXPECT_EQ(gotIds, c.ids);
}

TEST(ZBuffer, Cases) {
  const STri floor{{0.5, 0.5, 0}, {4.5, 0.5, 0}, {0.5, 4.5, 0}, 0};
  const STri wall{{6.5, 0.5, 0}, {6.5, 4.5, 0}, {6.5, 0.5, 3}, 0};
  const STri high{{0.5, 0.5, 10}, {7.5, 0.5, 10}, {0.5, 7.5, 10}, 0};
  const std::vector<SCase> cases = {
      {"no triangle", {}, eSelector, -9999, 0, 0.25f, 0, {0, 0}, {{0, 0, kEmpty}, {7, 7, kEmpty}}},
      {"no triangle, table", {}, eTable, -9999, 0, 0.25f, 0, {0, 0}, {{0, 0, kEmpty}, {7, 7, kEmpty}}},
      {"no triangle, scans", {}, eBuffer1, -9999, 0, 0.25f, 0, {0, 0}, {{0, 0, kEmpty}, {7, 7, kEmpty}}},
      {"no triangle, planes", {}, eHorizontalPlanes, -9999, 0, 0.25f, 0.5f, {0, 0}, {{3, 3, kEmpty}}},
      {"z 10 in quarter units", {high}, eSelector, -9999, 0, 0.25f, 0, {0, 0}, {{0, 0, 40}, {3, 3, 40}, {7, 7, kEmpty}}},
      {"z -10.1 truncates toward zero",
       {{{0.5, 0.5, -10.1}, {7.5, 0.5, -10.1}, {0.5, 7.5, -10.1}, 0}},
       eSelector, -9999, 0, 0.25f, 0, {0, 0}, {{0, 0, -40}, {2, 2, -40}}},
      {"the higher triangle wins",
       {{{0.5, 0.5, 1}, {7.5, 0.5, 1}, {0.5, 7.5, 1}, 0}, {{0.5, 0.5, 2}, {3.5, 0.5, 2}, {0.5, 3.5, 2}, 0}},
       eSelector, -9999, 0, 1.0f, 0, {0, 0}, {{1, 1, 2}, {5, 1, 1}}},
      {"partly outside: corners left and below map with the negative rule",
       {{{-2.5, -2.5, 1}, {4.5, -2.5, 1}, {-2.5, 4.5, 1}, 0}},
       eSelector, -9999, 0, 1.0f, 0, {0, 0}, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, kEmpty}, {0, 2, kEmpty}}},
      {"an origin moves the cells",
       {{{0.5, 0.5, 1}, {1.5, 0.5, 1}, {0.5, 1.5, 1}, 0}},
       eSelector, -9999, 0, 1.0f, 0, {-2, -3}, {{2, 3, 1}, {0, 0, kEmpty}}},
      {"thinner than a cell",
       {{{0.2, 0.5, 1}, {7.8, 0.6, 1}, {0.2, 0.55, 1}, 0}},
       eSelector, -9999, 0, 1.0f, 0, {0, 0}, {{0, 0, 1}, {4, 0, 1}, {7, 0, 1}, {4, 1, kEmpty}}},
      {"mode 1: horizontal only", {floor, wall}, eSelector, -9999, 1, 1.0f, 0, {0, 0}, {{1, 1, 0}, {6, 2, kEmpty}}},
      {"mode 2: all but horizontal", {floor, wall}, eSelector, -9999, 2, 1.0f, 0, {0, 0}, {{1, 1, kEmpty}, {6, 2, 1}}},  // 1.5 at the middle of the wall
      {"mode 0: both", {floor, wall}, eSelector, -9999, 0, 1.0f, 0, {0, 0}, {{1, 1, 0}, {6, 0, 3}}},
      {"selector -9990: check types",
       {{{0.5, 0.5, 1}, {2.5, 0.5, 1}, {0.5, 2.5, 1}, 0},
        {{4.5, 4.5, 1}, {6.5, 4.5, 1}, {4.5, 6.5, 1}, 15},
        {{0.5, 4.5, 1}, {2.5, 4.5, 1}, {0.5, 6.5, 1}, 3}},
       eSelector, -9990, 0, 1.0f, 0, {0, 0}, {{0, 0, kEmpty}, {4, 4, 1}, {0, 4, kEmpty}}},
      {"selector -9991: part types",
       {{{0.5, 0.5, 1}, {2.5, 0.5, 1}, {0.5, 2.5, 1}, 18},
        {{4.5, 4.5, 1}, {6.5, 4.5, 1}, {4.5, 6.5, 1}, 15},
        {{0.5, 4.5, 1}, {2.5, 4.5, 1}, {0.5, 6.5, 1}, 3}},
       eSelector, -9991, 0, 1.0f, 0, {0, 0}, {{0, 0, 1}, {4, 4, kEmpty}, {0, 4, kEmpty}}},
      {"translation by surface type",
       {{{0.5, 0.5, 1}, {2.5, 0.5, 1}, {0.5, 2.5, 1}, 3}, {{4.5, 4.5, 1}, {6.5, 4.5, 1}, {4.5, 6.5, 1}, 4}},
       eTable, -9999, 0, 1.0f, 0, {0, 0}, {{0, 0, 6}, {4, 4, 1}}},
      {"scans: interiors grown by one cell, then the edges",
       {{{2.0, 2.0, 1}, {5.0, 2.0, 1}, {2.0, 5.0, 1}, 0}},
       eBuffer1, -9999, 0, 1.0f, 0, {0, 0}, {{2, 2, 1}, {1, 1, 1}, {0, 0, kEmpty}, {6, 6, kEmpty}}},
      {"a part face from 2.0 to 2.5 within 0.5",
       {{{0.5, 0.5, 2.0}, {3.5, 0.5, 2.5}, {0.5, 3.5, 2.2}, 0}},
       eHorizontalIds5, -9999, 0, 0.25f, 0.5f, {0, 0}, {}, {{10, 8}}, {100}},
      {"the same face beyond 0.4", {{{0.5, 0.5, 2.0}, {3.5, 0.5, 2.5}, {0.5, 3.5, 2.2}, 0}}, eHorizontalIds3, -9999, 0,
       0.25f, 0.4f},
      {"check faces are never horizontal part faces",
       {{{0.5, 0.5, 2.0}, {3.5, 0.5, 2.0}, {0.5, 3.5, 2.0}, 1}}, eHorizontalIds3, -9999, 0, 0.25f, 0.5f},
      {"horizontal planes: offsets raise, near levels merge, highest first",
       {{{0.5, 0.5, 1.0}, {2.5, 0.5, 1.0}, {0.5, 2.5, 1.0}, 0},     // levels (4, 4)
        {{4.5, 0.5, 2.0}, {6.5, 0.5, 2.0}, {4.5, 2.5, 2.0}, 12},    // (8, 8) raised by 0.5: (10, 10)
        {{0.5, 4.5, 2.25}, {2.5, 4.5, 2.5}, {0.5, 6.5, 2.5}, 0},    // (10, 9), merged into (10, 9)
        {{4.5, 4.5, 3.0}, {6.5, 4.5, 5.0}, {4.5, 6.5, 3.0}, 0}},    // not horizontal
       eHorizontalPlanes, -9999, 0, 0.25f, 0.25f, {0, 0},
       {{0, 0, 4}, {4, 0, 10}, {0, 4, 9}, {4, 4, kEmpty}}, {{10, 9}, {4, 4}}},
  };
  for (const SCase& c : cases) Draw(c);
}

}  // namespace
