#pragma once
// CKorMemFilePaged: an MFC file whose bytes live in a memory stream, so that archives and other
// CFile users write into paged memory. The memory stream's eSaveStatus_ exceptions pass through.

#include "foundation/streams/data_stream.h"
#include "platform/mfc/file.h"

class CKorMemFilePaged : public CFile {
 public:
  // Over a new zipped page stream (page size 0x10000).
  explicit CKorMemFilePaged(bool compatible64 = false);
  // Adopts stream.
  explicit CKorMemFilePaged(CDataStream* stream);
  ~CKorMemFilePaged() override;

  // Hands the memory stream to the caller; the file must not be read or written afterwards.
  CDataStream* GetMemStream();
  // The memory stream, still owned by the file.
  CDataStream* AccessMemStream() const { return m_stream; }

  void Serialize(CArchive& ar) override;
  void AssertValid() const override;
  void Dump(CDumpContext& dc) const override;
  ULONGLONG GetPosition() const override;
  CStringW GetFileName() const override;
  CStringW GetFileTitle() const override;
  CStringW GetFilePath() const override;
  void SetFilePath(const char16_t* newName) override;
  BOOL Open(const char16_t* fileName, UINT openFlags, CFileException* error = nullptr) override;
  CFile* Duplicate() const override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  void SetLength(ULONGLONG newLength) override;
  ULONGLONG GetLength() const override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void LockRange(ULONGLONG position, ULONGLONG count) override;
  void UnlockRange(ULONGLONG position, ULONGLONG count) override;
  void Abort() override;
  void Flush() override;
  void Close() override;

 private:
  // The held stream; a file whose stream was handed out behaves as a closed file.
  CDataStream* Stream() const;

  CDataStream* m_stream;
};

// A new zipped page stream with the given page size: the default body of paged files and COM
// streams.
CDataStream* NewZippedPageStream(UINT pageSize, bool compatible64);
