#include "platform/win/threads.h"

#include <cxxabi.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/win/diag.h"
#include "platform/win/errors.h"
#include "platform/win/sync_internal.h"
#include "platform/win/text.h"

namespace {

using win::internal::ThreadObject;
using win::internal::WaitMutex;

// Live threads by id, for OpenThread. Guarded by the wait lock.
std::unordered_map<DWORD, std::weak_ptr<ThreadObject>>& ThreadsById() {
  static auto* map = new std::unordered_map<DWORD, std::weak_ptr<ThreadObject>>;
  return *map;
}

// Owns the current thread's record; its destruction at thread exit ends the record. For threads
// made by CreateThread it is the first thread-local object, so it ends after all the others.
struct CurrentThreadHolder {
  std::shared_ptr<ThreadObject> self;
  ~CurrentThreadHolder();
};
thread_local CurrentThreadHolder t_holder;
thread_local bool t_holderGone = false;  // trivially destructible, still readable at exit

// Thrown by ExitThread on threads made by CreateThread; deliberately not a std::exception.
struct ThreadExit {
  DWORD code;
};

std::atomic<DWORD> g_processorOverride{0};

DWORD ProcessorCount() {
  if (DWORD n = g_processorOverride.load()) return n;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<DWORD>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

DWORD_PTR MaskOf(DWORD processors) {
  return processors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << processors) - 1;
}

std::shared_ptr<ThreadObject> LookupOrFail(HANDLE h) {
  auto t = win::internal::LookupThread(h);
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

void ThreadMain(std::shared_ptr<ThreadObject> self, LPTHREAD_START_ROUTINE start, LPVOID parameter) {
  win::internal::AdoptCurrentThread(self);
  {
    std::unique_lock<std::mutex> lock(WaitMutex());
    self->id = GetCurrentThreadId();
    ThreadsById()[self->id] = self;
    self->idKnown.notify_all();
    self->wake.wait(lock, [&] { return self->suspendCount == 0 || self->cancelled; });
    self->started = true;
    if (self->cancelled) return;
  }
  DWORD code = 0;
  try {
    code = start(parameter);
  } catch (const ThreadExit& exit) {
    code = exit.code;
  } catch (abi::__forced_unwind&) {
    throw;  // the system is ending the thread; let it
  } catch (const std::exception& e) {
    win::Diagnostic(win::Format(u"Thread %u ended by an uncaught exception: %hs", self->id, e.what()));
    code = win::kUncaughtExceptionExitCode;
  } catch (...) {
    win::Diagnostic(win::Format(u"Thread %u ended by an uncaught exception", self->id));
    code = win::kUncaughtExceptionExitCode;
  }
  std::lock_guard<std::mutex> lock(WaitMutex());
  self->result = code;
}

bool ValidPriority(int priority) {
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

// TLS slots: a generation per slot, so that a freed and reallocated slot reads null everywhere.
constexpr DWORD kTlsSlots = 1088;
struct TlsTable {
  std::mutex mutex;
  bool used[kTlsSlots] = {};
  std::atomic<uint64_t> generation[kTlsSlots] = {};
};
TlsTable& Tls() {
  static auto* table = new TlsTable;
  return *table;
}
struct TlsValue {
  uint64_t generation = 0;
  void* value = nullptr;
};
thread_local std::vector<TlsValue> t_tls;

}  // namespace

CurrentThreadHolder::~CurrentThreadHolder() {
  t_holderGone = true;
  if (!self) return;
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    self->EndLocked(self->result);
  }
  self.reset();
}

namespace win::internal {

void ThreadObject::EndLocked(DWORD code) {
  if (finished) return;
  finished = true;
  exitCode = terminateRequested ? terminateCode : code;
  AbandonMutexesLocked(id);
  apcs.clear();
  ThreadsById().erase(id);
  MarkEndedLocked();
}

std::shared_ptr<ThreadObject> CurrentThreadShared() {
  if (t_holderGone) {
    // Called from a thread-local destructor after the record ended: a bare record lets the
    // waits work; nothing can reach it from outside.
    auto bare = std::make_shared<ThreadObject>();
    bare->id = GetCurrentThreadId();
    bare->started = true;
    return bare;
  }
  if (!t_holder.self) {
    auto self = std::make_shared<ThreadObject>();
    self->id = GetCurrentThreadId();
    self->started = true;
    self->affinity = MaskOf(ProcessorCount());
    {
      std::lock_guard<std::mutex> lock(WaitMutex());
      ThreadsById()[self->id] = self;
    }
    t_holder.self = std::move(self);
  }
  return t_holder.self;
}

ThreadObject& CurrentThread() { return *CurrentThreadShared(); }

void AdoptCurrentThread(std::shared_ptr<ThreadObject> self) { t_holder.self = std::move(self); }

std::shared_ptr<ThreadObject> LookupThread(HANDLE h) { return LookupHandleAs<ThreadObject>(h); }

std::shared_ptr<KernelObject> CurrentThreadObject() { return CurrentThreadShared(); }

}  // namespace win::internal

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObject>();
  t->ours = true;
  t->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
  t->affinity = MaskOf(ProcessorCount());
  try {
    std::thread(ThreadMain, t, start, parameter).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD id;
  {
    std::unique_lock<std::mutex> lock(WaitMutex());
    t->idKnown.wait(lock, [&] { return t->id != 0; });
    id = t->id;
  }
  if (threadId) *threadId = id;
  return win::MakeHandle(std::move(t));
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* parameter,
                         unsigned initFlag, unsigned* threadId) {
  DWORD id = 0;
  HANDLE h = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize, start, parameter, initFlag, &id);
  if (h && threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

void ExitThread(DWORD exitCode) {
  auto self = win::internal::CurrentThreadShared();
  if (self->ours) throw ThreadExit{exitCode};
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    self->result = exitCode;
  }
  self.reset();
  pthread_exit(nullptr);
}

void _endthreadex(unsigned exitCode) { ExitThread(exitCode); }

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  auto t = LookupOrFail(thread);
  if (!t) return FALSE;
  if (t == win::internal::CurrentThreadShared()) ExitThread(exitCode);
  bool report = false;
  DWORD id = 0;
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    if (t->finished || t->terminateRequested) return TRUE;
    t->terminateRequested = true;
    t->terminateCode = exitCode;
    if (!t->started) {
      t->cancelled = true;  // still at its start gate: it ends without running its routine
      t->wake.notify_all();
    } else {
      report = true;
      id = t->id;
    }
  }
  if (report)
    win::Diagnostic(win::Format(
        u"TerminateThread: thread %u was not killed; it runs on detached and its handle is signaled when it ends",
        id));
  return TRUE;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = LookupOrFail(thread);
  if (!t) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(WaitMutex());
  *exitCode = t->exitCode;
  return TRUE;
}

DWORD ResumeThread(HANDLE thread) {
  auto t = LookupOrFail(thread);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> lock(WaitMutex());
  const DWORD previous = t->suspendCount;
  if (previous > 0 && --t->suspendCount == 0) t->wake.notify_all();
  return previous;
}

DWORD SuspendThread(HANDLE thread) {
  auto t = LookupOrFail(thread);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> lock(WaitMutex());
  if (t->started || t->suspendCount == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);  // a running thread cannot be stopped where it stands
    return static_cast<DWORD>(-1);
  }
  return t->suspendCount++;
}

HANDLE GetCurrentThread() { return win::kCurrentThreadPseudoHandle; }

HANDLE OpenThread(DWORD, BOOL, DWORD threadId) {
  if (threadId == GetCurrentThreadId()) win::internal::CurrentThreadShared();  // records it if new
  std::shared_ptr<ThreadObject> t;
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    auto it = ThreadsById().find(threadId);
    if (it != ThreadsById().end()) t = it->second.lock();
  }
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win::MakeHandle(std::move(t));
}

DWORD GetThreadId(HANDLE thread) {
  auto t = LookupOrFail(thread);
  if (!t) return 0;
  std::lock_guard<std::mutex> lock(WaitMutex());
  return t->id;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The calling thread's own record needs no handle lookup; threads change their own priority
  // often (the micro threads twice a job).
  if (thread == win::kCurrentThreadPseudoHandle && !t_holderGone && t_holder.self) {
    t_holder.self->priority.store(priority, std::memory_order_relaxed);
    return TRUE;
  }
  auto t = LookupOrFail(thread);
  if (!t) return FALSE;
  t->priority.store(priority, std::memory_order_relaxed);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (thread == win::kCurrentThreadPseudoHandle && !t_holderGone && t_holder.self)
    return t_holder.self->priority.load(std::memory_order_relaxed);
  auto t = LookupOrFail(thread);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  return t->priority.load(std::memory_order_relaxed);
}

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
  if ((mask & MaskOf(ProcessorCount())) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto t = LookupOrFail(thread);
  if (!t) return 0;
  std::lock_guard<std::mutex> lock(WaitMutex());
  const DWORD_PTR previous = t->affinity;
  t->affinity = mask;
  return previous;
}

DWORD QueueUserAPC(PAPCFUNC function, HANDLE thread, ULONG_PTR data) {
  if (!function) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto t = LookupOrFail(thread);
  if (!t) return 0;
  std::lock_guard<std::mutex> lock(WaitMutex());
  if (t->finished) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  t->apcs.push_back({function, data});
  t->wake.notify_all();
  return 1;
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}

DWORD TlsAlloc() {
  TlsTable& t = Tls();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (DWORD i = 0; i < kTlsSlots; ++i) {
    if (!t.used[i]) {
      t.used[i] = true;
      ++t.generation[i];
      return i;
    }
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  TlsTable& t = Tls();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (index >= kTlsSlots || !t.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t.used[index] = false;
  ++t.generation[index];
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  if (index >= kTlsSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);  // callers tell a stored null from a failure by this
  if (index >= t_tls.size()) return nullptr;
  const TlsValue& v = t_tls[index];
  return v.generation == Tls().generation[index].load() ? v.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  if (index >= kTlsSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= t_tls.size()) t_tls.resize(index + 1);
  t_tls[index] = {Tls().generation[index].load(), value};
  return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO info) {
  *info = SYSTEM_INFO{};
#if defined(__aarch64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwProcessorType = 8664;
#endif
  const long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFF);
  info->dwNumberOfProcessors = ProcessorCount();
  info->dwActiveProcessorMask = MaskOf(info->dwNumberOfProcessors);
  info->dwAllocationGranularity = 0x10000;
  info->wProcessorLevel = 6;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) { GetSystemInfo(info); }

DWORD GetActiveProcessorCount(WORD groupNumber) {
  if (groupNumber != 0 && groupNumber != ALL_PROCESSOR_GROUPS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return ProcessorCount();
}

BOOL GetLogicalProcessorInformation(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, PDWORD length) {
  if (!length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cores as sets of logical-processor indexes (indexes count the processors this process may run
  // on, as the masks of GetSystemInfo do).
  std::vector<ULONG_PTR> cores;
  std::vector<bool> smt;
  if (DWORD n = g_processorOverride.load()) {
    for (DWORD i = 0; i < n && i < 64; ++i) {
      cores.push_back(ULONG_PTR{1} << i);
      smt.push_back(false);
    }
  } else {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
      for (DWORD i = 0; i < ProcessorCount() && i < CPU_SETSIZE; ++i) CPU_SET(i, &set);
    }
    std::map<std::string, size_t> bySiblings;  // the kernel's sibling list names the core
    DWORD index = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && index < 64; ++cpu) {
      if (!CPU_ISSET(cpu, &set)) continue;
      std::string key = "cpu" + std::to_string(cpu);
      std::string path = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list";
      if (FILE* f = std::fopen(path.c_str(), "r")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, f)) key = line;
        std::fclose(f);
      }
      auto [it, isNew] = bySiblings.emplace(key, cores.size());
      if (isNew) {
        cores.push_back(0);
        smt.push_back(false);
      } else {
        smt[it->second] = true;
      }
      cores[it->second] |= ULONG_PTR{1} << index;
      ++index;
    }
  }
  const DWORD needed = static_cast<DWORD>(cores.size() * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
  if (!buffer || *length < needed) {
    *length = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  for (size_t i = 0; i < cores.size(); ++i) {
    buffer[i] = SYSTEM_LOGICAL_PROCESSOR_INFORMATION{};
    buffer[i].ProcessorMask = cores[i];
    buffer[i].Relationship = RelationProcessorCore;
    buffer[i].ProcessorCore.Flags = smt[i] ? LTP_PC_SMT : 0;
  }
  *length = needed;
  return TRUE;
}

namespace win {
void SetProcessorCountOverride(DWORD count) { g_processorOverride = count; }
}  // namespace win
