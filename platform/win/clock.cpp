#include "platform/win/clock.h"

#include <ctime>
#include <mutex>

namespace {

std::mutex g_tickMutex;
std::function<uint64_t()> g_tickSource;

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

void ToSystemTime(const tm& t, long nsec, SYSTEMTIME* st) {
  st->wYear = static_cast<WORD>(t.tm_year + 1900);
  st->wMonth = static_cast<WORD>(t.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st->wDay = static_cast<WORD>(t.tm_mday);
  st->wHour = static_cast<WORD>(t.tm_hour);
  st->wMinute = static_cast<WORD>(t.tm_min);
  st->wSecond = static_cast<WORD>(t.tm_sec);
  st->wMilliseconds = static_cast<WORD>(nsec / 1000000);
}

}  // namespace

namespace win {
void SetTickSource(std::function<uint64_t()> source) {
  std::lock_guard<std::mutex> lock(g_tickMutex);
  g_tickSource = std::move(source);
}
}  // namespace win

ULONGLONG GetTickCount64() {
  {
    std::lock_guard<std::mutex> lock(g_tickMutex);
    if (g_tickSource) return g_tickSource();
  }
  return MonotonicMs();
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) return FALSE;
  freq->QuadPart = 1000000000LL;
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* st) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  ToSystemTime(t, ts.tv_nsec, st);
}

void GetSystemTime(SYSTEMTIME* st) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  gmtime_r(&ts.tv_sec, &t);
  ToSystemTime(t, ts.tv_nsec, st);
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  uint64_t v = static_cast<uint64_t>(seconds * 10000000LL + nanoseconds / 100 + kUnixEpochIn100ns);
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

timespec UnixTimeFromFileTime(const FILETIME& ft) {
  int64_t v = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  int64_t rel = v - kUnixEpochIn100ns;
  int64_t sec = rel >= 0 ? rel / 10000000LL : -((-rel + 9999999) / 10000000LL);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>((rel - sec * 10000000LL) * 100);
  return ts;
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *ft = FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) return FALSE;
  if (ft->dwHighDateTime > 0x7FFFFFFFu) return FALSE;
  const timespec ts = UnixTimeFromFileTime(*ft);
  tm t;
  if (!gmtime_r(&ts.tv_sec, &t)) return FALSE;
  ToSystemTime(t, ts.tv_nsec, st);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft) return FALSE;
  if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999)
    return FALSE;
  tm t{};
  t.tm_year = st->wYear - 1900;
  t.tm_mon = st->wMonth - 1;
  t.tm_mday = st->wDay;
  t.tm_hour = st->wHour;
  t.tm_min = st->wMinute;
  t.tm_sec = st->wSecond;
  time_t secs = timegm(&t);
  *ft = FileTimeFromUnix(secs, static_cast<int64_t>(st->wMilliseconds) * 1000000);
  return TRUE;
}
