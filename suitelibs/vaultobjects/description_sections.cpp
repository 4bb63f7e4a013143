// The sections of a description (attributes, data blocks, servers, sub-documents, translation
// tables) and their elements. Every call locks the shared state, finds its part of the
// description by key and works on it there.

#include <set>

#include "platform/com/atl_object.h"
#include "platform/com/atl_ptr.h"
#include "platform/com/task_memory.h"
#include "suitelibs/vaultobjects/attribute_text.h"
#include "suitelibs/vaultobjects/description_objects.h"

namespace kor::vaultobjects {

namespace {

using namespace KORDM;

constexpr const char16_t* kDefaultTemplateRef = u"Kor_V_DEFAULT_TEMPLATE";

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

HRESULT PutText(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Makes an object of class T, lets init set it up and hands out its interface I.
template <class T, class I, class Init>
HRESULT Make(I** out, Init init) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComObject<T>* object = nullptr;
  const HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  init(*object);
  return object->QueryInterface(KOR_UUIDOF(I), reinterpret_cast<void**>(out));
}

// Holds the state's lock for a call; Open() is false once the description was closed.
class CStateLock {
 public:
  explicit CStateLock(const TStateRef& state) : m_state(*state), m_hold(state->lock) {}
  bool Open() const { return m_state.open; }
  CExlDescription& Desc() { return m_state.desc; }

 private:
  TDescriptionState& m_state;
  std::lock_guard<std::mutex> m_hold;
};

// The group of subId; the document's own group is made when create is set, a sub-document's never.
TExlDocument* Group(CExlDescription& desc, const std::u16string& subId, bool create) {
  TExlDocument* doc = desc.Find(subId);
  if (!doc && create && subId.empty()) doc = &desc.Get(subId);
  return doc;
}

CExlAttrList* Attrs(CExlDescription& desc, const TAttrPlace& place, bool create) {
  TExlDocument* doc = Group(desc, place.subId, create);
  if (!doc) return nullptr;
  if (!place.ofServer) return &doc->m_attrs;
  TExlServer* server = doc->FindServer(place.server);
  return server ? &server->m_attrs : nullptr;
}

// An index argument against a count: false for one below 0 or at count and above.
bool InRange(LONG index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// --- Attributes ----------------------------------------------------------------------------------

class CAttributeObj : public CComObjectRootEx<CComMultiThreadModel>, public IAttributeObj {
 public:
  KOR_COM_INTERFACES(CAttributeObj, IAttributeObj)

  STDMETHODIMP GetData(BSTR User, BSTR* pValue, _ATTR_TYPES* pType, BSTR* pOwner, _DM_ACCESS_MODE* pAccess,
                       _RESULT* pResult) override {
    if (!pValue || !pType || !pOwner || !pAccess || !pResult) return E_POINTER;
    *pValue = nullptr;
    *pType = ATTR_TYPE_NOT_CORRECT;
    *pOwner = nullptr;
    *pAccess = ACCESS_MODE_NO;
    *pResult = RESULT_FAILED;
    TExlAttr attr;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      const CExlAttrList* list = Attrs(hold.Desc(), m_place, false);
      const TExlAttr* found = list ? list->Find(m_name) : nullptr;
      if (!found) {
        *pResult = RESULT_NOT_FOUND;
        return S_OK;
      }
      attr = *found;
    }
    if (!MayRead(Text(User), attr.m_section, attr.m_access)) {
      *pResult = RESULT_NO_ACCESS;
      return S_OK;
    }
    std::u16string value;
    ValueToText(attr.m_value, value, *pType);
    if (FAILED(PutText(value, pValue)) || FAILED(PutText(attr.m_section, pOwner))) {
      SysFreeString(*pValue);
      *pValue = nullptr;
      return E_OUTOFMEMORY;
    }
    *pAccess = static_cast<_DM_ACCESS_MODE>(attr.m_access);
    *pResult = RESULT_SUCCEEDED;
    return S_OK;
  }

  STDMETHODIMP GetId(BSTR* pId) override {
    if (!pId) return E_POINTER;
    return PutText(m_name, pId);
  }

  TStateRef m_state;
  TAttrPlace m_place;
  std::u16string m_name;
};

HRESULT NewAttributeObj(const TStateRef& state, const TAttrPlace& place, const std::u16string& name,
                        IAttributeObj** out) {
  return Make<CAttributeObj>(out, [&](CAttributeObj& o) {
    o.m_state = state;
    o.m_place = place;
    o.m_name = name;
  });
}

class CAttributeSection : public CComObjectRootEx<CComMultiThreadModel>, public IAttributeSection {
 public:
  KOR_COM_INTERFACES(CAttributeSection, IAttributeSection)

  STDMETHODIMP GetNumber(LONG* pNumber) override {
    if (!pNumber) return E_POINTER;
    *pNumber = 0;
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    if (const CExlAttrList* list = Attrs(hold.Desc(), m_place, false))
      *pNumber = static_cast<LONG>(list->Items().size());
    return S_OK;
  }

  STDMETHODIMP GetElemByIndx(LONG Indx, IAttributeObj** ppAttribute) override {
    if (!ppAttribute) return E_POINTER;
    *ppAttribute = nullptr;
    std::u16string name;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      const CExlAttrList* list = Attrs(hold.Desc(), m_place, false);
      if (!list || !InRange(Indx, list->Items().size())) return E_INVALIDARG;
      name = list->Items()[Indx].m_name;
    }
    return NewAttributeObj(m_state, m_place, name, ppAttribute);
  }

  STDMETHODIMP GetElemById(BSTR Id, IAttributeObj** ppAttribute) override {
    if (!ppAttribute) return E_POINTER;
    *ppAttribute = nullptr;
    const std::u16string name = Text(Id);
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      const CExlAttrList* list = Attrs(hold.Desc(), m_place, false);
      if (!list || !list->Find(name)) return S_FALSE;
    }
    return NewAttributeObj(m_state, m_place, name, ppAttribute);
  }

  STDMETHODIMP RemoveElemById(BSTR Id) override {
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    CExlAttrList* list = Attrs(hold.Desc(), m_place, false);
    return list && list->Remove(Text(Id)) ? S_OK : S_FALSE;
  }

  STDMETHODIMP AddElem(BSTR Id, BSTR Val, _ATTR_TYPES Type, BSTR User, _DM_ACCESS_MODE Mode,
                       IAttributeObj** ppElem) override {
    if (!ppElem) return E_POINTER;
    *ppElem = nullptr;
    const std::u16string name = Text(Id);
    TExlAttr attr;
    attr.m_name = name;
    attr.m_section = Text(User);
    attr.m_access = Mode;
    if (name.empty() || Mode < ACCESS_MODE_READ || Mode > ACCESS_MODE_NO ||
        !ValueFromText(name, Text(Val), Type, attr.m_value))
      return E_INVALIDARG;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      CExlAttrList* list = Attrs(hold.Desc(), m_place, true);
      if (!list) return E_FAIL;
      list->Put(attr);
    }
    return NewAttributeObj(m_state, m_place, name, ppElem);
  }

  TStateRef m_state;
  TAttrPlace m_place;
};

// --- Data blocks ---------------------------------------------------------------------------------

class CDataBlock : public CComObjectRootEx<CComMultiThreadModel>, public IDataBlock, public IDataBlockEx {
 public:
  KOR_COM_INTERFACES(CDataBlock, IDataBlock, IDataBlockEx)

  STDMETHODIMP GetData(BSTR* pData, _RESULT* pResult) override {
    if (!pData || !pResult) return E_POINTER;
    *pResult = RESULT_FAILED;
    const HRESULT hr = GetData(pData);
    if (SUCCEEDED(hr)) *pResult = hr == S_OK ? RESULT_SUCCEEDED : RESULT_NOT_FOUND;
    return SUCCEEDED(hr) ? S_OK : hr;
  }

  STDMETHODIMP GetId(BSTR* pId) override {
    if (!pId) return E_POINTER;
    return PutText(m_id, pId);
  }

  STDMETHODIMP GetData(BSTR* pData) override {
    if (!pData) return E_POINTER;
    *pData = nullptr;
    std::u16string data;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      const TBlockView* view = Find(hold.Desc());
      if (!view) return S_FALSE;
      data = view->data;
    }
    return PutText(data, pData);
  }

  STDMETHODIMP GetType(_DATA_BLOCK_TYPE* pType) override {
    if (!pType) return E_POINTER;
    *pType = DATA_BLOCK_TYPE_TEXT;
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    const TBlockView* view = Find(hold.Desc());
    if (!view) return S_FALSE;
    if (view->block->m_id.m_storageKind == 1) *pType = DATA_BLOCK_TYPE_BINARY;
    return S_OK;
  }

  STDMETHODIMP GetSubType(BSTR* pSubType) override {
    if (!pSubType) return E_POINTER;
    *pSubType = nullptr;
    std::u16string kind;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      const TBlockView* view = Find(hold.Desc());
      if (!view) return S_FALSE;
      kind = view->block->m_id.m_blkType.empty() ? view->id : view->block->m_id.m_blkType;
    }
    return PutText(kind, pSubType);
  }

  STDMETHODIMP ReplaceData(BSTR bstrData) override {
    std::u16string data = Text(bstrData);
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    const TBlockView* view = Find(hold.Desc());
    if (!view) return E_FAIL;
    if (view->block->m_id.m_storageKind == 1 && data != kDefaultTemplateRef && !SanitizeStreamName(data))
      return E_INVALIDARG;
    view->block->m_body = data;
    return S_OK;
  }

  TStateRef m_state;
  std::u16string m_subId;
  std::u16string m_id;

 private:
  const TBlockView* Find(CExlDescription& desc) {
    TExlDocument* doc = desc.Find(m_subId);
    if (!doc) return nullptr;
    m_views = VisibleBlocks(*doc);
    for (const TBlockView& view : m_views)
      if (view.id == m_id) return &view;
    return nullptr;
  }
  std::vector<TBlockView> m_views;
};

HRESULT NewDataBlock(const TStateRef& state, const std::u16string& subId, const std::u16string& id, IDataBlock** out) {
  return Make<CDataBlock>(out, [&](CDataBlock& o) {
    o.m_state = state;
    o.m_subId = subId;
    o.m_id = id;
  });
}

class CDataBlockSection : public CComObjectRootEx<CComMultiThreadModel>, public IDataBlockSection {
 public:
  KOR_COM_INTERFACES(CDataBlockSection, IDataBlockSection)

  STDMETHODIMP GetNumber(LONG* pNumber) override {
    if (!pNumber) return E_POINTER;
    *pNumber = 0;
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    if (TExlDocument* doc = hold.Desc().Find(m_subId)) *pNumber = static_cast<LONG>(VisibleBlocks(*doc).size());
    return S_OK;
  }

  STDMETHODIMP GetElemByIndx(LONG Indx, IDataBlock** ppDataBlock) override {
    if (!ppDataBlock) return E_POINTER;
    *ppDataBlock = nullptr;
    std::u16string id;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      TExlDocument* doc = hold.Desc().Find(m_subId);
      if (!doc) return E_INVALIDARG;
      const std::vector<TBlockView> views = VisibleBlocks(*doc);
      if (!InRange(Indx, views.size())) return E_INVALIDARG;
      id = views[Indx].id;
    }
    return NewDataBlock(m_state, m_subId, id, ppDataBlock);
  }

  STDMETHODIMP GetElemById(BSTR Id, IDataBlock** ppDataBlock) override {
    if (!ppDataBlock) return E_POINTER;
    *ppDataBlock = nullptr;
    const std::u16string id = Text(Id);
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      if (!FindView(hold.Desc(), id)) return S_FALSE;
    }
    return NewDataBlock(m_state, m_subId, id, ppDataBlock);
  }

  STDMETHODIMP RemoveElemById(BSTR Id) override {
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    TExlDocument* doc = hold.Desc().Find(m_subId);
    const TExlBlock* block = FindView(hold.Desc(), Text(Id));
    if (!doc || !block) return S_FALSE;
    std::erase_if(doc->m_blocks, [&](const TExlBlock& b) { return &b == block; });
    return S_OK;
  }

  STDMETHODIMP AddElem4BackwardCompatibility(BSTR Id, _DATA_BLOCK_TYPE Type, BSTR Data, IDataBlock** ppElem) override {
    return AddElem(Id, Type, Id, Data, ppElem);
  }

  STDMETHODIMP AddElem(BSTR Id, _DATA_BLOCK_TYPE Type, BSTR SubType, BSTR Data, IDataBlock** ppElem) override {
    if (!ppElem) return E_POINTER;
    *ppElem = nullptr;
    // Ids and stream names are taken as code sets them.
    std::u16string id = Text(Id), data = Text(Data);
    const std::u16string kind = Text(SubType);
    if (!SanitizeStreamName(id) || (Type != DATA_BLOCK_TYPE_TEXT && Type != DATA_BLOCK_TYPE_BINARY)) return E_INVALIDARG;
    if (Type == DATA_BLOCK_TYPE_BINARY && data != kDefaultTemplateRef && !SanitizeStreamName(data)) return E_INVALIDARG;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      TExlDocument* doc = Group(hold.Desc(), m_subId, true);
      if (!doc) return E_FAIL;
      TExlBlock* block = FindView(hold.Desc(), id);
      if (!block) {
        doc->m_blocks.emplace_back();
        block = &doc->m_blocks.back();
      }
      block->m_id = TDataBlkId(Type == DATA_BLOCK_TYPE_BINARY ? 1 : 0, id, kind == id ? std::u16string() : kind);
      block->m_hasBody = true;
      block->m_body = data;
    }
    return NewDataBlock(m_state, m_subId, id, ppElem);
  }

  TStateRef m_state;
  std::u16string m_subId;

 private:
  TExlBlock* FindView(CExlDescription& desc, const std::u16string& id) {
    TExlDocument* doc = desc.Find(m_subId);
    if (!doc) return nullptr;
    for (const TBlockView& view : VisibleBlocks(*doc))
      if (view.id == id) return view.block;
    return nullptr;
  }
};

// --- Servers -------------------------------------------------------------------------------------

class CServer : public CComObjectRootEx<CComMultiThreadModel>, public IServer {
 public:
  KOR_COM_INTERFACES(CServer, IServer)

  STDMETHODIMP ObtainAttributeSection(IAttributeSection** ppSection) override {
    return NewAttributeSection(m_state, TAttrPlace{m_subId, true, m_name}, ppSection);
  }
  STDMETHODIMP GetId(BSTR* pId) override {
    if (!pId) return E_POINTER;
    return PutText(m_name, pId);
  }

  TStateRef m_state;
  std::u16string m_subId;
  std::u16string m_name;
};

HRESULT NewServer(const TStateRef& state, const std::u16string& subId, const std::u16string& name, IServer** out) {
  return Make<CServer>(out, [&](CServer& o) {
    o.m_state = state;
    o.m_subId = subId;
    o.m_name = name;
  });
}

class CServerSection : public CComObjectRootEx<CComMultiThreadModel>, public IServerSection {
 public:
  KOR_COM_INTERFACES(CServerSection, IServerSection)

  STDMETHODIMP GetNumber(LONG* pNumber) override {
    if (!pNumber) return E_POINTER;
    *pNumber = 0;
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    if (TExlDocument* doc = hold.Desc().Find(m_subId)) *pNumber = static_cast<LONG>(doc->m_servers.size());
    return S_OK;
  }

  STDMETHODIMP GetElemByIndx(LONG Indx, IServer** ppServer) override {
    if (!ppServer) return E_POINTER;
    *ppServer = nullptr;
    std::u16string name;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      TExlDocument* doc = hold.Desc().Find(m_subId);
      if (!doc || !InRange(Indx, doc->m_servers.size())) return E_INVALIDARG;
      name = doc->m_servers[Indx].m_name;
    }
    return NewServer(m_state, m_subId, name, ppServer);
  }

  STDMETHODIMP GetElemById(BSTR Id, IServer** ppServer) override {
    if (!ppServer) return E_POINTER;
    *ppServer = nullptr;
    const std::u16string name = Text(Id);
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      TExlDocument* doc = hold.Desc().Find(m_subId);
      if (!doc || !doc->FindServer(name)) return S_FALSE;
    }
    return NewServer(m_state, m_subId, name, ppServer);
  }

  STDMETHODIMP RemoveElemById(BSTR Id) override {
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    TExlDocument* doc = hold.Desc().Find(m_subId);
    const std::u16string name = Text(Id);
    if (!doc || !std::erase_if(doc->m_servers, [&](const TExlServer& s) { return s.m_name == name; })) return S_FALSE;
    return S_OK;
  }

  STDMETHODIMP AddElem(BSTR Id, IServer** ppServer) override {
    if (!ppServer) return E_POINTER;
    *ppServer = nullptr;
    const std::u16string name = Text(Id);
    if (name.empty()) return E_INVALIDARG;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      TExlDocument* doc = Group(hold.Desc(), m_subId, true);
      if (!doc) return E_FAIL;
      if (!doc->FindServer(name)) {
        doc->m_servers.emplace_back();
        doc->m_servers.back().m_name = name;
        doc->m_servers.back().m_listed = true;
      }
    }
    return NewServer(m_state, m_subId, name, ppServer);
  }

  TStateRef m_state;
  std::u16string m_subId;
};

// --- Sub-documents -------------------------------------------------------------------------------

class CSubDoc : public CComObjectRootEx<CComMultiThreadModel>, public ISubDoc {
 public:
  KOR_COM_INTERFACES(CSubDoc, ISubDoc)

  STDMETHODIMP ObtainAttributeSection(IAttributeSection** ppSection) override {
    return NewAttributeSection(m_state, TAttrPlace{m_subId, false, u""}, ppSection);
  }
  STDMETHODIMP ObtainDataBlockSection(IDataBlockSection** ppSection) override {
    return NewDataBlockSection(m_state, m_subId, ppSection);
  }
  STDMETHODIMP ObtainServerSection(IServerSection** ppSection) override {
    return NewServerSection(m_state, m_subId, ppSection);
  }
  STDMETHODIMP GetId(BSTR* pId) override {
    if (!pId) return E_POINTER;
    return PutText(m_subId, pId);
  }

  TStateRef m_state;
  std::u16string m_subId;
};

HRESULT NewSubDoc(const TStateRef& state, const std::u16string& subId, ISubDoc** out) {
  return Make<CSubDoc>(out, [&](CSubDoc& o) {
    o.m_state = state;
    o.m_subId = subId;
  });
}

std::vector<std::u16string> SubIds(const CExlDescription& desc) {
  std::vector<std::u16string> ids;
  for (const TExlDocument& doc : desc.Documents())
    if (!doc.m_subId.empty()) ids.push_back(doc.m_subId);
  return ids;
}

class CSubDocSection : public CComObjectRootEx<CComMultiThreadModel>, public ISubDocSection {
 public:
  KOR_COM_INTERFACES(CSubDocSection, ISubDocSection)

  STDMETHODIMP GetNumber(LONG* pNumber) override {
    if (!pNumber) return E_POINTER;
    *pNumber = 0;
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    *pNumber = static_cast<LONG>(SubIds(hold.Desc()).size());
    return S_OK;
  }

  STDMETHODIMP GetElemByIndx(LONG Indx, ISubDoc** ppSubDoc) override {
    if (!ppSubDoc) return E_POINTER;
    *ppSubDoc = nullptr;
    std::u16string id;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      const std::vector<std::u16string> ids = SubIds(hold.Desc());
      if (!InRange(Indx, ids.size())) return E_INVALIDARG;
      id = ids[Indx];
    }
    return NewSubDoc(m_state, id, ppSubDoc);
  }

  STDMETHODIMP GetElemById(BSTR Id, ISubDoc** ppSubDoc) override {
    if (!ppSubDoc) return E_POINTER;
    *ppSubDoc = nullptr;
    const std::u16string id = Text(Id);
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      if (id.empty() || !hold.Desc().Find(id)) return S_FALSE;
    }
    return NewSubDoc(m_state, id, ppSubDoc);
  }

  STDMETHODIMP RemoveElemById(BSTR Id) override {
    const std::u16string id = Text(Id);
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    return !id.empty() && hold.Desc().Erase(id) ? S_OK : S_FALSE;
  }

  STDMETHODIMP AddElem(BSTR Id, ISubDoc** ppElem) override {
    if (!ppElem) return E_POINTER;
    *ppElem = nullptr;
    const std::u16string id = Text(Id);
    if (id.empty()) return E_INVALIDARG;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      hold.Desc().Get(id);
    }
    return NewSubDoc(m_state, id, ppElem);
  }

  TStateRef m_state;
};

// --- Translation tables --------------------------------------------------------------------------

class CTrnTable : public CComObjectRootEx<CComMultiThreadModel>, public ITrnTable, public ITrnTable1 {
 public:
  KOR_COM_INTERFACES(CTrnTable, ITrnTable, ITrnTable1)

  STDMETHODIMP GetId(BSTR* pId) override {
    if (!pId) return E_POINTER;
    return PutText(m_id, pId);
  }

  STDMETHODIMP AddElem(BSTR Persist, BSTR Uuid) override { return AddElemWithType(Persist, Uuid, 1); }

  STDMETHODIMP RemoveElem(BSTR Persist) override {
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    TExlTrnTable* table = Find(hold.Desc());
    return table && table->Remove(Text(Persist)) ? S_OK : S_FALSE;
  }

  STDMETHODIMP GetNumber(LONG* pNumber) override {
    if (!pNumber) return E_POINTER;
    *pNumber = 0;
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    if (const TExlTrnTable* table = Find(hold.Desc())) *pNumber = static_cast<LONG>(table->m_entries.size());
    return S_OK;
  }

  STDMETHODIMP GetElemByIndx(LONG Indx, BSTR* pPersist, BSTR* pUUID) override {
    char isId = 0;
    return GetElemByIndxWithType(Indx, pPersist, pUUID, &isId);
  }

  STDMETHODIMP AddElemWithType(BSTR Persist, BSTR Uuid, char IsUuid) override {
    const TExlTrnEntry entry{Text(Persist), Text(Uuid), IsUuid != 0};
    if (entry.m_key.empty()) return E_INVALIDARG;
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    TExlTrnTable* table = Find(hold.Desc());
    if (!table) return E_FAIL;
    table->Put(entry);
    return S_OK;
  }

  STDMETHODIMP GetElemByIndxWithType(LONG Indx, BSTR* pPersist, BSTR* pUUID, char* pIsUuid) override {
    if (!pPersist || !pUUID || !pIsUuid) return E_POINTER;
    *pPersist = nullptr;
    *pUUID = nullptr;
    *pIsUuid = 0;
    TExlTrnEntry entry;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      const TExlTrnTable* table = Find(hold.Desc());
      if (!table || !InRange(Indx, table->m_entries.size())) return E_INVALIDARG;
      entry = table->m_entries[Indx];
    }
    if (FAILED(PutText(entry.m_key, pPersist)) || FAILED(PutText(entry.m_value, pUUID))) {
      SysFreeString(*pPersist);
      *pPersist = nullptr;
      return E_OUTOFMEMORY;
    }
    *pIsUuid = entry.m_isId ? 1 : 0;
    return S_OK;
  }

  TStateRef m_state;
  std::u16string m_id;

 private:
  TExlTrnTable* Find(CExlDescription& desc) {
    TExlDocument* doc = desc.Find(u"");
    return doc ? doc->FindTrnTable(m_id) : nullptr;
  }
};

HRESULT NewTrnTable(const TStateRef& state, const std::u16string& id, ITrnTable** out) {
  return Make<CTrnTable>(out, [&](CTrnTable& o) {
    o.m_state = state;
    o.m_id = id;
  });
}

class CTrnTableSection : public CComObjectRootEx<CComMultiThreadModel>, public ITrnTableSection {
 public:
  KOR_COM_INTERFACES(CTrnTableSection, ITrnTableSection)

  STDMETHODIMP GetNumber(LONG* pNumber) override {
    if (!pNumber) return E_POINTER;
    *pNumber = 0;
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    if (TExlDocument* doc = hold.Desc().Find(u"")) *pNumber = static_cast<LONG>(doc->m_trnTables.size());
    return S_OK;
  }

  STDMETHODIMP GetElemByIndx(LONG Indx, ITrnTable** ppTrnTable) override {
    if (!ppTrnTable) return E_POINTER;
    *ppTrnTable = nullptr;
    std::u16string id;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      TExlDocument* doc = hold.Desc().Find(u"");
      if (!doc || !InRange(Indx, doc->m_trnTables.size())) return E_INVALIDARG;
      id = doc->m_trnTables[Indx].m_id;
    }
    return NewTrnTable(m_state, id, ppTrnTable);
  }

  STDMETHODIMP GetElemById(BSTR Id, ITrnTable** ppTrnTable) override {
    if (!ppTrnTable) return E_POINTER;
    *ppTrnTable = nullptr;
    const std::u16string id = Text(Id);
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      TExlDocument* doc = hold.Desc().Find(u"");
      if (!doc || !doc->FindTrnTable(id)) return S_FALSE;
    }
    return NewTrnTable(m_state, id, ppTrnTable);
  }

  STDMETHODIMP RemoveElemById(BSTR Id) override {
    const std::u16string id = Text(Id);
    CStateLock hold(m_state);
    if (!hold.Open()) return E_UNEXPECTED;
    TExlDocument* doc = hold.Desc().Find(u"");
    if (!doc || !std::erase_if(doc->m_trnTables, [&](const TExlTrnTable& t) { return t.m_id == id; })) return S_FALSE;
    return S_OK;
  }

  STDMETHODIMP AddElem(BSTR Id, ITrnTable** ppTrnTable) override {
    if (!ppTrnTable) return E_POINTER;
    *ppTrnTable = nullptr;
    const std::u16string id = Text(Id);
    if (id.empty()) return E_INVALIDARG;
    {
      CStateLock hold(m_state);
      if (!hold.Open()) return E_UNEXPECTED;
      TExlDocument& doc = hold.Desc().Get(u"");
      if (!doc.FindTrnTable(id)) {
        doc.m_trnTables.emplace_back();
        doc.m_trnTables.back().m_id = id;
      }
    }
    return NewTrnTable(m_state, id, ppTrnTable);
  }

  TStateRef m_state;
};

// --- Class table ---------------------------------------------------------------------------------

// A description of its own for an object made by class id, holding the one element it stands for.
TStateRef PrivateState() { return std::make_shared<TDescriptionState>(); }

template <class I, class New>
HRESULT CreateStandalone(void* outer, REFIID riid, void** ppv, New make) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  CComPtr<I> object;
  const HRESULT hr = make(&object);
  if (FAILED(hr)) return hr;
  return object->QueryInterface(riid, ppv);
}

HRESULT CreateAttributeSection(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<IAttributeSection>(
      outer, riid, ppv, [](IAttributeSection** out) { return NewAttributeSection(PrivateState(), TAttrPlace{}, out); });
}
HRESULT CreateSubDocSection(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<ISubDocSection>(outer, riid, ppv,
                                          [](ISubDocSection** out) { return NewSubDocSection(PrivateState(), out); });
}
HRESULT CreateServerSection(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<IServerSection>(
      outer, riid, ppv, [](IServerSection** out) { return NewServerSection(PrivateState(), u"", out); });
}
HRESULT CreateTrnTableSection(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<ITrnTableSection>(
      outer, riid, ppv, [](ITrnTableSection** out) { return NewTrnTableSection(PrivateState(), out); });
}
HRESULT CreateDataBlockSection(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<IDataBlockSection>(
      outer, riid, ppv, [](IDataBlockSection** out) { return NewDataBlockSection(PrivateState(), u"", out); });
}
HRESULT CreateAttributeObj(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<IAttributeObj>(outer, riid, ppv, [](IAttributeObj** out) {
    TStateRef state = PrivateState();
    state->desc.Get(u"").m_attrs.Put(TExlAttr{});
    return NewAttributeObj(state, TAttrPlace{}, u"", out);
  });
}
HRESULT CreateTrnTable(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<ITrnTable>(outer, riid, ppv, [](ITrnTable** out) {
    TStateRef state = PrivateState();
    state->desc.Get(u"").m_trnTables.emplace_back();
    return NewTrnTable(state, u"", out);
  });
}
HRESULT CreateSubDoc(void* outer, REFIID riid, void** ppv) {
  // The element's parts are those of its own description's document.
  return CreateStandalone<ISubDoc>(outer, riid, ppv, [](ISubDoc** out) { return NewSubDoc(PrivateState(), u"", out); });
}
HRESULT CreateServer(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<IServer>(outer, riid, ppv, [](IServer** out) {
    TStateRef state = PrivateState();
    state->desc.Get(u"").m_servers.emplace_back();
    return NewServer(state, u"", u"", out);
  });
}
HRESULT CreateDataBlock(void* outer, REFIID riid, void** ppv) {
  return CreateStandalone<IDataBlock>(outer, riid, ppv, [](IDataBlock** out) {
    TStateRef state = PrivateState();
    TExlBlock block;
    block.m_id = TDataBlkId(0, u"DataBlock");
    block.m_hasBody = true;
    state->desc.Get(u"").m_blocks.push_back(block);
    return NewDataBlock(state, u"", u"DataBlock", out);
  });
}

bool Register(REFCLSID clsid, _ATL_CREATORFUNC* create, const char16_t* progId) {
  return kor::RegisterComClass(
      clsid,
      [create](REFIID riid, void** ppv) {
        return CComCreator<CComObject<CComClassFactory>>::CreateInstance(reinterpret_cast<void*>(create), riid, ppv);
      },
      progId);
}

}  // namespace

std::vector<TBlockView> VisibleBlocks(TExlDocument& doc) {
  std::vector<TBlockView> views;
  std::set<std::u16string> seen;
  for (TExlBlock& block : doc.m_blocks) {
    if (!block.m_hasBody) continue;
    std::u16string id = block.m_id.m_ownId;
    std::u16string data = block.m_body;
    if (!SanitizeStreamName(id)) continue;
    if (block.m_id.m_storageKind == 1 && data != kDefaultTemplateRef && !SanitizeStreamName(data)) continue;
    if (!seen.insert(id).second) continue;
    views.push_back(TBlockView{&block, std::move(id), std::move(data)});
  }
  return views;
}

HRESULT NewAttributeSection(const TStateRef& state, const TAttrPlace& place, IAttributeSection** section) {
  return Make<CAttributeSection>(section, [&](CAttributeSection& o) {
    o.m_state = state;
    o.m_place = place;
  });
}

HRESULT NewDataBlockSection(const TStateRef& state, const std::u16string& subId, IDataBlockSection** section) {
  return Make<CDataBlockSection>(section, [&](CDataBlockSection& o) {
    o.m_state = state;
    o.m_subId = subId;
  });
}

HRESULT NewServerSection(const TStateRef& state, const std::u16string& subId, IServerSection** section) {
  return Make<CServerSection>(section, [&](CServerSection& o) {
    o.m_state = state;
    o.m_subId = subId;
  });
}

HRESULT NewSubDocSection(const TStateRef& state, ISubDocSection** section) {
  return Make<CSubDocSection>(section, [&](CSubDocSection& o) { o.m_state = state; });
}

HRESULT NewTrnTableSection(const TStateRef& state, ITrnTableSection** section) {
  return Make<CTrnTableSection>(section, [&](CTrnTableSection& o) { o.m_state = state; });
}

bool RegisterDescriptionPartClasses() {
  static const bool registered =
      Register(CLSID_AttributeSection, &CreateAttributeSection, u"KorDm.AttributeSection") &&
      Register(CLSID_SubDocSection, &CreateSubDocSection, u"KorDm.SubDocSection") &&
      Register(CLSID_ServerSection, &CreateServerSection, u"KorDm.ServerSection") &&
      Register(CLSID_TrnTableSection, &CreateTrnTableSection, u"KorDm.TrnTableSection") &&
      Register(CLSID_DataBlockSection, &CreateDataBlockSection, u"KorDm.DataBlockSection") &&
      Register(CLSID_AttributeObj, &CreateAttributeObj, u"KorDm.AttributeObj") &&
      Register(CLSID_DataBlock, &CreateDataBlock, u"KorDm.DataBlock") &&
      Register(CLSID_TrnTable, &CreateTrnTable, u"KorDm.TrnTable") &&
      Register(CLSID_SubDoc, &CreateSubDoc, u"KorDm.SubDoc") &&
      Register(CLSID_Server, &CreateServer, u"KorDm.Server");
  return registered;
}

}  // namespace kor::vaultobjects
