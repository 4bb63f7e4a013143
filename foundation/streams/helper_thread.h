#pragma once
// A thread of its own that runs queued calls one after another, in the order queued. Callers queue
// a function with its argument and, when they need the results, wait until the thread is idle.

#include <memory>

#include "platform/win/types.h"

class CHelperThread {
 public:
  using CallFn = void (*)(ULONG64 value);
  using CallWithDataFn = void (*)(void* data, ULONG64 value);

  // crtThread: start the thread through the runtime library rather than the system; stackSize 0
  // is the default stack size.
  explicit CHelperThread(bool crtThread = false, unsigned int stackSize = 0);
  // Ends the thread: calls already queued still run if they finish within 500 ms; after that the
  // thread is left to end on its own and the calls not yet started are dropped.
  ~CHelperThread();
  CHelperThread(const CHelperThread&) = delete;
  CHelperThread& operator=(const CHelperThread&) = delete;

  // Queues fn(value); false when the call could not be queued (it then never runs).
  bool QueueCall(CallFn fn, ULONG64 value);
  // Queues fn(data, value); false when the call could not be queued.
  bool QueueCallWithData(CallWithDataFn fn, void* data, ULONG64 value);
  // Returns when every call queued before it has finished.
  void WaitIdle();
  bool IsBusy() const;
  bool SetPriority(int priority);
  // Queues the COM set-up of the thread: flags >= 0 are the concurrency flags, -1 (and anything
  // below) the defaults.
  bool QueueComInit(int flags);
  bool QueueComUninit();

  struct Shared;  // what the thread itself uses; outlives the helper while the thread runs

 private:
  bool Queue(int kind, void* fn, void* data, ULONG64 value);

  HANDLE m_thread = nullptr;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_idleEvent = nullptr;
  std::shared_ptr<Shared> m_shared;  // holds the pending count
};
