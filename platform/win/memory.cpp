#include "platform/win/memory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/win/errors.h"
#include "platform/win/handle.h"

namespace {

std::mutex g_overrideMutex;
win::MemoryCountersOverride g_override;
std::atomic<uint64_t> g_peakPrivate{0};

// The user address space of an x86-64 or AArch64 process (47 bits), or RLIMIT_AS when lower.
uint64_t UserAddressSpace() {
  uint64_t total = (uint64_t{1} << 47) - 4096;
  rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) total = std::min<uint64_t>(total, rl.rlim_cur);
  return total;
}

// Reads "Name:   123 kB" lines of a /proc file; the values are returned in bytes.
struct KbFields {
  const char* name;
  uint64_t* value;
};
void ReadKbFields(const char* file, std::initializer_list<KbFields> fields) {
  FILE* f = std::fopen(file, "re");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    for (const auto& field : fields) {
      size_t n = std::strlen(field.name);
      if (std::strncmp(line, field.name, n) == 0 && line[n] == ':') {
        unsigned long long kb = 0;
        if (std::sscanf(line + n + 1, "%llu", &kb) == 1) *field.value = static_cast<uint64_t>(kb) * 1024;
      }
    }
  }
  std::fclose(f);
}

win::MemoryCounters Measure() {
  win::MemoryCounters m;
  uint64_t rssAnon = 0, swap = 0, vmSize = 0, memAvailable = 0;
  ReadKbFields("/proc/self/status", {{"VmRSS", &m.workingSet},
                                     {"VmHWM", &m.peakWorkingSet},
                                     {"RssAnon", &rssAnon},
                                     {"VmSwap", &swap},
                                     {"VmSize", &vmSize}});
  m.privateUsage = rssAnon + swap;
  uint64_t seen = g_peakPrivate.load();
  while (seen < m.privateUsage && !g_peakPrivate.compare_exchange_weak(seen, m.privateUsage)) {
  }
  m.peakPrivateUsage = std::max(seen, m.privateUsage);
  m.peakWorkingSet = std::max(m.peakWorkingSet, m.workingSet);

  rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) == 0) m.pageFaults = static_cast<uint32_t>(ru.ru_minflt + ru.ru_majflt);

  struct sysinfo si;
  if (sysinfo(&si) == 0) {
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    m.totalPhys = static_cast<uint64_t>(si.totalram) * unit;
    m.availPhys = static_cast<uint64_t>(si.freeram + si.bufferram) * unit;
    ReadKbFields("/proc/meminfo", {{"MemAvailable", &memAvailable}});
    if (memAvailable) m.availPhys = std::min(memAvailable, m.totalPhys);
    m.totalPageFile = m.totalPhys + static_cast<uint64_t>(si.totalswap) * unit;
    m.availPageFile = m.availPhys + static_cast<uint64_t>(si.freeswap) * unit;
  }
  m.totalVirtual = UserAddressSpace();
  m.availVirtual = m.totalVirtual > vmSize ? m.totalVirtual - vmSize : 0;
  return m;
}

}  // namespace

namespace win {

void SetMemoryCountersOverride(MemoryCountersOverride adjust) {
  std::lock_guard<std::mutex> lock(g_overrideMutex);
  g_override = std::move(adjust);
}

MemoryCounters ReadMemoryCounters() {
  MemoryCounters m = Measure();
  MemoryCountersOverride adjust;
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    adjust = g_override;
  }
  if (adjust) adjust(m);
  return m;
}

}  // namespace win

BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD cb) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!counters || cb < sizeof(PROCESS_MEMORY_COUNTERS)) {
    SetLastError(counters ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  win::MemoryCounters m = win::ReadMemoryCounters();
  bool extended = cb >= sizeof(PROCESS_MEMORY_COUNTERS_EX);
  std::memset(counters, 0, extended ? sizeof(PROCESS_MEMORY_COUNTERS_EX) : sizeof(PROCESS_MEMORY_COUNTERS));
  counters->cb = extended ? sizeof(PROCESS_MEMORY_COUNTERS_EX) : sizeof(PROCESS_MEMORY_COUNTERS);
  counters->PageFaultCount = m.pageFaults;
  counters->WorkingSetSize = m.workingSet;
  counters->PeakWorkingSetSize = m.peakWorkingSet;
  counters->PagefileUsage = m.privateUsage;
  counters->PeakPagefileUsage = m.peakPrivateUsage;
  if (extended) static_cast<PROCESS_MEMORY_COUNTERS_EX*>(counters)->PrivateUsage = m.privateUsage;
  return TRUE;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  win::MemoryCounters m = win::ReadMemoryCounters();
  status->ullTotalPhys = m.totalPhys;
  status->ullAvailPhys = std::min(m.availPhys, m.totalPhys);
  status->dwMemoryLoad =
      m.totalPhys ? static_cast<DWORD>((m.totalPhys - status->ullAvailPhys) * 100 / m.totalPhys) : 0;
  status->ullTotalPageFile = m.totalPageFile;
  status->ullAvailPageFile = m.availPageFile;
  status->ullTotalVirtual = m.totalVirtual;
  status->ullAvailVirtual = m.availVirtual;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}
