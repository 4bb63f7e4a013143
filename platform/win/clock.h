#pragma once
// Tick counts, the performance counter and wall-clock time. Tests can replace the tick source so
// that code which waits on GetTickCount can be driven without sleeping.

#include <cstdint>
#include <ctime>
#include <functional>

#include "platform/win/types.h"

// Milliseconds since an arbitrary start, 32 bits: wraps after 49.7 days as on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq);

void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);
void GetSystemTimeAsFileTime(FILETIME* ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// FILETIME (100 ns since 1601-01-01 UTC) from and to Unix seconds and nanoseconds. A time before
// 1970 gives the second at or before it and the nanoseconds after that second (0 to 999999999).
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds = 0);
timespec UnixTimeFromFileTime(const FILETIME& ft);

namespace win {
// Replaces the millisecond tick source of GetTickCount/GetTickCount64 (nullptr restores the
// monotonic clock).
void SetTickSource(std::function<uint64_t()> source);
}  // namespace win
