#include "foundation/streams/helper_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/class_table.h"
#include "platform/win/diag.h"
#include "platform/win/threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// Calls of one helper run on one thread, one at a time; the test reads the record after WaitIdle.
struct Record {
  std::vector<ULONG64> values;
  std::vector<DWORD> threads;
};

void Append(void* data, ULONG64 value) {
  auto* r = static_cast<Record*>(data);
  r->values.push_back(value);
  r->threads.push_back(GetCurrentThreadId());
}

std::atomic<ULONG64> g_lastValue{0};
void StoreValue(ULONG64 value) { g_lastValue = value; }

// Holds its thread until released.
struct Latch {
  std::atomic<bool> entered{false};
  std::atomic<bool> open{false};
  std::atomic<bool> left{false};
};
void Hold(void* data, ULONG64) {
  auto* latch = static_cast<Latch*>(data);
  latch->entered = true;
  while (!latch->open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  latch->left = true;
}

void Throw(ULONG64) { throw std::runtime_error("page could not be packed"); }

// Collects what the platform layer reports.
struct DiagnosticCapture {
  std::mutex mutex;
  std::vector<std::u16string> lines;
  win::DiagnosticSink previous;
  DiagnosticCapture() {
    previous = win::SetDiagnosticSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.emplace_back(text);
    });
  }
  ~DiagnosticCapture() { win::SetDiagnosticSink(previous); }
  bool Contains(std::u16string_view part) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& l : lines)
      if (l.find(part) != std::u16string::npos) return true;
    return false;
  }
};

}  // namespace

TEST(HelperThreadTest, RunsCallsInOrderOnItsOwnThreadUntilIdle) {
  for (bool crt : {false, true}) {
    SCOPED_TRACE(crt ? "runtime thread" : "system thread");
    CHelperThread helper(crt, 0);
    helper.WaitIdle();  // never used: idle at once
    EXPECT_FALSE(helper.IsBusy());

    Latch latch;
    Record record;
    ASSERT_TRUE(helper.QueueCallWithData(Hold, &latch, 0));
    for (ULONG64 v : {11, 22, 33}) ASSERT_TRUE(helper.QueueCallWithData(Append, &record, v));
    ASSERT_TRUE(helper.QueueCall(StoreValue, 0xFFFFFFFFFULL));
    EXPECT_TRUE(helper.IsBusy());
    while (!latch.entered) std::this_thread::yield();
    EXPECT_TRUE(helper.IsBusy());
    latch.open = true;
    helper.WaitIdle();
    EXPECT_FALSE(helper.IsBusy());
    EXPECT_EQ(record.values, (std::vector<ULONG64>{11, 22, 33}));
    ASSERT_EQ(record.threads.size(), 3u);
    EXPECT_NE(record.threads[0], GetCurrentThreadId());
    EXPECT_EQ(record.threads[0], record.threads[2]);
    EXPECT_EQ(g_lastValue.load(), 0xFFFFFFFFFULL);
    helper.WaitIdle();  // nothing queued since: returns at once
  }
}

TEST(HelperThreadTest, WaitIdleNeverReturnsBeforeACallQueuedJustAfterTheLastFinished) {
  CHelperThread helper(false, 0);
  Record record;
  for (ULONG64 i = 1; i <= 6000; ++i) {
    helper.QueueCall(StoreValue, i);
    for (ULONG64 spin = (i * 37) % 1500; spin; --spin) YieldProcessor();  // sweeps the helper's finish
    helper.QueueCallWithData(Append, &record, i);
    helper.WaitIdle();
    ASSERT_EQ(record.values.size(), i);
    ASSERT_EQ(record.values.back(), i);
  }
}

TEST(HelperThreadTest, CallThatThrowsIsReportedAndTheThreadGoesOn) {
  DiagnosticCapture diag;
  CHelperThread helper(false, 0);
  Record record;
  ASSERT_TRUE(helper.QueueCall(Throw, 0));
  ASSERT_TRUE(helper.QueueCallWithData(Append, &record, 5));
  helper.WaitIdle();
  EXPECT_EQ(record.values, std::vector<ULONG64>{5});
  EXPECT_TRUE(diag.Contains(u"page could not be packed"));
}

TEST(HelperThreadTest, DestroyingAnIdleHelperEndsItsThreadQuickly) {
  auto start = Clock::now();
  {
    CHelperThread helper(false, 0);
    helper.QueueCall(StoreValue, 1);
    helper.WaitIdle();
  }
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
}

TEST(HelperThreadTest, DestroyingABusyHelperGivesUpAfterHalfASecondAndDropsTheRest) {
  DiagnosticCapture diag;
  auto latch = std::make_shared<Latch>();
  static Record dropped;  // outlives the helper: the thread may still reach it
  auto start = Clock::now();
  {
    CHelperThread helper(false, 0);
    helper.QueueCallWithData(Hold, latch.get(), 0);
    helper.QueueCallWithData(Append, &dropped, 1);
    while (!latch->entered) std::this_thread::yield();
  }
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  EXPECT_TRUE(diag.Contains(u"TerminateThread"));
  latch->open = true;
  while (!latch->left) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(dropped.values.empty());
}

TEST(HelperThreadTest, ComSetUpRunsOnTheHelperThread) {
  CHelperThread helper(false, 0);
  HRESULT probe = E_FAIL;
  auto probeFn = [](void* data, ULONG64) {
    *static_cast<HRESULT*>(data) = CoInitializeEx(nullptr, 0);  // S_FALSE: already set up here
    CoUninitialize();
  };
  struct Case {
    int flags;
    HRESULT expected;
  };
  for (Case c : {Case{0, S_FALSE}, Case{-1, S_FALSE}, Case{-7, S_FALSE}}) {
    SCOPED_TRACE(c.flags);
    ASSERT_TRUE(helper.QueueComInit(c.flags));
    ASSERT_TRUE(helper.QueueCallWithData(probeFn, &probe, 0));
    ASSERT_TRUE(helper.QueueComUninit());
    helper.WaitIdle();
    EXPECT_EQ(probe, c.expected);
  }
  ASSERT_TRUE(helper.QueueCallWithData(probeFn, &probe, 0));
  helper.WaitIdle();
  EXPECT_EQ(probe, S_OK);  // every set-up was undone
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);  // the test's own thread was never touched
  CoUninitialize();
}

TEST(HelperThreadTest, SetPriorityReachesTheThread) {
  CHelperThread helper(false, 0);
  EXPECT_TRUE(helper.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
  int seen = 0;
  helper.QueueCallWithData([](void* data, ULONG64) { *static_cast<int*>(data) = GetThreadPriority(GetCurrentThread()); },
                           &seen, 0);
  helper.WaitIdle();
  EXPECT_EQ(seen, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_FALSE(helper.SetPriority(12345));
}
