#pragma once
// Shared by the wait code and the thread code of this library; not for its users.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/win/sync.h"
#include "platform/win/threads.h"

namespace win::internal {

// The thread record behind a thread handle: also where the thread's own waits sleep and where its
// asynchronous procedure calls queue. Fields are guarded by the wait lock unless said otherwise.
class ThreadObject : public EndSignal {
 public:
  struct Apc {
    PAPCFUNC function;
    ULONG_PTR argument;
  };

  DWORD id = 0;
  bool ours = false;                 // started by CreateThread (fixed before the thread runs)
  std::condition_variable wake;      // the thread's own waits and its start gate
  std::condition_variable idKnown;   // the creator waits here for the new thread's id
  std::deque<Apc> apcs;
  DWORD suspendCount = 0;            // while above 0 the routine has not started
  bool started = false;              // the routine has been entered (or the start was cancelled)
  bool cancelled = false;            // terminated before it started: the routine never runs
  bool terminateRequested = false;   // TerminateThread while it ran: exit code overridden at the end
  DWORD terminateCode = 0;
  DWORD result = 0;                  // what the routine returned, published at the end
  DWORD exitCode = STILL_ACTIVE;
  bool finished = false;
  // Read and written without the wait lock: a priority change is frequent and touches nothing else.
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  DWORD_PTR affinity = 0;

  // Ends the record (with the wait lock held): fixes the exit code, abandons the mutexes the
  // thread owns, drops its pending calls and signals the handle.
  void EndLocked(DWORD code);
};

// The current thread's record, made on first use for threads not started by CreateThread.
ThreadObject& CurrentThread();
std::shared_ptr<ThreadObject> CurrentThreadShared();
// Installs a new thread's own record as its current one (first thing the thread does).
void AdoptCurrentThread(std::shared_ptr<ThreadObject> self);
// The thread named by a handle, GetCurrentThread's pseudo handle included; null otherwise.
std::shared_ptr<ThreadObject> LookupThread(HANDLE h);

// Runs the current thread's queued calls, oldest first, until none is left. The wait lock must not
// be held. Returns whether any ran.
bool RunApcs(ThreadObject& self);

// With the wait lock held: mutexes owned by thread id become abandoned and free.
void AbandonMutexesLocked(DWORD threadId);

std::mutex& WaitMutex();

}  // namespace win::internal
