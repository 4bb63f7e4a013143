#include "platform/win/windows.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/errors.h"
#include "platform/win/handle.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPostedLimit = 10000;
constexpr uint64_t kLongestTimerNap = 100;  // ms; the tick source may be a test's

struct Queue;

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::shared_ptr<Queue> replyTo;  // null when nobody waits for the answer
  bool started = false;
  bool done = false;
  bool dropped = false;  // the window or its thread went before handling it
  LRESULT result = 0;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  uint64_t due;
};

struct Queue {
  DWORD threadId = 0;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  HWND mainWindow = nullptr;
  UINT_PTR nextTimerId = 1;
};

struct Window {
  HWND hwnd = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<Queue> queue;
  win::WindowProc proc;  // fixed at creation
  bool destroying = false;
};

// All queue and window state is under one lock; handlers always run without it.
struct State {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  uintptr_t nextHandle = 0x10010;
  HWND applicationMainWindow = nullptr;
};

State& S() {
  static auto* state = new State;  // outlives the thread-exit clean-up of the main thread
  return *state;
}

using Lock = std::unique_lock<std::mutex>;

void EndThreadQueue(const std::shared_ptr<Queue>& q);

struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    if (queue) EndThreadQueue(queue);
  }
};
thread_local QueueHolder tQueue;

// The calling thread's queue, made on first use. Call without the lock.
std::shared_ptr<Queue> CurrentQueue() {
  if (!tQueue.queue) {
    auto q = std::make_shared<Queue>();
    q->threadId = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(S().mutex);
    S().queues[q->threadId] = q;
    tQueue.queue = q;
  }
  return tQueue.queue;
}

std::shared_ptr<Window> FindLocked(HWND hwnd) {
  auto it = S().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == S().windows.end() ? nullptr : it->second;
}

// FindLocked, noting ERROR_INVALID_WINDOW_HANDLE when there is no such window.
std::shared_ptr<Window> FindValidLocked(HWND hwnd) {
  auto w = FindLocked(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  return w->proc ? w->proc(w->hwnd, msg, wParam, lParam) : 0;
}

void CompleteLocked(const std::shared_ptr<SentMessage>& s, LRESULT result, bool dropped = false) {
  s->done = true;
  s->dropped = dropped;
  s->result = result;
  if (s->replyTo) s->replyTo->wake.notify_all();
}

// Takes a window out of the table with everything queued for it; its waiting senders get 0.
void PurgeWindowLocked(const std::shared_ptr<Window>& w) {
  State& s = S();
  s.windows.erase(reinterpret_cast<uintptr_t>(w->hwnd));
  Queue& q = *w->queue;
  std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == w->hwnd; });
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == w->hwnd; });
  for (auto it = q.sent.begin(); it != q.sent.end();) {
    if ((*it)->hwnd == w->hwnd) {
      CompleteLocked(*it, 0, true);
      it = q.sent.erase(it);
    } else {
      ++it;
    }
  }
  if (q.mainWindow == w->hwnd) q.mainWindow = nullptr;
  if (s.applicationMainWindow == w->hwnd) s.applicationMainWindow = nullptr;
}

// A thread that ends takes its windows with it; whoever waits on it gets 0.
void EndThreadQueue(const std::shared_ptr<Queue>& q) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.queues.find(q->threadId);
  if (it != s.queues.end() && it->second == q) s.queues.erase(it);
  std::vector<std::shared_ptr<Window>> owned;
  for (auto& [key, w] : s.windows)
    if (w->queue == q) owned.push_back(w);
  for (auto& w : owned) PurgeWindowLocked(w);
  for (auto& sent : q->sent) CompleteLocked(sent, 0, true);
  q->sent.clear();
  q->posted.clear();
  q->timers.clear();
}

// Handles the sent messages waiting in the calling thread's queue. Called and returns with the lock.
void HandleSentLocked(Queue& q, Lock& lock) {
  while (!q.sent.empty()) {
    auto s = q.sent.front();
    q.sent.pop_front();
    s->started = true;
    auto w = FindLocked(s->hwnd);
    lock.unlock();
    LRESULT result = w ? CallProc(w, s->message, s->wParam, s->lParam) : 0;
    lock.lock();
    CompleteLocked(s, result, !w);
  }
}

bool MatchesFilter(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

HWND const kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

bool MatchesWindow(HWND target, HWND filter) {
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return target == nullptr;
  return target == filter;
}

bool ValidFilterWindowLocked(HWND filter) {
  return !filter || filter == kThreadMessagesOnly || FindLocked(filter) != nullptr;
}

bool TimerDue(const Queue& q, uint64_t now) {
  return std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.due <= now; });
}

bool TakeMessageLocked(Queue& q, LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (MatchesWindow(it->hwnd, hwnd) && MatchesFilter(it->message, filterMin, filterMax)) {
      *msg = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  if (q.quit) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  if (!MatchesFilter(WM_TIMER, filterMin, filterMax)) return false;
  uint64_t now = GetTickCount64();
  for (Timer& t : q.timers) {
    if (t.due <= now && MatchesWindow(t.hwnd, hwnd)) {
      *msg = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), {0, 0}};
      if (remove) t.due = now + t.elapse;
      return true;
    }
  }
  return false;
}

bool HasWorkLocked(const Queue& q) {
  return !q.sent.empty() || !q.posted.empty() || q.quit || TimerDue(q, GetTickCount64());
}

// Sleeps until the queue is woken, the deadline passes or (roughly) the next timer is due.
void WaitLocked(Queue& q, Lock& lock, std::optional<Clock::time_point> deadline) {
  std::optional<Clock::time_point> until = deadline;
  if (!q.timers.empty()) {
    uint64_t now = GetTickCount64();
    uint64_t next = UINT64_MAX;
    for (const Timer& t : q.timers) next = std::min(next, t.due);
    uint64_t nap = next > now ? std::min(next - now, kLongestTimerNap) : USER_TIMER_MINIMUM;
    nap = std::max<uint64_t>(nap, 1);
    auto at = Clock::now() + std::chrono::milliseconds(nap);
    if (!until || at < *until) until = at;
  }
  if (until)
    q.wake.wait_until(lock, *until);
  else
    q.wake.wait(lock);
}

BOOL PostToQueueLocked(Queue& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (q.posted.size() >= kPostedLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  q.posted.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}});
  q.wake.notify_all();
  return TRUE;
}

// The message as SendMessageW and SendMessageTimeoutW deliver it; false on an unknown window or a
// time-out (the last error says which).
bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT& result) {
  auto me = CurrentQueue();
  Lock lock(S().mutex);
  auto w = FindValidLocked(hwnd);
  if (!w) return false;
  if (w->queue == me) {
    lock.unlock();
    result = CallProc(w, message, wParam, lParam);
    return true;
  }
  auto s = std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam, me});
  std::shared_ptr<Queue> target = w->queue;
  target->sent.push_back(s);
  target->wake.notify_all();
  std::optional<Clock::time_point> deadline;
  if (timeoutMs != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!s->done) {
    if (!me->sent.empty()) {  // whoever we wait for may be sending to us
      HandleSentLocked(*me, lock);
      continue;
    }
    if (deadline && Clock::now() >= *deadline) {
      if (!s->started) std::erase(target->sent, s);
      s->replyTo = nullptr;
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    if (deadline)
      me->wake.wait_until(lock, *deadline);
    else
      me->wake.wait(lock);
  }
  result = s->result;
  if (s->dropped) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(S().mutex);
    return PostToQueueLocked(*q, nullptr, msg, wParam, lParam);
  }
  std::lock_guard<std::mutex> lock(S().mutex);
  auto w = FindValidLocked(hwnd);
  if (!w) return FALSE;
  return PostToQueueLocked(*w->queue, hwnd, msg, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> q;
  if (threadId == GetCurrentThreadId()) q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mutex);
  if (!q) {
    auto it = S().queues.find(threadId);
    if (it == S().queues.end()) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    q = it->second;
  }
  return PostToQueueLocked(*q, nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mutex);
  q->quit = true;
  q->quitCode = exitCode;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  return Send(hwnd, msg, wParam, lParam, INFINITE, result) ? result : 0;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
  LRESULT answer = 0;
  bool ok = Send(hwnd, msg, wParam, lParam, timeoutMs, answer);
  if (result) *result = ok ? static_cast<DWORD_PTR>(answer) : 0;
  return ok ? 1 : 0;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto me = CurrentQueue();
  Lock lock(S().mutex);
  auto w = FindValidLocked(hwnd);
  if (!w) return FALSE;
  if (w->queue == me) {
    lock.unlock();
    CallProc(w, msg, wParam, lParam);
    return TRUE;
  }
  w->queue->sent.push_back(std::make_shared<SentMessage>(SentMessage{hwnd, msg, wParam, lParam, nullptr}));
  w->queue->wake.notify_all();
  return TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = CurrentQueue();
  Lock lock(S().mutex);
  HandleSentLocked(*q, lock);
  if (!ValidFilterWindowLocked(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TakeMessageLocked(*q, msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto q = CurrentQueue();
  Lock lock(S().mutex);
  for (;;) {
    HandleSentLocked(*q, lock);
    if (!ValidFilterWindowLocked(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (TakeMessageLocked(*q, msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
    WaitLocked(*q, lock, std::nullopt);
  }
}

BOOL WaitMessage() { return win::WaitForMessage(INFINITE) ? TRUE : FALSE; }

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  auto q = CurrentQueue();
  Lock lock(S().mutex);
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a procedure this thread registered with SetTimer is called.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool known = std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) {
      return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
    });
    lock.unlock();
    if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto w = FindValidLocked(msg->hwnd);
  if (!w) return 0;
  if (w->queue != q) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  lock.unlock();
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

DWORD GetQueueStatus(UINT flags) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mutex);
  DWORD bits = 0;
  if (!q->posted.empty() || q->quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!q->sent.empty()) bits |= QS_SENDMESSAGE;
  if (TimerDue(*q, GetTickCount64())) bits |= QS_TIMER;
  bits &= flags;
  return (bits << 16) | bits;
}

BOOL DestroyWindow(HWND hwnd) {
  Lock lock(S().mutex);
  auto w = FindValidLocked(hwnd);
  if (!w) return FALSE;
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (w->destroying) return TRUE;  // called again from its own WM_DESTROY
  w->destroying = true;
  lock.unlock();
  CallProc(w, WM_DESTROY, 0, 0);
  CallProc(w, WM_NCDESTROY, 0, 0);
  lock.lock();
  PurgeWindowLocked(w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mutex);
  return FindLocked(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto w = FindValidLocked(hwnd);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->threadId;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  UINT elapse = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mutex);
  if (hwnd) {
    auto w = FindValidLocked(hwnd);
    if (!w) return 0;
    if (w->queue != q) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  } else {
    bool replace = id && std::any_of(q->timers.begin(), q->timers.end(),
                                     [&](const Timer& t) { return !t.hwnd && t.id == id; });
    if (!replace) {
      do {
        id = q->nextTimerId++;
      } while (std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }));
    }
  }
  uint64_t due = GetTickCount64() + elapse;
  auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != q->timers.end())
    *it = Timer{hwnd, id, elapse, proc, due};
  else
    q->timers.push_back(Timer{hwnd, id, elapse, proc, due});
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<Queue> q;
  if (!hwnd) q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mutex);
  if (hwnd) {
    auto w = FindValidLocked(hwnd);
    if (!w) return FALSE;
    q = w->queue;
  }
  size_t removed = std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (!removed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

namespace win {

HWND CreateMessageWindow(WindowProc proc) {
  auto q = CurrentQueue();
  auto w = std::make_shared<Window>();
  w->threadId = q->threadId;
  w->queue = q;
  w->proc = std::move(proc);
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    w->hwnd = reinterpret_cast<HWND>(S().nextHandle);
    S().nextHandle += 4;
    S().windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
  }
  if (CallProc(w, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(w->hwnd);
    return nullptr;
  }
  return w->hwnd;
}

void SetThreadMainWindow(HWND hwnd) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mutex);
  q->mainWindow = hwnd;
}

HWND GetThreadMainWindow() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mutex);
  return q->mainWindow && FindLocked(q->mainWindow) ? q->mainWindow : nullptr;
}

void SetApplicationMainWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().applicationMainWindow = hwnd;
}

HWND GetApplicationMainWindow() {
  std::lock_guard<std::mutex> lock(S().mutex);
  HWND h = S().applicationMainWindow;
  return h && FindLocked(h) ? h : nullptr;
}

bool WaitForMessage(DWORD timeoutMs) {
  auto q = CurrentQueue();
  Lock lock(S().mutex);
  std::optional<Clock::time_point> deadline;
  if (timeoutMs != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (HasWorkLocked(*q)) return true;
    if (deadline && Clock::now() >= *deadline) return false;
    WaitLocked(*q, lock, deadline);
  }
}

}  // namespace win
