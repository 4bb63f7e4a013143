#pragma once
// Files of the class library: CFile over a POSIX file descriptor, CStdioFile over a C stream
// (text mode writes CR LF line ends; wide text is stored as UTF-8, the "ANSI" code page here) and
// CMemFile over a growing memory block. Failures throw CFileException (CMemoryException when a
// fixed memory file would have to grow); a write that cannot be completed always throws.
//
// Share modes are kept with flock: shareExclusive and shareCompat (which, as on Windows, is
// exclusive) take an exclusive lock, every other share mode a shared one, so an exclusive opener
// and any other opener of the same file exclude each other (sharingViolation). Descriptors are
// not inherited by child processes.

#include <cstdio>

#include "platform/mfc/cstringt.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/object.h"

// Seconds since 1970-01-01 UTC.
class CTime {
 public:
  CTime() = default;
  explicit CTime(int64_t time) : m_time(time) {}
  int64_t GetTime() const { return m_time; }
  friend bool operator==(const CTime& a, const CTime& b) { return a.m_time == b.m_time; }
  friend bool operator<(const CTime& a, const CTime& b) { return a.m_time < b.m_time; }

 private:
  int64_t m_time = 0;
};

struct CFileStatus {
  CTime m_ctime;
  CTime m_mtime;
  CTime m_atime;
  ULONGLONG m_size = 0;
  BYTE m_attribute = 0;            // CFile::Attribute flags
  char16_t m_szFullName[MAX_PATH] = {};  // absolute path, truncated to fit
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000,
  };
  enum Attribute : BYTE {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  // The value of m_hFile while no file is open.
  static const HANDLE hFileNull;

  CFile();
  // Works on an open descriptor (as a HANDLE value), which stays the caller's: it is not closed
  // with the object.
  explicit CFile(HANDLE file);
  // Opens or throws CFileException.
  CFile(const char16_t* fileName, UINT openFlags);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  operator HANDLE() const { return m_hFile; }

  virtual ULONGLONG GetPosition() const;
  virtual CStringW GetFileName() const;
  virtual CStringW GetFileTitle() const;
  virtual CStringW GetFilePath() const;
  virtual void SetFilePath(const char16_t* newName);
  // FALSE on failure, with the cause in *error when given.
  virtual BOOL Open(const char16_t* fileName, UINT openFlags, CFileException* error = nullptr);
  // A second object on a duplicate descriptor; both share the file position.
  virtual CFile* Duplicate() const;
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  virtual void SetLength(ULONGLONG newLength);
  virtual ULONGLONG GetLength() const;
  // Reads up to count bytes; fewer only at the end of the file.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual void LockRange(ULONGLONG position, ULONGLONG count);
  virtual void UnlockRange(ULONGLONG position, ULONGLONG count);
  // Closes without reporting errors.
  virtual void Abort();
  virtual void Flush();
  virtual void Close();

  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  BOOL GetStatus(CFileStatus& status) const;

  static void Rename(const char16_t* oldName, const char16_t* newName);  // fails when newName exists
  static void Remove(const char16_t* fileName);
  static BOOL GetStatus(const char16_t* fileName, CFileStatus& status);

  HANDLE m_hFile;

 protected:
  // Opens the descriptor with locks and flags, or fills *error and returns -1.
  int OpenDescriptor(const char16_t* fileName, UINT openFlags, CFileException* error, bool append);
  int Descriptor() const;
  void ThrowIfClosed() const;

  BOOL m_bCloseOnDelete;
  CStringW m_strFileName;
};

class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile();
  CStdioFile(const char16_t* fileName, UINT openFlags);
  ~CStdioFile() override;

  BOOL Open(const char16_t* fileName, UINT openFlags, CFileException* error = nullptr) override;
  ULONGLONG GetPosition() const override;
  CFile* Duplicate() const override;  // not supported
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  void SetLength(ULONGLONG newLength) override;
  ULONGLONG GetLength() const override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void LockRange(ULONGLONG position, ULONGLONG count) override;    // not supported
  void UnlockRange(ULONGLONG position, ULONGLONG count) override;  // not supported
  void Abort() override;
  void Flush() override;
  void Close() override;

  // Writes the text as UTF-8; in text mode each "\n" becomes CR LF.
  virtual void WriteString(const char16_t* text);
  // Reads one line without its line end (LF, or CR LF in text mode); FALSE at the end of the file.
  virtual BOOL ReadString(CStringW& line);

  FILE* m_pStream;

 private:
  void PutBytes(const char* data, size_t count);
  void CheckStream() const;
  bool m_bText;
};

class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT growBytes = 1024);
  // Works on the caller's buffer; see Attach.
  CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
  ~CMemFile() override;

  // Works on the caller's buffer, which stays the caller's. With growBytes 0 the file is the
  // whole buffer and cannot grow; otherwise it starts empty and, when it outgrows the buffer,
  // continues in a block of its own (the caller's buffer is never reallocated or freed).
  void Attach(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
  // Hands the memory block to the caller (free() it when it is the file's own) and empties the file.
  BYTE* Detach();

  ULONGLONG GetPosition() const override;
  CFile* Duplicate() const override;  // not supported
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  void SetLength(ULONGLONG newLength) override;
  ULONGLONG GetLength() const override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void LockRange(ULONGLONG position, ULONGLONG count) override;    // not supported
  void UnlockRange(ULONGLONG position, ULONGLONG count) override;  // not supported
  void Abort() override;
  void Flush() override;
  void Close() override;

 protected:
  // Makes the block at least newLength bytes, in steps of m_nGrowBytes.
  virtual void GrowFile(SIZE_T newLength);

  UINT m_nGrowBytes;
  SIZE_T m_nPosition;
  SIZE_T m_nBufferSize;
  SIZE_T m_nFileSize;
  BYTE* m_lpBuffer;
  BOOL m_bAutoDelete;  // the block is the file's own
};
