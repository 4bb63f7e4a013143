#pragma once
// The abstract cutter stage. A cutter is a stack of stages (CALCompoundTool); each stage holds
// the measures that every kind shares and answers the geometric queries of its kind.
//
// Conventions of every stage:
// - Lengths in model units, angles in radians, the tool axis is +Z.
// - A tool position is the position of the cutter's tip (the lowest point of the lowest stage) in
//   part coordinates; points handed to Normal, ZValue and ToolRadiusOnHeight are tip-relative.
// - The stage occupies the cutter from Height (the Z of its bottom above the tip) upward.
// - An offset grows the stage's surface in every direction; contact queries move the grown
//   surface and report the touched point moved back by the offset onto the nominal surface.
// - A part-surface normal points out of the part, towards the tool; PointByNormal(n) is the
//   vector from the contact point to the tip when the stage touches a face of normal n.
// - kMissingHeight (1e18 in single precision, widened) marks heights outside the stage.
//
// Queries are const, take no lock and keep their working data on the stack, so any number of
// threads may query one stage at once. The setters run before the stage is shared.

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CALTool {
 public:
  // The caller's container of stage silhouettes: boxes of tip-minus-contact offsets, so that a
  // part point plus a box bounds the tool positions touching that point, and the box counts at
  // which the groups (one per silhouette piece) end.
  class CSilhouette {
   public:
    static constexpr int kGroups = 10;

    CALVector<CALBox3d<float>> boxes;
    int groupEnds[kGroups] = {};

    // No boxes, all group ends 0 (the box block is kept).
    void Clear();
    // The float box spanned by two points.
    void AddBox(const CALVec3d<double>& a, const CALVec3d<double>& b);
    void AddBox(const CALBox3d<float>& box) { boxes.PushBack(box); }
    // Stores the box count into the first group end that holds 0; nothing when all are used.
    void CloseGroup();
    // The number of group ends written.
    int GroupCount() const;
  };

  // The missing height: 1e18 as a single-precision constant, widened.
  static constexpr double kMissingHeight = static_cast<double>(1e18f);

  explicit CALTool(double diameter = 0, double height = 0, bool cylinder = true);
  CALTool(const CALTool& other) = default;
  // Not virtual: a derived stage copies its own fields in its own assignment.
  CALTool& operator=(const CALTool& other) = default;
  virtual ~CALTool() = default;

  // Heap objects the caller owns and deletes through the virtual destructor.
  virtual CALTool* NewCopy() const = 0;
  virtual CALTool* NewEnlargedTool(double amount) const = 0;
  virtual CALTool* NewOffset(double offset) const = 0;

  virtual CALVec3d<double> Normal(const CALVec3d<double>& p) const = 0;
  virtual double Scallop(const CALVec3d<double>& step) const = 0;
  virtual double ZValue(double x, double y) const = 0;
  virtual double ToolRadiusOnHeight(double z) const = 0;
  virtual double Diameter() const { return mDiameter; }
  virtual double LowerDiameter() const { return mDiameter; }
  virtual double LowerRadius() const { return mRadius; }
  virtual double Angle() const { return 0.0; }
  virtual double OffsetRadius() const { return mOffsetRadius; }
  virtual double CornerRadius() const = 0;
  virtual double FlatRadius() const = 0;
  virtual double Offset() const { return mOffset; }
  virtual double Height() const { return mHeight; }
  virtual double GetCutLength() const { return mRadius; }
  virtual double GetLowerCutLength() const { return mRadius; }
  virtual bool IsBallTool() const { return false; }
  virtual bool IsBullNoseTool() const { return false; }
  virtual bool IsConicTool() const { return false; }
  virtual double CosAngle() const { return 1.0; }

  // Moves the stage, with its offset surface, from pos along the unit direction dir until this
  // stage's own part first touches the element. dist is the signed travel (negative when the
  // element lies behind pos), contact the touched point moved back by the offset; toolPoint (six
  // arguments) the point of the offset surface, at pos, that makes the touch. False, and nothing
  // written, when there is no touch.
  virtual bool MoveToolTriangle(const CALVec3d<double>& pos, const CALVec3d<double>* const tri[3],
                                const CALVec3d<double>& dir, double& dist, CALVec3d<double>& toolPoint,
                                CALVec3d<double>& contact) const;
  virtual bool MoveToolTriangle(const CALVec3d<double>& pos, const CALVec3d<double>* const tri[3],
                                const CALVec3d<double>& dir, double& dist, CALVec3d<double>& contact) const;
  virtual bool MoveToolEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2],
                            const CALVec3d<double>& dir, double& dist, CALVec3d<double>& toolPoint,
                            CALVec3d<double>& contact) const;
  virtual bool MoveToolEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2],
                            const CALVec3d<double>& dir, double& dist, CALVec3d<double>& contact) const;
  virtual bool MoveToolVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex,
                              const CALVec3d<double>& dir, double& dist, CALVec3d<double>& toolPoint,
                              CALVec3d<double>& contact) const;
  virtual bool MoveToolVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex,
                              const CALVec3d<double>& dir, double& dist, CALVec3d<double>& contact) const;

  virtual void SetSilhouetteTol(double tolerance) { mSilhouetteTol = tolerance; }
  // Appends the boxes of the silhouette for the part normals from `from` to `to` around axis.
  virtual void GetSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from,
                             const CALVec3d<double>& to, CSilhouette& silhouette) const = 0;
  virtual CALVec3d<double> PointByNormal(const CALVec3d<double>& normal) const = 0;
  virtual void SetOffsetData(double offset);
  // Draws the stage at pos on a debug drawing channel.
  virtual void InitDrawTool(int channel, const CALVec3d<double>& pos) const = 0;
  // Diameter, offset and height within 1e-6; the kinds that care add a kind test.
  virtual bool IsEqualStage(const CALTool& other) const;

  double Radius() const { return mRadius; }
  double OffsetDiameter() const { return mOffsetDiameter; }
  bool IfCylinder() const { return mCylinder; }
  double SilhouetteTol() const { return mSilhouetteTol; }

  bool operator==(const CALTool& other) const { return IsEqualStage(other); }
  bool operator!=(const CALTool& other) const { return !IsEqualStage(other); }

 protected:
  // The debug drawing file name of every stage; the drawing channels create no file.
  static constexpr const char* kDrawFile = "C:\\Temp\\MoveTool.grf";

  // Debug drawing helpers; each flushes the channel when done.
  void DrawPoint(int channel, const CALVec3d<double>& p, int red, int green, int blue, double size) const;
  void DrawEdge(int channel, const CALVec3d<double>& a, const CALVec3d<double>& b, int red, int green,
                int blue) const;
  void DrawTriangle(int channel, const CALVec3d<double>& a, const CALVec3d<double>& b, const CALVec3d<double>& c,
                    int red, int green, int blue) const;
  // A full turn of 80 segments around c in the plane of u and v.
  void DrawCircle(int channel, const CALVec3d<double>& c, CALVec3d<double> u, CALVec3d<double> v) const;
  void DrawSilhouette(int channel, bool clear, const CSilhouette& silhouette) const;
  void DrawVector(int channel, const CALVec3d<double>& p, const CALVec3d<double>& v, double length, int red,
                  int green, int blue) const;

  double mDiameter;
  double mRadius;
  double mOffsetDiameter;
  double mOffsetRadius;
  double mOffset;
  double mHeight;
  double mSilhouetteTol;
  bool mCylinder;
};
