#include "platform/com/type_description.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/com/atl_object.h"
#include "platform/win/text.h"

namespace kor {

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<GUID, std::shared_ptr<const TypeDescription>> byIid;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// The member to call for the flags: a method before a property get when both are asked (as
// script callers do).
const DispMember* Choose(const std::vector<DispMember>& members, DISPID id, WORD flags, bool& idFound) {
  idFound = false;
  const DispMember* chosen = nullptr;
  for (WORD kind : {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
    for (const DispMember& m : members) {
      if (m.id != id) continue;
      idFound = true;
      if (!chosen && (flags & kind) && m.kind == kind) chosen = &m;
    }
  }
  return chosen;
}

bool IsMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

void FillException(HRESULT hr, EXCEPINFO* excep) {
  std::memset(excep, 0, sizeof *excep);
  excep->scode = hr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    info->GetSource(&excep->bstrSource);
    info->GetDescription(&excep->bstrDescription);
    info->GetHelpFile(&excep->bstrHelpFile);
    info->GetHelpContext(&excep->dwHelpContext);
    info->Release();
  }
}

}  // namespace

TypeDescription& TypeDescription::Add(DispMember member) {
  m_members.push_back(std::move(member));
  return *this;
}

const DispMember* TypeDescription::Find(DISPID id) const {
  for (const DispMember& m : m_members)
    if (m.id == id) return &m;
  return nullptr;
}

HRESULT TypeDescription::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) const {
  if (!rgszNames || !rgDispId) return E_POINTER;
  if (cNames == 0) return E_INVALIDARG;
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  if (!rgszNames[0]) return DISP_E_UNKNOWNNAME;
  DISPID id = DISPID_UNKNOWN;
  for (const DispMember& m : m_members) {
    if (win::EqualsNoCase(m.name, rgszNames[0])) {
      id = m.id;
      break;
    }
  }
  if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  rgDispId[0] = id;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < cNames; ++i) {
    for (const DispMember& m : m_members) {
      if (m.id != id) continue;
      for (size_t p = 0; p < m.params.size() && rgDispId[i] == DISPID_UNKNOWN; ++p)
        if (rgszNames[i] && win::EqualsNoCase(m.params[p].name, rgszNames[i])) rgDispId[i] = static_cast<DISPID>(p);
    }
    if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TypeDescription::Invoke(void* self, DISPID id, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                EXCEPINFO* pExcepInfo, UINT* puArgErr) const {
  if (!pDispParams) return E_INVALIDARG;
  if (pDispParams->cNamedArgs > pDispParams->cArgs || (pDispParams->cArgs && !pDispParams->rgvarg) ||
      (pDispParams->cNamedArgs && !pDispParams->rgdispidNamedArgs))
    return E_INVALIDARG;
  bool idFound = false;
  const DispMember* member = Choose(m_members, id, wFlags, idFound);
  if (!member) return DISP_E_MEMBERNOTFOUND;

  const DISPPARAMS& dp = *pDispParams;
  const size_t count = member->params.size();
  const bool isPut = member->kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  // Which rgvarg entry fills each parameter (-1: none).
  std::vector<int64_t> source(count, -1);
  UINT positional = dp.cArgs - dp.cNamedArgs;
  bool putValueNamed = false;
  for (UINT n = 0; n < dp.cNamedArgs; ++n) {
    DISPID named = dp.rgdispidNamedArgs[n];
    size_t slot;
    if (named == DISPID_PROPERTYPUT && isPut) {
      slot = count - 1;
      putValueNamed = true;
    } else if (named >= 0 && static_cast<size_t>(named) < count) {
      slot = static_cast<size_t>(named);
    } else {
      if (puArgErr) *puArgErr = n;
      return named == DISPID_PROPERTYPUT ? DISP_E_MEMBERNOTFOUND : DISP_E_PARAMNOTFOUND;
    }
    source[slot] = n;
  }
  // Positional arguments run backwards from the end of rgvarg; a put's value may be the last one.
  size_t positionalSlots = isPut && !putValueNamed ? count : (isPut ? count - 1 : count);
  if (positional > positionalSlots) return DISP_E_BADPARAMCOUNT;
  for (UINT i = 0; i < positional; ++i) {
    size_t slot = isPut && !putValueNamed && i == positional - 1 ? count - 1 : i;
    if (source[slot] != -1) return DISP_E_BADPARAMCOUNT;
    source[slot] = dp.cArgs - 1 - i;
  }

  std::vector<VARIANT> args(count);
  for (VARIANT& v : args) VariantInit(&v);
  auto clearArgs = [&] {
    for (VARIANT& v : args) VariantClear(&v);
  };
  for (size_t p = 0; p < count; ++p) {
    const DispParam& param = member->params[p];
    if (source[p] == -1 || IsMissing(dp.rgvarg[source[p]])) {
      if (!param.optional) {
        clearArgs();
        return source[p] == -1 ? DISP_E_BADPARAMCOUNT : DISP_E_PARAMNOTOPTIONAL;
      }
      args[p].vt = VT_ERROR;
      args[p].scode = DISP_E_PARAMNOTFOUND;
      continue;
    }
    const VARIANT& given = dp.rgvarg[source[p]];
    HRESULT hr = param.type == VT_VARIANT ? VariantCopy(&args[p], &given)
                                          : VariantChangeType(&args[p], &given, 0, param.type);
    if (FAILED(hr)) {
      if (puArgErr) *puArgErr = static_cast<UINT>(source[p]);
      clearArgs();
      return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    }
  }

  VARIANT scratch;
  VARIANT* result = pVarResult ? pVarResult : &scratch;
  VariantInit(result);
  HRESULT hr = member->handler ? member->handler(self, args.data(), result) : E_NOTIMPL;
  clearArgs();
  if (!pVarResult || FAILED(hr)) VariantClear(result);
  if (FAILED(hr) && pExcepInfo) {
    FillException(hr, pExcepInfo);
    return DISP_E_EXCEPTION;
  }
  return hr;
}

namespace {

class CTypeInfo : public CComObjectRootEx<CComMultiThreadModel>, public ITypeInfo {
 public:
  BEGIN_COM_MAP(CTypeInfo)
  COM_INTERFACE_ENTRY(ITypeInfo)
  END_COM_MAP()
  virtual ~CTypeInfo() = default;

  std::shared_ptr<const TypeDescription> m_description;

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_INVALIDARG;
    auto* attr = static_cast<TYPEATTR*>(CoTaskMemAlloc(sizeof(TYPEATTR)));
    if (!attr) return E_OUTOFMEMORY;
    std::memset(attr, 0, sizeof *attr);
    attr->guid = m_description->Iid();
    attr->memidConstructor = MEMBERID_NIL;
    attr->memidDestructor = MEMBERID_NIL;
    attr->typekind = TKIND_DISPATCH;
    attr->cFuncs = static_cast<WORD>(m_description->Members().size());
    attr->wMajorVerNum = 1;
    *ppTypeAttr = attr;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { CoTaskMemFree(pTypeAttr); }

  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
    if (!rgBstrNames || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    const DispMember* member = m_description->Find(memid);
    if (!member) return TYPE_E_ELEMENTNOTFOUND;
    // The member with the most parameters names them all.
    for (const DispMember& m : m_description->Members())
      if (m.id == memid && m.params.size() > member->params.size()) member = &m;
    std::vector<const std::u16string*> names{&member->name};
    for (const DispParam& p : member->params) names.push_back(&p.name);
    UINT n = 0;
    for (; n < names.size() && n < cMaxNames; ++n)
      rgBstrNames[n] = SysAllocStringLen(names[n]->data(), static_cast<UINT>(names[n]->size()));
    *pcNames = n;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
    return m_description->GetIDsOfNames(rgszNames, cNames, pMemId);
  }

  HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (!pvInstance) return E_INVALIDARG;
    return m_description->Invoke(pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    const std::u16string* name = &m_description->Name();
    if (memid != MEMBERID_NIL) {
      const DispMember* member = m_description->Find(memid);
      if (!member) return TYPE_E_ELEMENTNOTFOUND;
      name = &member->name;
    }
    if (pBstrName) *pBstrName = SysAllocStringLen(name->data(), static_cast<UINT>(name->size()));
    if (pBstrDocString) *pBstrDocString = nullptr;
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    return S_OK;
  }
};

}  // namespace

void RegisterTypeDescription(std::shared_ptr<const TypeDescription> description) {
  if (!description) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.byIid[description->Iid()] = std::move(description);
}

std::shared_ptr<const TypeDescription> FindTypeDescription(REFIID iid) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byIid.find(iid);
  return it == r.byIid.end() ? nullptr : it->second;
}

HRESULT CreateTypeInfo(std::shared_ptr<const TypeDescription> description, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  if (!description) return E_INVALIDARG;
  CComObject<CTypeInfo>* info = nullptr;
  HRESULT hr = CComObject<CTypeInfo>::CreateInstance(&info);
  if (FAILED(hr)) return hr;
  info->m_description = std::move(description);
  return info->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(ppTInfo));
}

}  // namespace kor
