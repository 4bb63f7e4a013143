#include "foundation/config/diag_time_report.h"

#include "platform/win/clock.h"
#include "platform/win/handle.h"
#include "platform/win/text.h"

CKorTimeReportDlgInt* CKorTimeReportDlgInt::sTimeReportDlgInt = nullptr;
CKorTimeReportDlgInt* CKorTimeReportDlgInt::sTimeReportHideDlgInt = nullptr;
CKorDiagProcessVM* CKorDiagProcessVM::sDiagProcessVM = nullptr;

CKorDiagProcessVM* CKorDiagProcessVM::StGetHandle() {
  if (sDiagProcessVM)
    ++sDiagProcessVM->mRefCount;
  else
    sDiagProcessVM = new CKorDiagProcessVM();
  return sDiagProcessVM;
}

void CKorDiagProcessVM::Release() {
  if (--mRefCount == 0) delete this;
}

CKorDiagProcessVM::~CKorDiagProcessVM() {
  if (sDiagProcessVM == this) sDiagProcessVM = nullptr;
}

int CKorDiagProcessVM::GetPageFileUsage() {
  if (!mQuery) {
    mQuery = &::GetProcessMemoryInfo;
    mProcessId = GetCurrentProcessId();
  }
  if (!mProcessId) return 0;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!mQuery(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<int>(static_cast<uint32_t>(counters.PagefileUsage));
}

CKorDiagTimeReport::CKorDiagTimeReport(const CKorDiagTimeReport& other)
    : mStart(other.mStart),
      mTime(other.mTime),
      mTicking(other.mTicking),
      mStartUsage(other.mStartUsage),
      mUsageDelta(other.mUsageDelta),
      mLabel(other.mLabel),
      mReader(other.mReader ? CKorDiagProcessVM::StGetHandle() : nullptr) {}

CKorDiagTimeReport& CKorDiagTimeReport::operator=(const CKorDiagTimeReport& other) {
  if (this == &other) return *this;
  CKorDiagProcessVM* reader = other.mReader ? CKorDiagProcessVM::StGetHandle() : nullptr;
  if (mReader) mReader->Release();
  mReader = reader;
  mStart = other.mStart;
  mTime = other.mTime;
  mTicking = other.mTicking;
  mStartUsage = other.mStartUsage;
  mUsageDelta = other.mUsageDelta;
  mLabel = other.mLabel;
  return *this;
}

CKorDiagTimeReport::~CKorDiagTimeReport() {
  if (mTicking) TimeEnd();
  if (mReader) mReader->Release();
}

void CKorDiagTimeReport::StartTicking(const CString& label) {
  mLabel = label;
  mStartUsage = 0;
  if (!mReader) mReader = CKorDiagProcessVM::StGetHandle();
  if (mReader) mStartUsage = static_cast<UINT>(mReader->GetPageFileUsage());
  mTicking = true;
  mStart = GetTickCount();
  if (auto* sink = CKorTimeReportDlgInt::sTimeReportDlgInt) sink->ReportStart(mLabel, mStart, mStartUsage);
  if (auto* sink = CKorTimeReportDlgInt::sTimeReportHideDlgInt) sink->ReportStart(mLabel, mStart, mStartUsage);
}

void CKorDiagTimeReport::StopTicking() {
  TimeEnd();
  mTicking = false;
}

void CKorDiagTimeReport::TimeEnd() {
  mTime = GetTickCount() - mStart;  // unsigned: a wrapped tick counter still gives the span
  if (!mReader) mReader = CKorDiagProcessVM::StGetHandle();
  UINT usage = mReader ? static_cast<UINT>(mReader->GetPageFileUsage()) : 0;
  mUsageDelta = static_cast<int>(usage - mStartUsage);
  if (auto* sink = CKorTimeReportDlgInt::sTimeReportDlgInt) sink->ReportEnd(mLabel, mTime, mUsageDelta, usage);
  if (auto* sink = CKorTimeReportDlgInt::sTimeReportHideDlgInt) sink->ReportEnd(mLabel, mTime, mUsageDelta, usage);
}

CString CKorDiagTimeSpan::TimeToString() const {
  return CString(win::Format(u"%2d:%.2d:%.2d.%.2d", GetHours(), GetMinutes(), GetSeconds(), GetHundredthSec()));
}
