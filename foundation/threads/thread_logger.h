#pragma once
// The multithreading log: with the command-line option "MTLog", numbered lines of the thread
// manager's calls (level 1) and of the jobs run (level 2) go to "MultiThreading.log" in the data
// directory, written in order by a helper thread of their own.

#include <string>

#include "foundation/streams/helper_thread.h"
#include "foundation/threads/thread_types.h"
#include "platform/win/sync.h"

class CKorThreadLogger {
 public:
  CKorThreadLogger();
  // The logger lives as long as the process; its file is never closed.
  ~CKorThreadLogger();
  CKorThreadLogger(const CKorThreadLogger&) = delete;
  CKorThreadLogger& operator=(const CKorThreadLogger&) = delete;

  // Writes one numbered line when the logger's own level is accepted.
  void WriteLine(const std::u16string& text);
  bool IsLevelAccepted(int level) const;
  // "Job Start" line for a job about to run on a thread; returns the performance counter to hand
  // to LogJobEnd (0 when job lines are off).
  LONGLONG LogJobStart(DWORD threadId, const KORMT::JOB_DESCRIPTOR& job);
  void LogJobEnd(DWORD threadId, const KORMT::JOB_DESCRIPTOR& job, LONGLONG startCounter);
  // Returns when every line written so far is in the file.
  void Flush();

  int Level() const { return m_level; }

 private:
  static void WriteQueued(void* line, ULONG64 logger);
  void WriteToFile(const std::u16string& text);
  std::u16string JobHead(const char16_t* what, DWORD threadId, const KORMT::JOB_DESCRIPTOR& job) const;

  CHelperThread m_helper;
  DWORD m_lineCounter = 0;
  HANDLE m_file = nullptr;
  std::u16string m_exeName;
  CRITICAL_SECTION m_lock;
  int m_level = 0;
};
