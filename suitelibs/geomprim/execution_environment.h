#pragma once
// The execution environment the NC application hands to every algorithm: the procedure's
// parameters, its placement and transformations, its references and inputs, the output handles,
// and the channels back to the host (notifications, progress, messages). The host implements it;
// this library only declares it.
//
// Types of other libraries appear only by pointer or reference and are declared here forward:
// the kernel's transform and UCS (SPAtransf, WCS, ENTITY_LIST), the NC process tree and the
// procedure's references, inputs and execution context.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "suitelibs/geomprim/vec.h"

class SPAtransf;
class WCS;
class ENTITY_LIST;
class CNcFolderNode;
class INcTreeNode;
class CNcRefAccessHelper;
class CNcPidAccessHelper;
class CNcOutputObject;
namespace NcDm {
class INcExecutionContext;
}
template <class T>
class CALStdVector;
class CALNotification;

namespace NALGNotifications {

// Which placement or conversion a transform call asks for. The enumeration is 32-bit and open:
// the environment receives every number the algorithms pass.
enum ETransfType : int32_t {
  eTransfLength = 1,            // a length of the model as the host shows it
  eTransfLengthText = 3,        // a length put into a message
  eTransfToProcUCS = 65,        // to the procedure's UCS
  eTransfDisplayX = 71,         // the x coordinate of a point as the host shows it
  eTransfDisplayY = 75,         // the y coordinate
  eTransfDisplayZ = 83,         // the z coordinate
  eTransfToModel = 385,         // the algorithm's data into model coordinates
  eTransfFromProcUCS = 577,     // inverse of a procedure transform
  eTransfLegacyPoint = 641,     // points into the legacy engine's arrays
  eTransfFromModel = 672,       // model points into the algorithm's frame (inverse of 385)
  eTransfLegacyProfile = 768,   // profile points of the legacy engine's grids
  eTransfPreviewOutput = 897,   // points of preview output
  eTransfSurfaceBox = 1601,     // origins of surface-type boxes
  eTransfHoleDirection = 1792,  // hole directions
  eTransfHolePosition = 1921,   // hole positions
};

}  // namespace NALGNotifications

// One argument of a numbered text message: a whole number, a value or a text.
using CALMessageArg = std::variant<int, double, std::u16string>;

class IALExecutionEnvironment {
 public:
  virtual ~IALExecutionEnvironment() = default;

  // Parameters of the current procedure by id.
  virtual int GetParamInt(int id) = 0;
  virtual float GetParamFloat(int id) = 0;
  virtual double GetParamDouble(int id) = 0;
  virtual bool GetParamBool(int id) = 0;
  virtual std::u16string GetParamString(int id) = 0;
  virtual CALVec3d<float> GetParamPoint(int id) = 0;
  virtual std::vector<int> GetParamVecI(int id) = 0;
  // The procedure's trajectory method.
  virtual int GetTrajectory() = 0;

  // Transforms a point in place.
  virtual void XformPt(CALVec3d<float>& point, NALGNotifications::ETransfType type) = 0;
  // Converts a value (a length, a coordinate shown to the user).
  virtual float XformVal(float value, NALGNotifications::ETransfType type) = 0;
  // The same conversion under its other name.
  float Transf(float value, NALGNotifications::ETransfType type) { return XformVal(value, type); }
  // The kernel transform of a kind; false when there is none.
  virtual bool GetTransf(SPAtransf& transform, NALGNotifications::ETransfType type) = 0;
  // The procedure's UCS, null when it has none.
  virtual WCS* GetWCS() = 0;
  // Model lengths times the scale factor are algorithm lengths.
  virtual float ScaleFactor() = 0;
  virtual CALVec3d<float> AlgOrigin() = 0;
  virtual void SetAlgOrigin(const CALVec3d<float>& origin) = 0;

  // The run-time id of the document, the NC process tree and the current procedure's unique id.
  virtual int GetDocId() = 0;
  virtual CNcFolderNode* GetNcProcess() = 0;
  virtual int ProcUId() = 0;
  // The data handle of an output of the procedure (0xA0000001 its toolpath).
  virtual int GetOutputDataHandle(uint32_t key) = 0;
  // The procedure's geometric references of a kind, in the three forms the host keeps them;
  // 0 on success.
  virtual int GetGeomReferences(int kind, std::vector<CNcPidAccessHelper>& references, bool filter, int mask) = 0;
  virtual int GetGeomReferences(int kind, std::vector<CNcRefAccessHelper>& references, bool filter, int mask) = 0;
  virtual int GetGeomReferences(int kind, ENTITY_LIST& entities, bool filter, int mask) = 0;
  // The source procedures' outputs of a handle; 0 on success.
  virtual int GetInputData(uint32_t handle, CALStdVector<CNcOutputObject>& outputs) = 0;
  virtual NcDm::INcExecutionContext* GetContext() = 0;
  // Mode flags of the run (mode 1: non-zero in preview).
  virtual int GetMode(int which) = 0;

  // Hands a notification to the host; true when the host took it.
  virtual bool Notify(CALNotification* notification) = 0;
  // kind 0 opens a progress range (value: range), 1 reports a position (value: position, flag:
  // top level), 4 closes the outermost range; returns the host's answer.
  virtual int NotifyProgress(int kind, int value, int flag) = 0;
  // A numbered message with its arguments; returns the user's answer.
  virtual int SendTextMessage(int severity, int messageId, const std::vector<CALMessageArg>& args) = 0;

  // An environment for another procedure node, and its release.
  virtual IALExecutionEnvironment* CreateClone(INcTreeNode* procedure) = 0;
  virtual void DeleteClone(IALExecutionEnvironment* clone) = 0;
};
