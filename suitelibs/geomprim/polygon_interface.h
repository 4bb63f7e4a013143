#pragma once
// The read (and light edit) face of every polyline of the library, through which the region,
// intersection and distance services read polylines of any kind, views included.
//
// CXForm is the point-transformation callback of ApplyTransformation: six operations, one per
// point form, each leaving its point alone unless a subclass overrides it. The second maps one
// CALVec3d<float> in place; a polygon calls the operation of its own point type.

#include "suitelibs/geomprim/vec.h"

class CALPolygonInterface {
 public:
  class CXForm {
   public:
    virtual ~CXForm() = default;
    // 1: a 3D float point, returned transformed (through the in-place form unless overridden).
    virtual CALVec3d<float> Transformed(const CALVec3d<float>& p) const {
      CALVec3d<float> q = p;
      Xform3f(q);
      return q;
    }
    // 2: a 3D float point in place.
    virtual void Xform3f(CALVec3d<float>&) const {}
    // 3: a 3D double point in place.
    virtual void Xform3d(CALVec3d<double>&) const {}
    // 4: a 2D double point in place.
    virtual void Xform2d(CALVec2d<double>&) const {}
    // 5: a 2D float point in place.
    virtual void Xform2f(CALVec2d<float>&) const {}
    // 6: a direction (tool axis) in place: no translation applies to it.
    virtual void XformDirection(CALVec3d<float>&) const {}
  };

  virtual ~CALPolygonInterface() = default;

  virtual int NumOfVertices() const = 0;
  virtual bool Closed() const = 0;
  virtual double GetX(int i) const = 0;
  virtual double GetY(int i) const = 0;
  // 0 for plane polylines.
  virtual double GetZ(int) const { return 0.0; }

  // Edits; a read-only view ignores them.
  virtual void Clear() {}
  // Allows points to be appended again after FinishInput.
  virtual void ReOpen() {}
  virtual void FinishInput(bool) {}
  virtual void RemoveLastPoint() {}
  virtual void ApplyTransformation(const CXForm&) {}

  // Heights of polylines that carry them: switched off, switched on, and the factor GetZ applies.
  virtual void DisableZ() {}
  virtual void EnableZ() {}
  virtual void SetFactor(float) {}
  virtual float GetFactor() const { return 1.0f; }
};
