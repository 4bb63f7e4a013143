#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/handle.h"
#include "platform/win/windows.h"
#include "platform/win/windows_recording.h"

namespace {

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kPing = WM_USER + 2;
HWND const kThreadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Waits on the calling thread until a sent message is queued for it (without handling it).
bool WaitForSentMessage() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(Windows, SendFromWorkerRunsOnOwnerThreadAndReturnsTheAnswer) {
  win::RecordingWindow main([](const win::RecordingWindow::Record& r) -> LRESULT {
    return r.message == kAsk ? static_cast<LRESULT>(r.wParam * 10) : 0;
  });
  win::SetThreadMainWindow(main.hwnd());
  DWORD mainThread = GetCurrentThreadId();
  HWND target = win::GetThreadMainWindow();
  ASSERT_EQ(target, main.hwnd());
  EXPECT_EQ(GetWindowThreadProcessId(target, nullptr), mainThread);

  std::atomic<bool> finished{false};
  LRESULT answer = 0;
  std::thread worker([&] {
    answer = SendMessageW(target, kAsk, 7, 0);
    finished = true;
  });
  EXPECT_TRUE(main.PumpUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_EQ(answer, 70);
  auto asks = main.Records(kAsk);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].threadId, mainThread);
  EXPECT_EQ(SendMessageW(target, kAsk, 2, 0), 20);  // on the owner thread: a direct call
}

TEST(Windows, OwnerHandlesSentMessagesWhileItsOwnSendWaits) {
  // The worker sends to the main window; the main window's handler sends back to a window of
  // the worker, which is blocked in its send: both sends must complete.
  std::promise<HWND> workerWindow;
  std::atomic<bool> finished{false};
  win::RecordingWindow main;
  HWND mainHwnd = main.hwnd();
  std::thread worker([&] {
    win::RecordingWindow mine([](const win::RecordingWindow::Record& r) -> LRESULT { return r.wParam + 1; });
    workerWindow.set_value(mine.hwnd());
    EXPECT_EQ(SendMessageW(mainHwnd, kAsk, 0, 0), 42);
    EXPECT_EQ(mine.Count(kPing), 1u);
    EXPECT_EQ(mine.Records(kPing)[0].threadId, GetCurrentThreadId());
    finished = true;
  });
  HWND other = workerWindow.get_future().get();
  main.SetAnswer([&](const win::RecordingWindow::Record& r) -> LRESULT {
    return r.message == kAsk ? SendMessageW(other, kPing, 41, 0) : 0;
  });
  EXPECT_TRUE(main.PumpUntil([&] { return finished.load(); }));
  worker.join();
}

TEST(Windows, PostedMessagesKeepTheirOrder) {
  win::RecordingWindow main;
  HWND hwnd = main.hwnd();
  DWORD mainThread = GetCurrentThreadId();
  std::vector<WPARAM> threadMessages;
  constexpr WPARAM kCount = 500;
  std::thread worker([&] {
    for (WPARAM i = 0; i < kCount; ++i) {
      ASSERT_TRUE(PostMessageW(hwnd, kPing, i, 0));
      if (i % 50 == 0) {
        ASSERT_TRUE(PostThreadMessageW(mainThread, kAsk, i, 0));
      }
    }
  });
  worker.join();

  MSG msg;
  while (PeekMessageW(&msg, kThreadOnly, 0, 0, PM_REMOVE)) threadMessages.push_back(msg.wParam);
  main.PumpPending();
  auto pings = main.Records(kPing);
  ASSERT_EQ(pings.size(), kCount);
  for (WPARAM i = 0; i < kCount; ++i) EXPECT_EQ(pings[i].wParam, i);
  ASSERT_EQ(threadMessages.size(), 10u);
  for (size_t i = 0; i < threadMessages.size(); ++i) EXPECT_EQ(threadMessages[i], i * 50);
}

TEST(Windows, PeekFiltersNoRemoveAndQuit) {
  win::RecordingWindow w;
  ASSERT_TRUE(PostMessageW(w.hwnd(), WM_USER + 5, 1, 0));
  ASSERT_TRUE(PostMessageW(nullptr, WM_APP, 2, 0));  // a thread message
  ASSERT_TRUE(PostMessageW(w.hwnd(), WM_COMMAND, 3, 0));
  PostQuitMessage(9);

  struct Peek {
    HWND hwnd;
    UINT min, max, remove;
    UINT message;  // 0: nothing
    WPARAM wParam;
  } steps[] = {
      {nullptr, WM_APP, WM_APP, PM_NOREMOVE, WM_APP, 2},         // range filter, left in place
      {kThreadOnly, 0, 0, PM_REMOVE, WM_APP, 2},                  // thread messages only
      {kThreadOnly, 0, 0, PM_REMOVE, WM_QUIT, 9},                 // quit: once nothing posted matches
      {nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE, WM_COMMAND, 3},
      {nullptr, WM_TIMER, WM_TIMER, PM_REMOVE, 0, 0},
      {nullptr, 0, 0, PM_REMOVE, WM_USER + 5, 1},
      {nullptr, 0, 0, PM_REMOVE, 0, 0},
  };
  MSG msg{};
  for (const auto& s : steps) {
    msg = MSG{};
    BOOL got = PeekMessageW(&msg, s.hwnd, s.min, s.max, s.remove);
    EXPECT_EQ(got != FALSE, s.message != 0) << "step for message " << s.message;
    if (got) {
      EXPECT_EQ(msg.message, s.message);
      EXPECT_EQ(msg.wParam, s.wParam);
    }
  }

  PostMessageW(w.hwnd(), kPing, 0, 0);
  PostQuitMessage(4);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);  // posted messages before the quit
  EXPECT_EQ(msg.message, kPing);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 4u);
}

TEST(Windows, InvalidWindowsAndThreads) {
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777));
  MSG msg;
  struct Call {
    const char* name;
    std::function<LRESULT()> call;
    LRESULT failed;
    DWORD error;
  } calls[] = {
      {"PostMessageW", [&] { return PostMessageW(bogus, kPing, 0, 0); }, FALSE, ERROR_INVALID_WINDOW_HANDLE},
      {"SendMessageW", [&] { return SendMessageW(bogus, kPing, 0, 0); }, 0, ERROR_INVALID_WINDOW_HANDLE},
      {"SendNotifyMessageW", [&] { return SendNotifyMessageW(bogus, kPing, 0, 0); }, FALSE, ERROR_INVALID_WINDOW_HANDLE},
      {"DestroyWindow", [&] { return DestroyWindow(bogus); }, FALSE, ERROR_INVALID_WINDOW_HANDLE},
      {"GetWindowThreadProcessId", [&] { return GetWindowThreadProcessId(bogus, nullptr); }, 0, ERROR_INVALID_WINDOW_HANDLE},
      {"GetMessageW", [&] { return GetMessageW(&msg, bogus, 0, 0); }, -1, ERROR_INVALID_WINDOW_HANDLE},
      {"PeekMessageW", [&] { return PeekMessageW(&msg, bogus, 0, 0, PM_REMOVE); }, FALSE, ERROR_INVALID_WINDOW_HANDLE},
      {"SetTimer", [&] { return static_cast<LRESULT>(SetTimer(bogus, 1, 10, nullptr)); }, 0, ERROR_INVALID_WINDOW_HANDLE},
      {"PostThreadMessageW", [&] { return PostThreadMessageW(0x7FFFFFF0, kPing, 0, 0); }, FALSE, ERROR_INVALID_THREAD_ID},
  };
  for (const auto& c : calls) {
    SetLastError(0);
    EXPECT_EQ(c.call(), c.failed) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_FALSE(IsWindow(bogus));
  EXPECT_FALSE(IsWindow(nullptr));

  // Only the owner thread destroys a window.
  win::RecordingWindow w;
  std::thread([&] {
    EXPECT_FALSE(DestroyWindow(w.hwnd()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_TRUE(IsWindow(w.hwnd()));
}

TEST(Windows, DestroyDropsPendingMessagesAndReleasesSenders) {
  auto w = std::make_unique<win::RecordingWindow>();
  HWND hwnd = w->hwnd();
  win::SetApplicationMainWindow(hwnd);
  win::SetThreadMainWindow(hwnd);
  DWORD_PTR result = 123;
  LRESULT sent = -1;
  std::thread sender([&] { sent = SendMessageTimeoutW(hwnd, kAsk, 0, 0, SMTO_NORMAL, 30000, &result); });
  ASSERT_TRUE(WaitForSentMessage());
  ASSERT_TRUE(PostMessageW(hwnd, kPing, 0, 0));
  ASSERT_TRUE(DestroyWindow(hwnd));
  sender.join();
  EXPECT_EQ(sent, 0);  // the sender is released with nothing handled
  EXPECT_EQ(result, 0u);
  w->PumpPending();
  EXPECT_EQ(w->Count(kAsk), 0u);
  EXPECT_EQ(w->Count(kPing), 0u);
  EXPECT_EQ(w->Count(WM_DESTROY), 1u);
  EXPECT_EQ(w->Count(WM_NCDESTROY), 1u);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(win::GetApplicationMainWindow(), nullptr);
  EXPECT_EQ(win::GetThreadMainWindow(), nullptr);
  EXPECT_FALSE(PostMessageW(hwnd, kPing, 0, 0));

  // A thread that ends takes its windows along, and whoever waits on them is released.
  std::promise<HWND> made;
  std::promise<void> release;
  std::thread owner([&] {
    HWND h = win::CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    made.set_value(h);
    ASSERT_TRUE(WaitForSentMessage());
  });
  HWND theirs = made.get_future().get();
  EXPECT_EQ(SendMessageTimeoutW(theirs, kAsk, 0, 0, SMTO_NORMAL, 30000, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  owner.join();
  EXPECT_FALSE(IsWindow(theirs));
}

TEST(Windows, SendTimeoutWithdrawsTheMessageAndNotifyDoesNotWait) {
  win::RecordingWindow w([](const win::RecordingWindow::Record&) -> LRESULT { return 1; });
  HWND hwnd = w.hwnd();
  std::thread([&] {
    DWORD_PTR result = 55;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(hwnd, kAsk, 0, 0, SMTO_ABORTIFHUNG, 50, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(SendNotifyMessageW(hwnd, kPing, 8, 0));  // returns without the owner pumping
  }).join();
  w.PumpPending();
  EXPECT_EQ(w.Count(kAsk), 0u);
  ASSERT_EQ(w.Count(kPing), 1u);
  EXPECT_EQ(w.Records(kPing)[0].threadId, GetCurrentThreadId());
}

TEST(Windows, CreateCloseAndMainWindows) {
  win::RecordingWindow w;
  auto records = w.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].message, static_cast<UINT>(WM_CREATE));

  // A handler answering -1 to WM_CREATE refuses the window.
  EXPECT_EQ(win::CreateMessageWindow([](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_CREATE ? -1 : 0; }),
            nullptr);

  HWND closing = win::CreateMessageWindow(DefWindowProcW);
  ASSERT_TRUE(IsWindow(closing));
  SendMessageW(closing, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(closing));

  // Each thread has its own main window; the application's is one for the process.
  win::SetThreadMainWindow(w.hwnd());
  win::SetApplicationMainWindow(w.hwnd());
  std::thread([&] {
    EXPECT_EQ(win::GetThreadMainWindow(), nullptr);
    EXPECT_EQ(win::GetApplicationMainWindow(), w.hwnd());
    win::RecordingWindow own;
    win::SetThreadMainWindow(own.hwnd());
    EXPECT_EQ(win::GetThreadMainWindow(), own.hwnd());
  }).join();
  EXPECT_EQ(win::GetThreadMainWindow(), w.hwnd());
}

namespace {
std::atomic<int> gThreadTimerTicks{0};
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++gThreadTimerTicks; }
}  // namespace

TEST(Windows, TimersTickUntilKilled) {
  win::RecordingWindow w;
  ASSERT_EQ(SetTimer(w.hwnd(), 17, 10, nullptr), 17u);
  EXPECT_TRUE(w.PumpUntil([&] { return w.Count(WM_TIMER) >= 3; }));
  for (const auto& r : w.Records(WM_TIMER)) EXPECT_EQ(r.wParam, 17u);
  EXPECT_TRUE(KillTimer(w.hwnd(), 17));
  EXPECT_FALSE(KillTimer(w.hwnd(), 17));
  size_t ticks = w.Count(WM_TIMER);
  w.PumpUntil([] { return false; }, 60);
  EXPECT_EQ(w.Count(WM_TIMER), ticks);

  UINT_PTR id = SetTimer(nullptr, 0, 10, CountTick);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(w.PumpUntil([] { return gThreadTimerTicks >= 2; }));
  EXPECT_TRUE(KillTimer(nullptr, id));
  // A WM_TIMER that names a procedure nobody registered is not called.
  int before = gThreadTimerTicks;
  MSG forged{nullptr, WM_TIMER, 999, reinterpret_cast<LPARAM>(&CountTick), 0, {0, 0}};
  DispatchMessageW(&forged);
  EXPECT_EQ(gThreadTimerTicks, before);
}
