#include "nc/projection/cutters/tool.h"

#include <cmath>

#include "suitelibs/geomprim/dbg_draw.h"

// Silhouette container.

void CALTool::CSilhouette::Clear() {
  boxes.Clear();
  for (int& end : groupEnds) end = 0;
}

void CALTool::CSilhouette::AddBox(const CALVec3d<double>& a, const CALVec3d<double>& b) {
  const CALVec3d<float> fa(a);
  const CALVec3d<float> fb(b);
  boxes.PushBack(CALBox3d<float>(CALVec3d<float>::Min(fa, fb), CALVec3d<float>::Max(fa, fb)));
}

void CALTool::CSilhouette::CloseGroup() {
  for (int& end : groupEnds) {
    if (end == 0) {
      end = boxes.Count();
      return;
    }
  }
}

int CALTool::CSilhouette::GroupCount() const {
  int n = 0;
  while (n < kGroups && groupEnds[n] != 0) ++n;
  return n;
}

// Stage base.

CALTool::CALTool(double diameter, double height, bool cylinder)
    : mDiameter(diameter),
      mRadius(diameter / 2),
      mOffsetDiameter(diameter),
      mOffsetRadius(diameter / 2),
      mOffset(0),
      mHeight(height),
      mSilhouetteTol(0),
      mCylinder(cylinder) {}

bool CALTool::MoveToolTriangle(const CALVec3d<double>&, const CALVec3d<double>* const[3], const CALVec3d<double>&,
                               double&, CALVec3d<double>&, CALVec3d<double>&) const {
  return false;
}

bool CALTool::MoveToolTriangle(const CALVec3d<double>&, const CALVec3d<double>* const[3], const CALVec3d<double>&,
                               double&, CALVec3d<double>&) const {
  return false;
}

bool CALTool::MoveToolEdge(const CALVec3d<double>&, const CALVec3d<double>* const[2], const CALVec3d<double>&,
                           double&, CALVec3d<double>&, CALVec3d<double>&) const {
  return false;
}

bool CALTool::MoveToolEdge(const CALVec3d<double>&, const CALVec3d<double>* const[2], const CALVec3d<double>&,
                           double&, CALVec3d<double>&) const {
  return false;
}

bool CALTool::MoveToolVertex(const CALVec3d<double>&, const CALVec3d<double>&, const CALVec3d<double>&, double&,
                             CALVec3d<double>&, CALVec3d<double>&) const {
  return false;
}

bool CALTool::MoveToolVertex(const CALVec3d<double>&, const CALVec3d<double>&, const CALVec3d<double>&, double&,
                             CALVec3d<double>&) const {
  return false;
}

void CALTool::SetOffsetData(double offset) {
  mOffset = offset;
  mOffsetDiameter = mDiameter + 2 * offset;
  mOffsetRadius = mRadius + offset;
}

bool CALTool::IsEqualStage(const CALTool& other) const {
  return std::fabs(mDiameter - other.mDiameter) < 1e-6 && std::fabs(mOffset - other.mOffset) < 1e-6 &&
         std::fabs(mHeight - other.mHeight) < 1e-6;
}

// Debug drawing.

void CALTool::DrawPoint(int channel, const CALVec3d<double>& p, int red, int green, int blue, double size) const {
  CALDbgDraw::Color(channel, red, green, blue);
  CALDbgDraw::Point(channel, p.x, p.y, p.z, size);
  CALDbgDraw::Flush();
}

void CALTool::DrawEdge(int channel, const CALVec3d<double>& a, const CALVec3d<double>& b, int red, int green,
                       int blue) const {
  CALDbgDraw::Color(channel, red, green, blue);
  CALDbgDraw::MoveTo(channel, a.x, a.y, a.z);
  CALDbgDraw::LineTo(channel, b.x, b.y, b.z);
  CALDbgDraw::Flush();
}

void CALTool::DrawTriangle(int channel, const CALVec3d<double>& a, const CALVec3d<double>& b,
                           const CALVec3d<double>& c, int red, int green, int blue) const {
  CALDbgDraw::Color(channel, red, green, blue);
  CALDbgDraw::MoveTo(channel, a.x, a.y, a.z);
  CALDbgDraw::LineTo(channel, b.x, b.y, b.z);
  CALDbgDraw::LineTo(channel, c.x, c.y, c.z);
  CALDbgDraw::LineTo(channel, a.x, a.y, a.z);
  CALDbgDraw::Flush();
}

void CALTool::DrawCircle(int channel, const CALVec3d<double>& c, CALVec3d<double> u, CALVec3d<double> v) const {
  const CALVec3d<double> start = c + u;
  CALDbgDraw::MoveTo(channel, start.x, start.y, start.z);
  for (int i = 1; i <= 80; ++i) {
    const double t = i * 0.07853981633974483;
    const CALVec3d<double> p = c + u * std::cos(t) + v * std::sin(t);
    CALDbgDraw::LineTo(channel, p.x, p.y, p.z);
  }
  CALDbgDraw::Flush();
}

void CALTool::DrawSilhouette(int channel, bool clear, const CSilhouette& silhouette) const {
  CALDbgDraw::SetChannel(channel, kDrawFile);
  if (clear) CALDbgDraw::Clear(channel);
  CALDbgDraw::Color(channel, 255, 170, 0);
  for (const CALBox3d<float>& box : silhouette.boxes) {
    const CALVec3d<float>& lo = box.mMin;
    const CALVec3d<float>& hi = box.mMax;
    // Each face as a closed loop of its four corners.
    for (int axis = 0; axis < 3; ++axis) {
      for (int side = 0; side < 2; ++side) {
        CALVec3d<float> corner[4];
        for (int k = 0; k < 4; ++k) {
          CALVec3d<float> p = lo;
          p[axis] = side ? hi[axis] : lo[axis];
          const int a1 = (axis + 1) % 3;
          const int a2 = (axis + 2) % 3;
          p[a1] = (k == 1 || k == 2) ? hi[a1] : lo[a1];
          p[a2] = (k >= 2) ? hi[a2] : lo[a2];
          corner[k] = p;
        }
        CALDbgDraw::MoveTo(channel, corner[0].x, corner[0].y, corner[0].z);
        for (int k = 1; k <= 4; ++k) CALDbgDraw::LineTo(channel, corner[k % 4].x, corner[k % 4].y, corner[k % 4].z);
      }
    }
  }
  CALDbgDraw::Flush();
}

void CALTool::DrawVector(int channel, const CALVec3d<double>& p, const CALVec3d<double>& v, double length, int red,
                         int green, int blue) const {
  const double l = v.Length();
  const CALVec3d<double> end = l > 0 ? p + v * (length / l) : p + v * length;
  DrawEdge(channel, p, end, red, green, blue);
}
