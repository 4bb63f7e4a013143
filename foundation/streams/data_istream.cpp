#include "foundation/streams/data_istream.h"

#include "platform/com/memory_stream.h"
#include "platform/mfc/exceptions.h"

CDataIStream::CDataIStream(bool releaseOnDestroy) : m_stream(nullptr), m_releaseOnDestroy(releaseOnDestroy) {
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &m_stream)) || !m_stream) AfxThrowMemoryException();
}

CDataIStream::CDataIStream(IStream* stream, bool releaseOnDestroy)
    : m_stream(stream), m_releaseOnDestroy(releaseOnDestroy) {}

CDataIStream::CDataIStream(const IStreamPtr& stream) : m_stream(stream.GetInterfacePtr()), m_releaseOnDestroy(true) {
  if (m_stream) m_stream->AddRef();
}

CDataIStream::CDataIStream(const CDataIStream& other)
    : CDataStream(), m_stream(other.m_stream), m_releaseOnDestroy(other.m_releaseOnDestroy) {
  if (m_releaseOnDestroy && m_stream) m_stream->AddRef();
}

CDataIStream& CDataIStream::operator=(const CDataIStream& other) {
  if (this == &other) return *this;
  if (other.m_releaseOnDestroy && other.m_stream) other.m_stream->AddRef();
  if (m_releaseOnDestroy && m_stream) m_stream->Release();
  m_stream = other.m_stream;
  m_releaseOnDestroy = other.m_releaseOnDestroy;
  return *this;
}

CDataIStream::~CDataIStream() {
  if (m_releaseOnDestroy && m_stream) m_stream->Release();
}

IStreamPtr CDataIStream::GetIStream() const { return IStreamPtr(m_stream); }

ULONG CDataIStream::Seek(LONG offset, tagSEEK_ORIGIN origin) {
  LARGE_INTEGER move{};
  move.QuadPart = offset;
  ULARGE_INTEGER position{};
  if (FAILED(m_stream->Seek(move, static_cast<DWORD>(origin), &position)) || position.QuadPart > 0xFFFFFFFFull)
    AfxThrowFileException(CFileException::badSeek, -1, nullptr);
  return position.LowPart;
}

ULONG CDataIStream::GetPosition() const { return const_cast<CDataIStream*>(this)->Seek(0, eSeekCurrent); }

ULONG CDataIStream::GetLength() const {
  STATSTG stat{};
  if (FAILED(m_stream->Stat(&stat, STATFLAG_NONAME))) return 0;
  return stat.cbSize.LowPart;
}

UINT CDataIStream::Read(void* buffer, UINT count) {
  ULONG read = 0;
  if (FAILED(m_stream->Read(buffer, count, &read))) AfxThrowFileException(CFileException::genericException, -1, nullptr);
  return read;
}

void CDataIStream::Write(const void* buffer, UINT count) {
  ULONG written = 0;
  if (FAILED(m_stream->Write(buffer, count, &written)) || written < count)
    AfxThrowFileException(CFileException::genericException, -1, nullptr);
}

void CDataIStream::Serialize(CDataStream* other, bool store) { SerializeThrough(this, other, store); }

void CDataIStream::Clone(CDataStream* source) { AppendWholeStream(this, source); }
