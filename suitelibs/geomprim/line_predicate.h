#pragma once
// The question a toolpath generator asks about every straight move it considers: may the cutter
// go in a straight line from a to b? Concrete predicates belong to the milling kernel; this is
// only the interface they implement.
//
// Slots, in order: Prepare (once, before the first question), the 3D question (the interface
// answers false), the 2D question, the 2D question that forgives both ends, the one that forgives
// one end, AddPredicate and RemoveLastPredicate (for predicates that combine others; nothing
// here). Answers never change the predicate. The interface has no virtual destructor of its own:
// it is never deleted through, which its protected destructor enforces.

#include "suitelibs/geomprim/vec.h"

template <class T>
class CALLinePredicate {
 public:
  using Point2 = CALVec2d<T>;
  using Point3 = CALVec3d<T>;

  virtual void Prepare() {}
  virtual bool IsALegalLine(const Point3&, const Point3&) const { return false; }
  virtual bool IsALegalLine(const Point2& a, const Point2& b) const = 0;
  virtual bool IsALegalLineWithSafeEnds(const Point2& a, const Point2& b) const = 0;
  virtual bool IsALegalLineWithOneSafeEnds(const Point2& a, const Point2& b) const = 0;
  virtual void AddPredicate(CALLinePredicate*) {}
  virtual void RemoveLastPredicate() {}

 protected:
  CALLinePredicate() = default;
  CALLinePredicate(const CALLinePredicate&) = default;
  CALLinePredicate& operator=(const CALLinePredicate&) = default;
  ~CALLinePredicate() = default;
};
