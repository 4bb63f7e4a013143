// KorDdl: the description object of one document. It reads a document's description (through the
// one description reading of markupreader) into memory, hands out sections over it and writes it
// back whole (description_files).
//
// Load answers:
//   RESULT_SUCCEEDED            the description was read
//   RESULT_INVALIDARG           no path
//   RESULT_ALREADY_LOADED       the object holds a description already (Close first)
//   RESULT_NOT_FOUND            no file at the path: it holds no document yet (Create makes one)
//   RESULT_NO_DESCRIPTIVE_FILE  an empty file, or an archive (or folder) without a description
//   RESULT_FAILED               a file that is no document, or a damaged archive or description
// After any answer but RESULT_SUCCEEDED the object is good only for Close; nothing on disk
// changes. Other calls on an object without a description answer RESULT_FAILED where they have a
// _RESULT and E_UNEXPECTED otherwise.

#include <algorithm>

#include "foundation/storage/doc_storage.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_ptr.h"
#include "platform/com/task_memory.h"
#include "platform/com/variant.h"
#include "platform/win/files.h"
#include "suitelibs/markupreader/description_reading.h"
#include "suitelibs/vaultobjects/description_files.h"
#include "suitelibs/vaultobjects/description_objects.h"
#include "suitelibs/vaultobjects/store_classes.h"

namespace kor::vaultobjects {

namespace {

using namespace KORDM;

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

_RESULT LoadResult(EExlReadResult read) {
  switch (read) {
    case eExlRead:
      return RESULT_SUCCEEDED;
    case eExlNoFile:
      return RESULT_NOT_FOUND;
    case eExlNoDescription:
      return RESULT_NO_DESCRIPTIVE_FILE;
    default:
      return RESULT_FAILED;
  }
}

// The catalog block of the document: its first shown block of the catalog kind.
TBlockView* CatalogBlock(std::vector<TBlockView>& views) {
  for (TBlockView& view : views) {
    const TDataBlkId& id = view.block->m_id;
    if ((id.m_blkType.empty() ? view.id : id.m_blkType) == kCatalogBlockKind && id.m_storageKind != 1) return &view;
  }
  return nullptr;
}

// A builder of catalog templates, made by class id as any user of the store makes it.
HRESULT NewBuilder(CComPtr<ICatTmplBuilder>& builder) {
  CComPtr<IUnknown> object;
  HRESULT hr = CoCreateInstance(CLSID_CatTmplBuilder, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(&object));
  if (SUCCEEDED(hr)) hr = OleRun(object);
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_ICatTmplBuilder, reinterpret_cast<void**>(&builder));
  return hr;
}

HRESULT TemplateText(ICatalogTemplate* catalogTemplate, std::u16string& text) {
  CComQIPtr<ICatalogTemplateExt> ext(catalogTemplate);
  if (!ext) return E_NOINTERFACE;
  CComBSTR body;
  const HRESULT hr = ext->GetAsString(&body);
  if (SUCCEEDED(hr)) text = Text(body.m_str);
  return hr;
}

class CKorDdl : public CComObjectRootEx<CComMultiThreadModel>,
                public IKorDdl,
                public IKorDdl1,
                public IKorDdl2,
                public IKorDdlCatExt,
                public IKorDdlVariant {
 public:
  KOR_COM_INTERFACES(CKorDdl, IKorDdl, IKorDdl1, IKorDdl2, IKorDdlCatExt, IKorDdlVariant)

  ~CKorDdl() { Reset(); }

  // --- IKorDdl ---

  STDMETHODIMP Create(BSTR Url, _RESULT* pRez) override {
    if (!pRez) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    *pRez = StartNew(Text(Url), CExlDescription(), std::u16string());
    return S_OK;
  }

  STDMETHODIMP Load(BSTR Url, _RESULT* pRes) override {
    if (!pRes) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const std::u16string path = Text(Url);
    if (path.empty()) {
      *pRes = RESULT_INVALIDARG;
    } else if (m_status != eEmpty) {
      *pRes = RESULT_ALREADY_LOADED;
    } else {
      CExlDescription desc;
      const _RESULT read = LoadResult(ReadDocumentDescription(path, u"", desc));
      *pRes = Bind(read, path, u"", std::move(desc));
    }
    return S_OK;
  }

  STDMETHODIMP Save(_RESULT* pRes) override {
    if (!pRes) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    *pRes = SaveTo(m_path, m_internal, false);
    return S_OK;
  }

  STDMETHODIMP Close(_RESULT* pRes) override {
    if (!pRes) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Reset();
    *pRes = RESULT_SUCCEEDED;
    return S_OK;
  }

  // The stream names that the description's binary blocks name, each once.
  STDMETHODIMP EnumFiles(int* pSize, BSTR** pStrVect) override {
    if (!pSize || !pStrVect) return E_POINTER;
    *pSize = 0;
    *pStrVect = nullptr;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != eLoaded) return E_UNEXPECTED;
    std::vector<std::u16string> names;
    {
      std::lock_guard<std::mutex> state(m_state->lock);
      for (TExlDocument& doc : m_state->desc.Documents())
        for (const TBlockView& view : VisibleBlocks(doc))
          if (view.block->m_id.m_storageKind == 1 && std::find(names.begin(), names.end(), view.data) == names.end())
            names.push_back(view.data);
    }
    if (names.empty()) return S_OK;
    auto* list = static_cast<BSTR*>(CoTaskMemAlloc(names.size() * sizeof(BSTR)));
    if (!list) return E_OUTOFMEMORY;
    for (size_t i = 0; i < names.size(); ++i)
      list[i] = SysAllocStringLen(names[i].data(), static_cast<UINT>(names[i].size()));
    *pSize = static_cast<int>(names.size());
    *pStrVect = list;
    return S_OK;
  }

  STDMETHODIMP ObtainAttributeSection(IAttributeSection** ppSection) override {
    return Section(ppSection, [this](IAttributeSection** out) { return NewAttributeSection(m_state, TAttrPlace{}, out); });
  }
  STDMETHODIMP ObtainDataBlockSection(IDataBlockSection** ppSection) override {
    return Section(ppSection, [this](IDataBlockSection** out) { return NewDataBlockSection(m_state, u"", out); });
  }
  STDMETHODIMP ObtainServerSection(IServerSection** ppSection) override {
    return Section(ppSection, [this](IServerSection** out) { return NewServerSection(m_state, u"", out); });
  }
  STDMETHODIMP ObtainSubDocSection(ISubDocSection** ppSection) override {
    return Section(ppSection, [this](ISubDocSection** out) { return NewSubDocSection(m_state, out); });
  }
  STDMETHODIMP ObtainTrnTableSection(ITrnTableSection** ppSection) override {
    return Section(ppSection, [this](ITrnTableSection** out) { return NewTrnTableSection(m_state, out); });
  }

  // --- IKorDdl1 ---

  // The template kept in the document's catalog block, built by the template builder; null when
  // the document keeps none.
  STDMETHODIMP ObtainCatalogTemplate(ICatalogTemplate** ppTemplate) override {
    if (!ppTemplate) return E_POINTER;
    *ppTemplate = nullptr;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != eLoaded) return E_UNEXPECTED;
    if (!m_catalog) {
      std::u16string text;
      {
        std::lock_guard<std::mutex> state(m_state->lock);
        TExlDocument* doc = m_state->desc.Find(u"");
        std::vector<TBlockView> views = doc ? VisibleBlocks(*doc) : std::vector<TBlockView>();
        if (const TBlockView* block = CatalogBlock(views)) text = block->data;
      }
      if (text.empty()) return S_FALSE;
      CComPtr<ICatTmplBuilder> builder;
      HRESULT hr = NewBuilder(builder);
      CComBSTR body(static_cast<int>(text.size()), text.c_str());
      if (SUCCEEDED(hr)) hr = builder->BuildCatTmpl(body, nullptr, &m_catalog);
      if (FAILED(hr)) return hr;
    }
    *ppTemplate = m_catalog;
    if (m_catalog) m_catalog->AddRef();
    return S_OK;
  }

  // A new empty template, kept in the document's catalog block from the next save on.
  STDMETHODIMP CreateCatalogTemplate(ICatalogTemplate** ppTemplate) override {
    if (!ppTemplate) return E_POINTER;
    *ppTemplate = nullptr;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != eLoaded) return E_UNEXPECTED;
    CComPtr<ICatTmplBuilder> builder;
    CComPtr<ICatalogTemplate> made;
    HRESULT hr = NewBuilder(builder);
    if (SUCCEEDED(hr)) hr = builder->CreateNewTmpl(nullptr, &made);
    return Keep(hr, made, ppTemplate);
  }

  STDMETHODIMP GetFullPath(BSTR* pFullPath) override {
    if (!pFullPath) return E_POINTER;
    *pFullPath = nullptr;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != eLoaded) return E_UNEXPECTED;
    *pFullPath = SysAllocStringLen(m_path.data(), static_cast<UINT>(m_path.size()));
    return *pFullPath ? S_OK : E_OUTOFMEMORY;
  }

  // A copy of the document with this description written to another file; the object goes on
  // describing the document it was loaded from.
  STDMETHODIMP SaveAs(BSTR FullPath, _RESULT* pRes) override {
    if (!pRes) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const std::u16string target = Text(FullPath);
    *pRes = target.empty() ? RESULT_INVALIDARG : SaveTo(target, u"", true);
    return S_OK;
  }

  // --- IKorDdl2 ---

  // A new description for Url holding that of the document or attribute template TemplUrl; the
  // first save writes Url as a copy of TemplUrl's document with it.
  STDMETHODIMP CreateFromTemplate(BSTR Url, BSTR TemplUrl, _RESULT* pRez) override {
    if (!pRez) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const std::u16string source = Text(TemplUrl);
    CExlDescription desc;
    const _RESULT read = source.empty() ? RESULT_INVALIDARG : LoadResult(ReadDocumentDescription(source, u"", desc));
    *pRez = read != RESULT_SUCCEEDED ? read : StartNew(Text(Url), std::move(desc), source);
    return S_OK;
  }

  // Every save mode writes the whole description.
  STDMETHODIMP Save(int, _RESULT* pRes) override { return Save(pRes); }

  // --- IKorDdlCatExt ---

  STDMETHODIMP CreateCatalogTemplate(ICatalogTemplate* pSrcTemplate, ICatalogTemplate** ppTemplate) override {
    if (!ppTemplate) return E_POINTER;
    *ppTemplate = nullptr;
    if (!pSrcTemplate) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != eLoaded) return E_UNEXPECTED;
    std::u16string text;
    HRESULT hr = TemplateText(pSrcTemplate, text);
    CComPtr<ICatTmplBuilder> builder;
    CComPtr<ICatalogTemplate> made;
    if (SUCCEEDED(hr)) hr = NewBuilder(builder);
    CComBSTR body(static_cast<int>(text.size()), text.c_str());
    if (SUCCEEDED(hr)) hr = builder->BuildCatTmpl(body, nullptr, &made);
    return Keep(hr, made, ppTemplate);
  }

  // Removes the catalog template and the document's catalog blocks.
  STDMETHODIMP DeleteCatalogTemplate() override {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != eLoaded) return E_UNEXPECTED;
    m_catalog.Release();
    std::lock_guard<std::mutex> state(m_state->lock);
    if (TExlDocument* doc = m_state->desc.Find(u"")) {
      std::vector<TBlockView> views = VisibleBlocks(*doc);
      while (TBlockView* block = CatalogBlock(views)) {
        const TExlBlock* gone = block->block;
        std::erase_if(doc->m_blocks, [gone](const TExlBlock& b) { return &b == gone; });
        views = VisibleBlocks(*doc);
      }
    }
    return S_OK;
  }

  // --- IKorDdlVariant ---

  // A storage reference (CKorDocStorage::GetStgRef): the united path of a document, or of one in
  // a folder of its root's archive, or a legacy compound storage (read only).
  STDMETHODIMP Load(VARIANT Source, _RESULT* pRes) override {
    if (!pRes) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != eEmpty) {
      *pRes = RESULT_ALREADY_LOADED;
      return S_OK;
    }
    try {
      if (Source.vt == VT_BSTR && Source.bstrVal && *Source.bstrVal) {
        CKorDocStorage place(Source.bstrVal);
        CExlDescription desc;
        const EExlReadResult read = ReadDocumentDescription(place.GetFilePath(), place.GetInternalPath(), desc);
        *pRes = Bind(LoadResult(read), place.GetFilePath(), place.GetInternalPath(), std::move(desc));
        return S_OK;
      }
      if (Source.vt == VT_UNKNOWN && Source.punkVal) {
        CComQIPtr<IStorage> compound(Source.punkVal);
        if (compound) {
          CKorDocStorage storage(compound.p);
          CExlDescription desc;
          const _RESULT read = LoadResult(ReadStoredDescription(storage, desc));
          *pRes = Bind(read, storage.GetFilePath(), u"", std::move(desc));
          if (*pRes == RESULT_SUCCEEDED) m_readOnly = true;
          return S_OK;
        }
      }
    } catch (...) {
      *pRes = Bind(RESULT_FAILED, u"", u"", CExlDescription());
      return S_OK;
    }
    *pRes = RESULT_INVALIDARG;
    return S_OK;
  }

  // Saves into the place the description came from (Target empty or that place) or, with
  // AlterPath, as a copy to that file.
  STDMETHODIMP Save(int, VARIANT Target, BSTR AlterPath, _RESULT* pRes) override {
    if (!pRes) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const std::u16string alter = Text(AlterPath);
    if (!alter.empty()) {
      *pRes = SaveTo(alter, u"", true);
      return S_OK;
    }
    if (Target.vt == VT_BSTR && Target.bstrVal && *Target.bstrVal) {
      CKorDocStorage place(Target.bstrVal);
      if (place.GetFilePath() != m_path || place.GetInternalPath() != m_internal) {
        *pRes = RESULT_INVALIDARG;
        return S_OK;
      }
    } else if (Target.vt != VT_EMPTY && Target.vt != VT_ERROR && Target.vt != VT_NULL) {
      *pRes = RESULT_INVALIDARG;
      return S_OK;
    }
    *pRes = SaveTo(m_path, m_internal, false);
    return S_OK;
  }

 private:
  enum EStatus { eEmpty, eLoaded, eFailed };

  template <class I, class New>
  HRESULT Section(I** out, New make) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_status != eLoaded) return E_UNEXPECTED;
    return make(out);
  }

  // Takes the loaded description, or marks the object failed.
  _RESULT Bind(_RESULT result, const std::u16string& path, const std::u16string& internal, CExlDescription&& desc) {
    if (result != RESULT_SUCCEEDED) {
      m_status = eFailed;
      return result;
    }
    m_path = path;
    m_internal = internal;
    {
      std::lock_guard<std::mutex> state(m_state->lock);
      m_state->desc = std::move(desc);
    }
    m_status = eLoaded;
    return RESULT_SUCCEEDED;
  }

  // A description not yet saved for path; the first save starts from the document copyFrom.
  _RESULT StartNew(const std::u16string& path, CExlDescription desc, const std::u16string& copyFrom) {
    if (path.empty()) return RESULT_INVALIDARG;
    if (m_status != eEmpty) return RESULT_ALREADY_LOADED;
    // A new document never replaces one that is there.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
        ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeLow || data.nFileSizeHigh))
      return RESULT_FAILED;
    const _RESULT result = Bind(RESULT_SUCCEEDED, path, u"", std::move(desc));
    m_fresh = true;
    m_copyFrom = copyFrom;
    return result;
  }

  _RESULT SaveTo(const std::u16string& path, const std::u16string& internal, bool asCopy) {
    if (m_status != eLoaded) return RESULT_FAILED;
    if (!asCopy && m_readOnly) return RESULT_FAILED;
    if (m_catalog) {
      std::u16string text;
      if (FAILED(TemplateText(m_catalog, text))) return RESULT_FAILED;
      PutCatalogText(text);
    }
    CExlDescription desc;
    {
      std::lock_guard<std::mutex> state(m_state->lock);
      desc = m_state->desc;
    }
    bool written;
    if (asCopy)
      written = m_fresh ? WriteDocumentCopy(m_copyFrom, u"", path, desc) : WriteDocumentCopy(m_path, m_internal, path, desc);
    else if (m_fresh)
      written = WriteDocumentCopy(m_copyFrom, u"", path, desc);
    else
      written = WriteDescription(path, internal, desc);
    if (!written) return RESULT_FAILED;
    if (!asCopy) {
      m_fresh = false;
      m_copyFrom.clear();
    }
    return RESULT_SUCCEEDED;
  }

  void PutCatalogText(const std::u16string& text) {
    std::lock_guard<std::mutex> state(m_state->lock);
    TExlDocument& doc = m_state->desc.Get(u"");
    std::vector<TBlockView> views = VisibleBlocks(doc);
    TExlBlock* block = nullptr;
    if (TBlockView* found = CatalogBlock(views)) {
      block = found->block;
    } else {
      doc.m_blocks.emplace_back();
      block = &doc.m_blocks.back();
      block->m_id = TDataBlkId(0, kCatalogBlockKind);
    }
    block->m_hasBody = true;
    block->m_body = text;
  }

  HRESULT Keep(HRESULT hr, ICatalogTemplate* made, ICatalogTemplate** out) {
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    m_catalog = made;
    *out = made;
    made->AddRef();
    return S_OK;
  }

  // Back to a new object; sections handed out before answer E_UNEXPECTED from now on.
  void Reset() {
    {
      std::lock_guard<std::mutex> state(m_state->lock);
      m_state->open = false;
    }
    m_state = std::make_shared<TDescriptionState>();
    m_status = eEmpty;
    m_path.clear();
    m_internal.clear();
    m_readOnly = false;
    m_fresh = false;
    m_copyFrom.clear();
    m_catalog.Release();
  }

  std::recursive_mutex m_lock;
  EStatus m_status = eEmpty;
  TStateRef m_state = std::make_shared<TDescriptionState>();
  std::u16string m_path;
  std::u16string m_internal;
  bool m_readOnly = false;   // read from a legacy compound storage
  bool m_fresh = false;      // made by Create or CreateFromTemplate and not saved yet
  std::u16string m_copyFrom;
  CComPtr<ICatalogTemplate> m_catalog;
};

HRESULT CreateKorDdl(void* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return CComCreator<CComObject<CKorDdl>>::CreateInstance(nullptr, riid, ppv);
}

}  // namespace

}  // namespace kor::vaultobjects

bool RegisterDescriptionClasses() {
  static const bool registered =
      kor::RegisterComClass(
          KORDM::CLSID_KorDdl,
          [](REFIID riid, void** ppv) {
            return CComCreator<CComObject<CComClassFactory>>::CreateInstance(
                reinterpret_cast<void*>(&kor::vaultobjects::CreateKorDdl), riid, ppv);
          },
          u"KorDm.KorDdl") &&
      kor::vaultobjects::RegisterDescriptionPartClasses();
  return registered;
}
