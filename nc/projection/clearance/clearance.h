#pragma once
// Clearance bodies: the simple solids whose surface bounds the safe space for multi-axis linking
// moves. The part and its fixtures lie inside; the tool retracts to the surface, travels on it
// and re-enters, its axis pointing away from the body's pivot (the axis of a cylinder, the centre
// of a sphere, the normal of a plane).
//
// Shared rules: squared lengths below 1e-8 count as zero, points within 1e-4 of the surface count
// as on it, and two unit directions are equal when their dot product is at least 0.99996.
// Directions handed in are expected to be of unit length (axes and normals are stored as given).
// Failures are reported by the bool result only; outputs may be written even then (ClosestPoint
// and DirFromPivot on the pivot, DeltaGo).
//
// Paths on the surface: a straight segment on a plane, an arc about the centre in the plane of
// both points and the centre on a sphere, an arc about the axis on a cylinder (stretched along the
// axis into a helix when the points lie at different heights). Arcs are approximated within the
// chord tolerance 0.05, scaled down for points closer than 100 when asked.

#include <cstdint>
#include <vector>

#include "suitelibs/geomprim/poly_orientation.h"
#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/geomprim/vec.h"

class CALClearance {
 public:
  using Vec = CALVec3d<float>;
  using Path = CALPolygon<3, float>;
  using Orientations = std::vector<CALPolyOrientation::SPointOrientation>;

  enum EInOutOn : int32_t { eIn = 0, eOut = 1, eOn = 2 };

  CALClearance() = default;
  CALClearance(const CALClearance&) {}
  CALClearance& operator=(const CALClearance&) { return *this; }
  virtual ~CALClearance() = default;

  // The surface point nearest to point; false when that is not unique (point on the pivot).
  virtual bool ClosestPoint(const Vec& point, Vec& out) const = 0;
  // The first surface point on the ray from start along direction; false when there is none.
  virtual bool RayIntersect(const Vec& start, const Vec& direction, Vec& out) const = 0;
  // Both surface points on the line through point along direction.
  virtual bool LineIntersect(const Vec& point, const Vec& direction, Vec& first, Vec& second) const = 0;
  // Appends the path on the surface from from to to; flag picks the arc's turn, scale shrinks the
  // chord tolerance for close points. Nothing for points closer than 1e-4.
  virtual void CalcPathBetween2Points(const Vec& from, const Vec& to, bool flag, bool scale, Path& path) const = 0;
  virtual EInOutOn PointClearanceRelation(const Vec& point, float tolerance) const = 0;
  // The unit direction away from the pivot at point; false (out unnormalized) on the pivot.
  virtual bool DirFromPivot(const Vec& point, Vec& out) const = 0;

  // A retract from start by displacement that stops at the surface: false unless start is inside
  // and start + displacement outside (out is then that point); otherwise out is where the ray
  // meets the surface.
  bool DeltaGo(const Vec& start, const Vec& displacement, Vec& out) const;
  // The tool orientations along a surface path: the turn from startDirection to the pivot
  // direction at the first vertex, the pivot directions along the path re-spaced so the direction
  // turns about stepDegrees between vertices, and the turn to endDirection at the last vertex.
  void AddOrientationsNormal(const Path& path, const Vec& startDirection, const Vec& endDirection, float stepDegrees,
                             Orientations& out) const;

 protected:
  // The smallest non-negative root of a t^2 + b t + c = 0.
  bool SolveQuadraticOneSolution(float a, float b, float c, float& t) const;
  // Appends the arc from start to end about the axis through centre within the chord tolerance,
  // and finishes the path open.
  void ApproxArc2Poly(const Vec& centre, const Vec& axis, const Vec& start, const Vec& end, float chordTolerance,
                      bool ccw, Path& path) const;
  // The chord tolerance of a path between two points.
  static float PathChordTolerance(float tolerance, const Vec& from, const Vec& to, bool scale);

 private:
  virtual void DrawClearnace() const {}
  void AddNormals(const Path& path, Orientations& out) const;
  void AddVertices2Poly(const Path& path, float cosine, float stepDegrees, Path& out) const;
};

class CALCylinderClearance : public CALClearance {
 public:
  CALCylinderClearance(const Vec& base, const Vec& axis, float radius)
      : mBase(base), mAxis(axis), mRadius(radius), mChordTolerance(0.05f) {}
  CALCylinderClearance(const CALCylinderClearance&) = default;
  CALCylinderClearance& operator=(const CALCylinderClearance&) = default;

  bool ClosestPoint(const Vec& point, Vec& out) const override;
  bool RayIntersect(const Vec& start, const Vec& direction, Vec& out) const override;
  bool LineIntersect(const Vec& point, const Vec& direction, Vec& first, Vec& second) const override;
  void CalcPathBetween2Points(const Vec& from, const Vec& to, bool flag, bool scale, Path& path) const override;
  EInOutOn PointClearanceRelation(const Vec& point, float tolerance) const override;
  bool DirFromPivot(const Vec& point, Vec& out) const override;

 private:
  Vec Foot(const Vec& point) const { return mBase + mAxis * (point - mBase).Dot(mAxis); }
  Vec Normal2Axis() const;
  void StretchInDirection(const Path& path, const Vec& shift, Path& out) const;
  // The coefficients of |axis x (start + t direction - base)|^2 = radius^2.
  void Quadratic(const Vec& start, const Vec& direction, float& a, float& b, float& c) const;

  Vec mBase;
  Vec mAxis;
  float mRadius;
  float mChordTolerance;
};

class CALPlaneClearance : public CALClearance {
 public:
  CALPlaneClearance(const Vec& point, const Vec& normal) : mPoint(point), mNormal(normal), mParallelTolerance(0.01f) {}
  CALPlaneClearance(const CALPlaneClearance&) = default;
  CALPlaneClearance& operator=(const CALPlaneClearance&) = default;

  bool ClosestPoint(const Vec& point, Vec& out) const override;
  bool RayIntersect(const Vec& start, const Vec& direction, Vec& out) const override;
  bool LineIntersect(const Vec& point, const Vec& direction, Vec& first, Vec& second) const override;
  void CalcPathBetween2Points(const Vec& from, const Vec& to, bool flag, bool scale, Path& path) const override;
  EInOutOn PointClearanceRelation(const Vec& point, float tolerance) const override;
  bool DirFromPivot(const Vec& point, Vec& out) const override;

 private:
  Vec mPoint;
  Vec mNormal;
  float mParallelTolerance;
};

class CALSphereClearance : public CALClearance {
 public:
  CALSphereClearance(const Vec& centre, float radius) : mCenter(centre), mRadius(radius), mChordTolerance(0.05f) {}
  CALSphereClearance(const CALSphereClearance&) = default;
  CALSphereClearance& operator=(const CALSphereClearance&) = default;

  bool ClosestPoint(const Vec& point, Vec& out) const override;
  bool RayIntersect(const Vec& start, const Vec& direction, Vec& out) const override;
  bool LineIntersect(const Vec& point, const Vec& direction, Vec& first, Vec& second) const override;
  void CalcPathBetween2Points(const Vec& from, const Vec& to, bool flag, bool scale, Path& path) const override;
  EInOutOn PointClearanceRelation(const Vec& point, float tolerance) const override;
  bool DirFromPivot(const Vec& point, Vec& out) const override;

 private:
  Vec mCenter;
  float mRadius;
  float mChordTolerance;
};
