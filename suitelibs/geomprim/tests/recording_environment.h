#pragma once
// An execution environment for tests: records the progress reports, notifications and messages it
// receives, transforms points by a fixed shift and answers every other question with a neutral
// value.

#include <string>
#include <utility>
#include <vector>

#include "suitelibs/geomprim/execution_environment.h"
#include "suitelibs/geomprim/notification.h"
#include "suitelibs/geomprim/vec.h"

class CRecordingEnvironment : public IALExecutionEnvironment {
 public:
  struct SProgress {
    int kind;
    int value;
    int flag;
    bool operator==(const SProgress& o) const { return kind == o.kind && value == o.value && flag == o.flag; }
  };
  struct SMessage {
    int severity;
    int id;
    std::vector<CALMessageArg> args;
  };

  int GetParamInt(int) override { return 0; }
  float GetParamFloat(int) override { return 0.0f; }
  double GetParamDouble(int) override { return 0.0; }
  bool GetParamBool(int) override { return false; }
  std::u16string GetParamString(int) override { return {}; }
  CALVec3d<float> GetParamPoint(int) override { return {}; }
  std::vector<int> GetParamVecI(int) override { return {}; }
  int GetTrajectory() override { return 0; }

  void XformPt(CALVec3d<float>& point, NALGNotifications::ETransfType type) override {
    transforms.push_back(type);
    point += shift;
  }
  float XformVal(float value, NALGNotifications::ETransfType type) override {
    transforms.push_back(type);
    return value * scale;
  }
  bool GetTransf(SPAtransf&, NALGNotifications::ETransfType) override { return false; }
  WCS* GetWCS() override { return nullptr; }
  float ScaleFactor() override { return scale; }
  CALVec3d<float> AlgOrigin() override { return origin; }
  void SetAlgOrigin(const CALVec3d<float>& o) override { origin = o; }

  int GetDocId() override { return 1; }
  CNcFolderNode* GetNcProcess() override { return nullptr; }
  int ProcUId() override { return 0; }
  int GetOutputDataHandle(uint32_t) override { return -1; }
  int GetGeomReferences(int, std::vector<CNcPidAccessHelper>&, bool, int) override { return -1; }
  int GetGeomReferences(int, std::vector<CNcRefAccessHelper>&, bool, int) override { return -1; }
  int GetGeomReferences(int, ENTITY_LIST&, bool, int) override { return -1; }
  int GetInputData(uint32_t, CALStdVector<CNcOutputObject>&) override { return -1; }
  NcDm::INcExecutionContext* GetContext() override { return nullptr; }
  int GetMode(int) override { return 0; }

  bool Notify(CALNotification* notification) override {
    notifications.push_back(notification ? notification->Kind() : -1);
    return true;
  }
  int NotifyProgress(int kind, int value, int flag) override {
    progress.push_back({kind, value, flag});
    return 1;
  }
  int SendTextMessage(int severity, int id, const std::vector<CALMessageArg>& args) override {
    messages.push_back({severity, id, args});
    return 0;
  }
  IALExecutionEnvironment* CreateClone(INcTreeNode*) override { return new CRecordingEnvironment(*this); }
  void DeleteClone(IALExecutionEnvironment* clone) override { delete clone; }

  std::vector<SProgress> progress;
  std::vector<int> notifications;
  std::vector<SMessage> messages;
  std::vector<NALGNotifications::ETransfType> transforms;
  CALVec3d<float> shift{0.0f, 0.0f, 0.0f};
  CALVec3d<float> origin;
  float scale = 1.0f;
};
