#include "foundation/config/trace.h"

#include "foundation/config/global_flags.h"

bool CKorTraceFilter::sFlag[13] = {};

CKorTrace::CKorTrace() {
  mLog.mMaxSize = 5000000;
  mLog.mTrimLines = 20000;
  mLog.Initialize();
}

CKorTrace& CKorTrace::StInstance() {
  // Created on first use and kept for the life of the process.
  static CKorTrace* mStInstance = new CKorTrace();
  return *mStInstance;
}

void CKorTrace::SetTraceFileName(const char* name) { mLog.SetFileName(name); }

void CKorTrace::SetTraceFileName(const char16_t* name) { mLog.SetFileName(name); }

void CKorTrace::Trace(const char* text, ETraceFlag) {
  if (!CGlobalFlags::StInstance().GetDebugMode()) return;
  mLog.Update(CKorLogFile::eMessage, text, 1, __FILE__, __LINE__);
}

void CKorTrace::Trace(const char16_t* text, ETraceFlag) {
  if (!CGlobalFlags::StInstance().GetDebugMode()) return;
  mLog.Update(CKorLogFile::eMessage, text, 1, __FILE__, __LINE__);
}

void CKorTraceFilter::StSet(ETraceFlag flag, bool on) {
  if (flag < 0 || flag > 12) return;
  sFlag[flag] = on;
}

bool CKorTraceFilter::StGet(ETraceFlag flag) {
  if (flag < 0 || flag > 12) return false;
  return sFlag[flag];
}
