#include "foundation/streams/mem_file_paged.h"

#include "foundation/streams/zipped_page_stream.h"

CDataStream* NewZippedPageStream(UINT pageSize, bool compatible64) {
  return new CDataMemZippedStream(pageSize, compatible64);
}

CKorMemFilePaged::CKorMemFilePaged(bool compatible64) : m_stream(NewZippedPageStream(0x10000, compatible64)) {}

CKorMemFilePaged::CKorMemFilePaged(CDataStream* stream) : m_stream(stream) {}

CKorMemFilePaged::~CKorMemFilePaged() { delete m_stream; }

CDataStream* CKorMemFilePaged::GetMemStream() {
  CDataStream* stream = m_stream;
  m_stream = nullptr;
  return stream;
}

CDataStream* CKorMemFilePaged::Stream() const {
  if (!m_stream) AfxThrowFileException(CFileException::invalidFile);
  return m_stream;
}

void CKorMemFilePaged::Serialize(CArchive&) {}
void CKorMemFilePaged::AssertValid() const {}
void CKorMemFilePaged::Dump(CDumpContext&) const {}

ULONGLONG CKorMemFilePaged::GetPosition() const { return Stream()->GetPosition(); }

CStringW CKorMemFilePaged::GetFileName() const { return CStringW(); }
CStringW CKorMemFilePaged::GetFileTitle() const { return CStringW(); }
CStringW CKorMemFilePaged::GetFilePath() const { return CStringW(); }
void CKorMemFilePaged::SetFilePath(const char16_t*) {}

BOOL CKorMemFilePaged::Open(const char16_t*, UINT, CFileException*) { return FALSE; }

CFile* CKorMemFilePaged::Duplicate() const { return nullptr; }

ULONGLONG CKorMemFilePaged::Seek(LONGLONG offset, UINT from) {
  return Stream()->Seek(static_cast<LONG>(offset), static_cast<tagSEEK_ORIGIN>(from));
}

void CKorMemFilePaged::SetLength(ULONGLONG) {}

ULONGLONG CKorMemFilePaged::GetLength() const { return Stream()->GetLength(); }

UINT CKorMemFilePaged::Read(void* buffer, UINT count) { return Stream()->Read(buffer, count); }

void CKorMemFilePaged::Write(const void* buffer, UINT count) { Stream()->Write(buffer, count); }

void CKorMemFilePaged::LockRange(ULONGLONG, ULONGLONG) {}
void CKorMemFilePaged::UnlockRange(ULONGLONG, ULONGLONG) {}
void CKorMemFilePaged::Abort() {}
void CKorMemFilePaged::Flush() {}
void CKorMemFilePaged::Close() {}
