#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/sync.h"
#include "platform/win/threads.h"

namespace {

// Long enough for anything that must happen on a loaded machine; short ones are used only where
// something must not happen.
constexpr DWORD kMust = 10000;
constexpr DWORD kMustNot = 60;

// Polls until pred holds or kMust passes.
template <typename Pred>
bool Eventually(Pred pred) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMust);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

std::vector<std::pair<DWORD, ULONG_PTR>> g_apcRuns;  // (thread, argument) of each call, in order

void RecordApc(ULONG_PTR argument) { g_apcRuns.push_back({GetCurrentThreadId(), argument}); }

TEST(Apc, RunOnlyInAlertableWaitsInOrder) {
  g_apcRuns.clear();
  Handle self(OpenThread(THREAD_SET_CONTEXT, FALSE, GetCurrentThreadId()));
  ASSERT_NE(self.h, nullptr);
  std::thread([&] {
    for (ULONG_PTR i = 1; i <= 3; ++i) EXPECT_NE(QueueUserAPC(RecordApc, self, i), 0u);
  }).join();

  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(WaitForSingleObject(event, kMustNot), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObjectEx(event, kMustNot, FALSE), WAIT_TIMEOUT);
  EXPECT_EQ(SleepEx(kMustNot, FALSE), 0u);
  EXPECT_TRUE(g_apcRuns.empty());

  EXPECT_EQ(SleepEx(kMust, TRUE), WAIT_IO_COMPLETION);
  const DWORD me = GetCurrentThreadId();
  EXPECT_EQ(g_apcRuns, (std::vector<std::pair<DWORD, ULONG_PTR>>{{me, 1}, {me, 2}, {me, 3}}));

  // Nothing left: an alertable wait now times out as usual.
  EXPECT_EQ(WaitForSingleObjectEx(event, 0, TRUE), WAIT_TIMEOUT);
  // The pseudo handle of the current thread queues to itself.
  EXPECT_NE(QueueUserAPC(RecordApc, GetCurrentThread(), 4), 0u);
  EXPECT_EQ(WaitForSingleObjectEx(event, kMust, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_apcRuns.back().second, 4u);
}

// A thread that runs queued calls until its stop event is signaled: the loop of a helper thread.
struct CallRunner {
  Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle thread{nullptr};
  CallRunner() {
    thread.h = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          HANDLE stopEvent = static_cast<CallRunner*>(p)->stop;
          while (WaitForSingleObjectEx(stopEvent, INFINITE, TRUE) == WAIT_IO_COMPLETION) {
          }
          return 0;
        },
        this, 0, nullptr);
  }
};

std::atomic<int> g_runnerCalls{0};
std::vector<ULONG_PTR> g_runnerOrder;  // written only on the runner thread

TEST(Apc, WakeABlockedAlertableWaitAndStopWithSignalAndWait) {
  g_runnerCalls = 0;
  g_runnerOrder.clear();
  CallRunner runner;
  ASSERT_NE(runner.thread.h, nullptr);
  for (ULONG_PTR i = 0; i < 50; ++i) {
    ASSERT_NE(QueueUserAPC([](ULONG_PTR v) { g_runnerOrder.push_back(v); ++g_runnerCalls; }, runner.thread, i), 0u);
  }
  ASSERT_TRUE(Eventually([] { return g_runnerCalls == 50; }));
  // Stopping: signal and wait for the thread's end in one step.
  EXPECT_EQ(SignalObjectAndWait(runner.stop, runner.thread, kMust, FALSE), WAIT_OBJECT_0);
  std::vector<ULONG_PTR> expected(50);
  for (ULONG_PTR i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(g_runnerOrder, expected);
  // An ended thread takes no more calls.
  EXPECT_EQ(QueueUserAPC([](ULONG_PTR) {}, runner.thread, 0), 0u);
}

TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet) {
  Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      EXPECT_EQ(WaitForSingleObject(event, kMust), WAIT_OBJECT_0);
      ++released;
    });
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(SetEvent(event));
    ASSERT_TRUE(Eventually([&] { return released == n; })) << n;
    std::this_thread::sleep_for(std::chrono::milliseconds(kMustNot));
    EXPECT_EQ(released, n);
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // each set was consumed
}

TEST(Event, ManualResetAndPulse) {
  Handle manual(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // not consumed
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      EXPECT_EQ(WaitForSingleObject(manual, kMust), WAIT_OBJECT_0);
      ++released;
    });
  SetEvent(manual);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 3);

  // A pulse with nobody waiting leaves the event reset.
  for (BOOL manualReset : {TRUE, FALSE}) {
    Handle e(CreateEventW(nullptr, manualReset, FALSE, nullptr));
    EXPECT_TRUE(PulseEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  }
}

TEST(Event, NamesAreSharedWithinTheProcess) {
  Handle a(CreateEventW(nullptr, TRUE, FALSE, u"SyncTestEvent"));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  Handle b(CreateEventW(nullptr, FALSE, FALSE, u"SyncTestEvent"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  Handle c(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SyncTestEvent"));
  SetEvent(b);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // still the first one's manual reset

  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"SyncTestEvent"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SyncTestNoSuchEvent"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Objects of a multiple wait: 0 a manual-reset event, 1 an auto-reset event, 2 a semaphore.
TEST(Wait, MultipleObjectsAnyAndAll) {
  struct Case {
    bool manualSet, autoSet;
    LONG count;
    BOOL waitAll;
    DWORD timeout;
    DWORD result;
    bool manualAfter, autoAfter;
    LONG countAfter;
  } cases[] = {
      {false, false, 0, FALSE, kMustNot, WAIT_TIMEOUT, false, false, 0},
      {false, false, 0, TRUE, 0, WAIT_TIMEOUT, false, false, 0},
      // Any: the lowest signaled index wins and only that object is consumed.
      {false, true, 2, FALSE, 0, WAIT_OBJECT_0 + 1, false, false, 2},
      {true, true, 2, FALSE, 0, WAIT_OBJECT_0, true, true, 2},
      {false, false, 1, FALSE, 0, WAIT_OBJECT_0 + 2, false, false, 0},
      // All: nothing is taken until everything can be taken.
      {true, true, 0, TRUE, kMustNot, WAIT_TIMEOUT, true, true, 0},
      {false, true, 3, TRUE, 0, WAIT_TIMEOUT, false, true, 3},
      {true, true, 3, TRUE, 0, WAIT_OBJECT_0, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manualSet << " auto " << c.autoSet << " count " << c.count
                                    << " all " << c.waitAll);
    Handle manual(CreateEventW(nullptr, TRUE, c.manualSet, nullptr));
    Handle autoReset(CreateEventW(nullptr, FALSE, c.autoSet, nullptr));
    Handle semaphore(CreateSemaphoreW(nullptr, c.count, 5, nullptr));
    const HANDLE list[] = {manual, autoReset, semaphore};
    EXPECT_EQ(WaitForMultipleObjects(3, list, c.waitAll, c.timeout), c.result);
    EXPECT_EQ(WaitForSingleObject(manual, 0) == WAIT_OBJECT_0, c.manualAfter);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0) == WAIT_OBJECT_0, c.autoAfter);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, c.countAfter);
  }
}

TEST(Wait, BadArguments) {
  Handle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  for (HANDLE& h : many) h = event;
  struct Case {
    DWORD count;
    const HANDLE* list;
    BOOL waitAll;
    DWORD error;
  } cases[] = {
      {0, many, FALSE, ERROR_INVALID_PARAMETER},
      {MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
      {2, many, TRUE, ERROR_INVALID_PARAMETER},  // one object twice in a wait for all
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.list, c.waitAll, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), c.error) << c.count;
  }
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0);

  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  for (HANDLE bad : {closed, static_cast<HANDLE>(nullptr)}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  const HANDLE mixed[] = {event, closed};
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
}

TEST(Wait, WaitAllTakesEverythingAtOnce) {
  Handle autoReset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle semaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr));
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] {
    const HANDLE list[] = {autoReset, semaphore};
    result = WaitForMultipleObjects(2, list, TRUE, kMust);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(kMustNot));  // let the waiter start waiting
  // While the semaphore is empty the waiter holds nothing: the event goes to someone else.
  SetEvent(autoReset);
  EXPECT_EQ(WaitForSingleObject(autoReset, kMust), WAIT_OBJECT_0);
  SetEvent(autoReset);
  ReleaseSemaphore(semaphore, 1, nullptr);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
}

// What another part of the layer (a child process, say) derives to make its handles waitable.
class Finishing : public win::EndSignal {};

TEST(Wait, OnAnObjectThatEnds) {
  auto object = std::make_shared<Finishing>();
  Handle h(win::MakeHandle(object));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(object->MarkEnded());
  });
  EXPECT_EQ(WaitForSingleObject(h, kMust), WAIT_OBJECT_0);
  ender.join();
  EXPECT_TRUE(object->HasEnded());
  EXPECT_FALSE(object->MarkEnded());
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // for good
}

// A waitable with a state of its own, changed through Update.
class Level : public win::WaitableObject {
 public:
  void Raise() {
    Update([this] { ++level_; });
  }

 protected:
  bool IsSignaled(DWORD) const override { return level_ >= 2; }

 private:
  int level_ = 0;
};

TEST(Wait, OnAnObjectWithItsOwnState) {
  auto level = std::make_shared<Level>();
  Handle h(win::MakeHandle(level));
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(h, kMust); });
  level->Raise();
  std::this_thread::sleep_for(std::chrono::milliseconds(kMustNot));
  EXPECT_EQ(result, WAIT_FAILED);  // still waiting
  level->Raise();
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
}

TEST(Wait, SignalObjectAndWaitCannotMissAPulse) {
  // The partner answers each ping with a pulse, which reaches only threads already waiting; so
  // every round succeeds only if signalling and starting to wait are one step.
  Handle ping(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle pong(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  constexpr int kRounds = 200;
  std::thread partner([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (WaitForSingleObject(ping, kMust) != WAIT_OBJECT_0) return;
      PulseEvent(pong);
    }
  });
  int answered = 0;
  for (int i = 0; i < kRounds; ++i)
    if (SignalObjectAndWait(ping, pong, kMust, FALSE) == WAIT_OBJECT_0) ++answered;
  partner.join();
  EXPECT_EQ(answered, kRounds);

  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  SetLastError(0);
  EXPECT_EQ(SignalObjectAndWait(mutex, pong, 0, FALSE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  Handle full(CreateSemaphoreW(nullptr, 1, 1, nullptr));
  EXPECT_EQ(SignalObjectAndWait(full, pong, 0, FALSE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  // A semaphore is signaled by one.
  Handle semaphore(CreateSemaphoreW(nullptr, 0, 2, nullptr));
  EXPECT_EQ(SignalObjectAndWait(semaphore, semaphore, 0, FALSE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
}

TEST(Mutex, OwnershipRecursionAndAbandonment) {
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  // Taken and left by a thread that then ends, once as a plain thread and once as ours.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, kMust), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, kMust), WAIT_ABANDONED_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursion
  EXPECT_TRUE(ReleaseMutex(mutex));

  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);  // owned by the test thread
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  }).join();
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));

  Handle owner(CreateThread(
      nullptr, 0, [](LPVOID m) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(m), 0); }, mutex.h, 0,
      nullptr));
  const HANDLE list[] = {owner, mutex};
  // Wait for the thread to end and for the mutex it left behind, together.
  EXPECT_EQ(WaitForMultipleObjects(2, list, TRUE, kMust), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));

  Handle initiallyOwned(CreateMutexW(nullptr, TRUE, nullptr));
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(initiallyOwned, 0), WAIT_TIMEOUT); }).join();
  EXPECT_TRUE(ReleaseMutex(initiallyOwned));
}

TEST(Semaphore, CountsAndLimits) {
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, nullptr), nullptr);

  Handle s(CreateSemaphoreW(nullptr, 1, 3, nullptr));
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_FALSE(ReleaseSemaphore(s, 0, &previous));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

TEST(CriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EXPECT_EQ(SetCriticalSectionSpinCount(&cs, 100), 4000u);

  long counter = 0;  // guarded by cs only
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        long seen = counter;
        LeaveCriticalSection(&cs);
        counter = seen + 1;  // still held once: no other thread may slip in here
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, kThreads * kRounds);

  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  std::thread([&] {
    EXPECT_FALSE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);  // not the owner: ignored
  }).join();
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
  }).join();
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValues) {
  LONG volatile v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 5);
  EXPECT_EQ(InterlockedExchange(&v, 1), 8);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 2), 1);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
  EXPECT_EQ(v, 9);
  DWORD volatile u = 0xFFFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&u), 0u);
  LONG64 volatile w = 0x100000000LL;
  EXPECT_EQ(InterlockedIncrement64(&w), 0x100000001LL);
  int a = 0, b = 0;
  PVOID volatile p = &a;
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
  EXPECT_EQ(p, &b);
}

}  // namespace
