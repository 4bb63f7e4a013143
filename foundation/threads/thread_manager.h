#pragma once
// The process-wide entry to the thread pool: threads of one type are acquired under a policy,
// given jobs, awaited and released. Every call can be written to the multithreading log.

#include <atomic>
#include <memory>

#include "foundation/threads/thread_logger.h"
#include "foundation/threads/thread_pool.h"
#include "foundation/threads/thread_types.h"
#include "platform/win/sync.h"

// A light mutex over a critical section; never torn down, so it stays usable at process exit.
class CKorLiteMutex {
 public:
  CKorLiteMutex() { InitializeCriticalSection(&m_cs); }
  CKorLiteMutex(const CKorLiteMutex&) = delete;
  CKorLiteMutex& operator=(const CKorLiteMutex&) = delete;
  void Lock() { EnterCriticalSection(&m_cs); }
  void Unlock() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

class CKorThreadManager {
 public:
  static CKorThreadManager& Instance();

  KORMT::RESULT AcquireFreeThreads(KORMT::eThreadType type, DWORD num, KORMT::eAcquirePolicy policy,
                                   DWORD callerId, DWORD* ids, DWORD& resNum);
  KORMT::RESULT ReserveThread(KORMT::eThreadType type, DWORD callerId, DWORD& id);
  KORMT::RESULT ReleaseThreads(const DWORD* ids, DWORD count);
  // Refuses (MT_FAILED) a thread in work or acquired by another caller.
  KORMT::RESULT ExecuteJob(DWORD threadId, DWORD callerId, const KORMT::JOB_DESCRIPTOR& job);
  // Waits for working threads; timeout in milliseconds, -1 without limit.
  KORMT::RESULT WaitUntilDone(const DWORD* ids, DWORD count, int timeout);
  // Waits for micro threads by spinning, spinPasses polls per pass before yielding.
  KORMT::RESULT WaitUntilDoneMicro(const DWORD* ids, DWORD count, int ignored, int spinPasses);

  DWORD CPUNumber() const { return m_pool->CPUNumber(); }
  CKorThreadLogger& ThreadLogger() { return *m_logger; }
  CKorThreadPool& Pool() { return *m_pool; }
  // Whether the last job run on the thread threw; clears the mark.
  bool TakeJobFailure(DWORD threadId);

 private:
  CKorThreadManager();
  ~CKorThreadManager();
  void Init();
  void LogCall(const char16_t* operation, DWORD callerId, DWORD num, int type, int policy, DWORD resNum,
               KORMT::RESULT result);
  bool TestAndSetWorkingThreads(const DWORD* ids, std::atomic<uint32_t>* const* startedFlags, DWORD count,
                                bool& oneLeft);

  std::unique_ptr<CKorThreadPool> m_pool;
  std::unique_ptr<CKorThreadLogger> m_logger;
  bool m_callLog = false;

  static std::atomic<CKorThreadManager*> m_stInstance;
  static CKorLiteMutex m_stMutex;
};
