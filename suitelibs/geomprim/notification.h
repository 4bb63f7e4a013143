#pragma once
// The base of the objects an algorithm hands to its host through IALExecutionEnvironment::Notify:
// a notification kind and the environment (not owned). Points are transformed through the
// environment's point transform.

#include "suitelibs/geomprim/execution_environment.h"
#include "suitelibs/geomprim/vec.h"

class CALNotification {
 public:
  CALNotification(int kind, IALExecutionEnvironment* environment) : mKind(kind), mEnvironment(environment) {}
  CALNotification(const CALNotification&) = default;
  CALNotification& operator=(const CALNotification&) = default;
  virtual ~CALNotification() = default;

  virtual int Kind() const { return mKind; }
  // Transforms a point in place with a transform type.
  virtual void XformPt(CALVec3d<float>& point, NALGNotifications::ETransfType type) const {
    if (mEnvironment) mEnvironment->XformPt(point, type);
  }
  // A point of preview output as the host places it.
  virtual CALVec3d<float> XformPt(const CALVec3d<float>& point) const {
    CALVec3d<float> p = point;
    if (mEnvironment) mEnvironment->XformPt(p, NALGNotifications::eTransfPreviewOutput);
    return p;
  }

  IALExecutionEnvironment* Environment() const { return mEnvironment; }

 private:
  int mKind;
  IALExecutionEnvironment* mEnvironment;
};
