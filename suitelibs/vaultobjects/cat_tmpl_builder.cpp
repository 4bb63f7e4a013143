// The catalog-template builder and the templates it makes.

#include <mutex>
#include <new>

#include "platform/com/atl_object.h"
#include "platform/com/atl_ptr.h"
#include "suitelibs/vaultobjects/store_classes.h"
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

  // The table's rows, columns and key live in the vault; nothing in this process reads them.
  STDMETHODIMP GetAccess() override { return E_NOTIMPL; }
  STDMETHODIMP GetRows(IObjectsCollection** rows) override { return NotHere(rows); }
  STDMETHODIMP GetHeader(ITableHeader** header) override { return NotHere(header); }
  STDMETHODIMP GetKey(ICatalogTemplateKey** key) override { return NotHere(key); }
  STDMETHODIMP GetNumOfColumns(int* count) override {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
  STDMETHODIMP AddItem(int, tagCAttr*, IAttributeCollection** item, _RESULT* result) override {
    if (result) *result = RESULT_FAILED;
    return NotHere(item);
  }
  STDMETHODIMP RemoveItem(int, _RESULT* result) override { return NoResult(result); }
  STDMETHODIMP Save(_RESULT* result) override { return NoResult(result); }
  STDMETHODIMP GetItemByIndex(int, ICatalogItem** item) override { return NotHere(item); }
  STDMETHODIMP GetDdl(IKorDdl** ddl) override { return NotHere(ddl); }

  STDMETHODIMP GetAsString(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = SysAllocStringLen(m_text.data(), static_cast<UINT>(m_text.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP EvaluateCollection(int, tagCAttr*, _RESULT* result) override { return NoResult(result); }

  std::u16string m_text;
  CComPtr<IServerLocator> m_locator;

 private:
  template <class T>
  static HRESULT NotHere(T** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  static HRESULT NoResult(_RESULT* result) {
    if (result) *result = RESULT_FAILED;
    return E_NOTIMPL;
  }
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

  STDMETHODIMP BuildCatTmpl(BSTR text, IServerLocator* locator, ICatalogTemplate** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    const std::u16string body(text ? text : u"", text ? SysStringLen(text) : 0);
    const HRESULT failure = Record(u"BuildCatTmpl", body, locator);
    if (FAILED(failure)) return failure;
    if (body.empty()) return E_INVALIDARG;
    return MakeTemplate(body, locator, result);
  }

  STDMETHODIMP CreateNewTmpl(IServerLocator* locator, ICatalogTemplate** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    const HRESULT failure = Record(u"CreateNewTmpl", std::u16string(), locator);
    if (FAILED(failure)) return failure;
    return MakeTemplate(kNewTemplateText, locator, result);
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

bool RegisterBuilderClass() {
  static const bool registered = kor::RegisterComClass(KORDM::CLSID_CatTmplBuilder,
                                                       kor::vaultobjects::BuilderClassObject, u"KorDm.CatTmplBuilder");
  return registered;
}
