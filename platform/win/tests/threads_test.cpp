#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/diag.h"
#include "platform/win/errors.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

namespace {

constexpr DWORD kMust = 10000;
constexpr DWORD kMustNot = 60;

// Collects what the layer reports for the life of the object.
class DiagnosticLog {
 public:
  DiagnosticLog() {
    previous_ = win::SetDiagnosticSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~DiagnosticLog() { win::SetDiagnosticSink(previous_); }
  std::vector<std::u16string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  win::DiagnosticSink previous_;
  std::mutex mutex_;
  std::vector<std::u16string> lines_;
};

DWORD RunAndEnd(LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
  HANDLE h = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, kMust), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  CloseHandle(h);
  return code;
}

// ExitThread unwinds: the destructors of the routine's locals run.
std::atomic<bool> g_unwound{false};
struct SetOnUnwind {
  ~SetOnUnwind() { g_unwound = true; }
};
DWORD ExitFromInside(LPVOID) {
  SetOnUnwind guard;
  ExitThread(9);
}

TEST(Thread, ExitCodes) {
  DiagnosticLog log;
  struct Case {
    const char* what;
    LPTHREAD_START_ROUTINE routine;
    DWORD code;
  } cases[] = {
      {"returns", [](LPVOID) -> DWORD { return 7; }, 7},
      {"ExitThread", ExitFromInside, 9},
      {"_endthreadex", [](LPVOID) -> DWORD { _endthreadex(12); }, 12},
      {"throws", [](LPVOID) -> DWORD { throw std::runtime_error("disk on fire"); }, win::kUncaughtExceptionExitCode},
      {"throws int", [](LPVOID) -> DWORD { throw 5; }, win::kUncaughtExceptionExitCode},
  };
  for (const Case& c : cases) EXPECT_EQ(RunAndEnd(c.routine, nullptr), c.code) << c.what;
  EXPECT_TRUE(g_unwound);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(win::ToUtf8(lines[0]).find("disk on fire"), std::string::npos) << win::ToUtf8(lines[0]);

  unsigned id = 0;
  uintptr_t h = _beginthreadex(nullptr, 0, [](void* p) -> unsigned { return *static_cast<unsigned*>(p); }, &id,
                               CREATE_SUSPENDED, &id);
  ASSERT_NE(h, 0u);
  ResumeThread(reinterpret_cast<HANDLE>(h));
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(h), kMust), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(reinterpret_cast<HANDLE>(h), &code);
  EXPECT_EQ(code, id);  // the routine returned its own id, written before it started
  CloseHandle(reinterpret_cast<HANDLE>(h));
}

struct Gate {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> ran{0};
  std::atomic<DWORD> id{0};
  ~Gate() { CloseHandle(go); }
  static DWORD Routine(LPVOID p) {
    auto* g = static_cast<Gate*>(p);
    g->id = GetCurrentThreadId();
    ++g->ran;
    WaitForSingleObject(g->go, INFINITE);
    return 3;
  }
};

TEST(Thread, RunningThreadIsStillActiveAndOutlivesItsHandle) {
  Gate gate;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, Gate::Routine, &gate, 0, &id);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetThreadId(h), id);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(h, kMustNot), WAIT_TIMEOUT);

  HANDLE other = OpenThread(THREAD_ALL_ACCESS, FALSE, id);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(CloseHandle(h));  // the thread runs on
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(other, kMust), WAIT_OBJECT_0);
  EXPECT_EQ(gate.id, id);
  GetExitCodeThread(other, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(other);
  EXPECT_EQ(OpenThread(THREAD_ALL_ACCESS, FALSE, id), nullptr);  // ended threads are gone
}

TEST(Thread, CreatedSuspended) {
  Gate gate;
  SetEvent(gate.go);
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, Gate::Routine, &gate, CREATE_SUSPENDED, &id);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(SuspendThread(h), 1u);
  EXPECT_EQ(ResumeThread(h), 2u);
  EXPECT_EQ(WaitForSingleObject(h, kMustNot), WAIT_TIMEOUT);
  EXPECT_EQ(gate.ran, 0);
  EXPECT_EQ(ResumeThread(h), 1u);  // starts it
  EXPECT_EQ(WaitForSingleObject(h, kMust), WAIT_OBJECT_0);
  EXPECT_EQ(gate.ran, 1);
  EXPECT_EQ(gate.id, id);
  EXPECT_EQ(ResumeThread(h), 0u);
  EXPECT_EQ(SuspendThread(h), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  CloseHandle(h);
}

TEST(Thread, TerminateDetachesAndReportsInsteadOfKilling) {
  DiagnosticLog log;
  Gate gate;
  HANDLE h = CreateThread(nullptr, 0, Gate::Routine, &gate, 0, nullptr);
  ASSERT_TRUE(TerminateThread(h, 42));
  // Still running: not signaled, no exit code yet, and it finishes its work when let go.
  EXPECT_EQ(WaitForSingleObject(h, kMustNot), WAIT_TIMEOUT);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(win::ToUtf8(lines[0]).find("TerminateThread"), std::string::npos);
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(h, kMust), WAIT_OBJECT_0);
  EXPECT_EQ(gate.ran, 1);
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(h);

  // A thread that has not started yet is really ended: its routine never runs.
  Gate idle;
  h = CreateThread(nullptr, 0, Gate::Routine, &idle, CREATE_SUSPENDED, nullptr);
  ASSERT_TRUE(TerminateThread(h, 5));
  EXPECT_EQ(WaitForSingleObject(h, kMust), WAIT_OBJECT_0);
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(idle.ran, 0);
  EXPECT_EQ(log.Lines().size(), 1u);
  CloseHandle(h);
}

TEST(Thread, PriorityAndAffinityAreRemembered) {
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  for (int p : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_ABOVE_NORMAL,
                THREAD_PRIORITY_TIME_CRITICAL}) {
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), p));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), p);
  }
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

  win::SetProcessorCountOverride(4);
  EXPECT_NE(SetThreadAffinityMask(GetCurrentThread(), 0x2), 0u);
  EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0x3), 0x2u);
  EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0x10), 0u);  // no processor of the process
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  win::SetProcessorCountOverride(0);
}

TEST(SystemInfo, ProcessorCountAndOverride) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  const DWORD real = static_cast<DWORD>(CPU_COUNT(&set));

  for (DWORD override : {8u, 1u, 0u}) {
    win::SetProcessorCountOverride(override);
    const DWORD expected = override ? override : real;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, expected);
    EXPECT_EQ(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS), expected);

    DWORD length = 0;
    EXPECT_FALSE(GetLogicalProcessorInformation(nullptr, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> cores(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    ASSERT_TRUE(GetLogicalProcessorInformation(cores.data(), &length));
    DWORD logical = 0;
    ULONG_PTR all = 0;
    for (const auto& core : cores) {
      EXPECT_EQ(core.Relationship, RelationProcessorCore);
      EXPECT_EQ(all & core.ProcessorMask, 0u);  // every logical processor in one core only
      all |= core.ProcessorMask;
      logical += static_cast<DWORD>(__builtin_popcountll(core.ProcessorMask));
      if (override) {
        EXPECT_EQ(core.ProcessorCore.Flags, 0);
      }
    }
    EXPECT_EQ(logical, std::min<DWORD>(expected, 64));
    if (override) {
      EXPECT_EQ(cores.size(), override);
    }
  }
}

TEST(ThreadLocal, SlotsArePerThreadAndClearedWhenFreed) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int here = 0;
  EXPECT_TRUE(TlsSetValue(slot, &here));
  std::thread([&] {
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  }).join();
  EXPECT_EQ(TlsGetValue(slot), &here);
  EXPECT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  DWORD again = TlsAlloc();
  EXPECT_EQ(TlsGetValue(again), nullptr);  // a reused slot starts empty
  TlsFree(again);
}

}  // namespace

TEST(Thread, PseudoHandleDuplicatesToARealHandleOfTheThread) {
  struct Shared {
    HANDLE real = nullptr;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  } shared;
  HANDLE h = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &s->real, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        SetEvent(s->ready);
        WaitForSingleObject(s->go, INFINITE);
        return 7;
      },
      &shared, 0, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(WaitForSingleObject(shared.ready, kMust), WAIT_OBJECT_0);
  ASSERT_NE(shared.real, nullptr);
  EXPECT_EQ(GetThreadId(shared.real), GetThreadId(h));
  EXPECT_EQ(WaitForSingleObject(shared.real, kMustNot), WAIT_TIMEOUT);
  SetEvent(shared.go);
  EXPECT_EQ(WaitForSingleObject(shared.real, kMust), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(shared.real, &code));
  EXPECT_EQ(code, 7u);
  for (HANDLE x : {h, shared.real, shared.ready, shared.go}) CloseHandle(x);
}
