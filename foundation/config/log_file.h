#pragma once
// The per-user log file "Nimbo_Log_<user>.Log" in the local data folder, shared by every library
// of the process: each Update appends one entry at once (the file is never kept open), and the
// main application trims the oldest lines when the file grows past its size limit.
//
// Log state is process-wide and every entry point takes one process-wide lock, so entries from
// different threads never interleave. Failures are never reported to the caller.

#include <cstdint>
#include <string>

#include "platform/mfc/file.h"

class CKorLogFile {
 public:
  enum eMessageType : int {
    eMessage = 0,
    eEvent = 1,
    eWarning = 2,
    eError = 3,
    eFailure = 4,
    ePlainText = 5,  // the text alone, as one line
  };
  // Importance of an entry; entries below the preferred level are not written.
  using eLevel = int;
  enum eLogFileFormat : int { eDetailed = 0, eBracketed = 1 };

  CKorLogFile();

  // Settles the file name and reads the switches "DeleteLogFile" ("dlf") and "LogFileFormat" from
  // the command line; a switch once on stays on.
  void Initialize();
  void InitFileName();
  // Moves every later entry of the process to this file; a relative name goes into the local
  // data folder.
  void SetFileName(const char* name);
  void SetFileName(const char16_t* name);
  static void SetPrefLevel(int level);

  void Update(eMessageType type, const char16_t* text, eLevel level, const char* sourceFile, int sourceLine);
  void Update(eMessageType type, const char* text, eLevel level, const char* sourceFile, int sourceLine);
  // In the main application only: removes the oldest mTrimLines lines once the file has reached
  // mMaxSize bytes.
  void Trim();

  uint32_t mMaxSize;
  int32_t mTrimLines;

 protected:
  // The user name, fetched once.
  const char* GetUniquStering();

 private:
  void MakeFullPath();
  const char* Type2Str(int type);
  void Commit(int file);
  void TrimLocked();
  void UpdateLocked(eMessageType type, const char* text, eLevel level, const char* sourceFile, int sourceLine);

  static int mPrefLevel;
  static bool mDeleteLogFile;
  static eLogFileFormat mLogFileFormat;
  static bool mFirstTrim;
  static char pBuff[20];
};

// A plain text log on a file of the caller's choice, one per process.
class CKorSimpleLogFile {
 public:
  virtual ~CKorSimpleLogFile();
  static CKorSimpleLogFile* GetInstance();

  // Closes an open file with a hand-over line naming the next one, then creates (empties) path.
  bool Open(const char16_t* path);
  void AddStringtoLog(const char16_t* text);
  void Close();

 private:
  CKorSimpleLogFile() = default;
  CStdioFile mFile;
  bool mOpen = false;
  static CKorSimpleLogFile* sInstance;
};

class CKorMessageHandler;

// Told by a message handler when the handler dies.
class CKorMessageHandlerReference {
 public:
  virtual ~CKorMessageHandlerReference() = default;
  virtual void HandlerDeleted(CKorMessageHandler* handler) = 0;
};

class CKorMessageHandler {
 public:
  CKorMessageHandler() = default;
  CKorMessageHandler(const CKorMessageHandler&) = default;
  CKorMessageHandler& operator=(const CKorMessageHandler&) = default;
  virtual ~CKorMessageHandler();
  virtual void HandleMessage() = 0;

  void SetMessageHandlerReference(CKorMessageHandlerReference* reference) { mReference = reference; }
  CKorMessageHandlerReference* GetMessageHandlerReference() const { return mReference; }

 private:
  CKorMessageHandlerReference* mReference = nullptr;
};
