#pragma once
// One call that runs a batch of jobs on the thread pool and returns when all are done. A handler
// lives on its caller's stack for one batch: it acquires its threads when constructed, takes jobs
// by AppendJob, runs them in Execute and gives the threads back when destroyed.
//
// A job that throws on a pool thread is reported (win::Diagnostic) and Execute returns MT_PARTIAL
// once the rest of the batch has run.

#include <memory>
#include <vector>

#include "foundation/threads/thread_types.h"
#include "platform/win/types.h"

class CKorThreadManager;

// A caller's progress object for the parallel handler: asked at every time-out whether to go on.
class IKorJobProgress {
 public:
  virtual ~IKorJobProgress() = default;
  virtual bool Continue() const = 0;
  // Milliseconds between the calls of Continue.
  virtual int GetWaitInterval() const { return 1000; }
};

// Micro threads plus the calling thread, for batches of very short jobs; the wait spins. Used
// entirely on one thread (construction, Execute, destruction).
//
// Jobs go out in passes: each pass gives the next pending job to each micro thread in turn and one
// more to the caller. The threads do not wait for one another between passes: each is handed all
// its jobs of the batch at once and starts its job of a pass once the caller has finished its job
// of the pass before. So a batch costs one hand-out and one wait however many jobs it has.
class CKorMicroThreadsHandler {
 public:
  static constexpr DWORD kMaxThreads = 16;
  static constexpr int kSpinPasses = 100000;

  // threads: wanted, the calling thread included; 0 means the CPU number.
  CKorMicroThreadsHandler(DWORD callerId, DWORD threads, KORMT::eAcquirePolicy policy);
  ~CKorMicroThreadsHandler();
  CKorMicroThreadsHandler(const CKorMicroThreadsHandler&) = delete;
  CKorMicroThreadsHandler& operator=(const CKorMicroThreadsHandler&) = delete;

  // Pending jobs form a stack: the last appended runs first. Up to 16 are kept without allocating.
  void AppendJob(const KORMT::JOB_DESCRIPTOR& job);
  void AppendJob(const KORMT::JOB_DESCRIPTOR* jobs, DWORD count);
  // Runs every pending job: each pass hands one job to each micro thread and runs one on the
  // caller. MT_OK, or MT_PARTIAL when a job threw on a micro thread. A job that throws on the
  // calling thread ends Execute with its exception once the jobs of its pass are done; the jobs of
  // later passes stay pending.
  KORMT::RESULT Execute();

  bool isAllAvailable() const { return m_acquired + 1 == m_requested; }
  DWORD AvailableThreadsNumber() const { return m_acquired + 1; }
  DWORD CPUNumber() const;

  // Timing hooks of the callers; they record nothing.
  static void AddTime(const char16_t* name, double seconds);
  static void Results(const char16_t* title);

 private:
  class Batch;

  void Init();
  // Pending job i, counted from the first appended.
  const KORMT::JOB_DESCRIPTOR& At(DWORD i) const { return i < kMaxThreads ? m_jobs[i] : m_moreJobs[i - kMaxThreads]; }
  // Keeps the first count pending jobs and drops the others.
  void KeepPending(DWORD count);

  CKorThreadManager* m_manager;
  DWORD m_threadIds[kMaxThreads] = {};
  KORMT::JOB_DESCRIPTOR m_jobs[kMaxThreads] = {};
  DWORD m_pending = 0;
  DWORD m_acquired = 0;
  DWORD m_requested = 0;
  DWORD m_callerId;
  KORMT::eAcquirePolicy m_policy;
  std::vector<KORMT::JOB_DESCRIPTOR> m_moreJobs;  // pending jobs beyond the first 16
};

// Working threads only, for longer jobs; waits on events and can report to a progress object.
class CKorParallelThreadsHandler {
 public:
  // threads: worker threads wanted; 0 means the CPU number.
  CKorParallelThreadsHandler(DWORD callerId, DWORD threads, KORMT::eAcquirePolicy policy);
  ~CKorParallelThreadsHandler();
  CKorParallelThreadsHandler(const CKorParallelThreadsHandler&) = delete;
  CKorParallelThreadsHandler& operator=(const CKorParallelThreadsHandler&) = delete;

  // Jobs are taken from the end of the list.
  void AppendJob(const KORMT::JOB_DESCRIPTOR& job);
  void AppendJob(const KORMT::JOB_DESCRIPTOR* jobs, DWORD count);
  // MT_FAILED when no thread was acquired (nothing runs); MT_PARTIAL when the progress object gave
  // up at a time-out (started jobs go on, the others stay pending) or a job threw; else MT_OK.
  KORMT::RESULT Execute(const IKorJobProgress* progress);

  bool isAllAvailable() const { return m_acquired == m_requested; }
  DWORD AvailableThreadsNumber() const { return m_acquired; }
  DWORD CPUNumber() const;

 private:
  void Init();

  CKorThreadManager* m_manager;
  std::unique_ptr<DWORD[]> m_threadIds;
  std::vector<KORMT::JOB_DESCRIPTOR> m_jobs;
  DWORD m_acquired = 0;
  DWORD m_requested = 0;
  DWORD m_callerId;
  KORMT::eAcquirePolicy m_policy;
  std::unique_ptr<DWORD[]> m_passIds;  // the threads that took a job in the current pass
};
