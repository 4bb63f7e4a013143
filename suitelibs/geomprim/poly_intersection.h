#pragma once
// Crossings and touchings of plane polylines within a tolerance.
//
// Two edges meet when their distance is at most the tolerance. Edges of different polylines and
// edges of one polyline that do not follow each other are compared that way. Two edges that
// follow each other (sharing a vertex) meet only when they fold back: when the far end of one lies
// within the tolerance of the other. Zero-length edges are left out (their neighbours then follow
// each other).
//
// FindIntersection answers whether any two edges of all the polylines added meet;
// Is2GroupIntersected whether an edge of a group-0 polyline meets one of a group-1 polyline. The
// edges are filed into the buckets of a uniform grid over their boxes (grown by the tolerance),
// and only edges that share a bucket are compared, each pair once.

#include <vector>

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/polygon_interface.h"
#include "suitelibs/geomprim/vec.h"

class CALPolyIntersection {
 public:
  // The first meeting found: polylines and edges (edge k runs from vertex k to the next).
  struct SHit {
    int polygonA = -1;
    int edgeA = -1;
    int polygonB = -1;
    int edgeB = -1;
  };

  explicit CALPolyIntersection(double tolerance = 1e-5) : mTolerance(tolerance) {}
  virtual ~CALPolyIntersection() = default;

  // Copies the polyline's plane vertices; group 0 or 1 (for Is2GroupIntersected).
  void AddPolygon(const CALPolygonInterface& polygon, int group = 0);
  void AddPolygon(const CALPolygonInterface* polygon, int group = 0) {
    if (polygon) AddPolygon(*polygon, group);
  }
  void Clear() {
    mEdges.clear();
    mPolygons = 0;
  }
  int NumOfPolygons() const { return mPolygons; }

  bool FindIntersection(SHit* hit = nullptr) const { return Search(false, hit); }
  bool Is2GroupIntersected(SHit* hit = nullptr) const { return Search(true, hit); }

  // Whether two edges meet by the rule above (also used by the tests' reference).
  static bool EdgesMeet(const CALVec2d<double>& a, const CALVec2d<double>& b, const CALVec2d<double>& c,
                        const CALVec2d<double>& d, bool follow, double tolerance);

 private:
  struct SEdge {
    CALVec2d<double> a;
    CALVec2d<double> b;
    int polygon;
    int index;      // the edge's number in its polyline
    int sequence;   // its place among the polyline's non-degenerate edges
    int lastInLoop; // for a closed polyline: the sequence number of its last edge, else -1
    int group;
  };

  bool Search(bool acrossGroups, SHit* hit) const;
  bool Follow(const SEdge& e, const SEdge& f) const;

  double mTolerance;
  std::vector<SEdge> mEdges;
  int mPolygons = 0;
};
