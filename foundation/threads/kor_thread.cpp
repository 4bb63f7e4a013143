#include "foundation/threads/kor_thread.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "foundation/threads/thread_manager.h"
#include "foundation/threads/thread_pool.h"
#include "platform/win/diag.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

namespace KORMT {

namespace {

// How long an idle thread spins for its next job before it sleeps. Long enough to catch the next
// pass of a batch, short enough that a pool left idle costs nothing.
constexpr auto kIdleSpinTime = std::chrono::microseconds(200);
constexpr auto kWorkingIdleSpinTime = std::chrono::microseconds(50);
// A micro thread spins for its next job no longer than its last job took, but at least this long
// and at most kIdleSpinTime: the next job comes about one job later, and a thread that spins past
// that only takes a processor from the others.
constexpr auto kMinMicroSpinTime = std::chrono::microseconds(20);

// Spins until ready() or the time is up; true when ready.
template <typename Ready>
bool SpinFor(std::chrono::microseconds time, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (uint32_t i = 1;; ++i) {
    if (ready()) return true;
    YieldProcessor();
    if ((i & 63) == 0 && std::chrono::steady_clock::now() > until) return ready();
  }
}

}  // namespace

CKorThread::CKorThread(CKorThreadPool* pool, CKorThreadManager* manager, DWORD id, eThreadType type)
    : m_pool(pool), m_manager(manager), m_id(id), m_type(type) {}

CKorThread::~CKorThread() {
  if (m_handle) CloseHandle(m_handle);
}

RESULT CKorThread::Execute(const JOB_DESCRIPTOR& job) {
  if (!Start()) return MT_FAILED;
  m_pool->AssignJobToThread(m_id, job);
  Signal();
  return MT_OK;
}

void CKorThread::RunAssignedJob() {
  const JOB_DESCRIPTOR job = m_pool->ObtainThreadJob(m_id);
  if (auto* list = dynamic_cast<CKorJobList*>(job.job)) {
    list->RunOn(*this);
    return;
  }
  // A failure is marked so that the handler tells its caller.
  if (!RunListedJob(job)) m_jobFailed = true;
}

bool CKorThread::RunListedJob(const JOB_DESCRIPTOR& job) {
  CKorThreadLogger& logger = m_manager->ThreadLogger();
  const LONGLONG start = logger.LogJobStart(m_id, job);
  bool ran = true;
  if (job.job) {
    // A job's exception must not end the thread or leave its waiter hanging: it is reported.
    try {
      job.job->Run(job.runArg1, job.runArg2);
    } catch (const std::exception& e) {
      ran = false;
      win::Diagnostic(win::Format(u"Thread %u: job %s threw: %hs", m_id, job.job->GetJobName().c_str(), e.what()));
    } catch (...) {
      ran = false;
      win::Diagnostic(win::Format(u"Thread %u: job %s threw", m_id, job.job->GetJobName().c_str()));
    }
  }
  logger.LogJobEnd(m_id, job, start);
  return ran;
}

// Working threads.

CKorWorkingThread::~CKorWorkingThread() {
  if (m_doneEvent) CloseHandle(m_doneEvent);
  if (m_startEvent) CloseHandle(m_startEvent);
}

bool CKorWorkingThread::Start() {
  if (m_handle) return true;
  if (!m_startEvent) m_startEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!m_doneEvent) m_doneEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!m_startEvent || !m_doneEvent) return false;
  // The default stack (8 MiB), as for the micro threads: jobs keep large work stacks on it.
  m_handle = CreateThread(nullptr, 0, Main, this, 0, &m_osThreadId);
  return m_handle != nullptr;
}

void CKorWorkingThread::Signal() {
  // The in-work bit of the previous job is cleared just before its done event is set: wait for
  // that event, so that it cannot land on the new job.
  if (!LooksDone()) WaitForSingleObject(m_doneEvent, INFINITE);
  ResetEvent(m_doneEvent);
  SetEvent(m_startEvent);
  m_signals.fetch_add(1, std::memory_order_release);
}

DWORD CKorWorkingThread::Main(LPVOID parameter) {
  auto* self = static_cast<CKorWorkingThread*>(parameter);
  uint32_t taken = 0;
  for (;;) {
    SpinFor(kWorkingIdleSpinTime, [&] { return self->m_signals.load(std::memory_order_acquire) != taken; });
    if (WaitForSingleObject(self->m_startEvent, INFINITE) != WAIT_OBJECT_0) return 1;
    ++taken;
    self->RunAssignedJob();
    self->m_pool->SetThreadInWork(self->m_id, false);
    SetEvent(self->m_doneEvent);
    self->m_finished.fetch_add(1, std::memory_order_release);
  }
}

// The micro gate.

void CKorMicroGate::Enter(uint32_t spinCount, std::chrono::nanoseconds spinTime) {
  uint32_t expected = 0;
  if (m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 1; i <= spinCount; ++i) {
    YieldProcessor();
    if (m_state.load(std::memory_order_relaxed) == 0) {
      expected = 0;
      if (m_state.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    }
    if ((i & 63) == 0 && std::chrono::steady_clock::now() - start > spinTime) break;
  }
  while (m_state.exchange(2, std::memory_order_acquire) != 0) m_state.wait(2, std::memory_order_relaxed);
}

bool CKorMicroGate::TryEnter() {
  uint32_t expected = 0;
  return m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void CKorMicroGate::Leave() {
  if (m_state.exchange(0, std::memory_order_release) == 2) m_state.notify_one();
}

// Micro threads.

CKorMicroThread::~CKorMicroThread() = default;

bool CKorMicroThread::Start() {
  if (m_handle) return true;
  m_gate.Enter(kGateSpinCount);
  m_armed.store(1);
  // Stack size 0: the default thread stack (8 MiB). Keep it so: jobs put large fixed work stacks
  // on it (a conic cutter's silhouette generator holds about 120 KiB).
  m_handle = CreateThread(nullptr, 0, Main, this, 0, &m_osThreadId);
  if (!m_handle) {
    m_armed.store(0);
    m_gate.Leave();
    return false;
  }
  return true;
}

void CKorMicroThread::Signal() {
  // Once its in-work bit is clear the previous job has left the gate; its started flag follows.
  while (m_started.load(std::memory_order_acquire) != 0) YieldProcessor();
  m_started.store(1, std::memory_order_release);
  m_armed.store(1, std::memory_order_release);
  m_armed.notify_one();
  m_gate.Leave();
}

void CKorMicroThread::TakeBack() {
  if (!m_handle) return;                                       // never started: nothing to hold
  if (m_armed.load(std::memory_order_acquire) != 0) return;  // held since the last poll
  m_gate.Enter(kGateSpinCount);
  m_armed.fetch_add(1);
  m_armed.notify_one();
}

DWORD CKorMicroThread::Main(LPVOID parameter) {
  using std::chrono::steady_clock;
  auto* self = static_cast<CKorMicroThread*>(parameter);
  int priority = GetThreadPriority(GetCurrentThread());
  auto setPriority = [&](int wanted) {
    if (priority == wanted) return;
    SetThreadPriority(GetCurrentThread(), wanted);
    priority = wanted;
  };
  steady_clock::duration lastRun{};
  for (;;) {
    // Wait to be armed, then for the gate: spin no longer than the last job took, then sleep.
    const auto spinTime = std::clamp<steady_clock::duration>(lastRun, kMinMicroSpinTime, kIdleSpinTime);
    if (!SpinFor(std::chrono::duration_cast<std::chrono::microseconds>(spinTime),
                 [&] { return self->m_armed.load(std::memory_order_acquire) != 0; })) {
      while (self->m_armed.load(std::memory_order_acquire) == 0) self->m_armed.wait(0, std::memory_order_acquire);
    }
    setPriority(THREAD_PRIORITY_NORMAL);
    self->m_gate.Enter(kGateSpinCount, spinTime);  // held by the controller until Signal
    const auto started = steady_clock::now();
    self->RunAssignedJob();
    lastRun = steady_clock::now() - started;
    self->m_armed.store(0, std::memory_order_release);
    self->m_gate.Leave();
    self->m_pool->SetThreadInWork(self->m_id, false);
    self->m_started.store(0, std::memory_order_release);
    setPriority(THREAD_PRIORITY_LOWEST);
  }
}

}  // namespace KORMT
