#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/win/errors.h"
#include "platform/win/handle.h"
#include "platform/win/memory.h"

namespace {
constexpr uint64_t kMiB = 1024 * 1024;

struct OverrideReset {
  ~OverrideReset() { win::SetMemoryCountersOverride(nullptr); }
};

SIZE_T PrivateUsage() {
  PROCESS_MEMORY_COUNTERS pmc{};
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc));
  return pmc.PagefileUsage;
}
}  // namespace

TEST(Memory, MeasuredFiguresTrackTheProcess) {
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc));
  EXPECT_EQ(pmc.cb, sizeof pmc);
  EXPECT_GT(pmc.WorkingSetSize, 0u);
  EXPECT_GE(pmc.PeakWorkingSetSize, pmc.WorkingSetSize);
  EXPECT_EQ(pmc.PrivateUsage, pmc.PagefileUsage);
  EXPECT_GE(pmc.PeakPagefileUsage, pmc.PagefileUsage);

  // Touching 64 MiB of fresh memory shows up as private usage.
  const SIZE_T before = PrivateUsage();
  const size_t size = 64 * kMiB;
  std::unique_ptr<char[]> block(new char[size]);
  std::memset(block.get(), 1, size);
  EXPECT_GE(PrivateUsage(), before + 48 * kMiB);
  EXPECT_EQ(block[size - 1], 1);

  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof ms;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ms));
  EXPECT_GT(ms.ullTotalPhys, 0u);
  EXPECT_LE(ms.ullAvailPhys, ms.ullTotalPhys);
  EXPECT_LE(ms.dwMemoryLoad, 100u);
  EXPECT_GE(ms.ullTotalPageFile, ms.ullTotalPhys);
  EXPECT_GT(ms.ullTotalVirtual, ms.ullAvailVirtual);
}

TEST(Memory, OverrideInjectsPressure) {
  OverrideReset reset;
  win::SetMemoryCountersOverride([](win::MemoryCounters& m) {
    m.totalPhys = 1024 * kMiB;
    m.availPhys = 100 * kMiB;
    m.totalVirtual = 2048 * kMiB;
    m.availVirtual = 500 * kMiB;
    m.privateUsage = 1900 * kMiB;
  });
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof ms;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ms));
  EXPECT_EQ(ms.ullTotalPhys, 1024 * kMiB);
  EXPECT_EQ(ms.ullAvailPhys, 100 * kMiB);
  EXPECT_EQ(ms.dwMemoryLoad, 90u);
  EXPECT_EQ(ms.ullTotalVirtual, 2048 * kMiB);
  EXPECT_EQ(PrivateUsage(), 1900 * kMiB);

  win::SetMemoryCountersOverride(nullptr);
  EXPECT_LT(PrivateUsage(), 1900 * kMiB);
}

TEST(Memory, BadArgumentsFail) {
  PROCESS_MEMORY_COUNTERS pmc{};
  EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc - 1));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(GetProcessMemoryInfo(reinterpret_cast<HANDLE>(0x1234), &pmc, sizeof pmc));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof ms - 8;
  EXPECT_FALSE(GlobalMemoryStatusEx(&ms));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
