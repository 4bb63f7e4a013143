#include "foundation/streams/helper_thread.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "platform/com/class_table.h"
#include "platform/win/diag.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

struct CHelperThread::Shared {
  HANDLE stopEvent = nullptr;
  HANDLE idleEvent = nullptr;
  std::atomic<int32_t> pending{0};
  // Pairs every change of pending to or from 0 with the idle event, so that a call queued while
  // the thread finishes the previous one never sees the event set behind its back.
  std::mutex idleLock;
  std::atomic<bool> dropCalls{false};  // set once the helper has given up waiting for the thread

  ~Shared() {
    if (stopEvent) CloseHandle(stopEvent);
    if (idleEvent) CloseHandle(idleEvent);
  }

  void AddPending() {
    std::lock_guard<std::mutex> lock(idleLock);
    if (pending.fetch_add(1) == 0) ResetEvent(idleEvent);
  }
  void DropPending() {
    std::lock_guard<std::mutex> lock(idleLock);
    if (pending.fetch_sub(1) == 1) SetEvent(idleEvent);
  }
};

namespace {

enum : int { kValueCall = 1, kDataCall = 2 };

struct JobRecord {
  std::shared_ptr<CHelperThread::Shared> shared;
  void* fn;
  int kind;
  void* data;
  ULONG64 value;
};

void RunJob(ULONG_PTR parameter) {
  JobRecord* job = reinterpret_cast<JobRecord*>(parameter);
  if (!job->shared->dropCalls.load()) {
    try {
      if (job->kind == kValueCall)
        reinterpret_cast<CHelperThread::CallFn>(job->fn)(job->value);
      else
        reinterpret_cast<CHelperThread::CallWithDataFn>(job->fn)(job->data, job->value);
    } catch (const std::exception& e) {
      // The thread goes on with the next call; a waiter must not hang on this one.
      win::Diagnostic(win::Format(u"Helper thread: a queued call threw: %hs", e.what()));
    } catch (...) {
      win::Diagnostic(u"Helper thread: a queued call threw");
    }
  }
  job->shared->DropPending();
  delete job;
}

DWORD HelperMain(LPVOID parameter) {
  auto* holder = static_cast<std::shared_ptr<CHelperThread::Shared>*>(parameter);
  std::shared_ptr<CHelperThread::Shared> shared = std::move(*holder);
  delete holder;
  while (WaitForSingleObjectEx(shared->stopEvent, INFINITE, TRUE) == WAIT_IO_COMPLETION) {
  }
  // Calls queued before the stop still hold records and pending counts.
  while (SleepEx(0, TRUE) == WAIT_IO_COMPLETION) {
  }
  return 0;
}

unsigned HelperMainCrt(void* parameter) { return HelperMain(parameter); }

void ComSetUp(ULONG64 value) {
  const int flags = static_cast<int>(static_cast<int64_t>(value));
  if (flags >= 0)
    CoInitializeEx(nullptr, static_cast<DWORD>(flags));
  else if (flags == -1)
    CoInitialize(nullptr);
  else if (flags == -2)
    CoUninitialize();
}

}  // namespace

CHelperThread::CHelperThread(bool crtThread, unsigned int stackSize) : m_shared(std::make_shared<Shared>()) {
  m_idleEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_shared->idleEvent = m_idleEvent;
  m_shared->stopEvent = m_stopEvent;
  if (!m_idleEvent || !m_stopEvent) return;
  auto* holder = new std::shared_ptr<Shared>(m_shared);
  if (crtThread) {
    unsigned id = 0;
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, stackSize, HelperMainCrt, holder, 0, &id));
  } else {
    DWORD id = 0;
    m_thread = CreateThread(nullptr, stackSize, HelperMain, holder, 0, &id);
  }
  if (!m_thread) delete holder;
}

CHelperThread::~CHelperThread() {
  if (!m_thread) return;
  if (SignalObjectAndWait(m_stopEvent, m_thread, 500, FALSE) != WAIT_OBJECT_0) {
    m_shared->dropCalls = true;
    TerminateThread(m_thread, 0);  // reports and leaves the thread to end on its own
  }
  CloseHandle(m_thread);
}

bool CHelperThread::Queue(int kind, void* fn, void* data, ULONG64 value) {
  if (!m_thread || !fn) return false;
  auto* job = new JobRecord{m_shared, fn, kind, data, value};
  m_shared->AddPending();
  if (!QueueUserAPC(RunJob, m_thread, reinterpret_cast<ULONG_PTR>(job))) {
    m_shared->DropPending();
    delete job;
    return false;
  }
  return true;
}

bool CHelperThread::QueueCall(CallFn fn, ULONG64 value) {
  return Queue(kValueCall, reinterpret_cast<void*>(fn), nullptr, value);
}

bool CHelperThread::QueueCallWithData(CallWithDataFn fn, void* data, ULONG64 value) {
  return Queue(kDataCall, reinterpret_cast<void*>(fn), data, value);
}

void CHelperThread::WaitIdle() {
  if (m_idleEvent) WaitForSingleObject(m_idleEvent, INFINITE);
}

bool CHelperThread::IsBusy() const { return m_shared->pending.load() != 0; }

bool CHelperThread::SetPriority(int priority) { return m_thread && SetThreadPriority(m_thread, priority); }

bool CHelperThread::QueueComInit(int flags) {
  if (flags < -1) flags = -1;
  return QueueCall(ComSetUp, static_cast<ULONG64>(static_cast<int64_t>(flags)));
}

bool CHelperThread::QueueComUninit() { return QueueCall(ComSetUp, static_cast<ULONG64>(static_cast<int64_t>(-2))); }
