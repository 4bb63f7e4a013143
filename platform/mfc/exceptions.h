#pragma once
// Exceptions of the class library. They are thrown as pointers ("throw new CFileException(...)"),
// caught as CException* and released with Delete(), as the code expects.

#include "platform/mfc/cstringt.h"
#include "platform/mfc/object.h"
#include "platform/win/dialogs.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
  // Frees the exception unless it is a static one (m_bAutoDelete false).
  void Delete();
  // Copies the message (truncated and terminated) into the buffer; FALSE when there is none.
  virtual BOOL GetErrorMessage(char16_t* error, UINT maxError, UINT* helpContext = nullptr) const;
  // Shows the message in a message box; returns the box's answer.
  virtual int ReportError(UINT type = MB_OK, UINT messageId = 0);

  BOOL m_bAutoDelete;

 protected:
  // The message text; empty when the exception has none.
  virtual CStringW Message() const;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 protected:
  CStringW Message() const override;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
 protected:
  CStringW Message() const override;
};

class CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
 protected:
  CStringW Message() const override;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, LONG osError = -1, const char16_t* fileName = nullptr);

  // The cause that matches a Win32 error code or an errno value.
  static int OsErrorToException(LONG osError);
  static int ErrnoToException(int err);
  [[noreturn]] static void ThrowOsError(LONG osError, const char16_t* fileName = nullptr);
  [[noreturn]] static void ThrowErrno(int err, const char16_t* fileName = nullptr);

  int m_cause;
  LONG m_lOsError;  // Win32 error code, -1 when none
  CStringW m_strFileName;

 protected:
  CStringW Message() const override;
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7,
    bufferFull = 8,
  };

  explicit CArchiveException(int cause = none, const char16_t* archiveName = nullptr);

  int m_cause;
  CStringW m_strFileName;

 protected:
  CStringW Message() const override;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const char16_t* fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, const char16_t* archiveName = nullptr);
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
