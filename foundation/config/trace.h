#pragma once
// Trace lines: ordinary entries of the log file (type message, level 1), written only while the
// process runs in debug mode. The trace filter is a table of on/off switches, one per category,
// that callers consult themselves.

#include "foundation/config/log_file.h"

// Trace category, 0 to 12; the document-management layers use 7 for all their lines.
enum ETraceFlag : int { eTraceFirst = 0, eTraceDocManagement = 7, eTraceLast = 12 };

class CKorTrace {
 public:
  static CKorTrace& StInstance();
  CKorTrace(const CKorTrace&) = default;
  CKorTrace& operator=(const CKorTrace&) = default;
  virtual ~CKorTrace() = default;

  // The log path is process-wide: this moves every later log entry, not only trace lines.
  void SetTraceFileName(const char* name);
  void SetTraceFileName(const char16_t* name);
  // The flag is carried along but not consulted.
  void Trace(const char* text, ETraceFlag flag);
  void Trace(const char16_t* text, ETraceFlag flag);

 private:
  CKorTrace();
  CKorLogFile mLog;
};

class CKorTraceFilter {
 public:
  virtual ~CKorTraceFilter() = default;
  // A flag outside 0 to 12 is ignored (StGet answers false for it).
  static void StSet(ETraceFlag flag, bool on);
  static bool StGet(ETraceFlag flag);

 private:
  static bool sFlag[13];
};
