#include "foundation/streams/file_stream.h"

#include "foundation/streams/mem_file_paged.h"
#include "foundation/streams/memory_stream.h"

IDataFileStream::~IDataFileStream() {
  if (m_file && m_file->m_hFile != CFile::hFileNull) {
    try {
      m_file->Close();
    } catch (CException* e) {
      e->Delete();
    }
  }
  delete m_file;
}

CFile* IDataFileStream::File() const {
  if (!m_file) AfxThrowFileException(CFileException::invalidFile);
  return m_file;
}

ULONG IDataFileStream::Seek(LONG offset, tagSEEK_ORIGIN origin) {
  return static_cast<ULONG>(File()->Seek(static_cast<LONGLONG>(offset), static_cast<UINT>(origin)));
}

ULONG IDataFileStream::GetPosition() const { return static_cast<ULONG>(File()->GetPosition()); }

ULONG IDataFileStream::GetLength() const { return static_cast<ULONG>(File()->GetLength()); }

UINT IDataFileStream::Read(void* buffer, UINT count) { return File()->Read(buffer, count); }

void IDataFileStream::Write(const void* buffer, UINT count) { File()->Write(buffer, count); }

CDataFileStream::CDataFileStream(CFile& file) : IDataFileStream(file.Duplicate()) {}

void CDataFileStream::Serialize(CDataStream* other, bool store) { SerializeThrough(this, other, store); }

void CDataFileStream::Clone(CDataStream* source) { AppendWholeStream(this, source); }

namespace {

CKorMemFilePaged* NewMemFile(bool zipped, bool compatible64) {
  if (zipped) return new CKorMemFilePaged(compatible64);
  return new CKorMemFilePaged(new CDataMemStream(0x10000, false));
}

}  // namespace

CDataMemFileStream::CDataMemFileStream(bool zipped, bool compatible64)
    : IDataFileStream(NewMemFile(zipped, compatible64)) {}

CKorMemFilePaged* CDataMemFileStream::GetMemFile() const { return static_cast<CKorMemFilePaged*>(m_file); }

CDataStream* CDataMemFileStream::MemStream() const {
  CDataStream* stream = GetMemFile()->AccessMemStream();
  if (!stream) AfxThrowFileException(CFileException::invalidFile);
  return stream;
}

void CDataMemFileStream::Serialize(CDataStream* other, bool store) { MemStream()->Serialize(other, store); }

void CDataMemFileStream::Clone(CDataStream* source) { AppendWholeStream(this, source); }

CDataStream* CDataMemFileStream::GetSerializer(bool store) { return MemStream()->GetSerializer(store); }

void CDataMemFileStream::FreeSerializer(CDataStream* serializer) { MemStream()->FreeSerializer(serializer); }
