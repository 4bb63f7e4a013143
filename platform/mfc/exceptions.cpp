#include "platform/mfc/exceptions.h"

#include <algorithm>
#include <cerrno>

#include "platform/mfc/resource_chain.h"
#include "platform/win/errors.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

CStringW NameOrUnnamed(const CStringW& name, const char16_t* unnamed) {
  return name.IsEmpty() ? CStringW(unnamed) : name;
}

}  // namespace

void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

CStringW CException::Message() const { return CStringW(); }

BOOL CException::GetErrorMessage(char16_t* error, UINT maxError, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  const CStringW text = Message();
  if (error && maxError > 0) {
    const UINT n = std::min<UINT>(static_cast<UINT>(text.GetLength()), maxError - 1);
    std::copy_n(text.GetString(), n, error);
    error[n] = 0;
  }
  return !text.IsEmpty();
}

int CException::ReportError(UINT type, UINT messageId) {
  const CStringW text = Message();
  if (!text.IsEmpty()) return AfxMessageBox(text, type);
  if (messageId != 0) return AfxMessageBox(messageId, type);
  return AfxMessageBox(u"No error message is available.", type);
}

CStringW CMemoryException::Message() const { return u"Out of memory."; }
CStringW CNotSupportedException::Message() const { return u"The operation is not supported."; }
CStringW CInvalidArgException::Message() const { return u"An invalid argument was encountered."; }

CFileException::CFileException(int cause, LONG osError, const char16_t* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

CStringW CFileException::Message() const {
  const CStringW file = NameOrUnnamed(m_strFileName, u"an unnamed file");
  CStringW text;
  switch (m_cause) {
    case none: text = u"No error occurred."; break;
    case fileNotFound: text.Format(u"%s was not found.", file.GetString()); break;
    case badPath: text.Format(u"%s contains an invalid path.", file.GetString()); break;
    case tooManyOpenFiles: text.Format(u"%s could not be opened because there are too many open files.", file.GetString()); break;
    case accessDenied: text.Format(u"Access to %s was denied.", file.GetString()); break;
    case invalidFile: text.Format(u"An invalid file handle was used with %s.", file.GetString()); break;
    case removeCurrentDir: text.Format(u"%s could not be removed because it is the current folder.", file.GetString()); break;
    case directoryFull: text.Format(u"%s could not be created because the folder is full.", file.GetString()); break;
    case badSeek: text.Format(u"Seek failed on %s.", file.GetString()); break;
    case hardIO: text.Format(u"A hardware input/output error occurred while accessing %s.", file.GetString()); break;
    case sharingViolation: text.Format(u"A sharing violation occurred while accessing %s.", file.GetString()); break;
    case lockViolation: text.Format(u"A locking violation occurred while accessing %s.", file.GetString()); break;
    case diskFull: text.Format(u"The disk is full while accessing %s.", file.GetString()); break;
    case endOfFile: text.Format(u"An attempt was made to access %s past its end.", file.GetString()); break;
    default: text.Format(u"An unexpected error occurred while accessing %s.", file.GetString()); break;
  }
  return text;
}

int CFileException::OsErrorToException(LONG osError) {
  switch (static_cast<DWORD>(osError)) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_NO_MORE_FILES:
    case 110:  // ERROR_OPEN_FAILED
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case 15:   // ERROR_INVALID_DRIVE
    case 17:   // ERROR_NOT_SAME_DEVICE
    case 53:   // ERROR_BAD_NETPATH
    case 67:   // ERROR_BAD_NET_NAME
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE:
    case ERROR_WRITE_FAULT:
    case 12:   // ERROR_INVALID_ACCESS
    case 19:   // ERROR_WRITE_PROTECT
    case 65:   // ERROR_NETWORK_ACCESS_DENIED
      return accessDenied;
    case ERROR_BAD_FORMAT: return invalidFile;
    case ERROR_DIR_NOT_EMPTY:
    case 16:   // ERROR_CURRENT_DIRECTORY
      return removeCurrentDir;
    case ERROR_READ_FAULT:
    case 24:   // ERROR_BAD_LENGTH
    case 25:   // ERROR_SEEK
    case 27:   // ERROR_SECTOR_NOT_FOUND
    case 131:  // ERROR_NEGATIVE_SEEK
    case 132:  // ERROR_SEEK_ON_DEVICE
      return badSeek;
    case 20:   // ERROR_BAD_UNIT
    case 21:   // ERROR_NOT_READY
    case 23:   // ERROR_CRC
      return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION:
    case 167:  // ERROR_LOCK_FAILED
      return lockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

int CFileException::ErrnoToException(int err) { return OsErrorToException(static_cast<LONG>(Win32ErrorFromErrno(err))); }

void CFileException::ThrowOsError(LONG osError, const char16_t* fileName) {
  throw new CFileException(OsErrorToException(osError), osError, fileName);
}

void CFileException::ThrowErrno(int err, const char16_t* fileName) {
  throw new CFileException(ErrnoToException(err), static_cast<LONG>(Win32ErrorFromErrno(err)), fileName);
}

CArchiveException::CArchiveException(int cause, const char16_t* archiveName)
    : m_cause(cause), m_strFileName(archiveName) {}

CStringW CArchiveException::Message() const {
  const CStringW file = NameOrUnnamed(m_strFileName, u"an unnamed file");
  CStringW text;
  switch (m_cause) {
    case none: text = u"No error occurred."; break;
    case readOnly: text.Format(u"Tried to write to an archive opened for loading: %s.", file.GetString()); break;
    case endOfFile: text.Format(u"Unexpected end of file while reading %s.", file.GetString()); break;
    case writeOnly: text.Format(u"Tried to read from an archive opened for storing: %s.", file.GetString()); break;
    case badIndex: text.Format(u"%s has an invalid format.", file.GetString()); break;
    case badClass: text.Format(u"%s contains an unexpected object.", file.GetString()); break;
    case badSchema: text.Format(u"%s contains an incorrect schema.", file.GetString()); break;
    default: text.Format(u"An unexpected error occurred while reading %s.", file.GetString()); break;
  }
  return text;
}

void AfxThrowFileException(int cause, LONG osError, const char16_t* fileName) {
  throw new CFileException(cause, osError, fileName);
}

void AfxThrowArchiveException(int cause, const char16_t* archiveName) { throw new CArchiveException(cause, archiveName); }
void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
