#pragma once
// CKorIStreamPaged: a COM IStream whose bytes live in a memory stream, so that COM components
// read and write paged memory. The memory stream's eSaveStatus_ exceptions pass through the COM
// methods unchanged.

#include "foundation/streams/data_stream.h"
#include "platform/com/stream.h"

class CKorIStreamPaged : public IStream {
 public:
  // Over a new zipped page stream (page size 0x10000).
  CKorIStreamPaged();
  // Adopts stream.
  explicit CKorIStreamPaged(CDataStream* stream);
  virtual ~CKorIStreamPaged();
  CKorIStreamPaged(const CKorIStreamPaged&) = delete;
  CKorIStreamPaged& operator=(const CKorIStreamPaged&) = delete;

  // Hands the memory stream to the caller, who then owns it.
  CDataStream* GetMemStream();
  CDataStream* AccessMemStream() const { return m_stream; }

  // The count starts at 0: the creator takes the first reference.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override;

 private:
  CDataStream* m_stream;
  LONG volatile m_refCount = 0;
};
