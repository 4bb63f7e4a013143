#include "platform/com/error_info.h"

#include <string>

#include "platform/com/atl_object.h"

namespace {

class CErrorInfo : public CComObjectRootEx<CComMultiThreadModel>, public IErrorInfo, public ICreateErrorInfo {
 public:
  BEGIN_COM_MAP(CErrorInfo)
  COM_INTERFACE_ENTRY(IErrorInfo)
  COM_INTERFACE_ENTRY(ICreateErrorInfo)
  END_COM_MAP()
  virtual ~CErrorInfo() = default;

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    CComObjectLock<CErrorInfo> lock(this);
    *pGUID = m_guid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* p) override { return Get(m_source, p); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* p) override { return Get(m_description, p); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* p) override { return Get(m_helpFile, p); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* p) override {
    if (!p) return E_INVALIDARG;
    CComObjectLock<CErrorInfo> lock(this);
    *p = m_helpContext;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
    CComObjectLock<CErrorInfo> lock(this);
    m_guid = rguid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR s) override { return Set(m_source, s); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR s) override { return Set(m_description, s); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR s) override { return Set(m_helpFile, s); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD d) override {
    CComObjectLock<CErrorInfo> lock(this);
    m_helpContext = d;
    return S_OK;
  }

 private:
  HRESULT Get(const std::u16string& field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    CComObjectLock<CErrorInfo> lock(this);
    *out = SysAllocStringLen(field.data(), static_cast<UINT>(field.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Set(std::u16string& field, LPOLESTR text) {
    CComObjectLock<CErrorInfo> lock(this);
    field = text ? text : u"";
    return S_OK;
  }

  GUID m_guid{};
  std::u16string m_source, m_description, m_helpFile;
  DWORD m_helpContext = 0;
};

// The thread's error object, released when the thread ends.
struct ThreadError {
  IErrorInfo* info = nullptr;
  ~ThreadError() {
    if (info) info->Release();
  }
};
thread_local ThreadError tError;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = nullptr;
  CComObject<CErrorInfo>* object = nullptr;
  HRESULT hr = CComObject<CErrorInfo>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  return object->QueryInterface(IID_ICreateErrorInfo, reinterpret_cast<void**>(pperrinfo));
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  if (perrinfo) perrinfo->AddRef();
  IErrorInfo* old = tError.info;
  tError.info = perrinfo;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = tError.info;
  tError.info = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid, HRESULT hRes) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    create->SetDescription(const_cast<LPOLESTR>(lpszDesc));
    create->SetGUID(iid);
    // An object without a class id names no source; nothing is looked up for it.
    LPOLESTR progId = nullptr;
    if (clsid != CLSID_NULL && SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
      create->SetSource(progId);
      CoTaskMemFree(progId);
    }
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return hRes == 0 ? DISP_E_EXCEPTION : hRes;
}
