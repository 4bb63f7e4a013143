#pragma once
// CRawFileStream: a data stream over a window of a file handle. Stream byte 0 is file offset
// start; the window is size bytes long, or reaches the end of the file when size is 0. Positions
// that fall outside the window (or fail) read as 0xFFFFFFFF and reads outside it return 0. A
// write that fails or stops short throws CFileException*.

#include "foundation/streams/data_stream.h"
#include "platform/win/files.h"

class CRawFileStream : public CDataStream {
 public:
  CRawFileStream(HANDLE handle, ULONG start, ULONG size, bool closeOnExit);
  // Opens name with CreateFileW; note that the disposition comes before the share mode here.
  CRawFileStream(const char16_t* name, ULONG desiredAccess, ULONG creationDisposition, ULONG shareMode,
                 ULONG flagsAndAttributes);
  ~CRawFileStream() override;

  bool Good() const { return m_handle != INVALID_HANDLE_VALUE; }
  bool Bad() const { return m_handle == INVALID_HANDLE_VALUE; }
  HANDLE GetFile() const { return m_handle; }
  void SetCloseOnExit(bool closeOnExit) { m_closeOnExit = closeOnExit; }

  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override;
  ULONG GetPosition() const override;
  ULONG GetLength() const override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void Serialize(CDataStream* other, bool store) override;
  void Clone(CDataStream* source) override;

 private:
  // A file pointer as a stream position: 0xFFFFFFFF below the window, on failure or past 4 GiB.
  ULONG AdjustPosition(ULONGLONG pointer, ULONG failure) const;
  // The current file pointer, or -1 when it cannot be had.
  LONGLONG FilePointer() const;

  HANDLE m_handle;
  ULONG m_start;
  ULONG m_size;
  bool m_closeOnExit;
};
