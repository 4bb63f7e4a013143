#include "platform/mfc/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/diag.h"
#include "platform/win/errors.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

constexpr LONG kErrorNegativeSeek = 131;

HANDLE FdHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }
int HandleFd(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

void FillError(CFileException* error, DWORD code, const char16_t* name) {
  if (!error) return;
  error->m_cause = CFileException::OsErrorToException(static_cast<LONG>(code));
  error->m_lOsError = static_cast<LONG>(code);
  error->m_strFileName = name;
}

[[noreturn]] void ThrowErrno(int err, const CStringW& name) { CFileException::ThrowErrno(err, name); }

// A destructor cannot throw: a failed close there is reported and dropped.
void CloseInDestructor(CFile& file) {
  try {
    file.Close();
  } catch (CException* e) {
    char16_t text[512];
    e->GetErrorMessage(text, 512);
    win::Diagnostic(std::u16string(u"CFile closed by its destructor failed: ") + text);
    e->Delete();
  }
}

void FillStatus(const struct stat& st, const std::u16string& fullName, CFileStatus& status) {
  status.m_ctime = CTime(st.st_ctime);
  status.m_mtime = CTime(st.st_mtime);
  status.m_atime = CTime(st.st_atime);
  status.m_size = static_cast<ULONGLONG>(st.st_size);
  BYTE attribute = 0;
  if (S_ISDIR(st.st_mode)) attribute |= CFile::directory;
  if (!(st.st_mode & S_IWUSR)) attribute |= CFile::readOnly;
  std::u16string_view leaf = win::PathFileName(fullName);
  if (!leaf.empty() && leaf[0] == u'.') attribute |= CFile::hidden;
  status.m_attribute = attribute;
  wcsncpy_s(status.m_szFullName, MAX_PATH, fullName.c_str(), std::min<size_t>(fullName.size(), MAX_PATH - 1));
}

// Takes (F_WRLCK) or drops (F_UNLCK) a lock on a byte range, held by the open file; -1 with errno on failure.
int SetRangeLock(int fd, short type, ULONGLONG position, ULONGLONG count) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(position);
  fl.l_len = static_cast<off_t>(count);
  return ::fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace

// ---------------------------------------------------------------------------------------- CFile

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) {}

CFile::CFile(const char16_t* fileName, UINT openFlags) : CFile() {
  CFileException e;
  if (!Open(fileName, openFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) CloseInDestructor(*this);
}

int CFile::Descriptor() const { return HandleFd(m_hFile); }

void CFile::ThrowIfClosed() const {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
}

int CFile::OpenDescriptor(const char16_t* fileName, UINT openFlags, CFileException* error, bool append) {
  if (!fileName || !*fileName) {
    FillError(error, ERROR_PATH_NOT_FOUND, fileName);
    return -1;
  }
  int flags = O_CLOEXEC;
  switch (openFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: FillError(error, ERROR_INVALID_PARAMETER, fileName); return -1;
  }
  if (openFlags & modeCreate) flags |= O_CREAT;
  if (append) flags |= O_APPEND;

  const std::u16string fullName = win::FullPath(fileName);
  const std::string native = win::NativePath(fullName);
  int fd;
  do {
    fd = ::open(native.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    FillError(error, win::Win32ErrorForPath(errno, native), fileName);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    FillError(error, ERROR_ACCESS_DENIED, fileName);
    return -1;
  }
  const UINT share = openFlags & 0x70;
  const int lock = (share == shareCompat || share == shareExclusive) ? LOCK_EX : LOCK_SH;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    FillError(error, err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(err), fileName);
    return -1;
  }
  // Truncated only once the lock is held, so a file someone else holds is never cut.
  if ((openFlags & modeCreate) && !(openFlags & modeNoTruncate) && (openFlags & 3) != modeRead &&
      ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    FillError(error, Win32ErrorFromErrno(err), fileName);
    return -1;
  }
  m_strFileName = fullName;
  return fd;
}

BOOL CFile::Open(const char16_t* fileName, UINT openFlags, CFileException* error) {
  ASSERT(m_hFile == hFileNull);
  if (m_hFile != hFileNull) Abort();
  const int fd = OpenDescriptor(fileName, openFlags, error, false);
  if (fd < 0) return FALSE;
  m_hFile = FdHandle(fd);
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

CFile* CFile::Duplicate() const {
  if (m_hFile == hFileNull) return nullptr;
  const int fd = ::fcntl(Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) ThrowErrno(errno, m_strFileName);
  CFile* copy = new CFile(FdHandle(fd));
  copy->m_bCloseOnDelete = TRUE;
  copy->m_strFileName = m_strFileName;
  return copy;
}

ULONGLONG CFile::GetPosition() const {
  ThrowIfClosed();
  const off_t pos = ::lseek(Descriptor(), 0, SEEK_CUR);
  if (pos < 0) ThrowErrno(errno, m_strFileName);
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  ThrowIfClosed();
  if (from > end) AfxThrowFileException(CFileException::badSeek, ERROR_INVALID_PARAMETER, m_strFileName);
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(Descriptor(), static_cast<off_t>(offset), whence);
  if (pos < 0) {
    if (errno == EINVAL) AfxThrowFileException(CFileException::badSeek, kErrorNegativeSeek, m_strFileName);
    ThrowErrno(errno, m_strFileName);
  }
  return static_cast<ULONGLONG>(pos);
}

void CFile::SetLength(ULONGLONG newLength) {
  ThrowIfClosed();
  if (::ftruncate(Descriptor(), static_cast<off_t>(newLength)) != 0) ThrowErrno(errno, m_strFileName);
}

ULONGLONG CFile::GetLength() const {
  ThrowIfClosed();
  struct stat st;
  if (::fstat(Descriptor(), &st) != 0) ThrowErrno(errno, m_strFileName);
  return static_cast<ULONGLONG>(st.st_size);
}

UINT CFile::Read(void* buffer, UINT count) {
  ThrowIfClosed();
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException();
  auto* p = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < count) {
    const ssize_t n = ::read(Descriptor(), p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, m_strFileName);
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return static_cast<UINT>(total);
}

void CFile::Write(const void* buffer, UINT count) {
  ThrowIfClosed();
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException();
  const auto* p = static_cast<const char*>(buffer);
  size_t total = 0;
  while (total < count) {
    const ssize_t n = ::write(Descriptor(), p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, m_strFileName);
    }
    if (n == 0) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
    total += static_cast<size_t>(n);
  }
}

void CFile::LockRange(ULONGLONG position, ULONGLONG count) {
  ThrowIfClosed();
  if (SetRangeLock(Descriptor(), F_WRLCK, position, count) != 0) {
    if (errno == EAGAIN || errno == EACCES) {
      AfxThrowFileException(CFileException::lockViolation, ERROR_LOCK_VIOLATION, m_strFileName);
    }
    ThrowErrno(errno, m_strFileName);
  }
}

void CFile::UnlockRange(ULONGLONG position, ULONGLONG count) {
  ThrowIfClosed();
  if (SetRangeLock(Descriptor(), F_UNLCK, position, count) != 0) ThrowErrno(errno, m_strFileName);
}

void CFile::Abort() {
  if (m_hFile != hFileNull) ::close(Descriptor());
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  if (::fsync(Descriptor()) != 0 && errno != EINVAL) ThrowErrno(errno, m_strFileName);
}

void CFile::Close() {
  int err = 0;
  if (m_hFile != hFileNull && ::close(Descriptor()) != 0 && errno != EINTR) err = errno;
  const CStringW name = m_strFileName;
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  if (err) ThrowErrno(err, name);
}

CStringW CFile::GetFileName() const { return CStringW(std::u16string(win::PathFileName(m_strFileName.Str()))); }

CStringW CFile::GetFileTitle() const {
  CStringW name = GetFileName();
  const int dot = name.ReverseFind(u'.');
  return dot > 0 ? name.Left(dot) : name;
}

CStringW CFile::GetFilePath() const { return m_strFileName; }

void CFile::SetFilePath(const char16_t* newName) { m_strFileName = newName; }

BOOL CFile::GetStatus(CFileStatus& status) const {
  if (m_hFile == hFileNull) return FALSE;
  struct stat st;
  if (::fstat(Descriptor(), &st) != 0) return FALSE;
  FillStatus(st, m_strFileName.Str(), status);
  return TRUE;
}

BOOL CFile::GetStatus(const char16_t* fileName, CFileStatus& status) {
  if (!fileName || !*fileName) return FALSE;
  const std::u16string fullName = win::FullPath(fileName);
  struct stat st;
  if (::stat(win::NativePath(fullName).c_str(), &st) != 0) return FALSE;
  FillStatus(st, fullName, status);
  return TRUE;
}

void CFile::Rename(const char16_t* oldName, const char16_t* newName) {
  if (!oldName || !newName) AfxThrowInvalidArgException();
  const std::string from = win::NativePath(oldName);
  const std::string to = win::NativePath(newName);
  int r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && errno == EINVAL) {
    // File systems without the no-replace form: check, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
      errno = EEXIST;
    } else {
      r = ::rename(from.c_str(), to.c_str());
    }
  }
  if (r != 0) CFileException::ThrowOsError(static_cast<LONG>(win::Win32ErrorForPath(errno, from)), oldName);
}

void CFile::Remove(const char16_t* fileName) {
  if (!fileName) AfxThrowInvalidArgException();
  const std::string native = win::NativePath(fileName);
  if (::unlink(native.c_str()) != 0) {
    const DWORD code = errno == EISDIR ? ERROR_ACCESS_DENIED : win::Win32ErrorForPath(errno, native);
    CFileException::ThrowOsError(static_cast<LONG>(code), fileName);
  }
}

// ----------------------------------------------------------------------------------- CStdioFile

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

CStdioFile::CStdioFile() : m_pStream(nullptr), m_bText(true) {}

CStdioFile::CStdioFile(const char16_t* fileName, UINT openFlags) : CStdioFile() {
  CFileException e;
  if (!Open(fileName, openFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CStdioFile::~CStdioFile() {
  if (m_pStream && m_bCloseOnDelete) CloseInDestructor(*this);
}

BOOL CStdioFile::Open(const char16_t* fileName, UINT openFlags, CFileException* error) {
  ASSERT(m_pStream == nullptr);
  if (m_pStream) Abort();
  m_bText = !(openFlags & typeBinary);
  // The C stream mode: creating truncates ("w") unless told not to; writing without creating,
  // or creating without truncating, appends ("a").
  std::string mode;
  if (openFlags & modeCreate) {
    mode = (openFlags & modeNoTruncate) ? "a" : "w";
  } else {
    mode = (openFlags & modeWrite) ? "a" : "r";
  }
  if ((mode == "r" && (openFlags & modeReadWrite)) || (mode != "r" && !(openFlags & modeWrite))) mode += '+';

  const int fd = OpenDescriptor(fileName, openFlags, error, mode[0] == 'a');
  if (fd < 0) return FALSE;
  m_pStream = ::fdopen(fd, mode.c_str());
  if (!m_pStream) {
    const int err = errno;
    ::close(fd);
    m_strFileName.Empty();
    FillError(error, Win32ErrorFromErrno(err), fileName);
    return FALSE;
  }
  m_hFile = FdHandle(fd);
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

void CStdioFile::CheckStream() const {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
}

ULONGLONG CStdioFile::GetPosition() const {
  CheckStream();
  const off_t pos = ::ftello(m_pStream);
  if (pos < 0) ThrowErrno(errno, m_strFileName);
  return static_cast<ULONGLONG>(pos);
}

CFile* CStdioFile::Duplicate() const { AfxThrowNotSupportedException(); }

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
  CheckStream();
  if (from > end) AfxThrowFileException(CFileException::badSeek, ERROR_INVALID_PARAMETER, m_strFileName);
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  if (::fseeko(m_pStream, static_cast<off_t>(offset), whence) != 0) {
    AfxThrowFileException(CFileException::badSeek, kErrorNegativeSeek, m_strFileName);
  }
  return GetPosition();
}

void CStdioFile::SetLength(ULONGLONG newLength) {
  CheckStream();
  if (::fflush(m_pStream) != 0) ThrowErrno(errno, m_strFileName);
  CFile::SetLength(newLength);
}

ULONGLONG CStdioFile::GetLength() const {
  CheckStream();
  if (::fflush(m_pStream) != 0) ThrowErrno(errno, m_strFileName);
  return CFile::GetLength();
}

UINT CStdioFile::Read(void* buffer, UINT count) {
  CheckStream();
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException();
  auto* p = static_cast<unsigned char*>(buffer);
  size_t n = 0;
  if (!m_bText) {
    n = ::fread(p, 1, count, m_pStream);
  } else {
    while (n < count) {
      int c = ::getc(m_pStream);
      if (c == EOF) break;
      if (c == '\r') {
        const int next = ::getc(m_pStream);
        if (next == '\n') {
          c = '\n';
        } else if (next != EOF) {
          ::ungetc(next, m_pStream);
        }
      }
      p[n++] = static_cast<unsigned char>(c);
    }
  }
  if (::ferror(m_pStream)) {
    const int err = errno;
    ::clearerr(m_pStream);
    ThrowErrno(err ? err : EIO, m_strFileName);
  }
  return static_cast<UINT>(n);
}

void CStdioFile::PutBytes(const char* data, size_t count) {
  if (count && ::fwrite(data, 1, count, m_pStream) != count) {
    const int err = errno;
    ::clearerr(m_pStream);
    if (err == 0 || err == ENOSPC) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
    ThrowErrno(err, m_strFileName);
  }
}

void CStdioFile::Write(const void* buffer, UINT count) {
  CheckStream();
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException();
  const auto* p = static_cast<const char*>(buffer);
  if (!m_bText) {
    PutBytes(p, count);
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (p[i] == '\n') {
      PutBytes(p + start, i - start);
      PutBytes("\r\n", 2);
      start = i + 1;
    }
  }
  PutBytes(p + start, count - start);
}

void CStdioFile::WriteString(const char16_t* text) {
  if (!text) AfxThrowInvalidArgException();
  const std::string bytes = win::ToUtf8(text);
  Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

BOOL CStdioFile::ReadString(CStringW& line) {
  CheckStream();
  std::string bytes;
  bool any = false;
  bool endedByLf = false;
  for (;;) {
    const int c = ::getc(m_pStream);
    if (c == EOF) break;
    any = true;
    if (c == '\n') {
      endedByLf = true;
      break;
    }
    bytes += static_cast<char>(c);
  }
  if (::ferror(m_pStream)) {
    const int err = errno;
    ::clearerr(m_pStream);
    ThrowErrno(err ? err : EIO, m_strFileName);
  }
  if (m_bText && endedByLf && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  line = CStringW(win::ToUtf16(bytes));
  return any;
}

void CStdioFile::LockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CStdioFile::UnlockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }

void CStdioFile::Flush() {
  if (m_pStream && ::fflush(m_pStream) != 0) ThrowErrno(errno, m_strFileName);
}

void CStdioFile::Abort() {
  if (m_pStream) ::fclose(m_pStream);
  m_pStream = nullptr;
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
}

void CStdioFile::Close() {
  if (!m_pStream) {
    CFile::Close();
    return;
  }
  const int r = ::fclose(m_pStream);
  const int err = errno;
  const CStringW name = m_strFileName;
  m_pStream = nullptr;
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  if (r != 0) {
    if (err == ENOSPC) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, name);
    ThrowErrno(err, name);
  }
}

// ------------------------------------------------------------------------------------- CMemFile

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT growBytes)
    : m_nGrowBytes(growBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr),
      m_bAutoDelete(TRUE) {}

CMemFile::CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes) : CMemFile(growBytes) {
  Attach(buffer, bufferSize, growBytes);
}

CMemFile::~CMemFile() { Close(); }

void CMemFile::Attach(BYTE* buffer, UINT bufferSize, UINT growBytes) {
  Close();
  m_nGrowBytes = growBytes;
  m_nPosition = 0;
  m_nBufferSize = buffer ? bufferSize : 0;
  m_nFileSize = growBytes == 0 ? m_nBufferSize : 0;
  m_lpBuffer = buffer;
  m_bAutoDelete = FALSE;
}

BYTE* CMemFile::Detach() {
  BYTE* buffer = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = 0;
  m_nFileSize = 0;
  m_nPosition = 0;
  m_bAutoDelete = TRUE;
  return buffer;
}

void CMemFile::GrowFile(SIZE_T newLength) {
  if (newLength <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowMemoryException();
  SIZE_T newSize = m_nBufferSize;
  while (newSize < newLength) newSize += m_nGrowBytes;
  BYTE* block;
  if (m_bAutoDelete) {
    block = static_cast<BYTE*>(std::realloc(m_lpBuffer, newSize));
  } else {
    // The caller's buffer stays theirs: continue in a block of our own.
    block = static_cast<BYTE*>(std::malloc(newSize));
    if (block && m_lpBuffer) std::memcpy(block, m_lpBuffer, m_nBufferSize);
  }
  if (!block) AfxThrowMemoryException();
  std::memset(block + m_nBufferSize, 0, newSize - m_nBufferSize);
  m_lpBuffer = block;
  m_nBufferSize = newSize;
  m_bAutoDelete = TRUE;
}

ULONGLONG CMemFile::GetPosition() const { return m_nPosition; }

CFile* CMemFile::Duplicate() const { AfxThrowNotSupportedException(); }

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = 0;
  switch (from) {
    case begin: base = 0; break;
    case current: base = static_cast<LONGLONG>(m_nPosition); break;
    case end: base = static_cast<LONGLONG>(m_nFileSize); break;
    default: AfxThrowFileException(CFileException::badSeek);
  }
  const LONGLONG pos = base + offset;
  if (pos < 0) AfxThrowFileException(CFileException::badSeek);
  m_nPosition = static_cast<SIZE_T>(pos);
  return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG newLength) {
  const SIZE_T length = static_cast<SIZE_T>(newLength);
  if (length > m_nBufferSize) GrowFile(length);
  if (length > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, length - m_nFileSize);
  if (length < m_nPosition) m_nPosition = length;
  m_nFileSize = length;
}

ULONGLONG CMemFile::GetLength() const { return m_nFileSize; }

UINT CMemFile::Read(void* buffer, UINT count) {
  if (count == 0 || m_nPosition >= m_nFileSize) return 0;
  if (!buffer) AfxThrowInvalidArgException();
  const SIZE_T n = std::min<SIZE_T>(count, m_nFileSize - m_nPosition);
  std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException();
  const SIZE_T endPos = m_nPosition + count;
  if (endPos > m_nBufferSize) GrowFile(endPos);
  // A gap left by seeking past the end reads as zeros.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
  m_nPosition = endPos;
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

void CMemFile::LockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CMemFile::UnlockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CMemFile::Flush() {}
void CMemFile::Abort() { Close(); }

void CMemFile::Close() {
  if (m_bAutoDelete) std::free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = 0;
  m_nFileSize = 0;
  m_nPosition = 0;
  m_bAutoDelete = TRUE;
}
