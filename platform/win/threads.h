#pragma once
// Threads: creation, exit codes, priorities, asynchronous procedure calls, thread-local slots and
// the processor count.
//
// A thread handle is waitable and becomes signaled when the thread has ended. TerminateThread
// never kills a running thread (that would leave its locks and heap in an unknown state): it
// reports the request through win::Diagnostic and leaves the thread to end by itself. A thread
// that lets an exception escape its routine is reported the same way and ends with exit code
// 0xE06D7363.

#include "platform/win/handle.h"
#include "platform/win/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;
using PAPCFUNC = void (*)(ULONG_PTR parameter);

constexpr DWORD STILL_ACTIVE = 259;

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

constexpr DWORD THREAD_TERMINATE = 0x0001;
constexpr DWORD THREAD_SUSPEND_RESUME = 0x0002;
constexpr DWORD THREAD_SET_CONTEXT = 0x0010;
constexpr DWORD THREAD_SET_INFORMATION = 0x0020;
constexpr DWORD THREAD_QUERY_INFORMATION = 0x0040;
constexpr DWORD THREAD_ALL_ACCESS = 0x001FFFFF;

// The stack size is accepted and the platform default used.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* parameter,
                         unsigned initFlag, unsigned* threadId);
// Ends the calling thread. On a thread made by CreateThread this unwinds its stack (so a
// catch (...) that does not rethrow would stop it); on other threads it ends the thread through
// the system.
[[noreturn]] void ExitThread(DWORD exitCode);
[[noreturn]] void _endthreadex(unsigned exitCode);
// Reports and detaches instead of killing; see above. A thread created suspended that has not
// started yet is really ended: its routine never runs. Returns TRUE.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Suspension applies only to threads created suspended that have not started yet; SuspendThread
// on a running thread fails with ERROR_NOT_SUPPORTED, ResumeThread on it returns 0.
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);

// The pseudo handle of the calling thread, (HANDLE)-2; it needs no closing.
HANDLE GetCurrentThread();
// Finds threads made by CreateThread, the calling thread, and other threads that have used the
// functions of this layer.
HANDLE OpenThread(DWORD access, BOOL inheritHandle, DWORD threadId);
DWORD GetThreadId(HANDLE thread);

// Priorities and affinity are remembered per thread, not applied.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);

// Queues a call to the thread; it runs on that thread at its next alertable wait.
DWORD QueueUserAPC(PAPCFUNC function, HANDLE thread, ULONG_PTR data);

BOOL SwitchToThread();
inline void YieldProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Thread-local slots.
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

// System information. The processor count is the number of logical processors this process may
// run on, unless a test has set an override.
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
struct SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;
void GetSystemInfo(LPSYSTEM_INFO info);
void GetNativeSystemInfo(LPSYSTEM_INFO info);
constexpr WORD ALL_PROCESSOR_GROUPS = 0xFFFF;
DWORD GetActiveProcessorCount(WORD groupNumber);

// One entry per processor core. A core whose logical processors share its functional units
// (simultaneous multithreading) has Flags 1 (LTP_PC_SMT), otherwise 0. Only core entries are
// reported.
enum LOGICAL_PROCESSOR_RELATIONSHIP {
  RelationProcessorCore = 0,
  RelationNumaNode = 1,
  RelationCache = 2,
  RelationProcessorPackage = 3,
};
constexpr BYTE LTP_PC_SMT = 0x1;
struct SYSTEM_LOGICAL_PROCESSOR_INFORMATION {
  ULONG_PTR ProcessorMask;
  LOGICAL_PROCESSOR_RELATIONSHIP Relationship;
  union {
    struct {
      BYTE Flags;
    } ProcessorCore;
    struct {
      DWORD NodeNumber;
    } NumaNode;
    ULONGLONG Reserved[2];
  };
};
using PSYSTEM_LOGICAL_PROCESSOR_INFORMATION = SYSTEM_LOGICAL_PROCESSOR_INFORMATION*;
// length is in bytes; too small a buffer fails with ERROR_INSUFFICIENT_BUFFER and sets the size
// needed.
BOOL GetLogicalProcessorInformation(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, PDWORD length);

namespace win {
// The exit code of a thread that ended by an uncaught exception.
constexpr DWORD kUncaughtExceptionExitCode = 0xE06D7363;

// Makes the process report `count` logical processors, each its own core (0 restores the real
// count). For tests of code that sizes itself by the processor count.
void SetProcessorCountOverride(DWORD count);
}  // namespace win
