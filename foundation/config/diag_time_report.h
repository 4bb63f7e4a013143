#pragma once
// Named timing reports of long operations: elapsed milliseconds and the change of the process's
// page-file usage, handed to up to two registered report sinks.

#include "platform/mfc/cstringt.h"
#include "platform/win/memory.h"
#include "platform/win/types.h"

// A report sink (the time-report dialog, or a hidden one). Registered and owned outside.
class CKorTimeReportDlgInt {
 public:
  virtual void ReportStart(const CString& label, UINT startTick, UINT startUsage) = 0;
  virtual void ReportEnd(const CString& label, UINT elapsedMs, int usageDelta, UINT usage) = 0;

  static CKorTimeReportDlgInt* StInstance() { return sTimeReportDlgInt; }
  static CKorTimeReportDlgInt* StHideInstance() { return sTimeReportHideDlgInt; }
  static bool StIsAlive() { return sTimeReportDlgInt != nullptr; }
  static bool StIsHideAlive() { return sTimeReportHideDlgInt != nullptr; }
  // Null unregisters.
  static void StSetTimeReportDlgInt(CKorTimeReportDlgInt* sink) { sTimeReportDlgInt = sink; }
  static void StSetTimeReportHideDlgInt(CKorTimeReportDlgInt* sink) { sTimeReportHideDlgInt = sink; }

  // Read directly by callers deciding whether to start a report.
  static CKorTimeReportDlgInt* sTimeReportDlgInt;
  static CKorTimeReportDlgInt* sTimeReportHideDlgInt;

 protected:
  ~CKorTimeReportDlgInt() = default;
};

// The shared, counted reader of the process's page-file usage.
class CKorDiagProcessVM {
 public:
  // The shared reader: created with count 1, or its count raised by 1.
  static CKorDiagProcessVM* StGetHandle();
  // Drops one count; the last one destroys the reader.
  void Release();
  // The page-file usage in bytes (low 32 bits), 0 when it cannot be read.
  int GetPageFileUsage();

  static CKorDiagProcessVM* sDiagProcessVM;

 private:
  using QueryFn = BOOL (*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);

  CKorDiagProcessVM() = default;
  ~CKorDiagProcessVM();

  int mRefCount = 1;
  // The process-status query; the platform layer links it in, so binding it cannot fail.
  QueryFn mQuery = nullptr;
  DWORD mProcessId = 0;
};

class CKorDiagTimeReport {
 public:
  CKorDiagTimeReport() = default;
  CKorDiagTimeReport(const CKorDiagTimeReport& other);
  CKorDiagTimeReport& operator=(const CKorDiagTimeReport& other);
  // Ends the measurement if still ticking, then releases the reader.
  virtual ~CKorDiagTimeReport();

  void StartTicking(const CString& label);
  void StopTicking();
  // Elapsed milliseconds of the last end.
  UINT GetTime() const { return mTime; }

 private:
  void TimeEnd();

  UINT mStart = 0;
  UINT mTime = 0;
  bool mTicking = false;
  UINT mStartUsage = 0;
  int mUsageDelta = 0;
  CString mLabel;
  CKorDiagProcessVM* mReader = nullptr;
};

// Milliseconds shown as hours, minutes, seconds and hundredths.
class CKorDiagTimeSpan {
 public:
  explicit CKorDiagTimeSpan(UINT milliseconds) : mHundredths(milliseconds / 10) {}
  virtual ~CKorDiagTimeSpan() = default;

  UINT GetTotalHundredthSec() const { return mHundredths; }
  UINT GetTotalSeconds() const { return mHundredths / 100; }
  UINT GetTotalMinutes() const { return GetTotalSeconds() / 60; }
  UINT GetHundredthSec() const { return mHundredths % 100; }
  UINT GetSeconds() const { return GetTotalSeconds() % 60; }
  UINT GetMinutes() const { return GetTotalMinutes() % 60; }
  UINT GetHours() const { return GetTotalMinutes() / 60; }
  // "h:mm:ss.hh", the hours padded with a blank to two places.
  CString TimeToString() const;

 private:
  UINT mHundredths;
};

class CKorTestMemoryUsage {
 public:
  void CheckDelta() {}

 private:
  [[maybe_unused]] UINT mUsage = 0;
};
