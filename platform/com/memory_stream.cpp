#include "platform/com/memory_stream.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/com/atl_object.h"

namespace {

// ---- global memory ----

struct GlobalBlock {
  void* data = nullptr;
  SIZE_T size = 0;
  UINT locks = 0;
  bool movable = false;
};

struct GlobalHeap {
  std::mutex mutex;
  std::unordered_map<HGLOBAL, GlobalBlock*> byHandle;
};

GlobalHeap& Heap() {
  static GlobalHeap* heap = new GlobalHeap;
  return *heap;
}

constexpr DWORD kErrorNotLocked = 158;

GlobalBlock* Find(GlobalHeap& heap, HGLOBAL h) {
  auto it = heap.byHandle.find(h);
  return it == heap.byHandle.end() ? nullptr : it->second;
}

// Find, noting ERROR_INVALID_HANDLE when the handle is unknown.
GlobalBlock* FindValid(GlobalHeap& heap, HGLOBAL h) {
  GlobalBlock* block = Find(heap, h);
  if (!block) SetLastError(ERROR_INVALID_HANDLE);
  return block;
}

void* AllocBytes(SIZE_T bytes, bool zero) {
  return zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  auto* block = new (std::nothrow) GlobalBlock;
  if (!block) return nullptr;
  block->data = AllocBytes(dwBytes, uFlags & GMEM_ZEROINIT);
  if (!block->data) {
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->size = dwBytes;
  block->movable = uFlags & GMEM_MOVEABLE;
  HGLOBAL h = block->movable ? static_cast<HGLOBAL>(block) : block->data;
  GlobalHeap& heap = Heap();
  std::lock_guard<std::mutex> lock(heap.mutex);
  heap.byHandle[h] = block;
  return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  GlobalHeap& heap = Heap();
  std::lock_guard<std::mutex> lock(heap.mutex);
  GlobalBlock* block = FindValid(heap, hMem);
  if (!block) return nullptr;
  if (uFlags & GMEM_MODIFY) return hMem;
  if (!block->movable && dwBytes > block->size && !(uFlags & GMEM_MOVEABLE)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a fixed block cannot move
    return nullptr;
  }
  void* data = std::realloc(block->data, dwBytes ? dwBytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((uFlags & GMEM_ZEROINIT) && dwBytes > block->size)
    std::memset(static_cast<char*>(data) + block->size, 0, dwBytes - block->size);
  block->data = data;
  block->size = dwBytes;
  if (block->movable) return hMem;
  heap.byHandle.erase(hMem);
  heap.byHandle[data] = block;
  return data;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  GlobalHeap& heap = Heap();
  std::lock_guard<std::mutex> lock(heap.mutex);
  GlobalBlock* block = FindValid(heap, hMem);
  if (!block) return nullptr;
  if (block->movable && block->locks < GMEM_LOCKCOUNT) ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  GlobalHeap& heap = Heap();
  std::lock_guard<std::mutex> lock(heap.mutex);
  GlobalBlock* block = FindValid(heap, hMem);
  if (!block) return FALSE;
  if (!block->movable) return TRUE;
  if (block->locks == 0) {
    SetLastError(kErrorNotLocked);
    return FALSE;
  }
  if (--block->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  GlobalHeap& heap = Heap();
  std::lock_guard<std::mutex> lock(heap.mutex);
  GlobalBlock* block = FindValid(heap, hMem);
  if (!block) return 0;
  return block->size;
}

UINT GlobalFlags(HGLOBAL hMem) {
  GlobalHeap& heap = Heap();
  std::lock_guard<std::mutex> lock(heap.mutex);
  GlobalBlock* block = Find(heap, hMem);
  return block ? block->locks : GMEM_INVALID_HANDLE;
}

HGLOBAL GlobalHandle(LPCVOID pMem) {
  GlobalHeap& heap = Heap();
  std::lock_guard<std::mutex> lock(heap.mutex);
  for (const auto& [handle, block] : heap.byHandle)
    if (block->data == pMem) return handle;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  GlobalBlock* block = nullptr;
  {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    block = Find(heap, hMem);
    if (block) heap.byHandle.erase(hMem);
  }
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  std::free(block->data);
  delete block;
  return nullptr;
}

namespace {

// ---- the stream ----

// What clones of one stream share: the block and the stream's size (the block may be larger).
struct SharedMemory {
  std::mutex mutex;
  HGLOBAL handle = nullptr;
  ULONGLONG size = 0;
  bool deleteOnRelease = false;

  ~SharedMemory() {
    if (deleteOnRelease) GlobalFree(handle);
  }

  // Makes room for `bytes`, zeroing what the stream gains. Under the mutex.
  HRESULT Grow(ULONGLONG bytes) {
    if (bytes > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
    SIZE_T capacity = GlobalSize(handle);
    if (bytes > capacity) {
      SIZE_T target = capacity < 256 ? 256 : capacity;
      while (target < bytes) target *= 2;
      if (!GlobalReAlloc(handle, target, GMEM_MOVEABLE)) {
        target = static_cast<SIZE_T>(bytes);
        if (!GlobalReAlloc(handle, target, GMEM_MOVEABLE)) return E_OUTOFMEMORY;
      }
    }
    if (bytes > size) {
      char* data = static_cast<char*>(GlobalLock(handle));
      std::memset(data + size, 0, static_cast<size_t>(bytes - size));
      GlobalUnlock(handle);
    }
    return S_OK;
  }
};

class CMemoryStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
 public:
  BEGIN_COM_MAP(CMemoryStream)
  COM_INTERFACE_ENTRY(IStream)
  COM_INTERFACE_ENTRY(ISequentialStream)
  END_COM_MAP()
  virtual ~CMemoryStream() = default;

  void Init(std::shared_ptr<SharedMemory> memory, ULONGLONG position) {
    m_memory = std::move(memory);
    m_position = position;
  }
  HGLOBAL Handle() const { return m_memory->handle; }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(m_memory->mutex);
    ULONG n = 0;
    if (m_position < m_memory->size) {
      ULONGLONG left = m_memory->size - m_position;
      n = left < cb ? static_cast<ULONG>(left) : cb;
      const char* data = static_cast<const char*>(GlobalLock(m_memory->handle));
      std::memcpy(pv, data + m_position, n);
      GlobalUnlock(m_memory->handle);
      m_position += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    std::lock_guard<std::mutex> lock(m_memory->mutex);
    ULONGLONG end = m_position + cb;
    if (end > m_memory->size) {
      HRESULT hr = m_memory->Grow(end);
      if (FAILED(hr)) return hr;
      m_memory->size = end;
    }
    char* data = static_cast<char*>(GlobalLock(m_memory->handle));
    std::memcpy(data + m_position, pv, cb);
    GlobalUnlock(m_memory->handle);
    m_position = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::mutex> lock(m_memory->mutex);
    int64_t base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(m_position); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(m_memory->size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    int64_t target = base + dlibMove.QuadPart;
    // Past the end is allowed; before the start, or past what the stream can hold, is not.
    if (target < 0 || target > 0xFFFFFFFFll) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<ULONGLONG>(target);
    if (plibNewPosition) plibNewPosition->QuadPart = m_position;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard<std::mutex> lock(m_memory->mutex);
    if (libNewSize.QuadPart > m_memory->size) {
      HRESULT hr = m_memory->Grow(libNewSize.QuadPart);
      if (FAILED(hr)) return hr;
    }
    m_memory->size = libNewSize.QuadPart;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    // Taken out first: the target may be this stream or a clone of it.
    std::vector<char> bytes;
    {
      std::lock_guard<std::mutex> lock(m_memory->mutex);
      ULONGLONG left = m_position < m_memory->size ? m_memory->size - m_position : 0;
      ULONGLONG n = left < cb.QuadPart ? left : cb.QuadPart;
      if (n) {
        const char* data = static_cast<const char*>(GlobalLock(m_memory->handle));
        bytes.assign(data + m_position, data + m_position + n);
        GlobalUnlock(m_memory->handle);
        m_position += n;
      }
    }
    if (pcbRead) pcbRead->QuadPart = bytes.size();
    ULONG written = 0;
    HRESULT hr = bytes.empty() ? S_OK : pstm->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    if (grfStatFlag > (STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->pwcsName = nullptr;  // a memory stream has no name
    pstatstg->type = STGTY_STREAM;
    std::lock_guard<std::mutex> lock(m_memory->mutex);
    pstatstg->cbSize.QuadPart = m_memory->size;
    pstatstg->grfMode = STGM_READWRITE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    CComObject<CMemoryStream>* clone = nullptr;
    HRESULT hr = CComObject<CMemoryStream>::CreateInstance(&clone);
    if (FAILED(hr)) return hr;
    ULONGLONG position;
    {
      std::lock_guard<std::mutex> lock(m_memory->mutex);
      position = m_position;
    }
    clone->Init(m_memory, position);
    return clone->QueryInterface(IID_IStream, reinterpret_cast<void**>(ppstm));
  }

 private:
  std::shared_ptr<SharedMemory> m_memory;
  ULONGLONG m_position = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto memory = std::make_shared<SharedMemory>();
  if (hGlobal) {
    if (GlobalFlags(hGlobal) == GMEM_INVALID_HANDLE) return E_INVALIDARG;
    memory->handle = hGlobal;
    memory->size = GlobalSize(hGlobal);
  } else {
    memory->handle = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!memory->handle) return E_OUTOFMEMORY;
  }
  memory->deleteOnRelease = fDeleteOnRelease != FALSE;
  CComObject<CMemoryStream>* stream = nullptr;
  HRESULT hr = CComObject<CMemoryStream>::CreateInstance(&stream);
  if (FAILED(hr)) {
    memory->deleteOnRelease = !hGlobal;  // free only a block made here
    return hr;
  }
  stream->Init(std::move(memory), 0);
  return stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(ppstm));
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  auto* stream = dynamic_cast<CMemoryStream*>(pstm);
  if (!stream) return E_INVALIDARG;
  *phglobal = stream->Handle();
  return S_OK;
}
