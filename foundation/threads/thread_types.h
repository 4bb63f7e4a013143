#pragma once
// Types shared by the thread pool, its manager and the job handlers.

#include <atomic>
#include <string>

#include "platform/win/types.h"

class CKorThreadPool;
class CKorThreadManager;

namespace KORMT {

// Value 0 belongs to none of the enumerations; the call log prints it as "IRRELEVANT".
enum eThreadType : int {
  eTT_Working = 1,
  eTT_Micro = 2,
  eTT_UiHelper = 3,
  eTT_JobDispatcher = 4,
  eTT_RealTime = 5,
  eTT_Main = 6,
};

enum eAcquirePolicy : int {
  eAP_Wait = 1,
  eAP_Available = 2,
  eAP_Exact = 3,
};

enum RESULT : int {
  MT_FAILED = 1,
  MT_OK = 2,
  MT_PARTIAL = 3,
  MT_TIMEDOUT = 4,
};

// Display names indexed by value, element 0 being "IRRELEVANT".
extern const char16_t* const ThreadTypeNames[7];
extern const char16_t* const AcquirePolicyNames[4];
extern const char16_t* const ResultNames[5];
// The display name of a value; "IRRELEVANT" for 0 and for values outside the enumeration.
const char16_t* ThreadTypeName(int value);
const char16_t* AcquirePolicyName(int value);
const char16_t* ResultName(int value);

// A job of a caller, run on a pool thread.
class IKorJob {
 public:
  virtual ~IKorJob() = default;
  virtual void Run(ULONG_PTR runArg1, ULONG_PTR runArg2) = 0;
  // The name the multithreading log shows; by default the implementing class's name.
  virtual std::u16string GetJobName() const;
};

// What a thread runs: the job is not owned; the caller keeps it alive until it has been awaited.
struct JOB_DESCRIPTOR {
  IKorJob* job = nullptr;
  ULONG_PTR runArg2 = 0;
  ULONG_PTR runArg1 = 0;
};

class CKorThread;

// State bits of a thread descriptor; a thread is free when its state is 0.
constexpr uint32_t kThreadInWork = 1;
constexpr uint32_t kThreadAcquired = 2;
constexpr uint32_t kThreadReserved = 4;

// One per thread the pool knows; its index in the pool's table is the thread id.
struct THREAD_DESCRIPTOR {
  CKorThread* thread = nullptr;
  std::atomic<uint32_t> state{0};
  std::atomic<int32_t> owner{-1};
  JOB_DESCRIPTOR job;
};

}  // namespace KORMT

using KORMT::IKorJob;
