#include "foundation/streams/raw_file_stream.h"

#include "platform/mfc/exceptions.h"
#include "platform/win/errors.h"
#include "platform/win/handle.h"

CRawFileStream::CRawFileStream(HANDLE handle, ULONG start, ULONG size, bool closeOnExit)
    : m_handle(handle), m_start(start), m_size(size), m_closeOnExit(closeOnExit) {}

CRawFileStream::CRawFileStream(const char16_t* name, ULONG desiredAccess, ULONG creationDisposition, ULONG shareMode,
                               ULONG flagsAndAttributes)
    : m_handle(CreateFileW(name, desiredAccess, shareMode, nullptr, creationDisposition, flagsAndAttributes, nullptr)),
      m_start(0),
      m_size(0),
      m_closeOnExit(true) {}

CRawFileStream::~CRawFileStream() {
  if (m_closeOnExit && Good()) CloseHandle(m_handle);
}

ULONG CRawFileStream::AdjustPosition(ULONGLONG pointer, ULONG failure) const {
  if (pointer < m_start) return failure;
  const ULONGLONG position = pointer - m_start;
  return position >= 0xFFFFFFFFull ? failure : static_cast<ULONG>(position);
}

LONGLONG CRawFileStream::FilePointer() const {
  LARGE_INTEGER move{};
  LARGE_INTEGER pointer{};
  if (!SetFilePointerEx(m_handle, move, &pointer, FILE_CURRENT)) return -1;
  return pointer.QuadPart;
}

ULONG CRawFileStream::Seek(LONG offset, tagSEEK_ORIGIN origin) {
  LARGE_INTEGER move{};
  DWORD method = FILE_BEGIN;
  if (origin == eSeekBegin) {
    move.QuadPart = static_cast<LONGLONG>(m_start) + offset;
  } else if (origin == eSeekCurrent) {
    move.QuadPart = offset;
    method = FILE_CURRENT;
  } else if (m_size != 0) {
    move.QuadPart = static_cast<LONGLONG>(m_start) + m_size + offset;
  } else {
    move.QuadPart = offset;
    method = FILE_END;
  }
  LARGE_INTEGER pointer{};
  if (!SetFilePointerEx(m_handle, move, &pointer, method)) return 0xFFFFFFFFu;
  return AdjustPosition(static_cast<ULONGLONG>(pointer.QuadPart), 0xFFFFFFFFu);
}

ULONG CRawFileStream::GetPosition() const {
  const LONGLONG pointer = FilePointer();
  return pointer < 0 ? 0xFFFFFFFFu : AdjustPosition(static_cast<ULONGLONG>(pointer), 0xFFFFFFFFu);
}

ULONG CRawFileStream::GetLength() const {
  if (m_size != 0) return m_size;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(m_handle, &size)) return 0xFFFFFFFFu;
  return AdjustPosition(static_cast<ULONGLONG>(size.QuadPart), 0xFFFFFFFFu);
}

UINT CRawFileStream::Read(void* buffer, UINT count) {
  const LONGLONG pointer = FilePointer();
  if (pointer < static_cast<LONGLONG>(m_start)) return 0;
  if (m_size != 0) {
    const LONGLONG end = static_cast<LONGLONG>(m_start) + m_size;
    if (pointer >= end) return 0;
    if (end - pointer < count) count = static_cast<UINT>(end - pointer);
  }
  DWORD read = 0;
  if (!ReadFile(m_handle, buffer, count, &read, nullptr)) return 0;
  return read;
}

void CRawFileStream::Write(const void* buffer, UINT count) {
  DWORD written = 0;
  if (!WriteFile(m_handle, buffer, count, &written, nullptr)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()));
  // A short write without an error is still lost data.
  if (written != count) AfxThrowFileException(CFileException::diskFull, static_cast<LONG>(ERROR_DISK_FULL));
}

void CRawFileStream::Serialize(CDataStream* other, bool store) { SerializeThrough(this, other, store); }

void CRawFileStream::Clone(CDataStream* source) { AppendWholeStream(this, source); }
