#include "vault/server/server_locator.h"

#include <string>

#include "vault/server/pdm_server.h"

namespace {

// A new text, or null for an empty one.
BSTR NewText(const std::u16string& text) {
  return text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

const char16_t* UnitsText(UNITS units) {
  switch (units) {
    case UNITS_MM:
    case UNITS_CM:
    case UNITS_M:
      return u"mm";
    case UNITS_INCH:
    case UNITS_FOOT:
      return u"inch";
    default:
      return nullptr;
  }
}

}  // namespace

STDMETHODIMP CKorServerLocator::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, KORDM::IID_IServerLocator)) {
    *object = static_cast<KORDM::IServerLocator*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CKorServerLocator::AddRef() { return static_cast<ULONG>(++mRefCount); }

STDMETHODIMP_(ULONG) CKorServerLocator::Release() {
  const int32_t count = --mRefCount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

STDMETHODIMP CKorServerLocator::LocateServer(BSTR serverId, BSTR* path) {
  if (!serverId || !path) return E_INVALIDARG;
  *path = nullptr;
  const std::u16string link(serverId, SysStringLen(serverId));
  *path = NewText(CKorPdmServer::StInstance()->DobGetRelationPath(mRti, link));
  return S_OK;
}

STDMETHODIMP CKorServerLocator::GetClientPath(BSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = NewText(CKorPdmServer::StInstance()->GetFullPath(mRti));
  return S_OK;
}

STDMETHODIMP CKorServerLocator::GetClientUnits(BSTR* units) {
  if (!units) return E_INVALIDARG;
  *units = nullptr;
  if (const char16_t* text = UnitsText(CKorPdmServer::StInstance()->GetUnits(mRti))) *units = SysAllocString(text);
  return S_OK;
}
