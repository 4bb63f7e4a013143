#pragma once
// Dispatch interfaces described in code: a server lists the members of an interface (name,
// DISPID, kind, parameters) with a handler each, registers the description under the interface
// id, and IDispatchImpl answers GetIDsOfNames and Invoke from it. A description also serves as
// the interface's ITypeInfo.
//
//   auto calc = std::make_shared<kor::TypeDescription>(IID_ICalc, u"ICalc");
//   calc->Method<ICalc>(1, u"Add", {{u"a", VT_I4}, {u"b", VT_I4}},
//                       [](ICalc* self, VARIANT* args, VARIANT* result) {
//                         result->vt = VT_I4;
//                         return self->Add(args[0].lVal, args[1].lVal, &result->lVal);
//                       });
//   kor::RegisterTypeDescription(calc);
//   class CCalc : ..., public IDispatchImpl<ICalc> { ... };

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace kor {

struct DispParam {
  std::u16string name;
  // Arguments are converted to this type before the call; VT_VARIANT passes the argument as it
  // came, references included (for out parameters).
  VARTYPE type = VT_VARIANT;
  // A missing optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND.
  bool optional = false;
};

// self: the interface pointer the description is for. args: the arguments in declared order,
// owned by the call. result: VT_EMPTY on entry; what the handler leaves there is returned.
using DispHandler = std::function<HRESULT(void* self, VARIANT* args, VARIANT* result)>;

struct DispMember {
  DISPID id = DISPID_UNKNOWN;
  std::u16string name;
  // One of DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF.
  // A property's get and put are two members with one id and name.
  WORD kind = DISPATCH_METHOD;
  // For a put, the last parameter is the value assigned.
  std::vector<DispParam> params;
  DispHandler handler;
};

class TypeDescription {
 public:
  TypeDescription(REFIID iid, std::u16string name) : m_iid(iid), m_name(std::move(name)) {}

  TypeDescription& Add(DispMember member);

  template <class I, class F>
  TypeDescription& Method(DISPID id, std::u16string name, std::vector<DispParam> params, F f) {
    return Add({id, std::move(name), DISPATCH_METHOD, std::move(params), Wrap<I>(std::move(f))});
  }
  template <class I, class F>
  TypeDescription& PropertyGet(DISPID id, std::u16string name, F f, std::vector<DispParam> params = {}) {
    return Add({id, std::move(name), DISPATCH_PROPERTYGET, std::move(params), Wrap<I>(std::move(f))});
  }
  // The value arrives as the last argument.
  template <class I, class F>
  TypeDescription& PropertyPut(DISPID id, std::u16string name, VARTYPE valueType, F f,
                               std::vector<DispParam> params = {}) {
    params.push_back({u"value", valueType, false});
    return Add({id, std::move(name), DISPATCH_PROPERTYPUT, std::move(params), Wrap<I>(std::move(f))});
  }

  REFIID Iid() const { return m_iid; }
  const std::u16string& Name() const { return m_name; }
  const std::vector<DispMember>& Members() const { return m_members; }
  const DispMember* Find(DISPID id) const;

  // Names compare without case; names after the first are parameters of the first, whose ids
  // are their positions.
  HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) const;
  // Invoke as ITypeInfo::Invoke does it for the interface pointer self. A handler's failure is
  // DISP_E_EXCEPTION with pExcepInfo filled from the thread's error object, when pExcepInfo is
  // given; the handler's own result otherwise.
  HRESULT Invoke(void* self, DISPID id, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) const;

 private:
  template <class I, class F>
  static DispHandler Wrap(F f) {
    return [f = std::move(f)](void* self, VARIANT* args, VARIANT* result) -> HRESULT {
      return f(static_cast<I*>(self), args, result);
    };
  }

  IID m_iid;
  std::u16string m_name;
  std::vector<DispMember> m_members;
};

// The process's descriptions, by interface id; a later registration replaces an earlier one.
void RegisterTypeDescription(std::shared_ptr<const TypeDescription> description);
std::shared_ptr<const TypeDescription> FindTypeDescription(REFIID iid);
HRESULT CreateTypeInfo(std::shared_ptr<const TypeDescription> description, ITypeInfo** ppTInfo);

}  // namespace kor

// IDispatch for the dual interface T from T's registered description.
template <class T, const IID* piid = &kor_uuid_v<T>, const GUID* plibid = &GUID_NULL, WORD wMajor = 1,
          WORD wMinor = 0>
class IDispatchImpl : public T {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = kor::FindTypeDescription(*piid) ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    auto description = kor::FindTypeDescription(*piid);
    if (!description) return TYPE_E_ELEMENTNOTFOUND;
    return kor::CreateTypeInfo(std::move(description), ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                          DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    auto description = kor::FindTypeDescription(*piid);
    if (!description) return E_NOTIMPL;
    return description->GetIDsOfNames(rgszNames, cNames, rgDispId);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    auto description = kor::FindTypeDescription(*piid);
    if (!description) return E_NOTIMPL;
    return description->Invoke(static_cast<void*>(static_cast<T*>(this)), dispIdMember, wFlags, pDispParams,
                               pVarResult, pExcepInfo, puArgErr);
  }
};
