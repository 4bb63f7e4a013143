#pragma once
// Synchronisation objects and waits: critical sections, events, mutexes, semaphores, the wait
// functions and the interlocked operations.
//
// Every waitable object derives from win::WaitableObject. All waitable state lives under one
// process-wide lock, so a wait on several objects sees them at one instant and a wait for all of
// them takes them all at once. A satisfied wait is completed by the thread that changed the state
// (an auto-reset event or a semaphore count goes to exactly one waiter, oldest first).

#include <mutex>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/handle.h"
#include "platform/win/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
constexpr DWORD WAIT_IO_COMPLETION = 0x000000C0;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;

namespace win {

namespace internal {
struct WaitBlock;
struct WaitEngine;
}  // namespace internal

// Base of every object a wait function accepts. A derived class answers IsSignaled and Acquire
// under the wait lock and changes its state through Update, which completes the waits the change
// satisfies.
class WaitableObject : public KernelObject {
 public:
  ~WaitableObject() override;

 protected:
  // With the wait lock held: would a wait by thread threadId be satisfied now?
  virtual bool IsSignaled(DWORD threadId) const = 0;
  // With the wait lock held, after IsSignaled answered true: take what the satisfied wait
  // consumes. Returns true when the object was an abandoned mutex.
  virtual bool Acquire(DWORD threadId) {
    (void)threadId;
    return false;
  }

  // Runs change() under the wait lock, then completes the waits it satisfied.
  template <typename F>
  void Update(F&& change) {
    std::lock_guard<std::mutex> lock(WaitLock());
    change();
    WakeWaitersLocked();
  }
  // The one lock of all waitable state.
  static std::mutex& WaitLock();
  // With the wait lock held: completes the waits on this object that can now be satisfied.
  void WakeWaitersLocked();

 private:
  friend struct internal::WaitEngine;
  std::vector<internal::WaitBlock*> waiters_;  // oldest first
};

// A waitable that becomes signaled once and for good, when what it stands for ends (a thread, a
// child process).
class EndSignal : public WaitableObject {
 public:
  bool HasEnded() const;
  // Signals the object; false when it had already ended.
  bool MarkEnded();

 protected:
  bool IsSignaled(DWORD threadId) const override;
  // With the wait lock held.
  bool MarkEndedLocked();

 private:
  bool ended_ = false;
};

}  // namespace win

// Critical sections: recursive, owned by the thread that entered them.
struct CRITICAL_SECTION {
  void* Impl;  // made by the Initialize functions, freed by DeleteCriticalSection
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

constexpr DWORD CRITICAL_SECTION_NO_DEBUG_INFO = 0x01000000;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD flags);
DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
// A leave by a thread that does not own the section is ignored.
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Events, mutexes and semaphores. Names are kept within the process: creating an object under a
// name already in use returns a new handle to the existing object and sets ERROR_ALREADY_EXISTS;
// a name in use by an object of another kind fails with ERROR_INVALID_HANDLE.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the threads waiting at this moment (one for an auto-reset event) and leaves the event
// non-signaled.
BOOL PulseEvent(HANDLE event);

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inheritHandle, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
HANDLE OpenSemaphoreW(DWORD access, BOOL inheritHandle, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Waits. Timeouts are in milliseconds; INFINITE waits without limit. An alertable wait runs the
// asynchronous procedure calls queued to the thread and then returns WAIT_IO_COMPLETION.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL alertable);
// Signals toSignal (an event, semaphore or mutex) and starts waiting on toWait in one step.
DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWait, DWORD milliseconds, BOOL alertable);
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);

// Interlocked operations; each returns what the Windows function of the same name returns.
inline LONG InterlockedIncrement(LONG volatile* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* v, LONG value) { return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(LONG volatile* v, LONG value) { return __atomic_fetch_add(v, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedAnd(LONG volatile* v, LONG value) { return __atomic_fetch_and(v, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedOr(LONG volatile* v, LONG value) { return __atomic_fetch_or(v, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* v, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
// Unsigned 32-bit forms.
inline DWORD InterlockedIncrement(DWORD volatile* v) { return __atomic_add_fetch(v, 1u, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedDecrement(DWORD volatile* v) { return __atomic_sub_fetch(v, 1u, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedExchange(DWORD volatile* v, DWORD value) { return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedExchangeAdd(DWORD volatile* v, DWORD value) { return __atomic_fetch_add(v, value, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedCompareExchange(DWORD volatile* v, DWORD exchange, DWORD comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
// 64-bit forms.
inline LONG64 InterlockedIncrement64(LONG64 volatile* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedDecrement64(LONG64 volatile* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedExchange64(LONG64 volatile* v, LONG64 value) { return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedExchangeAdd64(LONG64 volatile* v, LONG64 value) { return __atomic_fetch_add(v, value, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedCompareExchange64(LONG64 volatile* v, LONG64 exchange, LONG64 comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* v, PVOID value) { return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST); }
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* v, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline void MemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
