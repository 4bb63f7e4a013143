#include "foundation/threads/thread_manager.h"

#include <chrono>
#include <vector>

#include "foundation/threads/kor_thread.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

using namespace KORMT;

std::atomic<CKorThreadManager*> CKorThreadManager::m_stInstance{nullptr};
CKorLiteMutex CKorThreadManager::m_stMutex;

namespace {

// Waits on up to 16 objects use a fixed array; more take one from the heap.
constexpr DWORD kFixedWaitCount = 16;
// How long WaitUntilDone polls before it sleeps on the done events.
constexpr auto kWaitSpinTime = std::chrono::microseconds(200);

// The calling thread's priority, changed only when it differs from what it is known to be.
void SetOwnPriority(int& current, int priority) {
  if (current == priority) return;
  SetThreadPriority(GetCurrentThread(), priority);
  current = priority;
}

}  // namespace

CKorThreadManager::CKorThreadManager() = default;
CKorThreadManager::~CKorThreadManager() = default;

CKorThreadManager& CKorThreadManager::Instance() {
  CKorThreadManager* manager = m_stInstance.load(std::memory_order_acquire);
  if (manager) return *manager;
  m_stMutex.Lock();
  manager = m_stInstance.load(std::memory_order_relaxed);
  if (!manager) {
    manager = new CKorThreadManager;
    manager->Init();
    m_stInstance.store(manager, std::memory_order_release);
  }
  m_stMutex.Unlock();
  return *manager;
}

void CKorThreadManager::Init() {
  m_pool = std::make_unique<CKorThreadPool>(*this);
  m_pool->Init();
  m_logger = std::make_unique<CKorThreadLogger>();
  m_logger->WriteLine(win::Format(u"==> Initializing Threading System: CPU Number = %d", static_cast<int>(CPUNumber())));
  m_callLog = m_logger->IsLevelAccepted(1);
}

void CKorThreadManager::LogCall(const char16_t* operation, DWORD callerId, DWORD num, int type, int policy,
                                DWORD resNum, RESULT result) {
  if (!m_callLog) return;
  m_logger->WriteLine(win::Format(
      u"==> ThreadManager CALL LOG: %15s; Caller ID = %3d; Num = %3d; Type = %12s; Policy = %12s; ResNum = %3d; "
      u"PoolSize = %3d; RETCODE = %10s",
      operation, static_cast<int>(callerId), static_cast<int>(num), ThreadTypeName(type), AcquirePolicyName(policy),
      static_cast<int>(resNum), static_cast<int>(m_pool->PoolSize()), ResultName(result)));
}

RESULT CKorThreadManager::AcquireFreeThreads(eThreadType type, DWORD num, eAcquirePolicy policy, DWORD callerId,
                                             DWORD* ids, DWORD& resNum) {
  const RESULT result = m_pool->AcquireFreeThreads(type, num, policy, callerId, ids, resNum);
  LogCall(u"AcquireFreeThreads", callerId, num, type, policy, resNum, result);
  return result;
}

RESULT CKorThreadManager::ReserveThread(eThreadType type, DWORD callerId, DWORD& id) {
  const RESULT result = m_pool->ReserveThread(type, callerId, id);
  LogCall(u"ReserveThread", callerId, 0, type, 0, 0, result);
  return result;
}

RESULT CKorThreadManager::ReleaseThreads(const DWORD* ids, DWORD count) {
  const RESULT result = m_pool->ReleaseThreads(ids, count);
  LogCall(u"ReleaseThreads", 0, count, 0, 0, 0, result);
  return result;
}

RESULT CKorThreadManager::ExecuteJob(DWORD threadId, DWORD callerId, const JOB_DESCRIPTOR& job) {
  RESULT result = MT_FAILED;
  // The in-work bit is taken here, before the thread wakes, so that no second job can be given to
  // the thread (and no release can hand it out) before this one has run.
  if (m_pool->ClaimForJob(threadId, callerId)) {
    result = m_pool->ThreadById(threadId)->Execute(job);
    if (result != MT_OK) m_pool->SetThreadInWork(threadId, false);
  }
  LogCall(u"ExecuteJob", callerId, threadId, 0, 0, 0, result);
  return result;
}

RESULT CKorThreadManager::WaitUntilDone(const DWORD* ids, DWORD count, int timeout) {
  HANDLE fixed[kFixedWaitCount];
  std::vector<HANDLE> heap;
  HANDLE* events = fixed;
  if (count > kFixedWaitCount) {
    heap.resize(count);
    events = heap.data();
  }
  DWORD n = 0;
  for (DWORD i = 0; i < count; ++i) {
    // A thread that never started has nothing to wait for.
    auto* thread = static_cast<CKorWorkingThread*>(m_pool->ThreadById(ids[i]));
    if (HANDLE done = thread->DoneEvent()) events[n++] = done;
  }
  LogCall(u"WaitUntilDone-Start", 0, count, 0, 0, 0, MT_OK);

  const ULONGLONG start = GetTickCount64();
  // Short jobs end within moments: spin a little before sleeping on the events.
  if (timeout != 0) {
    const auto until = std::chrono::steady_clock::now() + kWaitSpinTime;
    auto allDone = [&] {
      for (DWORD i = 0; i < count; ++i)
        if (!static_cast<CKorWorkingThread*>(m_pool->ThreadById(ids[i]))->LooksDone()) return false;
      return true;
    };
    for (uint32_t i = 1; !allDone(); ++i) {
      YieldProcessor();
      if ((i & 63) == 0 && std::chrono::steady_clock::now() > until) break;
    }
  }

  // A single wait takes at most MAXIMUM_WAIT_OBJECTS; more are awaited group by group within the
  // one time limit.
  RESULT result = MT_OK;
  for (DWORD first = 0; first < n && result == MT_OK; first += MAXIMUM_WAIT_OBJECTS) {
    const DWORD group = n - first < MAXIMUM_WAIT_OBJECTS ? n - first : MAXIMUM_WAIT_OBJECTS;
    DWORD wait = INFINITE;
    if (timeout >= 0) {
      const ULONGLONG spent = GetTickCount64() - start;
      wait = spent >= static_cast<ULONGLONG>(timeout) ? 0 : static_cast<DWORD>(timeout - spent);
    }
    const DWORD r = WaitForMultipleObjects(group, events + first, TRUE, wait);
    if (r == WAIT_TIMEOUT)
      result = MT_TIMEDOUT;
    else if (r >= WAIT_ABANDONED_0)
      result = MT_PARTIAL;
  }
  LogCall(u"WaitUntilDone-End", 0, count, 0, 0, 0, result);
  return result;
}

bool CKorThreadManager::TestAndSetWorkingThreads(const DWORD* ids, std::atomic<uint32_t>* const* startedFlags,
                                                 DWORD count, bool& oneLeft) {
  oneLeft = false;
  bool allDone = true;
  DWORD finished = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (startedFlags[i]->load(std::memory_order_acquire) != 0) {
      allDone = false;
      continue;
    }
    static_cast<CKorMicroThread*>(m_pool->ThreadById(ids[i]))->TakeBack();
    ++finished;
  }
  oneLeft = count - finished == 1;
  return allDone;
}

RESULT CKorThreadManager::WaitUntilDoneMicro(const DWORD* ids, DWORD count, int, int spinPasses) {
  if (count == 0) return MT_OK;
  std::atomic<uint32_t>* fixed[kFixedWaitCount];
  std::vector<std::atomic<uint32_t>*> heap;
  std::atomic<uint32_t>** flags = fixed;
  if (count > kFixedWaitCount) {
    heap.resize(count);
    flags = heap.data();
  }
  for (DWORD i = 0; i < count; ++i)
    flags[i] = &static_cast<CKorMicroThread*>(m_pool->ThreadById(ids[i]))->StartedFlag();
  LogCall(u"WaitUntilDoneMicro-Start", 0, count, 0, 0, 0, MT_OK);

  int priority = GetThreadPriority(GetCurrentThread());
  for (;;) {
    SetOwnPriority(priority, THREAD_PRIORITY_ABOVE_NORMAL);
    bool oneLeft = false;
    bool done = false;
    const int polls = spinPasses > 0 ? spinPasses : 1;
    for (int pass = 0; pass < polls; ++pass) {
      done = TestAndSetWorkingThreads(ids, flags, count, oneLeft);
      if (done || oneLeft) break;
      YieldProcessor();
    }
    if (oneLeft) {
      SetOwnPriority(priority, THREAD_PRIORITY_TIME_CRITICAL);
      while (!TestAndSetWorkingThreads(ids, flags, count, oneLeft)) YieldProcessor();
      break;  // that poll found them all done
    }
    if (done) break;
    Sleep(0);
  }
  SetOwnPriority(priority, THREAD_PRIORITY_NORMAL);
  LogCall(u"WaitUntilDoneMicro-End", 0, count, 0, 0, 0, MT_OK);
  return MT_OK;
}

bool CKorThreadManager::TakeJobFailure(DWORD threadId) { return m_pool->ThreadById(threadId)->TakeJobFailure(); }
