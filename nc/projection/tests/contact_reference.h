#pragma once
// An independent reference for the stage contacts, written from the shapes alone.
//
// A stage's offset solid is a convex solid of revolution, described here by its profile in the
// (radius, height) half-plane: the radius as a function of height (the inside test) and the
// boundary pieces (segments, arcs, an upward ray) for the signed distance. Along the line of a
// moving point the signed distance is convex, so a golden-section search finds a point inside
// (or how far the line misses), and bisection on the inside test finds the first touch. Over an
// edge and over a triangle the first-touch time is convex too, and nested golden-section searches
// find its minimum; where a line misses, the search minimises the miss distance instead, which
// keeps the function unimodal.
//
// The flat stage without cylinder is a bare disc; its touches are plane crossings.

#include <cmath>
#include <vector>

#include "suitelibs/geomprim/vec.h"

namespace cutter_ref {

using V3 = CALVec3d<double>;

struct SPiece {
  enum EKind { eSegment, eArc, eRay };
  EKind kind;
  double q0, z0, q1, z1;      // segment ends; ray start (q0, z0) going up
  double qc, zc, rho, a0, a1;  // arc: centre, radius, angles from +q towards +z
};

// One band of the radius function: radius = centre + sqrt(rho^2 - (z - zc)^2) (arc), or a line
// through (q0, z0) of slope k (dq/dz).
struct SBand {
  enum EKind { eArc, eLine };
  EKind kind;
  double zLow, zHigh;
  double qc, zc, rho;
  double q0, z0, k;
};

class CProfileSolid {
 public:
  // A disc of radius radius at height z (no interior): touches are plane crossings.
  static CProfileSolid Disc(double radius, double z);

  void AddBand(const SBand& band) { mBands.push_back(band); }
  void AddPiece(const SPiece& piece) { mPieces.push_back(piece); }
  void SetBottom(double z) { mBottom = z; }

  bool IsDisc() const { return mDisc; }
  double DiscHeight() const { return mBottom; }
  double DiscRadius() const { return mDiscRadius; }

  // The largest u . y over the points y of the solid (the support function); +infinity when the
  // solid runs off in direction u.
  double Support(const V3& u) const;

  bool Inside(double q, double z) const;
  double Signed(double q, double z) const;
  bool Inside(const V3& p) const { return Inside(std::sqrt(p.x * p.x + p.y * p.y), p.z); }
  double Signed(const V3& p) const { return Signed(std::sqrt(p.x * p.x + p.y * p.y), p.z); }

 private:
  double Distance(double q, double z) const;

  std::vector<SBand> mBands;
  std::vector<SPiece> mPieces;
  double mBottom = 0;
  bool mDisc = false;
  double mDiscRadius = 0;
};

// A moving point: tool tip at pos, direction dir (unit).
struct SMotion {
  V3 pos;
  V3 dir;
};

// The first touch of one point: the line meets the solid (hit) with the first-touch travel, the
// touching point of the solid (tip-relative, at the start) and how deep the line goes (minimum
// signed distance along it, negative inside); or misses by `depth`.
struct SPointHit {
  bool hit = false;
  double travel = 0;
  V3 touch;
  double depth = 0;
};

// What a neighbouring point's query found: a travel inside the solid and the first touch.
struct SHint {
  double inside = 0;
  double entry = 0;
  bool valid = false;
};

// hint: tried first and updated with this point's travels.
SPointHit PointHit(const CProfileSolid& solid, const SMotion& m, const V3& x, SHint* hint = nullptr);

// The minimum of the first-touch time over an edge (parameter along a -> b) or a triangle
// (point of the triangle), with the point where it is reached.
struct SElementHit {
  SPointHit hit;
  double lambda = 0;  // edges
  V3 point;
};

SElementHit EdgeHit(const CProfileSolid& solid, const SMotion& m, const V3& a, const V3& b);
// The travel at which the solid first touches the plane through p with normal n, moving along
// m.dir towards it (the face of a triangle is touched then when the touch lies inside it).
double PlaneTouch(const CProfileSolid& solid, const SMotion& m, const V3& p, const V3& n);

SElementHit TriangleHit(const CProfileSolid& solid, const SMotion& m, const V3& p0, const V3& p1, const V3& p2);

// Profiles of the offset solids, from the nominal measures (heights above the tip).
CProfileSolid BallSolid(double diameter, double height, double offset, bool cylinder);
CProfileSolid BullNoseSolid(double outerRadius, double ringRadius, double tubeRadius, double bottom);
CProfileSolid FlatSolid(double diameter, double height, double offset, bool cylinder);

// The conic stage with its corner, flank and wall: corner radius r around a flat of radius rf at
// the stage height h, the flank at half angle alpha from the corner up to the top radius rt (the
// cylinder above it), all grown by the offset o; the top edge is kept sharp.
struct SConicMeasures {
  double rf, r, h, alpha, rl, rt, o;
  double zf0, zf1, rlo, ro;
};
SConicMeasures ConicMeasures(double lowerDiameter, double coneHeight, double alpha, double cornerRadius,
                             double height, double offset);
CProfileSolid ConicSolid(const SConicMeasures& c);

}  // namespace cutter_ref
