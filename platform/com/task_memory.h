#pragma once
// The task allocator: memory handed across interfaces (strings returned by Stat, StringFromCLSID,
// ProgIDFromCLSID ...) is allocated here and freed by the receiver with CoTaskMemFree.

#include "platform/com/unknown.h"

void* CoTaskMemAlloc(SIZE_T cb);
void* CoTaskMemRealloc(void* pv, SIZE_T cb);
void CoTaskMemFree(void* pv);

KOR_INTERFACE(IMalloc, "00000002-0000-0000-C000-000000000046") : IUnknown {
  virtual void* STDMETHODCALLTYPE Alloc(SIZE_T cb) = 0;
  virtual void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) = 0;
  virtual void STDMETHODCALLTYPE Free(void* pv) = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetSize(void* pv) = 0;
  virtual int STDMETHODCALLTYPE DidAlloc(void* pv) = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize() = 0;
};
using LPMALLOC = IMalloc*;

// The process's task allocator (dwMemContext must be 1, MEMCTX_TASK).
HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc);

// A UTF-16 copy of text in task memory, zero-terminated; null when out of memory.
char16_t* KorCoTaskStrDup(const char16_t* text);
