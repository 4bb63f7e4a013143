#pragma once
// The thread objects of the pool: working threads, woken by an event and awaited through events,
// and micro threads, gated by a light lock and awaited by spinning. No system thread exists before
// a thread gets its first job.

#include <atomic>
#include <chrono>

#include "foundation/threads/thread_types.h"
#include "platform/win/types.h"

namespace KORMT {

class CKorThread;

// A job that stands for a list of jobs given to one thread at once. The thread writes no log line
// for the list itself; the list runs each of its jobs through CKorThread::RunListedJob, which logs
// and reports them as the thread would any job.
class CKorJobList : public IKorJob {
 public:
  virtual void RunOn(CKorThread& thread) = 0;
  void Run(ULONG_PTR, ULONG_PTR) final {}
};

class CKorThread {
 public:
  CKorThread(CKorThreadPool* pool, CKorThreadManager* manager, DWORD id, eThreadType type);
  virtual ~CKorThread();
  CKorThread(const CKorThread&) = delete;
  CKorThread& operator=(const CKorThread&) = delete;

  // Creates the system thread if there is none yet; false when it could not be created.
  virtual bool Start() = 0;
  // Lets the thread run the job assigned to it.
  virtual void Signal() = 0;
  // Start, assign the job, Signal. MT_FAILED only when the system thread could not be created.
  RESULT Execute(const JOB_DESCRIPTOR& job);

  DWORD Id() const { return m_id; }
  eThreadType Type() const { return m_type; }
  DWORD SystemThreadId() const { return m_osThreadId; }
  HANDLE Handle() const { return m_handle; }
  // Whether the last job threw; clears the mark.
  bool TakeJobFailure() { return m_jobFailed.exchange(false); }

  // Runs one job of a job list on this thread as any job: logged, and an exception reported and
  // not passed on. False when the job threw.
  bool RunListedJob(const JOB_DESCRIPTOR& job);

 protected:
  // Runs the assigned job on this thread: log, run, report an exception.
  void RunAssignedJob();

  CKorThreadPool* m_pool;
  CKorThreadManager* m_manager;
  DWORD m_osThreadId = 0;
  HANDLE m_handle = nullptr;
  DWORD m_id;
  eThreadType m_type;

 private:
  std::atomic<bool> m_jobFailed{false};
};

class CKorWorkingThread : public CKorThread {
 public:
  using CKorThread::CKorThread;
  ~CKorWorkingThread() override;

  bool Start() override;
  void Signal() override;
  // Manual-reset: set while no job is assigned or running.
  HANDLE DoneEvent() const { return m_doneEvent; }
  // Whether every job signalled so far has set the done event; lets a waiter spin a little before
  // it sleeps on the event.
  bool LooksDone() const { return m_finished.load(std::memory_order_acquire) == m_signals.load(std::memory_order_acquire); }

 private:
  static DWORD Main(LPVOID self);

  HANDLE m_startEvent = nullptr;
  HANDLE m_doneEvent = nullptr;
  // Counted after the start and done events are set, so either side can spin on them briefly and
  // find its event already set when it then waits.
  std::atomic<uint32_t> m_signals{0};
  std::atomic<uint32_t> m_finished{0};
};

// A lock that any thread may leave: the controller takes it on one thread and may hand it back
// from another. Spins before it sleeps: at most spinCount times and at most spinTime.
class CKorMicroGate {
 public:
  void Enter(uint32_t spinCount, std::chrono::nanoseconds spinTime = std::chrono::nanoseconds::max());
  bool TryEnter();
  void Leave();

 private:
  std::atomic<uint32_t> m_state{0};  // 0 open, 1 held, 2 held with a sleeper
};

class CKorMicroThread : public CKorThread {
 public:
  static constexpr uint32_t kGateSpinCount = 50000;

  using CKorThread::CKorThread;
  ~CKorMicroThread() override;

  bool Start() override;
  void Signal() override;

  // 1 from Signal until the job has finished.
  std::atomic<uint32_t>& StartedFlag() { return m_started; }
  // Called by the controller once it has seen the job finish: takes the gate back unless it holds
  // it already, so the worker stops at the gate until the next Signal.
  void TakeBack();

 private:
  static DWORD Main(LPVOID self);

  CKorMicroGate m_gate;
  std::atomic<uint32_t> m_started{0};
  std::atomic<uint32_t> m_armed{0};  // nonzero while the controller holds the gate
};

}  // namespace KORMT
