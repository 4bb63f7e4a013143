#include "platform/com/safe_array.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// The descriptor with the element type kept in front of it.
struct Block {
  VARTYPE vt;
  SAFEARRAY array;
};

Block* BlockOf(SAFEARRAY* psa) {
  return reinterpret_cast<Block*>(reinterpret_cast<char*>(psa) - offsetof(Block, array));
}

ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

USHORT FeaturesOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_BSTR;
    case VT_UNKNOWN: return FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_DISPATCH;
    case VT_VARIANT: return FADF_VARIANT;
    default: return 0;
  }
}

void* ElementAt(SAFEARRAY* psa, ULONG i) { return static_cast<char*>(psa->pvData) + size_t{i} * psa->cbElements; }

void FreeElement(VARTYPE vt, void* p) {
  switch (vt) {
    case VT_BSTR: {
      BSTR* b = static_cast<BSTR*>(p);
      SysFreeString(*b);
      *b = nullptr;
      break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown** u = static_cast<IUnknown**>(p);
      if (*u) (*u)->Release();
      *u = nullptr;
      break;
    }
    case VT_VARIANT:
      VariantClear(static_cast<VARIANT*>(p));
      break;
    default:
      break;
  }
}

// Copies the value at src into dst, which holds nothing.
HRESULT CopyElement(VARTYPE vt, void* dst, const void* src, ULONG size) {
  switch (vt) {
    case VT_BSTR: {
      BSTR from = *static_cast<const BSTR*>(src);
      BSTR copy = nullptr;
      if (from) {
        copy = SysAllocStringByteLen(reinterpret_cast<const char*>(from), SysStringByteLen(from));
        if (!copy) return E_OUTOFMEMORY;
      }
      *static_cast<BSTR*>(dst) = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* u = *static_cast<IUnknown* const*>(src);
      if (u) u->AddRef();
      *static_cast<IUnknown**>(dst) = u;
      return S_OK;
    }
    case VT_VARIANT:
      VariantInit(static_cast<VARIANT*>(dst));
      return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
    default:
      std::memcpy(dst, src, size);
      return S_OK;
  }
}

void* AllocData(ULONG count, ULONG size) {
  if (size && count > 0x7FFFFFFFu / size) return nullptr;
  return std::calloc(count ? count : 1, size);
}

HRESULT IndexOf(SAFEARRAY* psa, const LONG* rgIndices, ULONG& index) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  int64_t offset = int64_t{rgIndices[0]} - psa->rgsabound[0].lLbound;
  if (offset < 0 || offset >= int64_t{psa->rgsabound[0].cElements}) return DISP_E_BADINDEX;
  index = static_cast<ULONG>(offset);
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (cDims != 1 || !rgsabound) return nullptr;
  ULONG size = ElementSize(vt);
  if (!size) return nullptr;
  auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block)));
  if (!block) return nullptr;
  block->vt = vt;
  SAFEARRAY* psa = &block->array;
  psa->cDims = 1;
  psa->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | FeaturesOf(vt));
  psa->cbElements = size;
  psa->rgsabound[0] = rgsabound[0];
  psa->pvData = AllocData(rgsabound[0].cElements, size);
  if (!psa->pvData) {
    std::free(block);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  VARTYPE vt = BlockOf(psa)->vt;
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) FreeElement(vt, ElementAt(psa, i));
  std::free(psa->pvData);
  std::free(BlockOf(psa));
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plUbound = static_cast<LONG>(int64_t{psa->rgsabound[0].lLbound} + psa->rgsabound[0].cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = BlockOf(psa)->vt;
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!ppvData) return E_INVALIDARG;
  ULONG i = 0;
  HRESULT hr = IndexOf(psa, rgIndices, i);
  if (FAILED(hr)) return hr;
  *ppvData = ElementAt(psa, i);
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!pv) return E_INVALIDARG;
  ULONG i = 0;
  HRESULT hr = IndexOf(psa, rgIndices, i);
  if (FAILED(hr)) return hr;
  return CopyElement(BlockOf(psa)->vt, pv, ElementAt(psa, i), psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  ULONG i = 0;
  HRESULT hr = IndexOf(psa, rgIndices, i);
  if (FAILED(hr)) return hr;
  VARTYPE vt = BlockOf(psa)->vt;
  // Text and interface elements are passed as the pointer itself, the others by address.
  const void* src = pv;
  if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH)
    src = &pv;
  else if (!pv)
    return E_INVALIDARG;
  alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)];
  hr = CopyElement(vt, fresh, src, psa->cbElements);
  if (FAILED(hr)) return hr;
  void* slot = ElementAt(psa, i);
  FreeElement(vt, slot);
  std::memcpy(slot, fresh, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  ULONG oldCount = psa->rgsabound[0].cElements, newCount = psaboundNew->cElements;
  void* data = AllocData(newCount, psa->cbElements);
  if (!data) return E_OUTOFMEMORY;
  VARTYPE vt = BlockOf(psa)->vt;
  ULONG kept = oldCount < newCount ? oldCount : newCount;
  std::memcpy(data, psa->pvData, size_t{kept} * psa->cbElements);
  for (ULONG i = kept; i < oldCount; ++i) FreeElement(vt, ElementAt(psa, i));
  std::free(psa->pvData);
  psa->pvData = data;
  psa->rgsabound[0] = *psaboundNew;
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt = BlockOf(psa)->vt;
  SAFEARRAY* copy = SafeArrayCreate(vt, 1, psa->rgsabound);
  if (!copy) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
    HRESULT hr = CopyElement(vt, ElementAt(copy, i), ElementAt(psa, i), psa->cbElements);
    if (FAILED(hr)) {
      // Elements not yet copied are still zero, which frees as nothing.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}
