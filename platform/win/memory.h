#pragma once
// Memory figures in place of the process-status library and the global memory status.
//   GetProcessMemoryInfo: WorkingSetSize = VmRSS, PeakWorkingSetSize = VmHWM (/proc/self/status);
//     PagefileUsage = the private memory in use (RssAnon + VmSwap), the nearest Linux figure to the
//     committed private bytes; VmSize does not fit, as it counts reserved address space.
//   GlobalMemoryStatusEx: physical memory from sysinfo (available = MemAvailable when known), the
//     commit limit as physical memory plus swap, the virtual figures as the user address space.
// Tests replace or adjust the figures with win::SetMemoryCountersOverride.

#include <functional>

#include "platform/win/types.h"

struct PROCESS_MEMORY_COUNTERS {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
};
struct PROCESS_MEMORY_COUNTERS_EX : PROCESS_MEMORY_COUNTERS {
  SIZE_T PrivateUsage;
};
using PPROCESS_MEMORY_COUNTERS = PROCESS_MEMORY_COUNTERS*;

// process: the current process (GetCurrentProcess()); cb: the size of the record passed, at least
// sizeof(PROCESS_MEMORY_COUNTERS); a PROCESS_MEMORY_COUNTERS_EX also gets PrivateUsage.
BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD cb);

struct MEMORYSTATUSEX {
  DWORD dwLength;  // the caller sets sizeof(MEMORYSTATUSEX)
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

namespace win {

// Everything both calls report, in bytes.
struct MemoryCounters {
  // The process.
  uint32_t pageFaults = 0;
  uint64_t workingSet = 0;
  uint64_t peakWorkingSet = 0;
  uint64_t privateUsage = 0;
  uint64_t peakPrivateUsage = 0;
  // The machine.
  uint64_t totalPhys = 0;
  uint64_t availPhys = 0;
  uint64_t totalPageFile = 0;
  uint64_t availPageFile = 0;
  uint64_t totalVirtual = 0;
  uint64_t availVirtual = 0;
};

// Called with the measured figures on every query; it may change any of them. Null restores the
// measured figures.
using MemoryCountersOverride = std::function<void(MemoryCounters&)>;
void SetMemoryCountersOverride(MemoryCountersOverride adjust);
// The figures the two calls report.
MemoryCounters ReadMemoryCounters();

}  // namespace win
