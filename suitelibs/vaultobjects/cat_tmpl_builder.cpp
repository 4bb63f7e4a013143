// The catalog-template builder and the templates it makes.

#include <mutex>
#include <new>

#include "platform/com/atl_object.h"
#include "platform/com/atl_ptr.h"
#include "suitelibs/vaultobjects/vaultobjects.h"

namespace kor::vaultobjects {

namespace {

using namespace KORDM;

struct Journal {
  std::mutex lock;
  std::vector<BuilderCall> calls;
  HRESULT nextFailure = S_OK;
};

Journal& TheJournal() {
  static Journal* journal = new Journal;
  return *journal;
}

// Records the call; the failure the next build is to give, S_OK for none.
HRESULT Record(const char16_t* method, const std::u16string& text, IServerLocator* locator) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  j.calls.push_back({method, text, locator != nullptr});
  return std::exchange(j.nextFailure, S_OK);
}

class CCatalogTemplate : public CComObjectRootEx<CComMultiThreadModel>,
                         public ICatalogTemplate,
                         public ICatalogTemplateExt {
 public:
  KOR_COM_INTERFACES(CCatalogTemplate, ICatalogTemplate, ICatalogTemplateExt)

  // The table's parts live in the vault; nothing in this process reads them.
  STDMETHODIMP GetHeader(ITableHeader** header) override {
    if (header) *header = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetItemByIndex(LONG, ICatalogItem** item) override {
    if (item) *item = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDdl(IKorDdl** ddl) override {
    if (ddl) *ddl = nullptr;
    return E_NOTIMPL;
  }

  STDMETHODIMP GetAsString(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = SysAllocStringLen(m_text.data(), static_cast<UINT>(m_text.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
  }

  std::u16string m_text;
  CComPtr<IServerLocator> m_locator;
};

HRESULT MakeTemplate(const std::u16string& text, IServerLocator* locator, ICatalogTemplate** result) {
  CComObject<CCatalogTemplate>* object = nullptr;
  HRESULT hr = CComObject<CCatalogTemplate>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->m_text = text;
  object->m_locator = locator;
  return object->QueryInterface(IID_ICatalogTemplate, reinterpret_cast<void**>(result));
}

class CCatTmplBuilder : public CComObjectRootEx<CComMultiThreadModel>, public ICatTmplBuilder {
 public:
  KOR_COM_INTERFACES(CCatTmplBuilder, ICatTmplBuilder)

  STDMETHODIMP CreateNewTmpl(IServerLocator* locator, ICatalogTemplate** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    const HRESULT failure = Record(u"CreateNewTmpl", std::u16string(), locator);
    if (FAILED(failure)) return failure;
    return MakeTemplate(kNewTemplateText, locator, result);
  }

  STDMETHODIMP BuildCatTmpl(BSTR text, IServerLocator* locator, ICatalogTemplate** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    const std::u16string body(text ? text : u"", text ? SysStringLen(text) : 0);
    const HRESULT failure = Record(u"BuildCatTmpl", body, locator);
    if (FAILED(failure)) return failure;
    if (body.empty()) return E_INVALIDARG;
    return MakeTemplate(body, locator, result);
  }
};

HRESULT CreateBuilder(void* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return CComCreator<CComObject<CCatTmplBuilder>>::CreateInstance(nullptr, riid, ppv);
}

HRESULT BuilderClassObject(REFIID riid, void** ppv) {
  return CComCreator<CComObject<CComClassFactory>>::CreateInstance(reinterpret_cast<void*>(&CreateBuilder), riid,
                                                                    ppv);
}

}  // namespace

bool RegisterBuilderClass() {
  static const bool registered =
      kor::RegisterComClass(KORDM::CLSID_CatTmplBuilder, BuilderClassObject, u"KorDm.CatTmplBuilder");
  return registered;
}

std::vector<BuilderCall> BuilderCalls() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  return j.calls;
}

void FailNextBuild(HRESULT hr) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  j.nextFailure = hr;
}

void ResetBuilder() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> guard(j.lock);
  j.calls.clear();
  j.nextFailure = S_OK;
}

}  // namespace kor::vaultobjects
