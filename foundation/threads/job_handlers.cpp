#include "foundation/threads/job_handlers.h"

#include <algorithm>
#include <exception>

#include "foundation/threads/thread_manager.h"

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

const JOB_DESCRIPTOR& CKorMicroThreadsHandler::Top() const {
  return m_moreJobs.empty() ? m_jobs[m_pending - 1] : m_moreJobs.back();
}

void CKorMicroThreadsHandler::Pop() {
  if (m_moreJobs.empty())
    m_jobs[m_pending - 1] = JOB_DESCRIPTOR{};
  else
    m_moreJobs.pop_back();
  --m_pending;
}

RESULT CKorMicroThreadsHandler::Execute() {
  bool failed = false;
  while (m_pending) {
    DWORD passIds[kMaxThreads];
    DWORD handed = 0;
    for (DWORD i = 0; i < m_acquired && m_pending; ++i) {
      // A job the thread cannot take stays pending for the caller or the next pass.
      if (m_manager->ExecuteJob(m_threadIds[i], m_callerId, Top()) != MT_OK) continue;
      Pop();
      passIds[handed++] = m_threadIds[i];
    }
    if (m_pending) {
      const JOB_DESCRIPTOR job = Top();
      Pop();
      try {
        if (job.job) job.job->Run(job.runArg1, job.runArg2);
      } catch (...) {
        // The jobs handed out may live in the caller's frame that the exception unwinds.
        m_manager->WaitUntilDoneMicro(passIds, handed, -1, kSpinPasses);
        for (DWORD i = 0; i < handed; ++i) m_manager->TakeJobFailure(passIds[i]);
        throw;
      }
    }
    m_manager->WaitUntilDoneMicro(passIds, handed, -1, kSpinPasses);
    for (DWORD i = 0; i < handed; ++i)
      if (m_manager->TakeJobFailure(passIds[i])) failed = true;
  }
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
