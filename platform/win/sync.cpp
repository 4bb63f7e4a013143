#include "platform/win/sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/win/sync_internal.h"

namespace win::internal {

std::mutex& WaitMutex() {
  static std::mutex* mutex = new std::mutex;  // outlives the thread records ended at exit
  return *mutex;
}

// One wait in progress, on the waiting thread's stack. It sits in the waiter list of every
// object it waits on until a state change completes it (done) or the waiter gives up.
struct WaitBlock {
  ThreadObject* thread;
  DWORD threadId;
  WaitableObject* const* objects;
  DWORD count;
  bool waitAll;
  bool done = false;
  DWORD result = WAIT_FAILED;
};

struct WaitEngine {
  // With the wait lock held: completes the wait now if it can, taking what it consumes.
  static bool TrySatisfy(WaitBlock& b) {
    if (b.waitAll) {
      for (DWORD i = 0; i < b.count; ++i)
        if (!b.objects[i]->IsSignaled(b.threadId)) return false;
      DWORD abandonedAt = b.count;
      for (DWORD i = 0; i < b.count; ++i)
        if (b.objects[i]->Acquire(b.threadId) && abandonedAt == b.count) abandonedAt = i;
      b.result = abandonedAt < b.count ? WAIT_ABANDONED_0 + abandonedAt : WAIT_OBJECT_0;
      return true;
    }
    for (DWORD i = 0; i < b.count; ++i) {
      if (b.objects[i]->IsSignaled(b.threadId)) {
        b.result = (b.objects[i]->Acquire(b.threadId) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        return true;
      }
    }
    return false;
  }

  static void Register(WaitBlock& b) {
    for (DWORD i = 0; i < b.count; ++i) b.objects[i]->waiters_.push_back(&b);
  }

  static void Unregister(WaitBlock& b) {
    for (DWORD i = 0; i < b.count; ++i) {
      auto& list = b.objects[i]->waiters_;
      list.erase(std::remove(list.begin(), list.end(), &b), list.end());
    }
  }

  static void Wake(WaitableObject& object) {
    if (object.waiters_.empty()) return;
    // Completed blocks leave the list while we walk it.
    std::vector<WaitBlock*> snapshot = object.waiters_;
    for (WaitBlock* b : snapshot) {
      if (b->done || !TrySatisfy(*b)) continue;
      b->done = true;
      Unregister(*b);
      b->thread->wake.notify_all();
    }
  }

  // Waits with the wait lock held on entry; the lock may be released on return.
  static DWORD Wait(std::unique_lock<std::mutex>& lock, ThreadObject& self, WaitableObject* const* objects,
                    DWORD count, bool waitAll, DWORD milliseconds, bool alertable) {
    WaitBlock b{&self, self.id, objects, count, waitAll};
    if (TrySatisfy(b)) return b.result;
    if (alertable && !self.apcs.empty()) {
      lock.unlock();
      RunApcs(self);
      return WAIT_IO_COMPLETION;
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Register(b);
    for (;;) {
      if (milliseconds == INFINITE)
        self.wake.wait(lock);
      else
        self.wake.wait_until(lock, deadline);
      if (b.done) return b.result;
      if (alertable && !self.apcs.empty()) {
        Unregister(b);
        lock.unlock();
        RunApcs(self);
        return WAIT_IO_COMPLETION;
      }
      if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
        Unregister(b);
        return WAIT_TIMEOUT;
      }
    }
  }
};

bool RunApcs(ThreadObject& self) {
  bool ran = false;
  for (;;) {
    ThreadObject::Apc apc;
    {
      std::lock_guard<std::mutex> lock(WaitMutex());
      if (self.apcs.empty()) break;
      apc = self.apcs.front();
      self.apcs.pop_front();
    }
    apc.function(apc.argument);
    ran = true;
  }
  return ran;
}

}  // namespace win::internal

namespace win {

WaitableObject::~WaitableObject() = default;

std::mutex& WaitableObject::WaitLock() { return internal::WaitMutex(); }

void WaitableObject::WakeWaitersLocked() { internal::WaitEngine::Wake(*this); }

bool EndSignal::HasEnded() const {
  std::lock_guard<std::mutex> lock(WaitLock());
  return ended_;
}

bool EndSignal::MarkEnded() {
  std::lock_guard<std::mutex> lock(WaitLock());
  return MarkEndedLocked();
}

bool EndSignal::IsSignaled(DWORD) const { return ended_; }

bool EndSignal::MarkEndedLocked() {
  if (ended_) return false;
  ended_ = true;
  WakeWaitersLocked();
  return true;
}

}  // namespace win

namespace {

using win::internal::WaitMutex;

class EventObject : public win::WaitableObject {
 public:
  EventObject(bool manualReset, bool state) : manualReset_(manualReset), state_(state) {}
  void SetLocked() {
    state_ = true;
    WakeWaitersLocked();
  }
  void ResetLocked() { state_ = false; }
  // The waiters present now are completed as far as the signal reaches; later ones see it reset.
  void PulseLocked() {
    state_ = true;
    WakeWaitersLocked();
    state_ = false;
  }

 protected:
  bool IsSignaled(DWORD) const override { return state_; }
  bool Acquire(DWORD) override {
    if (!manualReset_) state_ = false;
    return false;
  }

 private:
  const bool manualReset_;
  bool state_;
};

class MutexObject;
// Every live mutex, so that a thread's end can abandon the ones it owns. Guarded by the wait lock.
std::unordered_set<MutexObject*>& LiveMutexes() {
  static auto* set = new std::unordered_set<MutexObject*>;
  return *set;
}

class MutexObject : public win::WaitableObject {
 public:
  explicit MutexObject(DWORD owner) : owner_(owner), recursion_(owner ? 1 : 0) {
    std::lock_guard<std::mutex> lock(WaitMutex());
    LiveMutexes().insert(this);
  }
  ~MutexObject() override {
    std::lock_guard<std::mutex> lock(WaitMutex());
    LiveMutexes().erase(this);
  }
  DWORD ReleaseLocked(DWORD threadId) {
    if (owner_ != threadId || owner_ == 0) return ERROR_NOT_OWNER;
    if (--recursion_ == 0) {
      owner_ = 0;
      WakeWaitersLocked();
    }
    return ERROR_SUCCESS;
  }
  void AbandonLocked(DWORD threadId) {
    if (owner_ != threadId) return;
    owner_ = 0;
    recursion_ = 0;
    abandoned_ = true;
    WakeWaitersLocked();
  }

 protected:
  bool IsSignaled(DWORD threadId) const override { return owner_ == 0 || owner_ == threadId; }
  bool Acquire(DWORD threadId) override {
    if (owner_ == threadId) {
      ++recursion_;
      return false;
    }
    owner_ = threadId;
    recursion_ = 1;
    const bool abandoned = abandoned_;
    abandoned_ = false;
    return abandoned;
  }

 private:
  DWORD owner_;
  DWORD recursion_;
  bool abandoned_ = false;
};

class SemaphoreObject : public win::WaitableObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
  DWORD ReleaseLocked(LONG releaseCount, LONG* previous) {
    if (releaseCount <= 0) return ERROR_INVALID_PARAMETER;
    if (releaseCount > maximum_ - count_) return ERROR_TOO_MANY_POSTS;
    if (previous) *previous = count_;
    count_ += releaseCount;
    WakeWaitersLocked();
    return ERROR_SUCCESS;
  }

 protected:
  bool IsSignaled(DWORD) const override { return count_ > 0; }
  bool Acquire(DWORD) override {
    --count_;
    return false;
  }

 private:
  LONG count_;
  const LONG maximum_;
};

// Named objects of this process. Entries expire with their objects.
struct NameTable {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::weak_ptr<win::WaitableObject>> objects;
};
NameTable& Names() {
  static auto* table = new NameTable;
  return *table;
}

template <typename T, typename Make>
HANDLE CreateNamed(LPCWSTR name, Make make) {
  if (!name || !*name) {
    HANDLE h = win::MakeHandle(make());
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  std::shared_ptr<win::WaitableObject> existing;
  std::shared_ptr<T> created;
  {
    NameTable& t = Names();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(name);
    if (it != t.objects.end()) existing = it->second.lock();
    if (!existing) {
      std::erase_if(t.objects, [](const auto& entry) { return entry.second.expired(); });
      created = make();
      t.objects[name] = created;
    }
  }
  if (existing) {
    auto typed = std::dynamic_pointer_cast<T>(existing);
    if (!typed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE h = win::MakeHandle(std::move(typed));
    SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  HANDLE h = win::MakeHandle(std::move(created));
  SetLastError(ERROR_SUCCESS);
  return h;
}

template <typename T>
HANDLE OpenNamed(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<win::WaitableObject> existing;
  {
    NameTable& t = Names();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(name);
    if (it != t.objects.end()) existing = it->second.lock();
  }
  if (!existing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto typed = std::dynamic_pointer_cast<T>(existing);
  if (!typed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return win::MakeHandle(std::move(typed));
}

std::shared_ptr<win::WaitableObject> ResolveWaitable(HANDLE h) {
  if (h == GetCurrentThread()) return win::internal::CurrentThreadShared();
  return win::LookupHandleAs<win::WaitableObject>(h);
}

template <typename T>
std::shared_ptr<T> LookupOrFail(HANDLE h) {
  auto object = win::LookupHandleAs<T>(h);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Signals an event, semaphore (by one) or mutex for SignalObjectAndWait.
DWORD SignalLocked(win::WaitableObject& object, DWORD threadId) {
  if (auto* event = dynamic_cast<EventObject*>(&object)) {
    event->SetLocked();
    return ERROR_SUCCESS;
  }
  if (auto* semaphore = dynamic_cast<SemaphoreObject*>(&object)) return semaphore->ReleaseLocked(1, nullptr);
  if (auto* mutex = dynamic_cast<MutexObject*>(&object)) return mutex->ReleaseLocked(threadId);
  return ERROR_INVALID_HANDLE;
}

// Critical sections: a std::mutex with the owner's id on top for recursion.
struct CriticalSectionImpl {
  std::mutex mutex;
  std::atomic<DWORD> owner{0};
  LONG recursion = 0;
  std::atomic<DWORD> spinCount{0};
};

constexpr DWORD kSpinCountMask = 0x00FFFFFF;  // the high bits are flags

DWORD CachedThreadId() {
  thread_local DWORD id = GetCurrentThreadId();
  return id;
}

bool Multiprocessor() {
  static const bool multi = std::thread::hardware_concurrency() > 1;
  return multi;
}

CriticalSectionImpl* Impl(LPCRITICAL_SECTION cs) { return static_cast<CriticalSectionImpl*>(cs->Impl); }

}  // namespace

namespace win::internal {

void AbandonMutexesLocked(DWORD threadId) {
  // Abandoning wakes waiters but never adds or removes mutexes.
  for (MutexObject* mutex : LiveMutexes()) mutex->AbandonLocked(threadId);
}

}  // namespace win::internal

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionEx(cs, 0, 0); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  return InitializeCriticalSectionEx(cs, spinCount, 0);
}

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD) {
  auto* impl = new CriticalSectionImpl;
  impl->spinCount = spinCount & kSpinCountMask;
  cs->Impl = impl;
  return TRUE;
}

DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  return Impl(cs)->spinCount.exchange(spinCount & kSpinCountMask);
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  CriticalSectionImpl* impl = Impl(cs);
  const DWORD me = CachedThreadId();
  if (impl->owner.load(std::memory_order_relaxed) == me) {
    ++impl->recursion;
    return;
  }
  bool locked = impl->mutex.try_lock();
  if (!locked && Multiprocessor()) {
    for (DWORD spins = impl->spinCount.load(std::memory_order_relaxed); spins && !locked; --spins) {
      YieldProcessor();
      locked = impl->mutex.try_lock();
    }
  }
  if (!locked) impl->mutex.lock();
  impl->owner.store(me, std::memory_order_relaxed);
  impl->recursion = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  CriticalSectionImpl* impl = Impl(cs);
  const DWORD me = CachedThreadId();
  if (impl->owner.load(std::memory_order_relaxed) == me) {
    ++impl->recursion;
    return TRUE;
  }
  if (!impl->mutex.try_lock()) return FALSE;
  impl->owner.store(me, std::memory_order_relaxed);
  impl->recursion = 1;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  CriticalSectionImpl* impl = Impl(cs);
  if (impl->owner.load(std::memory_order_relaxed) != CachedThreadId()) return;
  if (--impl->recursion > 0) return;
  impl->owner.store(0, std::memory_order_relaxed);
  impl->mutex.unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete Impl(cs);
  cs->Impl = nullptr;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateNamed<EventObject>(name, [&] { return std::make_shared<EventObject>(manualReset, initialState); });
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) { return OpenNamed<EventObject>(name); }

BOOL SetEvent(HANDLE event) {
  auto object = LookupOrFail<EventObject>(event);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> lock(WaitMutex());
  object->SetLocked();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = LookupOrFail<EventObject>(event);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> lock(WaitMutex());
  object->ResetLocked();
  return TRUE;
}

BOOL PulseEvent(HANDLE event) {
  auto object = LookupOrFail<EventObject>(event);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> lock(WaitMutex());
  object->PulseLocked();
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  // The owner needs a thread record, so that its end abandons the mutex.
  const DWORD owner = initialOwner ? win::internal::CurrentThread().id : 0;
  return CreateNamed<MutexObject>(name, [&] { return std::make_shared<MutexObject>(owner); });
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) { return OpenNamed<MutexObject>(name); }

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = LookupOrFail<MutexObject>(mutex);
  if (!object) return FALSE;
  const DWORD me = win::internal::CurrentThread().id;
  std::lock_guard<std::mutex> lock(WaitMutex());
  if (DWORD error = object->ReleaseLocked(me)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed<SemaphoreObject>(
      name, [&] { return std::make_shared<SemaphoreObject>(initialCount, maximumCount); });
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) { return OpenNamed<SemaphoreObject>(name); }

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto object = LookupOrFail<SemaphoreObject>(semaphore);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> lock(WaitMutex());
  if (DWORD error = object->ReleaseLocked(releaseCount, previousCount)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, FALSE);
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable) {
  return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, alertable);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL alertable) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Declared before the lock so that the last references drop outside it.
  std::shared_ptr<win::WaitableObject> held[MAXIMUM_WAIT_OBJECTS];
  win::WaitableObject* objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    held[i] = ResolveWaitable(handles[i]);
    if (!held[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects[i] = held[i].get();
    // Waiting for all of a list that names one object twice is refused, as it could never be
    // taken at once.
    if (waitAll && std::find(objects, objects + i, objects[i]) != objects + i) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
  }
  auto self = win::internal::CurrentThreadShared();
  std::unique_lock<std::mutex> lock(WaitMutex());
  return win::internal::WaitEngine::Wait(lock, *self, objects, count, waitAll, milliseconds, alertable);
}

DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWait, DWORD milliseconds, BOOL alertable) {
  auto signalObject = ResolveWaitable(toSignal);
  auto waitObject = ResolveWaitable(toWait);
  if (!signalObject || !waitObject) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  auto self = win::internal::CurrentThreadShared();
  std::unique_lock<std::mutex> lock(WaitMutex());
  if (DWORD error = SignalLocked(*signalObject, self->id)) {
    lock.unlock();
    SetLastError(error);
    return WAIT_FAILED;
  }
  win::WaitableObject* objects[1] = {waitObject.get()};
  return win::internal::WaitEngine::Wait(lock, *self, objects, 1, false, milliseconds, alertable);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // Nothing can end this wait; sleep in long steps.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD SleepEx(DWORD milliseconds, BOOL alertable) {
  if (!alertable) {
    Sleep(milliseconds);
    return 0;
  }
  auto self = win::internal::CurrentThreadShared();
  std::unique_lock<std::mutex> lock(WaitMutex());
  DWORD result = win::internal::WaitEngine::Wait(lock, *self, nullptr, 0, false, milliseconds, true);
  return result == WAIT_IO_COMPLETION ? WAIT_IO_COMPLETION : 0;
}
