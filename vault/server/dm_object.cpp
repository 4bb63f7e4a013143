#include "vault/server/dm_object.h"

#include <cstdlib>

#include "foundation/config/general_info.h"
#include "foundation/config/registry.h"
#include "foundation/storage/doc_storage.h"
#include "foundation/storage/file_operations.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "platform/win/dirs.h"
#include "platform/win/files.h"
#include "platform/win/messages.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"
#include "platform/win/windows.h"
#include "vault/server/attr_values.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/pdm_server.h"

namespace {

constexpr char16_t kDocExtension[] = u".nbr";
constexpr char16_t kSynchro[] = u"CN_SYNCHRO";
constexpr char16_t kSystem[] = u"System";

bool HasSeparator(std::u16string_view path) {
  return path.find_first_of(u"/\\") != std::u16string_view::npos;
}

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
  auto& table = CKorPdmServer::StInstance()->GetDmObjects();
  mRti = static_cast<int32_t>(table.size());
  table.push_back(this);
}

CDmObject::CDmObject(const SDmObjectRef& ref) {
  SetDefaults();
  mKind = eStandAlone;
  mLoadState = eLoaded;
  mRef = ref;
  NormalizePath();
  Register();
}

CDmObject::CDmObject(const std::u16string& type, UNITS units, const std::u16string& path, bool temporary) {
  SetDefaults();
  mKind = eStandAlone;
  mLoadState = eNew;
  mType = type;
  mUnits = units;
  mTemporary = temporary;
  mPass = CKorGeneralInfo().GetFileVer().GetString();
  mRef.mPath = path;
  NormalizePath();
  if (!mRef.mPath.empty()) DeleteFileW(mRef.mPath.c_str());
  Register();
}

CDmObject::CDmObject(const CDmObjectPtr& parent, const std::u16string& subId) {
  SetDefaults();
  mKind = eSubDocument;
  mLoadState = eLoaded;
  mParent = parent.get();
  mName = subId;
  mTemporary = true;
  Register();
}

CDmObject::CDmObject(const CDmObjectPtr& parent, const std::u16string& name, const std::u16string& location,
                     const std::u16string& type, UNITS units) {
  SetDefaults();
  mKind = eNested;
  mLoadState = eLoaded;
  mParent = parent.get();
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
  auto& table = CKorPdmServer::StInstance()->GetDmObjects();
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
  mRef.mPath = NormalizedPath(mRef.mPath, mKind);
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

void CDmObject::Relocate(const SDmObjectRef& ref, bool resetConcurrency) {
  if (mKind != eStandAlone) return;
  if (!ref.mPath.empty()) {
    // Concurrency state is kept by the lock layer, which this server does not hold.
    (void)resetConcurrency;
    mRef = ref;
  }
  NormalizePath();
  KorFileOperations::VerifyDir(mRef.mPath.c_str(), false);
  mTemporary = false;
}

int CDmObject::InitNewDocumentAttributes() {
  auto store = [this](const std::u16string& name, const std::u16string& text) {
    mAttributes[name] = CKorCacheAttribute(KorAttrValues::FromText(text), kSystem, KORDM::ACCESS_MODE_READ,
                                           CKorCacheAttribute::eSet, true);
  };
  if (mType == u"NC-Setup" || mType == u"Sheet") {
    mKind = eSubDocument;
    store(u"CN_TITLE", std::u16string(win::PathFileName(mRef.mPath)));
  }
  store(u"NIMBO_DOC_TYPE", mType);
  std::u16string units;
  if (mUnits == UNITS_MM || mUnits == UNITS_CM || mUnits == UNITS_M)
    units = u"mm";
  else if (mUnits == UNITS_INCH || mUnits == UNITS_FOOT)
    units = u"inch";
  store(u"CN_UNITS_OF_MEASURE", units);
  store(u"CN_NIMBO_PASS", CKorGeneralInfo().GetFileVer().GetString());
  for (const auto& entry : CKorPdmServer::StInstance()->GetTemplateCache(mType)) mAttributes.insert(entry);
  return 0;
}

bool CDmObject::SetAttributes(const CKorAttrList& attributes, const std::u16string& owner,
                              KORDM::_DM_ACCESS_MODE mode) {
  bool done = VectorCacheAttrHelpers::SetAttributes(attributes, owner, mAttributes, mode, true);
  if (!done) return false;
  for (const auto& [name, entry] : CKorPdmServer::StInstance()->GetTemplateCache(mType)) {
    auto it = mAttributes.find(name);
    if (it == mAttributes.end()) {
      mAttributes.emplace(name, entry);
    } else {
      it->second.mOwner = entry.mOwner;
      it->second.mAccess = entry.mAccess;
      it->second.mState = CKorCacheAttribute::eSet;
    }
  }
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

void CDmObject::CopyData(const CDmObject& other) {
  if (&other == this) return;
  mLoadState = other.mLoadState;
  mPass = other.mPass;
  mType = other.mType;
  mUnits = other.mUnits;
  mAttributes = other.mAttributes;
  mSyncCopy = other.mSyncCopy;
  mLastSaveStatus = other.mLastSaveStatus;
}

bool ReplaceAttributes(const CKorAttrCache& source, CKorAttrCache& target) {
  // Transactions are not kept by this server layer, so there is no snapshot to record.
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

int CDmObject::GetGenerationNumber(const std::u16string& name) {
  return CDmVersionNum(mAttributes, name).Get();
}

void CDmObject::IncrementGenerationNumber(const std::u16string& name) {
  if (!CKorPdmServer::StInstance()->IsOpened(mRti)) return;
  CDmVersionNum(mAttributes, name).Increment();
}

namespace {

void CopySync(const CKorAttrCache& from, CKorAttrCache& to) {
  for (const auto& [name, entry] : from) {
    if (name.compare(0, std::char_traits<char16_t>::length(kSynchro), kSynchro) != 0) continue;
    CKorCacheAttribute copy = entry;
    copy.mState = CKorCacheAttribute::eSet;
    copy.mInternal = true;
    to[name] = copy;
  }
}

}  // namespace

void CDmObject::SaveSyncState() {
  CopySync(mAttributes, mSyncCopy);
  for (auto& [name, link] : mLinks) CopySync(link->mAttributes, link->mSyncCopy);
}

void CDmObject::RestoreSyncState() {
  CopySync(mSyncCopy, mAttributes);
  for (auto& [name, link] : mLinks) CopySync(link->mSyncCopy, link->mAttributes);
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
                                        owning->mAttributes, KORDM::ACCESS_MODE_NO, true);
  return id;
}

std::u16string CDmObject::GetFileTitle() const {
  const CDmObject* owning = this;
  if (mKind == eNested && mParent) {
    owning = mParent;
    if (owning->mKind == eSubDocument && owning->mParent) owning = owning->mParent;
  } else {
    owning = Owning();
  }
  std::u16string path = owning->mRef.mPath;
  auto it = mAttributes.find(u"CMPD_ASM_SRCPATH");
  if (it != mAttributes.end() && it->second.mState != CKorCacheAttribute::eRemoved)
    KorAttrValues::ToText(it->second.mValue, path);
  std::u16string name(win::PathFileName(path));
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

std::u16string CDmObject::Attach(CDmObject* server, const std::u16string& name) {
  if (!server) return {};
  std::u16string linkName = name.empty() ? NewPersistId() : name;
  if (linkName.empty() || mLinks.count(linkName)) return {};
  CKorAttrList values = {{u"NIMBO_DOC_TYPE", KorAttrValues::FromText(server->mType)}};
  if (server->mKind == eNested) values.emplace_back(u"NESTED_LINK", KorAttrValues::FromText(u"true"));
  auto* link = new CDmServLink(this, server, linkName);
  VectorCacheAttrHelpers::SetAttributes(values, kSystem, link->mAttributes, KORDM::ACCESS_MODE_READ, false);
  CopySync(link->mAttributes, link->mSyncCopy);
  mLinks[linkName] = link;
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
  VectorCacheAttrHelpers::SetAttributes({{mKey, KorAttrValues::FromInt(value)}}, kSystem, *mCache,
                                        KORDM::ACCESS_MODE_NO, true);
  return value;
}

namespace {

// A link as a description keeps it: a listed server with its entry and attributes.
struct SStoredLink {
  std::u16string mName;
  SDmObjectRef mRef;
  CKorAttrCache mAttributes;
};

// A sub-document as its container's description keeps it: its id, its attribute section, the
// attributes of the container's server entry of that id and the sub-document's own links.
struct SStoredSubDoc {
  std::u16string mId;
  CKorAttrCache mAttributes;
  CKorAttrCache mLinkAttributes;
  std::vector<SStoredLink> mLinks;
};

void ReadSection(CKorStorageImpl* storage, CKorStorageImpl::HSECTION section, CKorAttrCache& cache) {
  if (!section) return;
  const int32_t count = storage->CountAttrs(section);
  for (int32_t i = 0; i < count; ++i) {
    std::u16string attrName, owner;
    CAnyAttribute value;
    int32_t access = 0;
    if (storage->GetAttr(section, i, attrName, value, owner, access))
      cache[attrName] = CKorCacheAttribute(value, owner, access, CKorCacheAttribute::eLoaded, true);
  }
  storage->CloseSection(section);
}

void ReadStoredLinks(CKorStorageImpl* storage, CKorStorageContext* context, const std::u16string& subId,
                     std::vector<SStoredLink>& links) {
  std::vector<std::u16string> names;
  storage->ListServers(context, subId, names);
  for (const std::u16string& name : names) {
    TStgFileRef ref;
    int32_t flags = 0;
    if (!storage->ReadServerEntry(context, subId, name, ref, flags)) continue;
    SStoredLink& link = links.emplace_back();
    link.mName = name;
    link.mRef = SDmObjectRef{ref.m_path, ref.m_extra, ref.m_values};
    ReadSection(storage, storage->OpenServerAttrSection(context, subId, name), link.mAttributes);
  }
}

// The stored links the owner does not have yet, unresolved: the server is found on first use.
void RestoreLinks(CDmObject* owner, std::vector<SStoredLink>& links) {
  for (SStoredLink& stored : links) {
    if (owner->mLinks.count(stored.mName)) continue;
    auto* link = new CDmServLink(owner, nullptr, stored.mName, stored.mRef);
    link->mAttributes = std::move(stored.mAttributes);
    owner->mLinks[stored.mName] = link;
  }
}

// The attribute section of a stored document (of its folder name inside the file when given) and,
// when subDocs and links are given, its sub-documents with their links and the links kept under
// linksOf. False when the file holds no readable description (of that folder).
bool ReadStoredDescription(const std::u16string& file, const std::u16string& name, CKorAttrCache& cache,
                           std::vector<SStoredSubDoc>* subDocs, const std::u16string& linksOf = {},
                           std::vector<SStoredLink>* links = nullptr) {
  static CKorStorageImpl* storage = CreateStorageImplementation();
  if (!storage) return false;
  CKorStorageContext* context =
      storage->OpenContext(CKorStorageImpl::eModeRead, file.c_str(), name.empty() ? nullptr : name.c_str());
  if (!context) return false;
  if (!storage->IsDocFileExists(context)) {
    storage->ReleaseContext(context);
    return false;
  }
  ReadSection(storage, storage->OpenAttrSection(context, u""), cache);
  std::vector<std::u16string> ids;
  if (subDocs) storage->ListSubDocuments(context, ids);
  for (const std::u16string& id : ids) {
    SStoredSubDoc& sub = subDocs->emplace_back();
    sub.mId = id;
    ReadSection(storage, storage->OpenAttrSection(context, id), sub.mAttributes);
    ReadSection(storage, storage->OpenServerAttrSection(context, u"", id), sub.mLinkAttributes);
    ReadStoredLinks(storage, context, id, sub.mLinks);
  }
  if (links) ReadStoredLinks(storage, context, linksOf, *links);
  storage->ReleaseContext(context);
  return true;
}

}  // namespace

bool CDmObject::LoadAttributes(const CKorAttrCache& stored, bool overwrite) {
  for (const auto& [name, entry] : stored) mAttributes[name] = entry;
  auto text = [this](const char16_t* name, std::u16string& out) {
    auto it = mAttributes.find(name);
    if (it == mAttributes.end() || it->second.mState == CKorCacheAttribute::eRemoved) return false;
    KorAttrValues::ToText(it->second.mValue, out);
    return true;
  };
  std::u16string value;
  if (text(u"NIMBO_DOC_TYPE", value)) mType = value;
  for (const auto& [name, entry] : CKorPdmServer::StInstance()->GetTemplateCache(mType)) {
    auto it = mAttributes.find(name);
    if (it == mAttributes.end() || overwrite) {
      mAttributes[name] = entry;
    } else {
      it->second.mOwner = entry.mOwner;
      it->second.mAccess = entry.mAccess;
      it->second.mState = CKorCacheAttribute::eSet;
    }
  }
  if (mKind == eSubDocument) return true;
  if (text(u"CN_UNITS_OF_MEASURE", value)) mUnits = value == u"mm" ? UNITS_MM : UNITS_INCH;
  ReadPass();
  auto topology = mAttributes.find(u"ASSOSIAT_TOPOLOGY");
  if (topology != mAttributes.end()) {
    int generation = -1;
    if (!KorAttrValues::ToInt(topology->second.mValue, generation)) generation = -1;
    VectorCacheAttrHelpers::SetAttributes({{u"ASSOSIAT_TOPOLOGY", CAnyAttribute()}}, kSystem, mAttributes,
                                          KORDM::ACCESS_MODE_READ, false);
    VectorCacheAttrHelpers::SetAttributes({{kSynchro + std::u16string(u"ASSOSIAT_TOPOLOGY"),
                                            KorAttrValues::FromInt(generation)}},
                                          kSystem, mAttributes, KORDM::ACCESS_MODE_NO, false);
  }
  return true;
}

std::u16string CDmObject::GetStoragePath() {
  CDmObject* root = Root();
  const std::u16string& working = root->GetWorkingFile();
  return PathFileExistsW(working.c_str()) ? working : root->mRef.mPath;
}

int CDmObject::LoadFromFile() {
  std::u16string path = Owning()->mRef.mPath;
  std::u16string name;
  if (mKind == eNested) {
    // A nested document is a folder of its root's storage: the working file while there is one.
    path = GetStoragePath();
    const size_t start = mRef.mPath.find_first_not_of(u"/\\");
    name = start == std::u16string::npos ? std::u16string() : mRef.mPath.substr(start);
  }
  if (path.empty()) {
    mLoadState = eNoFile;
    return 1;
  }
  if (!PathFileExistsW(path.c_str())) {
    mLoadState = eNoFile;
    return 2;
  }
  CKorAttrCache stored;
  std::vector<SStoredSubDoc> subDocs;
  std::vector<SStoredLink> links;
  if (!ReadStoredDescription(path, name, stored, mKind == eSubDocument ? nullptr : &subDocs,
                             mKind == eSubDocument ? mName : std::u16string(), &links) ||
      !LoadAttributes(stored, false)) {
    mLoadState = eLoadFailed;
    return 3;
  }
  // Each stored sub-document gets its object and the link under its id, through which the
  // container's document model finds it again. The sub-document list decides: a sub-document
  // whose server entry is missing is still linked, so its data is not left behind.
  for (SStoredSubDoc& subDoc : subDocs) {
    if (mLinks.count(subDoc.mId)) continue;
    auto* sub = new CDmObject(CDmObjectPtr(), subDoc.mId);
    sub->mParent = this;
    sub->LoadAttributes(subDoc.mAttributes, false);
    RestoreLinks(sub, subDoc.mLinks);
    sub->SaveSyncState();
    auto* link = new CDmServLink(this, sub, subDoc.mId);
    link->mAttributes = std::move(subDoc.mLinkAttributes);
    mLinks[subDoc.mId] = link;
  }
  // Links to ordinary documents; the server entries of the sub-documents were linked above.
  RestoreLinks(this, links);
  SaveSyncState();
  return 0;
}

int CDmObject::ReloadAttributes() {
  const std::u16string& path = Owning()->mRef.mPath;
  if (path.empty()) {
    mLoadState = eNoFile;
    return 1;
  }
  if (!PathFileExistsW(path.c_str())) {
    mLoadState = eNoFile;
    return 2;
  }
  CKorAttrCache stored;
  if (mKind == eNested || !ReadStoredDescription(path, u"", stored, nullptr) || !LoadAttributes(stored, false)) {
    mLoadState = eLoadFailed;
    return 3;
  }
  SaveSyncState();
  mLoadState = eLoaded;
  return 0;
}
