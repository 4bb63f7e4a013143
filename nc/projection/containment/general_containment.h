#pragma once
// The general containment: the plane-area value of the milling kernel.
//
// CALGeneralContainment is a small handle with value semantics over a shared, counted body
// (CALClonedBase). Copying a handle shares the body; an operation that changes the area first
// gives the handle a body of its own (copy on write), so copies never see each other's changes.
// The body is one of four kinds, told apart by its region type:
//   1 eBoolGrid     CALClonedBoolGrid    a boolean raster with integer origin and square cells
//   2 ePolyRegion   CALClonedPolyRegion  a prepared polygon region (fast point and segment queries)
//   3 eRegion2D     CALCloned2DRegion    a region of oriented double polygons (exact booleans)
//   4 eMultiRegion  CALClonedMultiRegion a recorded boolean expression, evaluated when needed
// A handle without body is an empty, non-inverted area and reports type 0.
//
// Booleans (+, -, *) evaluate both operands; an empty operand (no body, or a body that IsEmpty)
// gives a handle that shares the other operand's or this handle's body, otherwise the left
// operand's body computes the result: polygon and two-dimensional regions in the
// two-dimensional representation, boolean grids cell by cell. Point location answers 0 inside, 1
// on the boundary, 2 outside and 3 unknown; PointLocation and IsPointCloserThan prepare the body
// before asking it.
//
// Threads: the holder counts are plain integers and bodies are prepared and evaluated in place,
// so a handle and every handle that shares its body must be used by one thread at a time. Handles
// whose bodies are not shared may be used on different threads.

#include <cstdint>

#include "suitelibs/geomprim/bool_mat.h"
#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/poly_region.h"
#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/geomprim/polygon_interface.h"
#include "suitelibs/geomprim/r2d_region.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

namespace NALContainment {

enum ERegionType : int32_t { eBoolGrid = 1, ePolyRegion = 2, eRegion2D = 3, eMultiRegion = 4 };
enum EPointLocation : int32_t { eInside = 0, eOnBoundary = 1, eOutside = 2, eUnknown = 3 };

}  // namespace NALContainment

class CALGeneralContainment;

// The body behind a handle. A body is created with count 0; every handle that holds it adds 1,
// and the last handle to let go deletes it. Bodies never change their type.
class CALClonedBase {
 public:
  explicit CALClonedBase(NALContainment::ERegionType type) : mRegionType(type) {}
  virtual ~CALClonedBase() = default;
  CALClonedBase(const CALClonedBase&) = delete;
  CALClonedBase& operator=(const CALClonedBase&) = delete;

  // Booleans with another containment, as new bodies that no handle holds yet.
  virtual CALClonedBase* Unite(const CALGeneralContainment& other) = 0;
  virtual CALClonedBase* Subtract(const CALGeneralContainment& other) = 0;
  virtual CALClonedBase* Intersect(const CALGeneralContainment& other) = 0;
  // A deep copy, held by no handle yet.
  virtual CALClonedBase* Clone() const = 0;
  // The body that stands for the evaluated area: this body, or for an expression a new body.
  virtual CALClonedBase* Calc() { return this; }
  virtual bool IsEmpty() const = 0;
  virtual void Preprocess() = 0;
  virtual NALContainment::EPointLocation PointLocation(const CALVec2d<float>& point) const = 0;
  virtual bool Preprocessed() const = 0;
  // Whether the boundary passes closer than distance to point; the first form also names the
  // nearest polygon and edge. The polygon stays valid until the body changes or is asked again.
  virtual bool IsPointCloserThan(const CALVec2d<float>& point, float distance, const CALClosedPoly2D*& polygon,
                                 int& index) = 0;
  virtual bool IsPointCloserThan(const CALVec2d<float>& point, float distance) = 0;
  // Conversions into new handles; a conversion into the body's own form may share this body.
  virtual CALGeneralContainment Region2D(bool invert, bool smooth, float cell) = 0;
  virtual CALGeneralContainment PolyRegion(bool invert, bool smooth, bool preprocess) = 0;
  virtual CALGeneralContainment BoolGrid(float cell) = 0;
  virtual void Clear() = 0;
  virtual void InvertRegion() = 0;
  virtual bool IsInvert() const = 0;
  virtual void Draw(bool, int, int, int, int) const = 0;
  virtual void CopyClosedPolies(CALVector<CALPolygon<2, float>>&) const {}
  virtual void CopyClosedPolies(CALVector<CALClosedPoly2D>&) const {}
  virtual const CALPolyRegion* GetPolyRegion() const { return nullptr; }
  virtual const CALR2dRegion* GetRegion2d() const { return nullptr; }
  virtual int NumOfPolygons() const { return 0; }
  virtual const CALPolygonInterface* PolygonInterface(int) const { return nullptr; }
  virtual CALBoolGrid* GetBoolGrid() { return nullptr; }
  virtual const CALBoolGrid* GetBoolGrid() const { return nullptr; }
  virtual void AddPolygon(const CALBox2d<double>&, bool) {}
  virtual void AddPolygon(const CALBox2d<float>&, bool) {}
  virtual void AddPolygon(const CALClosedPoly2DTemplate<double>&, double) {}
  virtual void AddPolygon(const CALClosedPoly2D&, double) {}
  // The offset area as a new handle; the base gives an empty region of the body's own type.
  virtual CALGeneralContainment GetOffset(float distance, float firstAccuracy, float secondAccuracy);
  virtual void AddRegion(const CALGeneralContainment&, int) {}
  virtual CALBox2d<float> Box() const = 0;
  virtual double Area() const { return 0.0; }
  virtual void DeleteSmallRegions(float) {}
  virtual void Divide2ConnectedRegions(CALVector<CALGeneralContainment>&) const {}
  virtual void SpaceRegionPolygons(double) {}
  virtual bool SetOrientationByTopology() { return true; }
  // The number of crossings of the segment from -> to, whether it starts inside and the first
  // crossing; the base asks the body's polygon-region form.
  virtual int IntersectSegment(const CALVec2d<float>& from, const CALVec2d<float>& to, bool& inside,
                               CALVec2d<float>& point);

  int32_t RefCount() const { return mRefCount; }
  NALContainment::ERegionType RegionType() const { return static_cast<NALContainment::ERegionType>(mRegionType); }

 private:
  friend class CALGeneralContainment;

  int32_t mRefCount = 0;
  int32_t mRegionType;
};

class CALGeneralContainment {
 public:
  CALGeneralContainment() = default;
  explicit CALGeneralContainment(NALContainment::ERegionType type);
  // An empty polygon region with that inversion for type 2, an empty two-dimensional region with
  // it for every other type.
  CALGeneralContainment(NALContainment::ERegionType type, bool invert);
  // A boolean grid over a copy of cells (the type is not read).
  CALGeneralContainment(NALContainment::ERegionType type, const CALBoolMat& cells, const CALVec2d<int>& origin,
                        float cell);
  // A boolean grid of rows x columns cells, every cell fill (the type is not read).
  CALGeneralContainment(NALContainment::ERegionType type, int rows, int columns, bool fill,
                        const CALVec2d<int>& origin, float cell);
  // The area of a polygon region: its polygons for a plain set, an expression of its operands for
  // a compound region; an empty polygon region for null (the type and the int are not read).
  CALGeneralContainment(NALContainment::ERegionType type, const CALPolyRegion* region, int);
  // A two-dimensional region holding a copy of region; an empty one for null.
  explicit CALGeneralContainment(const CALR2dRegion* region);
  CALGeneralContainment(const CALGeneralContainment& other);
  CALGeneralContainment& operator=(const CALGeneralContainment& other);
  virtual ~CALGeneralContainment();

  // --- the body
  CALClonedBase* PBody() const { return mBody; }
  // Holds body (or none) instead of the current one.
  void SetBody(CALClonedBase* body) const;
  // Lets go of the body.
  void Clear();
  // A new empty body of the type (1 grid without cells, 2 polygon region, 3 two-dimensional
  // region, 4 expression; none for other values), inverted when asked.
  void SetRegionType(NALContainment::ERegionType type, bool invert);
  NALContainment::ERegionType RegionType() const;
  // A handle holding a deep copy of the body.
  CALGeneralContainment NewInstance() const;

  // --- queries
  void Preprocess() const;
  bool Preprocessed() const;
  NALContainment::EPointLocation PointLocation(const CALVec2d<float>& point) const;
  bool IsPointCloserThan(const CALVec2d<float>& point, float distance) const;
  bool IsPointCloserThan(const CALVec2d<float>& point, float distance, const CALClosedPoly2D*& polygon,
                         int& index) const;
  int IntersectSegment(const CALVec2d<float>& from, const CALVec2d<float>& to, bool& inside,
                       CALVec2d<float>& point) const;
  bool IsInvert() const;
  // No polygons and not inverted (grids and expressions report no polygons), or a body with
  // polygons that IsEmpty.
  bool IsEmptyRegion() const;
  // Replaces an expression by its evaluated form.
  void Calc() const;
  const CALPolyRegion* GetPolyRegion() const;
  const CALR2dRegion* GetRegion2d() const;
  int NumOfPolygons() const;
  const CALPolygonInterface* PolygonInterface(int index) const;
  // The grid of a boolean-grid body; the non-const form first gives the handle a body of its own.
  CALBoolGrid* GetBoolGrid();
  const CALBoolGrid* GetBoolGrid() const;
  double Area() const;
  CALBox2d<float> Box() const;
  CALGeneralContainment Region2D(bool invert, bool smooth, float cell) const;
  CALGeneralContainment PolyRegion(bool invert, bool smooth, bool preprocess) const;
  CALGeneralContainment BoolGrid(float cell) const;
  void CopyClosedPolies(CALVector<CALPolygon<2, float>>& polygons) const;
  void CopyClosedPolies(CALVector<CALClosedPoly2D>& polygons) const;
  void Divide2ConnectedRegions(CALVector<CALGeneralContainment>& regions) const;
  // Whether two two-dimensional regions share area.
  bool IsOverlapped(const CALGeneralContainment& other) const;

  // --- changes (each first gives the handle a body of its own)
  void AddPolygon(const CALClosedPoly2D& polygon, double tolerance);
  void AddPolygon(const CALClosedPoly2DTemplate<double>& polygon, double tolerance);
  void AddPolygon(const CALPolygonInterface* polygon, double tolerance);
  void AddPolygon(const CALBox2d<float>& box, bool counterclockwise);
  void AddPolygon(const CALBox2d<double>& box, bool counterclockwise);
  void AddRegion(const CALGeneralContainment& region, CALPolyRegion::eOpType operation);
  void InvertRegion();
  void DeleteSmallRegions(float minimumArea);
  void SpaceRegionPolygons(double step);
  bool SetOrientationByTopology();
  void DoOffset(float distance, float accuracy);
  void DoOffset(float distance, float firstAccuracy, float secondAccuracy);

  // --- booleans and offsets
  CALGeneralContainment operator+(const CALGeneralContainment& other) const;
  CALGeneralContainment operator-(const CALGeneralContainment& other) const;
  CALGeneralContainment operator*(const CALGeneralContainment& other) const;
  CALGeneralContainment& operator+=(const CALGeneralContainment& other);
  CALGeneralContainment& operator-=(const CALGeneralContainment& other);
  CALGeneralContainment& operator*=(const CALGeneralContainment& other);
  // Positive distances grow the area, negative ones shrink it; a distance below 1e-8 shares the
  // body. The accuracies go to the polygon offset engine unchanged.
  CALGeneralContainment GetOffset(float distance, float accuracy) const;
  CALGeneralContainment GetOffset(float distance, float firstAccuracy, float secondAccuracy) const;

  // --- hooks that do nothing or answer a constant
  void Draw(bool, int, int, int, int) const {}
  void DumpOffset(float, float) const {}
  bool IsLegalPositiveOffset(const CALGeneralContainment&) const { return true; }
  bool IsLegalNegativeOffset(const CALGeneralContainment&, double) const { return true; }

 private:
  static void Hold(CALClonedBase* body);
  static void LetGo(CALClonedBase* body);
  // Copy on write: a shared body is replaced by a clone of it before a change.
  void MakeOwn();
  bool IsEmptyOperand() const;

  mutable CALClonedBase* mBody = nullptr;
};
