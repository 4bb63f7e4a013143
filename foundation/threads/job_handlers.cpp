#include "foundation/threads/job_handlers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "foundation/threads/kor_thread.h"
#include "foundation/threads/thread_manager.h"
#include "platform/win/threads.h"

using namespace KORMT;

// Micro handler.

CKorMicroThreadsHandler::CKorMicroThreadsHandler(DWORD callerId, DWORD threads, eAcquirePolicy policy)
    : m_manager(&CKorThreadManager::Instance()), m_callerId(callerId), m_policy(policy) {
  m_requested = threads ? threads : m_manager->CPUNumber();
  Init();
}

CKorMicroThreadsHandler::~CKorMicroThreadsHandler() { m_manager->ReleaseThreads(m_threadIds, m_acquired); }

void CKorMicroThreadsHandler::Init() {
  const DWORD n = std::min(m_requested, m_manager->CPUNumber());
  if (n < 2) return;
  // The id array holds 16 threads; a larger CPU number asks for no more than that.
  const DWORD wanted = std::min(n - 1, kMaxThreads);
  m_manager->AcquireFreeThreads(eTT_Micro, wanted, m_policy, m_callerId, m_threadIds, m_acquired);
}

DWORD CKorMicroThreadsHandler::CPUNumber() const { return m_manager->CPUNumber(); }

void CKorMicroThreadsHandler::AddTime(const char16_t*, double) {}
void CKorMicroThreadsHandler::Results(const char16_t*) {}

void CKorMicroThreadsHandler::AppendJob(const JOB_DESCRIPTOR& job) {
  if (m_pending < kMaxThreads)
    m_jobs[m_pending] = job;
  else
    m_moreJobs.push_back(job);
  ++m_pending;
}

void CKorMicroThreadsHandler::AppendJob(const JOB_DESCRIPTOR* jobs, DWORD count) {
  for (DWORD i = 0; i < count; ++i) AppendJob(jobs[i]);
}

void CKorMicroThreadsHandler::KeepPending(DWORD count) {
  if (count >= m_pending) return;
  if (count <= kMaxThreads) {
    m_moreJobs.clear();
    for (DWORD i = count; i < std::min(m_pending, kMaxThreads); ++i) m_jobs[i] = JOB_DESCRIPTOR{};
  } else {
    m_moreJobs.resize(count - kMaxThreads);
  }
  m_pending = count;
}

// One run of Execute. Slot s (the micro threads that took a share, in order, then the caller) runs
// pending job top - p * width - s in pass p, width being the number of slots. The caller counts
// its finished passes in m_progress; a micro thread starts its job of pass p once that count has
// reached p, which keeps every job of a pass after the caller's job of the pass before, as waiting
// pass by pass would, without the threads waiting for one another.
class CKorMicroThreadsHandler::Batch {
 public:
  // Set in m_progress when the caller's job threw: no pass after the counted ones starts.
  static constexpr uint32_t kStopped = 0x80000000u;
  // m_progress once the caller has run all its jobs.
  static constexpr uint32_t kAllPasses = kStopped - 1;

  // A micro thread's share of the batch, handed to it as one job.
  class Share : public KORMT::CKorJobList {
   public:
    void RunOn(KORMT::CKorThread& thread) override { batch->RunShare(thread, slot); }
    std::u16string GetJobName() const override { return u"CKorMicroThreadsHandler"; }
    Batch* batch = nullptr;
    DWORD slot = 0;
  };

  Batch(const CKorMicroThreadsHandler& handler, DWORD count) : m_handler(handler), m_top(int64_t(count) - 1) {}

  int64_t Top() const { return m_top; }
  // Known before the caller finishes its first pass.
  void SetWidth(DWORD width) { m_width.store(width, std::memory_order_relaxed); }
  // The caller has finished passes passes (kAllPasses: all of them), or stops after them.
  void Progress(uint32_t passes) { m_progress.store(passes, std::memory_order_release); }
  void Stop(uint32_t passes) { Progress(passes | kStopped); }
  bool Failed() const { return m_failed.load(std::memory_order_acquire); }

 private:
  using Clock = std::chrono::steady_clock;
  // A wait for the caller spins no longer than the thread's jobs have taken on average (the
  // caller's job it waits for is one of the same batch), within these bounds; then it looks again
  // after short sleeps, so that the caller never has to wake anyone.
  static constexpr auto kMinSpin = std::chrono::microseconds(20);
  static constexpr auto kMaxSpin = std::chrono::microseconds(200);
  static constexpr auto kSleep = std::chrono::microseconds(50);

  void RunShare(KORMT::CKorThread& thread, DWORD slot) {
    const Clock::time_point start = Clock::now();
    uint32_t passesSeen = 0, width = 0;  // the caller's finished passes as last seen
    for (uint32_t pass = 0;; ++pass) {
      int64_t index = m_top - slot;
      if (pass > 0) {
        // A thread that lags behind the caller knows it may go on without looking again.
        if (pass > passesSeen && !WaitForCaller(pass, start, passesSeen)) return;
        if (width == 0) width = m_width.load(std::memory_order_relaxed);
        index -= int64_t(pass) * width;
        if (index < 0) return;
      }
      if (!thread.RunListedJob(m_handler.At(static_cast<DWORD>(index)))) m_failed.store(true, std::memory_order_release);
    }
  }

  // True once the caller has finished as many passes as pass (its job of the pass before is done),
  // with the number it has finished in passesSeen; false when it stopped short of that.
  bool WaitForCaller(uint32_t pass, Clock::time_point shareStart, uint32_t& passesSeen) {
    auto ready = [&](uint32_t progress, bool& go) {
      passesSeen = progress & ~kStopped;
      go = passesSeen >= pass;
      return go || (progress & kStopped) != 0;
    };
    bool go = false;
    if (ready(m_progress.load(std::memory_order_acquire), go)) return go;
    const Clock::time_point now = Clock::now();
    const auto spin = std::clamp<Clock::duration>((now - shareStart) / pass, kMinSpin, kMaxSpin);
    for (uint32_t i = 1;; ++i) {
      YieldProcessor();
      if (ready(m_progress.load(std::memory_order_acquire), go)) return go;
      if ((i & 63) == 0 && Clock::now() - now > spin) break;
    }
    do std::this_thread::sleep_for(kSleep);
    while (!ready(m_progress.load(std::memory_order_acquire), go));
    return go;
  }

  const CKorMicroThreadsHandler& m_handler;
  const int64_t m_top;
  std::atomic<uint32_t> m_width{0};
  std::atomic<bool> m_failed{false};
  // Written by the caller once a pass, read by the threads: a cache line of its own.
  alignas(64) std::atomic<uint32_t> m_progress{0};
};

RESULT CKorMicroThreadsHandler::Execute() {
  if (m_pending == 0) return MT_OK;
  Batch batch(*this, m_pending);
  Batch::Share shares[kMaxThreads];
  DWORD ids[kMaxThreads];
  DWORD handed = 0;
  for (DWORD i = 0; i < m_acquired && handed <= batch.Top(); ++i) {
    shares[handed].batch = &batch;
    shares[handed].slot = handed;
    // A thread that cannot take its share leaves the slot to the next one.
    if (m_manager->ExecuteJob(m_threadIds[i], m_callerId, JOB_DESCRIPTOR{&shares[handed]}) != MT_OK) continue;
    ids[handed++] = m_threadIds[i];
  }
  const DWORD width = handed + 1;
  batch.SetWidth(width);

  uint32_t passes = 0;
  for (int64_t index = batch.Top() - handed; index >= 0; index -= width, ++passes) {
    const JOB_DESCRIPTOR job = At(static_cast<DWORD>(index));
    try {
      if (job.job) job.job->Run(job.runArg1, job.runArg2);
    } catch (...) {
      // The jobs handed out may live in the caller's frame that the exception unwinds: the
      // threads finish this pass and start no later one.
      batch.Stop(passes);
      m_manager->WaitUntilDoneMicro(ids, handed, -1, kSpinPasses);
      for (DWORD i = 0; i < handed; ++i) m_manager->TakeJobFailure(ids[i]);
      const int64_t later = batch.Top() + 1 - int64_t(passes + 1) * width;
      KeepPending(later > 0 ? static_cast<DWORD>(later) : 0);
      throw;
    }
    batch.Progress(passes + 1);
  }
  batch.Progress(Batch::kAllPasses);
  m_manager->WaitUntilDoneMicro(ids, handed, -1, kSpinPasses);
  bool failed = batch.Failed();
  for (DWORD i = 0; i < handed; ++i)
    if (m_manager->TakeJobFailure(ids[i])) failed = true;
  KeepPending(0);
  return failed ? MT_PARTIAL : MT_OK;
}

// Parallel handler.

CKorParallelThreadsHandler::CKorParallelThreadsHandler(DWORD callerId, DWORD threads, eAcquirePolicy policy)
    : m_manager(&CKorThreadManager::Instance()), m_callerId(callerId), m_policy(policy) {
  m_requested = threads ? threads : m_manager->CPUNumber();
  Init();
}

CKorParallelThreadsHandler::~CKorParallelThreadsHandler() {
  m_manager->ReleaseThreads(m_threadIds.get(), m_acquired);
}

void CKorParallelThreadsHandler::Init() {
  // No more ids can come back than the pool has working threads.
  const DWORD room = std::min(m_requested, m_manager->CPUNumber());
  m_threadIds.reset(new DWORD[room ? room : 1]());
  m_passIds.reset(new DWORD[room ? room : 1]());
  m_manager->AcquireFreeThreads(eTT_Working, m_requested, m_policy, m_callerId, m_threadIds.get(), m_acquired);
  m_jobs.reserve(2 * static_cast<size_t>(m_acquired));
}

DWORD CKorParallelThreadsHandler::CPUNumber() const { return m_manager->CPUNumber(); }

void CKorParallelThreadsHandler::AppendJob(const JOB_DESCRIPTOR& job) { m_jobs.push_back(job); }

void CKorParallelThreadsHandler::AppendJob(const JOB_DESCRIPTOR* jobs, DWORD count) {
  m_jobs.insert(m_jobs.end(), jobs, jobs + count);
}

RESULT CKorParallelThreadsHandler::Execute(const IKorJobProgress* progress) {
  if (m_acquired == 0) return MT_FAILED;
  bool failed = false;
  while (!m_jobs.empty()) {
    DWORD handed = 0;
    for (DWORD i = 0; i < m_acquired && !m_jobs.empty(); ++i) {
      // A thread still running a job of an earlier, abandoned wait takes none now.
      if (m_manager->ExecuteJob(m_threadIds[i], m_callerId, m_jobs.back()) != MT_OK) continue;
      m_jobs.pop_back();
      m_passIds[handed++] = m_threadIds[i];
    }
    // When every thread is still busy, wait for them all before the next pass.
    const DWORD* waitIds = handed ? m_passIds.get() : m_threadIds.get();
    const DWORD waitCount = handed ? handed : m_acquired;
    const int timeout = progress ? progress->GetWaitInterval() : -1;
    RESULT waited;
    while ((waited = m_manager->WaitUntilDone(waitIds, waitCount, timeout)) == MT_TIMEDOUT) {
      if (progress && !progress->Continue()) return MT_PARTIAL;
    }
    if (waited != MT_OK && handed == 0) return MT_PARTIAL;  // no pass could make progress
    for (DWORD i = 0; i < handed; ++i)
      if (m_manager->TakeJobFailure(m_passIds[i])) failed = true;
  }
  return failed ? MT_PARTIAL : MT_OK;
}
