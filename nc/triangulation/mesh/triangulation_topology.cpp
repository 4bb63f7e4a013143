#include "nc/triangulation/mesh/triangulation_topology.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <vector>

namespace {

using CVertex = CALVertManager::CVertex;

// Edge k of a triangle: from vertex (k + 2) mod 3 to vertex k.
CVertex* EdgeStart(const CALTriangle* t, int k) { return t->mVertex[(k + 2) % 3]; }
CVertex* EdgeEnd(const CALTriangle* t, int k) { return t->mVertex[k]; }

// The unit x/y direction of v; left as it is when its x/y length is 0.
CALVec2d<double> UnitXY(const CALVec3d<double>& v) {
  CALVec2d<double> d = v.XY();
  d.Normalize();
  return d;
}

// The outward unit normal of the edge from a to b of a counter-clockwise mesh.
CALVec2d<double> Outward(const CALVec3d<double>& a, const CALVec3d<double>& b) {
  const CALVec2d<double> e = UnitXY(b - a);
  return {e.y, -e.x};
}

struct SEdgeKey {
  const CVertex* lo;
  const CVertex* hi;
  CALTriangle* triangle;
  int edge;
};

}  // namespace

int CALTriangulationTopology::SetNeighbours(const CALTriangulation::CTriangleList& triangles) {
  for (CALTriangle* t : triangles) t->mNeighbour[0] = t->mNeighbour[1] = t->mNeighbour[2] = nullptr;
  if (triangles.Count() < 2) return 0;
  std::vector<SEdgeKey> edges;
  edges.reserve(static_cast<size_t>(triangles.Count()) * 3);
  const std::less<const CVertex*> before;
  for (CALTriangle* t : triangles) {
    for (int k = 0; k < 3; ++k) {
      const CVertex* a = EdgeStart(t, k);
      const CVertex* b = EdgeEnd(t, k);
      edges.push_back(before(a, b) ? SEdgeKey{a, b, t, k} : SEdgeKey{b, a, t, k});
    }
  }
  std::sort(edges.begin(), edges.end(), [&before](const SEdgeKey& x, const SEdgeKey& y) {
    if (x.lo != y.lo) return before(x.lo, y.lo);
    return before(x.hi, y.hi);
  });
  int pairs = 0;
  size_t k = 0;
  while (k + 1 < edges.size()) {
    const SEdgeKey& e = edges[k];
    const SEdgeKey& f = edges[k + 1];
    if (e.lo == f.lo && e.hi == f.hi && EdgeStart(e.triangle, e.edge) == EdgeEnd(f.triangle, f.edge) &&
        EdgeEnd(e.triangle, e.edge) == EdgeStart(f.triangle, f.edge)) {
      e.triangle->mNeighbour[e.edge] = f.triangle;
      f.triangle->mNeighbour[f.edge] = e.triangle;
      ++pairs;
      k += 2;
    } else {
      ++k;
    }
  }
  return pairs;
}

void CALTriangulationTopology::RemoveTJunctions(CALTriangulation& mesh, double tolerance, double cellSize) {
  const double a = tolerance;
  CALTriangulationFastGrid& grid = mesh.GetFastGrid();
  grid.Init(mesh.GetBox(), cellSize);
  CALTriangulation::CTriangleList fresh;
  std::vector<CALTriangle*> boundary;
  for (CALTriangle* t : mesh.GetTriangles()) {
    if (t->mNeighbour[0] && t->mNeighbour[1] && t->mNeighbour[2]) {
      fresh.PushBack(t);
    } else {
      grid.AddTriangle(t);
      boundary.push_back(t);
    }
  }
  std::vector<CALTriangle*> removed;
  std::vector<CALTriangle*> candidates;
  std::unordered_set<const CVertex*> used;
  std::vector<CVert> lists[3];
  for (CALTriangle* t : boundary) {
    const int open = (t->mNeighbour[0] ? 0 : 1) + (t->mNeighbour[1] ? 0 : 1) + (t->mNeighbour[2] ? 0 : 1);
    CALBox2d<double> box(t->Pos(0).XY(), t->Pos(0).XY());
    box.Extend(t->Pos(1).XY());
    box.Extend(t->Pos(2).XY());
    box.Grow(a);
    const CALTriangulationFastGrid::CResult& around = grid.GetTrianglesAroundTriangle(t, box);
    candidates.clear();
    for (CALTriangle* s : around) candidates.push_back(s);
    used.clear();
    const CALVec3d<double> centroid = (t->Pos(0) + t->Pos(1) + t->Pos(2)) / 3.0;
    int splitCount = 0;
    for (int g = 0; g < 3; ++g) {
      std::vector<CVert>& list = lists[g];
      list.clear();
      CVertex* d = EdgeStart(t, g);
      CVertex* endA = EdgeEnd(t, g);
      list.push_back({d, 0.0});
      const CALVec3d<double> along = endA->mPos - d->mPos;
      const double length = along.Length();
      if (!t->mNeighbour[g] && length > 1e-12) {
        const CALVec3d<double> u = along / length;
        const CALVec2d<double> dir = UnitXY(along);
        const CALVec3d<double> h = open > 1 ? centroid : t->Pos((g + 1) % 3);
        const CALVec2d<double> d1 = UnitXY(d->mPos - h);
        const CALVec2d<double> d2 = UnitXY(endA->mPos - h);
        for (CALTriangle* s : candidates) {
          bool marked[3] = {false, false, false};
          double param[3] = {0, 0, 0};
          for (int i = 0; i < 3; ++i) {
            CVertex* p = s->mVertex[i];
            if (t->IndexOf(p) >= 0) continue;
            if (s->mNeighbour[i] && s->mNeighbour[(i + 1) % 3]) continue;
            if (used.count(p)) continue;
            const CALVec3d<double> fromD = p->mPos - d->mPos;
            const double w = fromD.Dot(u);
            if (!(fromD.Cross(u).SqLength() < a * a)) continue;
            if (!(w > 0 && w < length)) continue;
            const CALVec2d<double> q = UnitXY(p->mPos - h);
            if (d1.Cross(q) > a && q.Cross(d2) > a) {
              marked[i] = true;
              param[i] = w;
            }
          }
          bool opposite[3] = {false, false, false};
          for (int j = 0; j < 3; ++j) {
            if (s->mNeighbour[j]) continue;
            if (!marked[(j + 2) % 3] && !marked[j]) continue;
            const CALVec2d<double> e = (EdgeEnd(s, j)->mPos - EdgeStart(s, j)->mPos).XY();
            opposite[j] = e.Dot(dir) < 0;
          }
          for (int i = 0; i < 3; ++i) {
            if (!marked[i] || !(opposite[i] || opposite[(i + 1) % 3])) continue;
            list.push_back({s->mVertex[i], param[i]});
            used.insert(s->mVertex[i]);
          }
        }
      }
      list.push_back({endA, 1e6});
      if (list.size() >= 3) {
        std::stable_sort(list.begin(), list.end(), [](const CVert& x, const CVert& y) { return x.mParam < y.mParam; });
        ++splitCount;
      }
    }
    if (splitCount == 0) {
      fresh.PushBack(t);
      continue;
    }
    int e = 2;
    while (lists[e].size() < 3) --e;
    CVertex* o = t->mVertex[(e + 1) % 3];
    const std::vector<CVert>& le = lists[e];
    const std::vector<CVert>& lp = lists[(e + 2) % 3];
    const std::vector<CVert>& lq = lists[(e + 1) % 3];
    const bool splitP = lp.size() >= 3;
    const bool splitQ = lq.size() >= 3;
    const size_t m = le.size();
    CALTrianglesStore* store = mesh.GetTrgStorage();
    CALTriangle::SFaceInfo* info = mesh.GetCurFaceInfo();
    const auto make = [&](CVertex* v0, CVertex* v1, CVertex* v2) {
      CALTriangle* made = store->NewTriangle(v0, v1, v2);
      made->mFaceInfo = info;
      fresh.PushBack(made);
    };
    for (size_t k = 1; k < m; ++k) {
      if ((k == 1 && splitP) || (k == m - 1 && splitQ)) continue;
      if (le[k - 1].mVertex != le[k].mVertex) make(le[k - 1].mVertex, le[k].mVertex, o);
    }
    if (splitP)
      for (size_t k = 1; k < lp.size(); ++k)
        if (lp[k - 1].mVertex != lp[k].mVertex) make(lp[k - 1].mVertex, lp[k].mVertex, le[1].mVertex);
    if (splitQ)
      for (size_t k = 1; k < lq.size(); ++k)
        if (lq[k - 1].mVertex != lq[k].mVertex) make(lq[k - 1].mVertex, lq[k].mVertex, le[m - 2].mVertex);
    removed.push_back(t);
  }
  for (CALTriangle* t : removed) {
    for (CALTriangle*& n : t->mNeighbour) {
      if (!n) continue;
      for (CALTriangle*& back : n->mNeighbour)
        if (back == t) back = nullptr;
      n = nullptr;
    }
    mesh.GetTrgStorage()->RemoveTriangle(t);
  }
  mesh.SwapTriangles(fresh);
  SetNeighbours(mesh.GetTriangles());
}

CALTriangulationTopology::CEdge CALTriangulationTopology::NextOpenEdge(CALTriangle* t, int k) {
  CVertex* pivot = t->mVertex[k];
  CALTriangle* s = t;
  int edge = (k + 1) % 3;
  // A consistent fan ends at an open edge; links that lead round and round do not.
  for (int steps = 0; steps < 100000; ++steps) {
    CALTriangle* n = s->mNeighbour[edge];
    if (!n) return {s, edge};
    const int i = n->IndexOf(pivot);
    if (i < 0) break;
    s = n;
    edge = (i + 1) % 3;
  }
  return {nullptr, -1};
}

void CALTriangulationTopology::AddSkirts(CALTriangulation& source, double width, double bottomZ,
                                         CALTriangulation& target) {
  const double a = width;
  const double z = bottomZ;
  CALVertManager* vertices = target.GetVertManager();
  const int count = source.NumberOfTriangles();
  for (int index = 0; index < count; ++index) {
    CALTriangle* t = source.GetPTriangle(index);
    for (int k = 0; k < 3; ++k) {
      CVertex* v = EdgeStart(t, k);
      CVertex* v2 = EdgeEnd(t, k);
      if (t->mNeighbour[k] || !(v->mPos.z > z + 0.001) || !(v2->mPos.z > z + 0.001)) continue;
      const CALVec2d<double> n = Outward(v->mPos, v2->mPos);
      const double c = -n.Dot(v->mPos.XY());
      CVertex* p1 = vertices->AddVertex({v->mPos.x + a * n.x, v->mPos.y + a * n.y, z});
      CVertex* p2 = vertices->AddVertex({v2->mPos.x + a * n.x, v2->mPos.y + a * n.y, z});
      target.AddTriangle(v, p2, v2);
      if (p1 != p2) target.AddTriangle(v, p1, p2);
      const CEdge next = NextOpenEdge(t, k);
      if (!next.mTriangle) continue;
      const CVertex* w = next.mTriangle->mVertex[next.mEdge];
      if (!(n.Dot(w->mPos.XY()) + c < 0)) continue;
      const CALVec2d<double> n2 = Outward(v2->mPos, w->mPos);
      CALVec2d<double> bisector = n + n2;
      bisector.Normalize();
      const CALVec3d<double> r(v2->mPos.x + a * n2.x, v2->mPos.y + a * n2.y, z);
      const CALVec3d<double> b(v2->mPos.x + a * bisector.x, v2->mPos.y + a * bisector.y, z);
      CVertex* corner = p2;
      CVertex* rv = nullptr;
      if ((r.XY() - p2->mPos.XY()).SqLength() > a * a) {
        rv = vertices->AddVertex(r);
        CVertex* bv = vertices->AddVertex(b);
        if (bv != p2) target.AddTriangle(v2, p2, bv);
        corner = bv;
      } else {
        rv = vertices->AddVertex(r);
      }
      if (corner != rv) target.AddTriangle(v2, corner, rv);
    }
  }
}
