#include "foundation/streams/istream_paged.h"

#include "foundation/streams/mem_file_paged.h"
#include "platform/win/sync.h"

CKorIStreamPaged::CKorIStreamPaged() : m_stream(NewZippedPageStream(0x10000, false)) {}

CKorIStreamPaged::CKorIStreamPaged(CDataStream* stream) : m_stream(stream) {}

CKorIStreamPaged::~CKorIStreamPaged() { delete m_stream; }

CDataStream* CKorIStreamPaged::GetMemStream() {
  CDataStream* stream = m_stream;
  m_stream = nullptr;
  return stream;
}

HRESULT CKorIStreamPaged::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IStream) {
    *ppvObject = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOTIMPL;
}

ULONG CKorIStreamPaged::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refCount)); }

ULONG CKorIStreamPaged::Release() {
  const LONG count = InterlockedDecrement(&m_refCount);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT CKorIStreamPaged::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  const UINT read = m_stream->Read(pv, cb);
  if (pcbRead) *pcbRead = read;
  return S_OK;
}

HRESULT CKorIStreamPaged::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  m_stream->Write(pv, cb);
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT CKorIStreamPaged::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  const ULONG position = m_stream->Seek(static_cast<LONG>(dlibMove.LowPart), static_cast<tagSEEK_ORIGIN>(dwOrigin));
  if (plibNewPosition) plibNewPosition->QuadPart = position;
  return S_OK;
}

HRESULT CKorIStreamPaged::SetSize(ULARGE_INTEGER) { return S_OK; }

HRESULT CKorIStreamPaged::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

HRESULT CKorIStreamPaged::Commit(DWORD) { return S_OK; }

HRESULT CKorIStreamPaged::Revert() { return E_NOTIMPL; }

HRESULT CKorIStreamPaged::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return S_OK; }

HRESULT CKorIStreamPaged::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return S_OK; }

HRESULT CKorIStreamPaged::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }

HRESULT CKorIStreamPaged::Clone(IStream**) { return E_NOTIMPL; }
