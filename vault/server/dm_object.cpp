#include "vault/server/dm_object.h"

#include <cstdlib>

#include "foundation/config/general_info.h"
#include "foundation/config/registry.h"
#include "foundation/storage/doc_storage.h"
#include "foundation/storage/file_operations.h"
#include "platform/com/com_error.h"
#include "platform/win/dirs.h"
#include "platform/win/files.h"
#include "platform/win/messages.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"
#include "platform/win/windows.h"
#include "vault/interfaces/object_interfaces.h"
#include "vault/server/attr_values.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/object_store.h"
#include "vault/server/pdm_server.h"

namespace {

using namespace KORDM;

constexpr char16_t kDocExtension[] = u".nbr";
constexpr char16_t kSynchro[] = u"CN_SYNCHRO";
constexpr char16_t kSystem[] = u"System";

bool HasSeparator(std::u16string_view path) {
  return path.find_first_of(u"/\\") != std::u16string_view::npos;
}

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// Without a checkpoint folder from the host, working files go to a folder of this process under
// the temporary folder, so two processes never share one.
std::u16string ProcessWorkingFolder() {
  static const std::u16string folder = [] {
    std::string pattern = win::NativePath(win::JoinPath(win::TempDir(), u"kor_work_XXXXXX"));
    if (!mkdtemp(pattern.data())) return win::TempDir();
    return win::ToUtf16(pattern);
  }();
  return folder;
}

std::u16string CheckpointFolder() {
  HWND main = win::GetApplicationMainWindow();
  if (main) {
    char16_t buffer[256] = {};
    static const UINT message = RegisterWindowMessageW(u"WM_GET_CHECKPOINT_DIR");
    SendMessageW(main, message, 0, reinterpret_cast<LPARAM>(buffer));
    buffer[255] = 0;
    if (buffer[0]) return buffer;
  }
  return ProcessWorkingFolder();
}

std::u16string WorkArea() {
  std::u16string area = CKorRegistry::GetWorkDir().GetString();
  // An unset work area is not the root of the file system.
  return area.empty() ? win::WorkDir() : area;
}

int sWorkingFileCounter = 0;

// A new description object of the vault's object store; a store without one raises E_POINTER.
CComPtr<IKorDdl> NewDescription() {
  CComPtr<IKorDdl> description = CKorObjectStore::Create<IKorDdl>(CLSID_KorDdl);
  if (!description) _com_issue_error(E_POINTER);
  return description;
}

_RESULT LoadDescription(IKorDdl* description, const std::u16string& path) {
  _RESULT result = RESULT_FAILED;
  CComBSTR url(static_cast<int>(path.size()), path.c_str());
  const HRESULT hr = description->Load(url, &result);
  if (FAILED(hr)) _com_issue_error(hr);
  return result;
}

// Raises every failure of a call on the store's objects.
void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// The translation table of that id of the section (none: an empty map).
TTrnTable ReadTable(ITrnTableSection* tables, const std::u16string& id) {
  TTrnTable map;
  if (!tables) return map;
  CComPtr<ITrnTable> table;
  CComBSTR name(static_cast<int>(id.size()), id.c_str());
  Check(tables->GetElemById(name, &table));
  CDmServLink::ReadTranslationTable(table, map);
  return map;
}

// The two parts of a key, table id or persistent id split at its first dot; the second is empty
// without a dot.
std::pair<std::u16string, std::u16string> SplitAtDot(const std::u16string& text) {
  const size_t dot = text.find(u'.');
  if (dot == std::u16string::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

std::u16string PinKey(const std::u16string& pinId, const std::u16string& subPin) {
  return subPin.empty() ? pinId : pinId + u"." + subPin;
}

// The stand-alone document a nested document lives in: its parent, or the grandparent when the
// parent is a sub-document.
const CDmObject* NestedRoot(const CDmObject* object) {
  const CDmObject* root = object->mParent ? object->mParent : object;
  if (root->mKind == CDmObject::eSubDocument && root->mParent) root = root->mParent;
  return root;
}

}  // namespace

void CDmObject::SetDefaults() {
  mRefCount = 0;
  mRti = -1;
  mUnits = UNITS_MM;
  mControllingRti = -1;
  mLastSaveStatus = 0;
  mAccessFlags = 0;
}

void CDmObject::Register() {
  CKorPdmServer* server = CKorPdmServer::StInstance();
  auto& table = server->GetDmObjects();
  mRti = static_cast<int32_t>(table.size());
  table.push_back(this);
  UpdatePathIndex();
}

void CDmObject::UpdatePathIndex() {
  if (mRti >= 0) CKorPdmServer::StInstance()->IndexObjectPath(this);
}

void CDmObject::SetRef(const SDmObjectRef& ref) {
  mRef = ref;
  UpdatePathIndex();
}

void CDmObject::SetPath(const std::u16string& path) {
  mRef.mPath = path;
  UpdatePathIndex();
}

CDmObject::CDmObject(const SDmObjectRef& ref) {
  SetDefaults();
  mKind = eStandAlone;
  mLoadState = eLoaded;
  mRef = ref;
  NormalizePath();
  Register();
}

CDmObject::CDmObject(const std::u16string& type, UNITS units, const std::u16string& path, bool temporary,
                     bool keepFile) {
  SetDefaults();
  mKind = eStandAlone;
  mLoadState = eNew;
  mType = type;
  mUnits = units;
  mTemporary = temporary;
  mPass = CKorGeneralInfo().GetFileVer().GetString();
  mRef.mPath = path;
  NormalizePath();
  if (!keepFile && !mRef.mPath.empty()) DeleteFileW(mRef.mPath.c_str());
  Register();
}

CDmObject::CDmObject(CDmObject* parent, const std::u16string& subId) {
  SetDefaults();
  mKind = eSubDocument;
  mLoadState = eLoaded;
  mParent = parent;
  mName = subId;
  mTemporary = true;
  Register();
}

CDmObject::CDmObject(CDmObject* parent, const std::u16string& name, const std::u16string& location,
                     const std::u16string& type, UNITS units) {
  SetDefaults();
  mKind = eNested;
  mLoadState = eLoaded;
  mParent = parent;
  mName = name;
  mType = type;
  mUnits = units;
  if (IsAbsoluteLocation(location)) {
    mRef.mPath = location;
    NormalizePath();
  } else {
    mRef.mPath = u"\\\\" + name + u"\\" + location;
    if (win::PathExtension(mRef.mPath).empty()) mRef.mPath += kDocExtension;
  }
  Register();
}

CDmObject::~CDmObject() {
  CKorPdmServer* server = CKorPdmServer::StInstance();
  server->UnindexObject(this);
  auto& table = server->GetDmObjects();
  if (mRti >= 0 && static_cast<size_t>(mRti) < table.size() && table[mRti] == this) table[mRti] = nullptr;
  for (auto& [name, link] : mLinks) delete link;
  mLinks.clear();
  if (!mWorkingFile.empty()) {
    DeleteFileW(mWorkingFile.c_str());
    CKorDocStorage(mWorkingFile.c_str(), nullptr).DeleteTempFolder();
  }
}

void CDmObject::Release() {
  if (--mRefCount > 0) return;
  mRefCount = 0;
  // A document the client layer still has open outlives its last counted reference.
  if (!CKorPdmServer::StInstance()->IsOpened(mRti)) delete this;
}

std::u16string CDmObject::NormalizedPath(const std::u16string& path, int32_t kind) {
  if (path.empty()) return path;
  std::u16string result = path;
  if (win::PathExtension(result).empty()) result += kDocExtension;
  if (kind == eStandAlone && !HasSeparator(result)) result = win::JoinPath(WorkArea(), result);
  return result;
}

bool CDmObject::NormalizePath() {
  const bool bare = mKind == eStandAlone && !mRef.mPath.empty() && !HasSeparator(mRef.mPath);
  const std::u16string path = NormalizedPath(mRef.mPath, mKind);
  if (path != mRef.mPath) SetPath(path);
  return !bare;
}

CDmObject* CDmObject::Root() {
  CDmObject* object = this;
  while (object->mKind != eStandAlone && object->mParent) object = object->mParent;
  return object;
}

const std::u16string& CDmObject::GetWorkingFile() {
  CDmObject* root = Root();
  if (root->mWorkingFile.empty()) {
    ++sWorkingFileCounter;
    const std::u16string folder = win::JoinPath(CheckpointFolder(), u"DumpFiles");
    KorFileOperations::VerifyDir(folder.c_str(), true);
    root->mWorkingFile = win::JoinPath(folder, win::Format(u"dmp%05d%s", sWorkingFileCounter, kDocExtension));
  }
  return root->mWorkingFile;
}

std::u16string CDmObject::GetStoragePath() {
  CDmObject* root = Root();
  const std::u16string& working = root->GetWorkingFile();
  return PathFileExistsW(working.c_str()) ? working : root->mRef.mPath;
}

void CDmObject::Relocate(const SDmObjectRef& ref, bool resetConcurrency) {
  if (mKind != eStandAlone) return;
  if (!ref.mPath.empty()) {
    // Concurrency state is reset by the lock layer, which this server does not hold yet.
    (void)resetConcurrency;
    SetRef(ref);
  }
  NormalizePath();
  KorFileOperations::VerifyDir(mRef.mPath.c_str(), false);
  mTemporary = false;
}

// --- Loading ---------------------------------------------------------------------------------

bool ReadAttributeSection(IAttributeSection* section, CKorAttrCache& cache) {
  if (!section) return false;
  // The service identity sees every attribute. Without one the layer reads as the owner of what
  // it writes itself, so its own bookkeeping (generation numbers, the persistent-id counter) is
  // never lost on a load.
  std::u16string identity = VectorCacheAttrHelpers::ServiceIdentity();
  if (identity.empty()) identity = kSystem;
  CComBSTR user(static_cast<int>(identity.size()), identity.c_str());
  LONG count = 0;
  Check(section->GetNumber(&count));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IAttributeObj> element;
    Check(section->GetElemByIndx(i, &element));
    if (!element) continue;
    CComBSTR value, owner, id;
    _ATTR_TYPES type = ATTR_TYPE_NOT_CORRECT;
    _DM_ACCESS_MODE access = ACCESS_MODE_NO;
    _RESULT result = RESULT_FAILED;
    Check(element->GetData(user, &value, &type, &owner, &access, &result));
    if (result != RESULT_SUCCEEDED) continue;
    Check(element->GetId(&id));
    const std::u16string name = Text(id);
    cache[name] = CKorCacheAttribute(KorAttrValues::FromDefinition(type, Text(value), name), Text(owner), access,
                                     CKorCacheAttribute::eLoaded, true);
  }
  return true;
}

bool CDmObject::LoadAttributes(IAttributeSection* section, bool overwrite) {
  if (!ReadAttributeSection(section, mAttributes)) return false;
  auto text = [this](const char16_t* name, std::u16string& out) {
    auto it = mAttributes.find(name);
    if (it == mAttributes.end() || it->second.mState == CKorCacheAttribute::eRemoved) return false;
    KorAttrValues::ToText(it->second.mValue, out);
    return true;
  };
  std::u16string value;
  if (text(u"NIMBO_DOC_TYPE", value)) mType = value;
  MergeTemplate(mAttributes, CKorPdmServer::StInstance()->GetTemplateCache(mType), overwrite);
  if (mKind == eSubDocument) return true;
  if (text(u"CN_UNITS_OF_MEASURE", value)) mUnits = value == u"mm" ? UNITS_MM : UNITS_INCH;
  ReadPass();
  auto topology = mAttributes.find(u"ASSOSIAT_TOPOLOGY");
  if (topology != mAttributes.end()) {
    int generation = -1;
    if (!KorAttrValues::ToInt(topology->second.mValue, generation)) generation = -1;
    VectorCacheAttrHelpers::SetAttributes({{u"ASSOSIAT_TOPOLOGY", CAnyAttribute()}}, kSystem, mAttributes,
                                          ACCESS_MODE_READ, false);
    VectorCacheAttrHelpers::SetAttributes(
        {{kSynchro + std::u16string(u"ASSOSIAT_TOPOLOGY"), KorAttrValues::FromInt(generation)}}, kSystem, mAttributes,
        ACCESS_MODE_NO, false);
  }
  return true;
}

int CDmObject::LoadFromFile() {
  const std::u16string path = Owning()->mRef.mPath;
  if (path.empty()) {
    mLoadState = eNoFile;
    return 1;
  }
  CComPtr<IKorDdl> description = NewDescription();
  _RESULT result = RESULT_FAILED;
  if (mKind == eNested) {
    // A nested document is a folder of its root's storage: the working file while there is one.
    CDmObject* root = const_cast<CDmObject*>(NestedRoot(this));
    const std::u16string& working = root->GetWorkingFile();
    const std::u16string storage = PathFileExistsW(working.c_str()) ? working : root->mRef.mPath;
    if (!PathFileExistsW(storage.c_str())) {
      mLoadState = eNoFile;
      return 2;
    }
    CComQIPtr<IKorDdlVariant> variant(description);
    if (!variant) _com_issue_error(E_POINTER);
    const size_t start = mRef.mPath.find_first_not_of(u"/\\");
    const std::u16string inner = start == std::u16string::npos ? std::u16string() : mRef.mPath.substr(start);
    _variant_t reference = CKorDocStorage(storage.c_str(), inner.c_str()).GetStgRef();
    Check(variant->Load(reference, &result));
  } else {
    if (!PathFileExistsW(path.c_str())) {
      mLoadState = eNoFile;
      return 2;
    }
    result = LoadDescription(description, path);
    if (result == RESULT_SUCCEEDED && mKind == eStandAlone) {
      std::vector<std::u16string> roots;
      CKorDocStorage(path.c_str(), nullptr).EnumerateRoots(roots);
      for (const std::u16string& root : roots) mInternalDocs.emplace(root, SInternalDocEntry());
    }
  }
  if (result != RESULT_SUCCEEDED) {
    mLoadState = eLoadFailed;
    return 3;
  }
  return LoadFromDescription(description, true, false);
}

int CDmObject::ReloadAttributes() {
  const std::u16string path = Owning()->mRef.mPath;
  if (path.empty()) {
    mLoadState = eNoFile;
    return 1;
  }
  if (!PathFileExistsW(path.c_str())) {
    mLoadState = eNoFile;
    return 2;
  }
  CComPtr<IKorDdl> description = NewDescription();
  if (LoadDescription(description, path) == RESULT_SUCCEEDED) {
    CComPtr<IAttributeSection> section;
    Check(description->ObtainAttributeSection(&section));
    if (LoadAttributes(section, false)) {
      SaveSyncState();
      mLoadState = eLoaded;
      return 0;
    }
  }
  mLoadState = eLoadFailed;
  return 3;
}

int CDmObject::LoadFromDescription(IKorDdl* description, bool full, bool overwrite) {
  CComPtr<IAttributeSection> section;
  Check(description->ObtainAttributeSection(&section));
  bool done = LoadAttributes(section, overwrite);
  if (done) {
    SaveSyncState();
    if (full) done = LoadSubDocuments(description) && LoadLinksAndPins(description);
  }
  if (done) {
    CComQIPtr<IKorDdl1> description1(description);
    if (!description1) _com_issue_error(E_POINTER);
    CComPtr<ICatalogTemplate> catalogTemplate;
    Check(description1->ObtainCatalogTemplate(&catalogTemplate));
    KeepCatalogTemplate(catalogTemplate);
  }
  if (!done) {
    mLoadState = eLoadFailed;
    return 3;
  }
  return 0;
}

int CDmObject::CreateFromTemplate(const std::u16string& templatePath, bool full) {
  if (mType == u"NC-Setup" || mType == u"Sheet") {
    mLoadState = eLoadFailed;
    return 3;
  }
  CComPtr<IKorDdl> description = NewDescription();
  if (templatePath.empty() || LoadDescription(description, templatePath) != RESULT_SUCCEEDED) {
    mLoadState = eLoadFailed;
    return 3;
  }
  const int result = LoadFromDescription(description, full, true);
  VectorCacheAttrHelpers::SetAttributes({{u"Kor_V_CREATED_FROM_TMPL", KorAttrValues::FromText(templatePath)}},
                                        kSystem, mAttributes, ACCESS_MODE_NO, true);
  return result;
}

bool CDmObject::LoadLinks(IServerSection* servers, const TTrnTable& table) {
  if (!servers) return true;
  LONG count = 0;
  Check(servers->GetNumber(&count));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IServer> server;
    Check(servers->GetElemByIndx(i, &server));
    if (!server) continue;
    CComBSTR id;
    Check(server->GetId(&id));
    const std::u16string name = Text(id);
    if (name.empty() || mLinks.count(name)) continue;
    CComPtr<IAttributeSection> section;
    Check(server->ObtainAttributeSection(&section));
    if (!section) continue;
    mLinks[name] = new CDmServLink(this, nullptr, name, section, table);
  }
  return true;
}

bool CDmObject::LoadSubDocuments(IKorDdl* description) {
  CComPtr<ITrnTableSection> tables;
  Check(description->ObtainTrnTableSection(&tables));
  const TTrnTable rootTable = ReadTable(tables, u"Root");
  CComPtr<ISubDocSection> subDocs;
  Check(description->ObtainSubDocSection(&subDocs));
  if (!subDocs) return true;
  CComPtr<IServerSection> servers;
  Check(description->ObtainServerSection(&servers));
  LONG count = 0;
  Check(subDocs->GetNumber(&count));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<ISubDoc> subDoc;
    Check(subDocs->GetElemByIndx(i, &subDoc));
    if (!subDoc) continue;
    CComBSTR idText;
    Check(subDoc->GetId(&idText));
    const std::u16string id = Text(idText);
    // A document asked for again keeps the sub-documents it has.
    if (id.empty() || mLinks.count(id)) continue;
    CDmObjectPtr sub(new CDmObject(this, id));
    CComPtr<IAttributeSection> attributes;
    Check(subDoc->ObtainAttributeSection(&attributes));
    if (!sub->LoadAttributes(attributes, false)) continue;  // the sub-document object goes again
    CComPtr<IServerSection> subServers;
    Check(subDoc->ObtainServerSection(&subServers));
    sub->LoadLinks(subServers, ReadTable(tables, id));
    sub->SaveSyncState();
    // The sub-document list decides: a sub-document whose server entry is missing is still
    // linked under its id, so its data is not left behind.
    CComPtr<IServer> server;
    CComPtr<IAttributeSection> linkAttributes;
    if (servers) {
      Check(servers->GetElemById(idText, &server));
      if (server) Check(server->ObtainAttributeSection(&linkAttributes));
    }
    mLinks[id] = new CDmServLink(this, sub.get(), id, linkAttributes, rootTable);
  }
  return true;
}

bool CDmObject::LoadLinksAndPins(IKorDdl* description) {
  CComPtr<ITrnTableSection> tables;
  Check(description->ObtainTrnTableSection(&tables));
  if (!tables) return true;
  if (mKind == eStandAlone) LoadInputPins(tables, u"InputPins");
  CComPtr<IServerSection> servers;
  Check(description->ObtainServerSection(&servers));
  return LoadLinks(servers, ReadTable(tables, mKind == eSubDocument ? mName : u"Root"));
}

bool CDmObject::RebaseLinks(const std::u16string& path) {
  for (auto& [name, link] : mLinks) link->Rebase(path);
  return true;
}

void CDmObject::KeepCatalogTemplate(ICatalogTemplate* catalogTemplate) { mCatalogTemplate = catalogTemplate; }

void CDmObject::CopyData(const CDmObject& other) {
  if (&other == this) return;
  mLoadState = other.mLoadState;
  mPass = other.mPass;
  mType = other.mType;
  mUnits = other.mUnits;
  mAttributes = other.mAttributes;
  mSyncCopy = other.mSyncCopy;
  mInputPins = other.mInputPins;
  mLastSaveStatus = other.mLastSaveStatus;
}

void CDmObject::CopyFrom(const CDmObject& other) {
  if (&other == this) return;
  CopyData(other);
  for (auto& [name, link] : mLinks) delete link;
  mLinks.clear();
  const std::u16string path = GetOwningRef().mPath;
  for (const auto& [name, link] : other.mLinks) {
    auto* copy = new CDmServLink(*link);
    if (link->mServer && link->mServer->mKind == eSubDocument) copy->SetServer(CDmObjectPtr(new CDmObject(this, name)));
    // The copy is rebased while it still answers for the other document's place.
    if (mKind != eSubDocument) copy->Rebase(path);
    copy->mOwner = this;
    mLinks[name] = copy;
  }
}

// --- Attributes ------------------------------------------------------------------------------

void MergeTemplate(CKorAttrCache& cache, const CKorAttrCache& templateCache, bool overwrite) {
  for (const auto& [name, entry] : templateCache) {
    auto it = cache.find(name);
    if (it == cache.end() || overwrite) {
      cache[name] = entry;
    } else {
      it->second.mOwner = entry.mOwner;
      it->second.mAccess = entry.mAccess;
      it->second.mState = CKorCacheAttribute::eSet;
    }
  }
}

void CopySyncAttributes(const CKorAttrCache& from, CKorAttrCache& to, bool exactOnly) {
  auto copy = [&to](const std::u16string& name, const CKorCacheAttribute& entry) {
    CKorCacheAttribute value = entry;
    value.mState = CKorCacheAttribute::eSet;
    value.mInternal = true;
    to[name] = value;
  };
  if (exactOnly) {
    auto it = from.find(kSynchro);
    if (it != from.end()) copy(it->first, it->second);
    return;
  }
  const size_t prefix = std::char_traits<char16_t>::length(kSynchro);
  for (auto it = from.lower_bound(kSynchro); it != from.end() && it->first.compare(0, prefix, kSynchro) == 0; ++it)
    copy(it->first, it->second);
}

namespace {

std::u16string UnitsText(int32_t units) {
  if (units == UNITS_MM || units == UNITS_CM || units == UNITS_M) return u"mm";
  if (units == UNITS_INCH || units == UNITS_FOOT) return u"inch";
  return {};
}

}  // namespace

void CDmObject::KeepNewDocumentIdentity(const std::u16string& type, UNITS units) {
  mType = type;
  mUnits = units;
  mPass = CKorGeneralInfo().GetFileVer().GetString();
  for (const auto& [name, text] : {std::pair<const char16_t*, std::u16string>{u"NIMBO_DOC_TYPE", mType},
                                   {u"CN_UNITS_OF_MEASURE", UnitsText(mUnits)},
                                   {u"CN_NIMBO_PASS", mPass}})
    mAttributes[name] = CKorCacheAttribute(KorAttrValues::FromText(text), kSystem, ACCESS_MODE_READ,
                                           CKorCacheAttribute::eSet, true);
}

int CDmObject::InitNewDocumentAttributes() {
  auto store = [this](const std::u16string& name, const std::u16string& text) {
    mAttributes[name] = CKorCacheAttribute(KorAttrValues::FromText(text), kSystem, ACCESS_MODE_READ,
                                           CKorCacheAttribute::eSet, true);
  };
  if (mType == u"NC-Setup" || mType == u"Sheet") {
    mKind = eSubDocument;
    store(u"CN_TITLE", std::u16string(win::PathFileName(mRef.mPath)));
  }
  store(u"NIMBO_DOC_TYPE", mType);
  store(u"CN_UNITS_OF_MEASURE", UnitsText(mUnits));
  store(u"CN_NIMBO_PASS", CKorGeneralInfo().GetFileVer().GetString());
  for (const auto& entry : CKorPdmServer::StInstance()->GetTemplateCache(mType)) mAttributes.insert(entry);
  return 0;
}

bool CDmObject::SetAttributes(const CKorAttrList& attributes, const std::u16string& owner, _DM_ACCESS_MODE mode) {
  bool done = VectorCacheAttrHelpers::SetAttributes(attributes, owner, mAttributes, mode, true);
  if (!done) return false;
  MergeTemplate(mAttributes, CKorPdmServer::StInstance()->GetTemplateCache(mType), false);
  auto has = [&attributes](std::initializer_list<const char16_t*> names) {
    for (const CKorAttrPair& pair : attributes)
      for (const char16_t* name : names)
        if (pair.first == name) return true;
    return false;
  };
  if (has({u"TMPL::Ignore_InBOM", u"TMPL::Standard_Number"}))
    IncrementGenerationNumber(u"ASSOSIAT_TOPOLOGY");
  else if (has({u"PartIdNumberAllParts", u"PartIdNumberFirstLevel", u"PartIdNumberPurchaseList"}))
    IncrementGenerationNumber(u"ASSOSIAT_IDNUM_ATTRIBUTE");
  return done;
}

bool ReplaceAttributes(const CKorAttrCache& source, CKorAttrCache& target) {
  // Transactions are not kept by this server layer yet, so there is no snapshot to record.
  if (&source == &target) return true;
  target.clear();
  for (const auto& [name, entry] : source) {
    CKorCacheAttribute copy = entry;
    copy.mState = CKorCacheAttribute::eSet;
    target.emplace(name, copy);
  }
  return true;
}

void CDmObject::ReadPass() {
  if (mKind == eSubDocument) return;
  auto text = [this](const char16_t* name, std::u16string& out) {
    auto it = mAttributes.find(name);
    if (it == mAttributes.end()) return false;
    KorAttrValues::ToText(it->second.mValue, out);
    return true;
  };
  std::u16string pass;
  if (text(u"CN_NIMBO_PASS", pass)) mPass = pass;
  if (mPass.empty() && text(u"Kor_V_CREATED_IN_PASS", pass)) mPass = pass;
}

int CDmObject::GetGenerationNumber(const std::u16string& name) { return CDmVersionNum(mAttributes, name).Get(); }

void CDmObject::IncrementGenerationNumber(const std::u16string& name) {
  if (!CKorPdmServer::StInstance()->IsOpened(mRti)) return;
  CDmVersionNum(mAttributes, name).Increment();
}

void CDmObject::SaveSyncState() {
  CopySyncAttributes(mAttributes, mSyncCopy, false);
  for (auto& [name, link] : mLinks) link->SaveSyncState();
}

void CDmObject::RestoreSyncState() {
  CopySyncAttributes(mSyncCopy, mAttributes, false);
  for (auto& [name, link] : mLinks) link->RestoreSyncState();
}

std::u16string CDmObject::NewPersistId() {
  if (!CKorPdmServer::StInstance()->IsOpened(mRti)) return {};
  CDmObject* owning = Owning();
  int next = 1;
  auto it = owning->mAttributes.find(u"NextPersistId");
  if (it != owning->mAttributes.end() && it->second.mState != CKorCacheAttribute::eRemoved)
    KorAttrValues::ToInt(it->second.mValue, next);
  std::u16string id;
  do {
    id = win::Format(u"%d", next++);
  } while (mLinks.count(id) || mInternalDocs.count(id));
  VectorCacheAttrHelpers::SetAttributes({{u"NextPersistId", KorAttrValues::FromInt(next)}}, kSystem,
                                        owning->mAttributes, ACCESS_MODE_NO, true);
  return id;
}

std::u16string CDmObject::GetFileTitle() const {
  const CDmObject* owning = mKind == eNested && mParent ? NestedRoot(this) : Owning();
  std::u16string path = owning->mRef.mPath;
  auto it = mAttributes.find(u"CMPD_ASM_SRCPATH");
  if (it != mAttributes.end() && it->second.mState != CKorCacheAttribute::eRemoved)
    KorAttrValues::ToText(it->second.mValue, path);
  std::u16string name(win::PathFileName(path));
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

// --- Links -----------------------------------------------------------------------------------

std::u16string CDmObject::Attach(CDmObject* server, const std::u16string& name) {
  if (!server) return {};
  std::u16string linkName = name.empty() ? NewPersistId() : name;
  if (linkName.empty() || mLinks.count(linkName)) return {};
  CKorAttrList values = {{u"NIMBO_DOC_TYPE", KorAttrValues::FromText(server->mType)}};
  if (server->mKind == eNested) values.emplace_back(u"NESTED_LINK", KorAttrValues::FromText(u"true"));
  mLinks[linkName] = new CDmServLink(this, server, linkName, values);
  return linkName;
}

bool CDmObject::Detach(const std::u16string& name) {
  auto it = mLinks.find(name);
  if (it == mLinks.end()) return false;
  delete it->second;
  mLinks.erase(it);
  return true;
}

CDmServLink* CDmObject::FindLink(const std::u16string& name) const {
  auto it = mLinks.find(name);
  return it == mLinks.end() ? nullptr : it->second;
}

CDmObjectPtr CDmObject::GetLinkServer(const std::u16string& name) const {
  const CDmServLink* link = FindLink(name);
  return link ? link->GetServer() : CDmObjectPtr();
}

SDmObjectRef CDmObject::GetLinkFileRef(const std::u16string& name) const {
  const CDmServLink* link = FindLink(name);
  return link ? link->GetFileRef() : SDmObjectRef();
}

std::vector<std::u16string> CDmObject::GetLinkNames(const std::vector<std::u16string>& types,
                                                    bool skipDisAssociated, bool includeSelf) const {
  std::vector<std::u16string> names;
  for (const auto& [name, link] : mLinks) {
    const CDmObjectPtr server = link->GetServer();
    if (skipDisAssociated && link->IsDisAssociated()) continue;
    if (!types.empty()) {
      const std::u16string type = link->GetDocType();
      bool wanted = type.empty();
      for (const std::u16string& t : types) wanted = wanted || t == type;
      if (!wanted) continue;
    }
    if (!includeSelf && server && server->Owning() == this) continue;
    names.push_back(name);
  }
  return names;
}

bool CDmObject::IsServerBehindLink(const std::u16string& name) const {
  CDmServLink* link = FindLink(name);
  if (!link || link->IsDisAssociated() || link->IsNoUpdate()) return false;
  CDmObjectPtr server = link->GetServer();
  if (!server || (server->mLoadState != eLoaded && server->mLoadState != eNew)) return false;
  return CDmVersionNum(link->mAttributes, u"") > CDmVersionNum(server->mSyncCopy, u"");
}

std::u16string CDmObject::FindLinkName(const CDmObject* server) const {
  if (!server) return {};
  for (const auto& [name, link] : mLinks) {
    if (link->mServer) {
      if (link->mServer.get() == server) return name;
    } else if (win::EqualsNoCase(link->GetFullPath(), server->GetOwningRef().mPath)) {
      return name;
    }
  }
  return {};
}

// --- Input pins ------------------------------------------------------------------------------

void CDmObject::LoadInputPins(ITrnTableSection* tables, const std::u16string& prefix) {
  if (mKind != eStandAlone || !tables) return;
  const std::u16string& base = mRef.mPath;
  LONG count = 0;
  Check(tables->GetNumber(&count));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<ITrnTable> table;
    Check(tables->GetElemByIndx(i, &table));
    if (!table) continue;
    CComBSTR id;
    Check(table->GetId(&id));
    const auto [tablePrefix, subPin] = SplitAtDot(Text(id));
    if (tablePrefix != prefix) continue;
    TTrnTable entries;
    CDmServLink::ReadTranslationTable(table, entries);
    for (const auto& [persist, value] : entries) {
      if (!value.second) continue;  // an id, not a path
      const auto [pinId, internalName] = SplitAtDot(persist);
      mInputPins[PinKey(pinId, subPin)] = SPinTarget{MakeAbsolute(value.first, base), internalName, -1};
    }
  }
}

std::u16string CDmObject::AddInputPin(const CDmObjectPtr& target, const std::u16string& subPin) {
  if (mKind == eNested && mParent) return mParent->AddInputPin(target, mName);
  if (!target) return {};
  SPinTarget pin;
  pin.mRti = target->mRti;
  if (target->mKind == eNested) {
    pin.mPath = NestedRoot(target.get())->mRef.mPath;
    pin.mInternalName = target->mName;
  } else {
    pin.mPath = target->GetOwningRef().mPath;
  }
  for (const auto& [key, existing] : mInputPins)
    if (SplitAtDot(key).second == subPin && existing.mInternalName == pin.mInternalName && existing.mPath == pin.mPath)
      return SplitAtDot(key).first;
  const std::u16string pinId = NewPersistId();
  if (pinId.empty()) return {};
  mInputPins[PinKey(pinId, subPin)] = pin;
  return pinId;
}

std::pair<std::u16string, std::u16string> CDmObject::GetInputPinRef(const std::u16string& pinId,
                                                                    const std::u16string& subPin) {
  if (mKind == eNested && mParent) return mParent->GetInputPinRef(pinId, mName);
  auto it = mInputPins.find(PinKey(pinId, subPin));
  return it == mInputPins.end() ? std::pair<std::u16string, std::u16string>() : GetInputPinTarget(it->second);
}

void CDmObject::UpdateInputPin(const std::u16string& tableId, const std::u16string& key, const std::u16string& path) {
  if (tableId.compare(0, 9, u"InputPins") != 0) return;
  if (mKind == eNested && mParent) mParent->UpdateInputPin(tableId, key, path);
  const std::u16string subPin = SplitAtDot(tableId).second;
  auto it = mInputPins.find(PinKey(SplitAtDot(key).first, subPin));
  if (it != mInputPins.end()) it->second.mPath = path;
}

void CDmObject::GetInputPinsData(std::vector<SInputPinRecord>& records) const {
  if (mKind != eStandAlone) return;
  for (const auto& [key, pin] : mInputPins) {
    const auto [path, internalName] = GetInputPinTarget(pin);
    const auto [pinId, subPin] = SplitAtDot(key);
    records.push_back(SInputPinRecord{path, internalName, pinId, subPin});
  }
}

std::pair<std::u16string, std::u16string> CDmObject::GetInputPinTarget(const SPinTarget& target) const {
  if (target.mRti >= 0) {
    if (CDmObjectPtr object = CKorPdmServer::StInstance()->GetDmObj(target.mRti)) {
      const CDmObject* owner = object.get();
      if (object->mKind == eNested)
        owner = NestedRoot(object.get());
      else if (object->mKind == eSubDocument && object->mParent)
        owner = object->mParent;
      return {owner->mRef.mPath, object->mName};
    }
  }
  return {target.mPath, target.mInternalName};
}

// --- Generation numbers ----------------------------------------------------------------------

CDmVersionNum::CDmVersionNum(CKorAttrCache& cache, const std::u16string& name, bool force)
    : mCache(&cache), mKey(kSynchro), mForce(force) {
  if (name != u"ASSOSIAT_GEOM") mKey += name;
}

int CDmVersionNum::Get() const {
  // Read with the service identity's rights: every entry that is there and not removed.
  auto it = mCache->find(mKey);
  if (it == mCache->end() || it->second.mState == CKorCacheAttribute::eRemoved) return -1;
  int value = -1;
  if (!KorAttrValues::ToInt(it->second.mValue, value)) return -1;
  return value;
}

int CDmVersionNum::Set(int value) {
  if (value < 0) value = 0;
  VectorCacheAttrHelpers::SetAttributes({{mKey, KorAttrValues::FromInt(value)}}, kSystem, *mCache, ACCESS_MODE_NO,
                                        true);
  return value;
}

CDmVersionNum& CDmVersionNum::operator=(const CDmVersionNum& other) {
  if (&other == this) return *this;
  const int value = other.Get();
  if (mForce || other.mForce || value >= 0) Set(value);
  return *this;
}

bool CDmVersionNum::operator<(const CDmVersionNum& other) const {
  const int mine = Get(), theirs = other.Get();
  return mine != -1 && theirs != -1 && mine < theirs;
}

bool CDmVersionNum::operator>(const CDmVersionNum& other) const {
  const int mine = Get(), theirs = other.Get();
  return mine != -1 && theirs != -1 && mine > theirs;
}

bool CDmVersionNum::operator==(const CDmVersionNum& other) const {
  const int mine = Get(), theirs = other.Get();
  if (mForce || other.mForce) return mine == theirs;
  return mine == -1 || theirs == -1 || mine == theirs;
}
