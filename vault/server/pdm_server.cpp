#include "vault/server/pdm_server.h"

#include <memory>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/registry.h"
#include "foundation/config/trace.h"
#include "foundation/storage/doc_storage.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/mfc/ole_message_filter.h"
#include "platform/mfc/win_thread.h"
#include "platform/win/dialogs.h"
#include "platform/win/paths.h"
#include "platform/win/resources.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "suitelibs/kernelbridge/ds_obj_path_services.h"
#include "vault/interfaces/object_interfaces.h"
#include "vault/server/attr_values.h"
#include "vault/server/checkpoint_record.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/explorer_connection.h"
#include "vault/server/module_entry.h"
#include "vault/server/object_store.h"
#include "vault/server/pdm_clnt2srvr_int.h"
#include "vault/server/server_locator.h"
#include "vault/server/server_wait.h"

std::atomic<CKorPdmServer*> CKorPdmServer::sInstance{nullptr};

namespace {

constexpr char16_t kDocExtension[] = u".nbr";
// The name buffers of the layer, in characters with the terminating zero.
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxFolder = 256;
constexpr size_t kMaxBaseName = 256;
constexpr size_t kMaxExtension = 256;
constexpr size_t kMaxTitle = 256;

std::atomic<CKorPdmServer::TEntityFunc> gModelerEntityFunc{nullptr};
std::atomic<CKorPdmServer::TEntityFunc> gDraftingEntityFunc{nullptr};
// Turns false at the first document whose last save failed, and stays so.
bool gCanDeleteCheckpoint = true;

void TraceCall(const char16_t* name) {
  CKorTrace::StInstance().Trace((std::u16string(u"  PDM COM CALL: CKorPdmServer::") + name + u"\n").c_str(),
                                eTraceDocManagement);
}

void TraceCallRti(const char16_t* name, int rti) {
  TraceCall(win::Format(u"%s FOR RTI = %d", name, rti).c_str());
}

bool IsSheetLike(const std::u16string& type) { return type == u"NC-Setup" || type == u"Sheet"; }

// A full path: two separators first, a drive letter and a colon, or a Linux root.
bool IsFullPath(std::u16string_view path) { return IsAbsoluteLocation(path); }

// Appends ext unless the last component already ends in it (without case).
std::u16string AppendExtension(const std::u16string& path, const char16_t* ext) {
  if (win::EqualsNoCase(win::PathExtension(path), ext)) return path;
  return path + ext;
}

// Adds ext only when the last component has no extension at all.
std::u16string AddExtension(const std::u16string& path, const char16_t* ext) {
  return win::PathExtension(path).empty() ? path + ext : path;
}

std::u16string SeparatorsAlike(std::u16string_view path) {
  std::u16string result(path);
  for (char16_t& c : result)
    if (c == u'\\') c = u'/';
  return result;
}

// The document whose access flags and lock answer for the object: a sub-document's or nested
// document's parent.
CDmObject* AccessDoc(CDmObject* object) {
  return object->mKind != CDmObject::eStandAlone && object->mParent ? object->mParent : object;
}

bool IsSaveAllowed(const CDmObject* doc, bool honourRestriction) {
  if (doc->mAccessFlags & ACCESS_FLAG_SAVE_DENIED) return false;
  return !(honourRestriction && (doc->mAccessFlags & ACCESS_FLAG_SAVE_RESTRICTED));
}

// The document's write lock. Lock files are not kept by this server, so the lock is taken
// unless another owner controls the document.
bool CheckAccess(CDmObject* doc) {
  int result = eLockHeld;
  if (doc->mKind == CDmObject::eStandAlone && doc->mControllingRti != -1 &&
      doc->mControllingOwner != CKorPdmServer::StInstance()->GetCurrentUser())
    result = doc->mControllingOwner.empty() ? eLockNoWriteAccess : eLockedByOther;
  doc->mLockResult = result;
  return result == eLockHeld;
}

eAccessStatus_ RequestAccess(CDmObject* doc, eAccessMode_ mode, bool* newlyGranted) {
  if (newlyGranted) *newlyGranted = false;
  if (mode == eAccessRead) return eAccessGranted;
  if (doc->mAccessFlags & ACCESS_FLAG_DECIDED) return IsSaveAllowed(doc, true) ? eAccessGranted : eAccessRefused;
  if (!CheckAccess(doc)) {
    doc->mAccessFlags |= ACCESS_FLAG_DECIDED | ACCESS_FLAG_SAVE_DENIED;
    return eAccessRefused;
  }
  doc->mAccessFlags |= ACCESS_FLAG_DECIDED;
  doc->mAccessFlags &= ~ACCESS_FLAG_NEW_DOC_WRITE;
  if (newlyGranted) *newlyGranted = true;
  return eAccessGranted;
}

// The document a sub-document stands for: its container.
CDmObject* Effective(CDmObject* object) {
  return object->mKind == CDmObject::eSubDocument && object->mParent ? object->mParent : object;
}

// Counts a shell operation in progress for its scope, also when the operation throws.
class CShellOpScope {
 public:
  explicit CShellOpScope(std::atomic<int32_t>& count) : mCount(count) { ++mCount; }
  ~CShellOpScope() { --mCount; }
  CShellOpScope(const CShellOpScope&) = delete;
  CShellOpScope& operator=(const CShellOpScope&) = delete;

 private:
  std::atomic<int32_t>& mCount;
};

}  // namespace

CKorPdmServer* CKorPdmServer::StInstance() {
  CKorPdmServer* instance = sInstance.load();
  if (!instance) {
    // The host initialised OLE, so the thread has a message filter: no not-responding dialog
    // while the explorer shows its own.
    if (COleMessageFilter* filter = AfxOleGetMessageFilter()) filter->EnableNotRespondingDialog(FALSE);
    instance = new CKorPdmServer();
    sInstance.store(instance);
  }
  return instance;
}

bool CKorPdmServer::IsInitialized() { return sInstance.load() != nullptr; }

void CKorPdmServer::DeleteKorPdmServer() { delete sInstance.load(); }

void CKorPdmServer::SetMdEntityFunc(TEntityFunc function) { gModelerEntityFunc.store(function); }
void CKorPdmServer::SetDrEntityFunc(TEntityFunc function) { gDraftingEntityFunc.store(function); }
CKorPdmServer::TEntityFunc CKorPdmServer::GetMdEntityFunc() { return gModelerEntityFunc.load(); }
CKorPdmServer::TEntityFunc CKorPdmServer::GetDrEntityFunc() { return gDraftingEntityFunc.load(); }

ENTITY* CKorPdmServer::ResolveObjectPath(const CKorObjectPath& path, CGmTransformation& transformation) {
  if (path.GetRootDocument() == CKorObjectPath::kNoDocument || path.GetEntityLevels() > path.GetIdCount())
    return nullptr;
  const int rti = path.GetRootDocument();
  const std::u16string type = StInstance()->GetType(rti);
  const TEntityFunc function =
      rti < 0 || type == u"Drafting" || type == u"Sheet" ? GetDrEntityFunc() : GetMdEntityFunc();
  return function ? function(path, transformation) : nullptr;
}

CKorPdmServer::CKorPdmServer() {
  CoInitialize(nullptr);
  LoadTemplateCaches();
  DsObjPathServices::SetDsObjPathFunction(&CKorPdmServer::ResolveObjectPath);
  mStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  mSubscriptionThread = KorTreeSubscription::Start(mStopEvent);
}

CKorPdmServer::~CKorPdmServer() {
  CloseComConnection();
  if (mStopEvent) CloseHandle(mStopEvent);
}

void CKorPdmServer::LoadTemplateCaches() {
  std::u16string folder = CKorRegistry::GetDataDir().GetString();
  folder = win::JoinPath(folder, u"Templates");
  // Made before the first template: a store that cannot make one fails the whole layer.
  CComPtr<KORDM::IKorDdl> description = CKorObjectStore::Create<KORDM::IKorDdl>(KORDM::CLSID_KorDdl);
  const std::pair<const char16_t*, CKorAttrCache*> kinds[] = {{u"Modeler", &mModelerTemplate},
                                                             {u"Assembly", &mAssemblyTemplate},
                                                             {u"Drafting", &mDraftingTemplate},
                                                             {u"NC", &mNcTemplate}};
  for (const auto& [kind, cache] : kinds) {
    if (!description) _com_issue_error(E_POINTER);
    const std::u16string path = win::JoinPath(folder, std::u16string(kind) + u".exl");
    CComBSTR url(static_cast<int>(path.size()), path.c_str());
    KORDM::_RESULT result = KORDM::RESULT_FAILED;
    if (FAILED(description->Load(url, &result))) continue;
    if (result == KORDM::RESULT_SUCCEEDED) {
      CComPtr<KORDM::IAttributeSection> section;
      if (SUCCEEDED(description->ObtainAttributeSection(&section))) {
        try {
          ReadAttributeSection(section, *cache);
        } catch (const _com_error&) {
          cache->clear();  // a template that cannot be read leaves its cache empty
        }
      }
    }
    // Closed after every load, whatever its answer: the object takes only one description.
    description->Close(&result);
  }
}

void CKorPdmServer::ReleaseInterfaces() {
  try {
    mExplorerGui.Release();
  } catch (...) {
    // A release of an explorer that went may fail; there is nothing left to do about it.
  }
}

std::u16string CKorPdmServer::CalcDefaultTitle(const std::u16string& title, const std::u16string& kind) {
  if (!title.empty()) return title;
  const std::u16string prefix = mClient ? mClient->GetDefaultTitleByType(kind) : kind;
  std::u16string result = win::Format(u"%s%d", prefix.c_str(), GetDocCounter());
  return result.size() < kMaxTitle ? result : std::u16string();
}

std::u16string CKorPdmServer::GetCheckpointFileName(int number) { return win::Format(u"Chk%05d", number); }

std::u16string CKorPdmServer::ObtainNotConflictingFileName(const std::u16string& path, std::u16string& folder,
                                                           std::u16string& name) const {
  folder.clear();
  name.clear();
  const std::u16string dir(win::PathParent(path));
  const std::u16string file(win::PathFileName(path));
  const std::u16string ext(win::PathExtension(file));
  std::u16string base = file.substr(0, file.size() - ext.size());
  if (path.size() >= kMaxPath || dir.size() >= kMaxFolder || base.size() >= kMaxBaseName || ext.size() >= kMaxExtension)
    return {};
  auto compose = [&dir](const std::u16string& b, const std::u16string& e) {
    return dir.empty() ? b + e : win::JoinPath(dir, b + e);
  };
  // A composed path that leaves the buffers is refused, not cut.
  auto fits = [&](const std::u16string& b, const std::u16string& composed) {
    return b.size() < kMaxBaseName && composed.size() < kMaxPath;
  };
  std::u16string result = path;
  if (PathFileExistsW(path.c_str())) {
    for (;;) {
      const size_t hash = base.rfind(u'#');
      bool digits = hash != std::u16string::npos;
      if (digits)
        for (size_t i = hash + 1; i < base.size(); ++i) digits = digits && iswdigit(base[i]);
      if (!digits) {
        base += u"#1";
        result = compose(base, ext);
        if (!fits(base, result)) return {};
        if (!PathFileExistsW(result.c_str())) break;
        continue;
      }
      int number = _wtoi(base.c_str() + hash + 1);
      const std::u16string stem = base.substr(0, hash + 1);
      do {
        base = stem + win::Format(u"%d", ++number);
        result = compose(base, ext);
        if (!fits(base, result)) return {};
      } while (PathFileExistsW(result.c_str()));
      break;
    }
  }
  const std::u16string resultFile(win::PathFileName(result));
  name = resultFile.substr(0, resultFile.size() - win::PathExtension(resultFile).size());
  folder = std::u16string(win::PathParent(result));
  return result;
}

std::u16string CKorPdmServer::GetCurrentUser() const {
  static char16_t user[512] = {};
  if (!user[0]) {
    DWORD size = 512;
    if (!GetUserNameW(user, &size)) user[0] = 0;
  }
  return user;
}

const CKorAttrCache& CKorPdmServer::GetTemplateCache(const std::u16string& kind) const {
  static const CKorAttrCache empty;
  if (kind == u"Modeler") return mModelerTemplate;
  if (kind == u"Assembly") return mAssemblyTemplate;
  if (kind == u"Drafting") return mDraftingTemplate;
  if (kind == u"NC") return mNcTemplate;
  return empty;
}

bool CKorPdmServer::ReconnectByPath(const std::u16string& path) const {
  return mClient && mClient->ReconnectByPath(path);
}

int CKorPdmServer::KorSHFileOperation(LPSHFILEOPSTRUCTW operation) {
  CShellOpScope scope(mShellOpCount);
  return SHFileOperationW(operation);
}

BOOL CKorPdmServer::KorShellExecuteEx(LPSHELLEXECUTEINFOW info) {
  CShellOpScope scope(mShellOpCount);
  // The shell starts the program from an argument vector: the file name is never part of a
  // command text that something parses again.
  return ShellExecuteExW(info);
}

bool CKorPdmServer::SkipMouseEvents() {
  const int32_t count = ++mShellOpCount;
  --mShellOpCount;
  return count > 1;
}

std::u16string CKorPdmServer::PathKey(std::u16string_view path) {
  std::u16string key = win::ToLower(path);
  for (char16_t& c : key)
    if (c == u'/') c = u'\\';
  return key;
}

void CKorPdmServer::IndexObjectPath(CDmObject* object) {
  const std::u16string key = PathKey(object->mRef.mPath);
  if (!object->mIndexedKey.empty() && object->mIndexedKey == key) return;
  UnindexObject(object);
  if (key.empty()) return;
  mPathIndex[key].push_back(object);
  object->mIndexedKey = key;
}

void CKorPdmServer::UnindexObject(CDmObject* object) {
  if (object->mIndexedKey.empty()) return;
  auto it = mPathIndex.find(object->mIndexedKey);
  if (it != mPathIndex.end()) {
    std::erase(it->second, object);
    if (it->second.empty()) mPathIndex.erase(it);
  }
  object->mIndexedKey.clear();
}

bool CKorPdmServer::IsOpened(int rti) const {
  TraceCall(u"IsOpened");
  return mClient && mClient->isOpened(rti);
}

CDmObjectPtr CKorPdmServer::GetDmObj(int rti) const {
  if (rti < 0 || static_cast<size_t>(rti) >= mDmObjects.size()) return {};
  return CDmObjectPtr(mDmObjects[rti]);
}

bool CKorPdmServer::IsOpenedRti(int rti) const { return static_cast<bool>(GetDmObj(rti)); }

bool CKorPdmServer::IsValidRti(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object && (object->mLoadState == CDmObject::eLoaded || object->mLoadState == CDmObject::eNew);
}

bool CKorPdmServer::IsNestedDoc(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object && object->mKind == CDmObject::eNested;
}

bool CKorPdmServer::IsSubDocument(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object && object->mKind == CDmObject::eSubDocument;
}

std::u16string CKorPdmServer::GetFileName(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->GetFileTitle() : std::u16string();
}

std::u16string CKorPdmServer::GetFullPath(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->Owning()->mRef.mPath : std::u16string();
}

std::u16string CKorPdmServer::GetPath(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? std::u16string(win::PathParent(object->Owning()->mRef.mPath)) : std::u16string();
}

std::u16string CKorPdmServer::GetType(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->mType : std::u16string();
}

UNITS CKorPdmServer::GetUnits(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? static_cast<UNITS>(object->Owning()->mUnits) : UNITS_MM;
}

std::u16string CKorPdmServer::GetPass(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->Owning()->mPass : std::u16string();
}

std::u16string CKorPdmServer::GetWorkingFileName(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->GetWorkingFile() : std::u16string();
}

void CKorPdmServer::ResetWorkingFileName(int rti) const {
  if (CDmObjectPtr object = GetDmObj(rti)) object->mWorkingFile.clear();
}

bool CKorPdmServer::Rename(int rti, const std::u16string&) {
  // The vault keeps the document's name: the path is only normalised again.
  if (CDmObjectPtr object = GetDmObj(rti)) object->NormalizePath();
  return false;
}

bool CKorPdmServer::IsDocumentAvailable(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object && PathFileExistsW(object->Owning()->mRef.mPath.c_str());
}

void CKorPdmServer::SetLastSaveStatus(int rti, int status) const {
  if (CDmObjectPtr object = GetDmObj(rti)) object->mLastSaveStatus = status;
}

int CKorPdmServer::GetLastSaveStatus(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->mLastSaveStatus : 1;
}

int CKorPdmServer::GetContainerDoc(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  if (!object || object->mKind != CDmObject::eNested || !object->mParent) return -1;
  return object->mParent->mRti;
}

std::u16string CKorPdmServer::GetInternalRootId(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object && object->mKind == CDmObject::eNested ? object->mName : std::u16string();
}

void CKorPdmServer::RestrictSave(int rti) const {
  if (CDmObjectPtr object = GetDmObj(rti)) AccessDoc(object.get())->mAccessFlags |= ACCESS_FLAG_SAVE_RESTRICTED;
}

KORDM::IServerLocator* CKorPdmServer::GetServerLocator(int rti) const {
  if (rti == -1) return nullptr;
  KORDM::IServerLocator* locator = new CKorServerLocator(rti);
  locator->AddRef();
  return locator;
}

CDmObject* CKorPdmServer::FindDmObjectByPath(const std::u16string& path, const CDmObject* container) const {
  auto it = mPathIndex.find(PathKey(path));
  if (it == mPathIndex.end()) return nullptr;
  CDmObject* found = nullptr;
  for (CDmObject* object : it->second) {
    if (object->mKind == CDmObject::eSubDocument) continue;
    if (container ? (object->mKind != CDmObject::eNested || object->mParent != container)
                  : object->mKind == CDmObject::eNested)
      continue;
    if (!found || object->mRti < found->mRti) found = object;
  }
  return found;
}

int CKorPdmServer::DobCreate(const std::u16string& type, UNITS units, const std::u16string& name,
                             const std::u16string& folder, eCreateDocPolicy_ policy, bool templateFlag,
                             const std::u16string& templatePath) {
  TraceCall(u"DobCreate");
  CDmObjectPtr found;
  std::u16string path = name;
  if (!IsSheetLike(type)) {
    const std::u16string title = CalcDefaultTitle(name, type);
    if (title.empty()) return -1;
    path = AppendExtension(folder.empty() ? title : win::JoinPath(folder, title), kDocExtension);
    // A bare name lands in the work area; it is tested there like any other path, so creating a
    // document never deletes a file that is already there.
    path = CDmObject::NormalizedPath(path, CDmObject::eStandAlone);
    found = CDmObjectPtr(FindDmObjectByPath(path, nullptr));
    if (found || PathFileExistsW(path.c_str())) {
      switch (policy) {
        case eCreateNotConflicting:
        case eCreateTemporary: {
          std::u16string dir, base;
          path = ObtainNotConflictingFileName(path, dir, base);
          if (path.empty()) return -1;
          found = CDmObjectPtr();
          break;
        }
        case eCreateReplace:
          if (found) return -1;
          DeleteFileW(path.c_str());
          break;
        case eCreateUseExisting:
          if (!found) return LoadObjectByPath(path, true);
          break;
        default:
          found = CDmObjectPtr();
          break;
      }
    }
  }
  if (!found) {
    if (IsSheetLike(type)) {
      // A sub-document's title is its path: no folder, no extension, no file of its own.
      found = CDmObjectPtr(new CDmObject(type, units, std::u16string(), policy == eCreateTemporary));
      found->SetPath(path);
    } else {
      found = CDmObjectPtr(new CDmObject(type, units, path, policy == eCreateTemporary));
    }
    mHeldObjects.insert(found);
    if (templatePath.empty())
      found->InitNewDocumentAttributes();
    else if (found->CreateFromTemplate(templatePath, templateFlag) == 0)
      found->KeepNewDocumentIdentity(type, units);
  }
  UpdateMainFrame();
  return found->mRti;
}

int CKorPdmServer::LoadObjectByPath(const std::u16string& path, bool reconnect) {
  TraceCall(u"LoadRtiByPath");
  const std::u16string full = AddExtension(path, kDocExtension);
  CDmObjectPtr object(FindDmObjectByPath(full, nullptr));
  if (!object) {
    if (reconnect && !CKorCommandLineParser::GetInstance().GetParamExists(u"NoReconnect") &&
        !(mClient && mClient->ReconnectByPath(full)))
      return -1;
    object = CDmObjectPtr(new CDmObject(SDmObjectRef{full, {}, {}}));
    object->LoadFromFile();
  } else if (!IsOpened(object->mRti)) {
    object->ReloadAttributes();
  }
  UpdateMainFrame();
  mHeldObjects.insert(object);
  return object->mRti;
}

int CKorPdmServer::FindObjectByPath(const std::u16string& path) {
  TraceCall(u"FindRtiByPath");
  CDmObjectPtr object(FindDmObjectByPath(AppendExtension(path, kDocExtension), nullptr));
  if (!object) return -1;
  if (!IsOpened(object->mRti)) object->ReloadAttributes();
  return object->mRti;
}

void CKorPdmServer::RegisterAsInteractivelyOpened(int rti) {
  if (CDmObjectPtr object = GetDmObj(rti)) mHeldObjects.insert(object);
}

bool CKorPdmServer::DobClose(int rti) {
  TraceCallRti(u"DobClose", rti);
  const bool result = AC_UnlockDocument(rti);
  CDmObjectPtr object = GetDmObj(rti);
  if (!object || IsOpened(rti)) return result;
  object->RestoreSyncState();
  for (auto it = mHeldObjects.begin(); it != mHeldObjects.end(); ++it) {
    if ((*it)->mRti == rti) {
      mHeldObjects.erase(it);
      break;
    }
  }
  return result;
}

bool CKorPdmServer::DobSave(int rti) {
  TraceCallRti(u"DobSave", rti);
  CKorEnvironmentGuard guard(mClient);
  if (CDmObjectPtr object = GetDmObj(rti)) {
    object->SaveSyncState();
    object->MarkStored();
    object->ReadPass();
  }
  return true;
}

bool CKorPdmServer::IsDocumentAttached(const std::u16string& path) const {
  TraceCall(u"IsDocumentAttached");
  const std::u16string area = SeparatorsAlike(CKorRegistry::GetWorkDir().GetString());
  const std::u16string candidate = SeparatorsAlike(path);
  return !win::EqualsNoCase(std::u16string_view(candidate).substr(0, area.size()), area);
}

bool CKorPdmServer::IsDocumentAttached(int rti) const {
  TraceCall(u"IsDocumentAttached");
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return true;
  const std::u16string& path = object->Owning()->mRef.mPath;
  if (path.empty()) return false;
  return !object->mTemporary && IsDocumentAttached(path);
}

bool CKorPdmServer::SaveTempDocSilent(int rti, const std::u16string& path) {
  CDmObjectPtr object = GetDmObj(rti);
  if (!object || !IsFullPath(path)) return false;
  CDmObject* owner = object->Owning();
  const std::u16string old = owner->mRef.mPath;
  if (FindDmObjectByPath(path, nullptr) && old != path) return false;
  const bool samePlace = win::PathsEqual(old, path);
  // The document's own file is never deleted to make room for itself.
  if (!samePlace) DeleteFileW(path.c_str());
  owner->Relocate(SDmObjectRef{path, owner->mRef.mText, owner->mRef.mNumbers}, true);
  if (!samePlace && !old.empty() && PathFileExistsW(old.c_str())) MoveFileW(old.c_str(), path.c_str());
  return true;
}

bool CKorPdmServer::DobAttributeUpdate(int rti, const CKorAttrList& attributes, const std::u16string& owner,
                                       KORDM::_DM_ACCESS_MODE mode) const {
  TraceCall(u"DobAttributeUpdate");
  CKorEnvironmentGuard guard(mClient);
  VectorCacheAttrHelpers::DEBUG_PRINT_ATTRIBUTES(attributes);
  CDmObjectPtr object = GetDmObj(rti);
  return object && object->SetAttributes(attributes, owner, mode);
}

bool CKorPdmServer::DobAttributeRetrieve(int rti, CKorAttrList& attributes, const std::u16string& owner) const {
  TraceCall(u"DobAttributeRetrieve");
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  VectorCacheAttrHelpers::GetAttributes(attributes, owner, object->mAttributes);
  VectorCacheAttrHelpers::DEBUG_PRINT_ATTRIBUTES(attributes);
  return true;
}

bool CKorPdmServer::LinkAttributeUpdate(int rti, const std::u16string& link, const CKorAttrList& attributes,
                                        const std::u16string& owner, KORDM::_DM_ACCESS_MODE mode) const {
  TraceCall(u"LinkAttributeUpdate");
  CKorEnvironmentGuard guard(mClient);
  VectorCacheAttrHelpers::DEBUG_PRINT_ATTRIBUTES(attributes);
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  CDmServLink* found = object->FindLink(link);
  return found && VectorCacheAttrHelpers::SetAttributes(attributes, owner, found->mAttributes, mode, true);
}

bool CKorPdmServer::LinkAttributeRetrieve(int rti, const std::u16string& link, CKorAttrList& attributes,
                                          const std::u16string& owner) const {
  TraceCall(u"LinkAttributeRetrieve");
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  CDmServLink* found = object->FindLink(link);
  return found && VectorCacheAttrHelpers::GetAttributes(attributes, owner, found->mAttributes);
}

int CKorPdmServer::DobGetGenerationNumber(int rti, const std::u16string& name) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->GetGenerationNumber(name) : 0;
}

bool CKorPdmServer::DobIncrementGenerationNumber(int rti, const std::u16string& name) const {
  TraceCallRti(u"DobIncrementGenerationNumber", rti);
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  object->IncrementGenerationNumber(name);
  return true;
}

std::u16string CKorPdmServer::DobAttach(int client, int server) {
  TraceCall(win::Format(u"DobAttach FOR RTI1 = %d & RTI2 = %d", client, server).c_str());
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr clientObject = GetDmObj(client);
  CDmObjectPtr serverObject = GetDmObj(server);
  if (!clientObject || !serverObject) return {};
  return clientObject->Attach(serverObject.get(), std::u16string());
}

bool CKorPdmServer::DobDetach(int rti, const std::u16string& link) {
  TraceCall(win::Format(u"DobDetach FOR RTI1 = %d & PID = %s", rti, link.c_str()).c_str());
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr object = GetDmObj(rti);
  return object && object->Detach(link);
}

int CKorPdmServer::DobGetRelation(int rti, const std::u16string& link) const {
  TraceCall(u"DobGetRelation");
  CKorEnvironmentGuard guard(mClient);
  if (link.empty()) return -1;
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return -1;
  CDmObjectPtr server = object->GetLinkServer(link);
  return server ? server->mRti : -1;
}

std::u16string CKorPdmServer::DobFindLink(int client, int server) const {
  CDmObjectPtr clientObject = GetDmObj(client);
  CDmObjectPtr serverObject = GetDmObj(server);
  if (!clientObject || !serverObject) return {};
  return clientObject->FindLinkName(serverObject.get());
}

std::u16string CKorPdmServer::DobGetRelationPath(int rti, const std::u16string& link) const {
  TraceCall(u"DobGetRelationPath");
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->GetLinkFileRef(link).mPath : std::u16string();
}

bool CKorPdmServer::DobLinkRetrieve(int rti, const std::vector<std::u16string>& types, bool includeSelf,
                                    std::vector<std::u16string>& links) const {
  TraceCall(u"DobLinkRetrieve");
  CKorEnvironmentGuard guard(mClient);
  (void)includeSelf;
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return true;
  std::vector<std::u16string> names;
  for (const auto& [name, link] : object->mLinks) {
    if (!types.empty()) {
      std::u16string type;
      auto it = link->mAttributes.find(u"NIMBO_DOC_TYPE");
      if (it != link->mAttributes.end()) KorAttrValues::ToText(it->second.mValue, type);
      bool wanted = false;
      for (const std::u16string& t : types) wanted = wanted || t == type;
      if (!wanted) continue;
    }
    names.push_back(name);
  }
  links = std::move(names);
  return true;
}

void CKorPdmServer::CleanInternalStorage(int rti, const _variant_t& storage) const {
  CDmObjectPtr object = GetDmObj(rti);
  if (!object || object->mKind != CDmObject::eStandAlone) return;
  std::unique_ptr<CKorDocStorage> docStorage;
  if (storage.vt == VT_BSTR && storage.bstrVal) docStorage = std::make_unique<CKorDocStorage>(storage.bstrVal);
  auto erase = [&docStorage](const std::u16string& folder) {
    if (!docStorage) return;
    docStorage->DeleteTempFolder(folder.c_str());
    docStorage->EraseFolder(folder);
  };
  for (auto it = object->mInternalDocs.begin(); it != object->mInternalDocs.end();) {
    if (!it->second.mLinked) {
      erase(it->first);
      it = object->mInternalDocs.erase(it);
      continue;
    }
    for (const std::u16string& garbage : it->second.mGarbagePaths) {
      erase(garbage);
      if (CDmObject* nested = FindDmObjectByPath(u"\\\\" + garbage, object.get()))
        nested->mLoadState = CDmObject::eLoadFailed;
    }
    it->second.mGarbagePaths.clear();
    ++it;
  }
}

bool CKorPdmServer::AC_IsSaveApproved(int rti, bool& approved, bool& newlyGranted) const {
  TraceCall(u"AC_IsSaveApproved");
  CKorEnvironmentGuard guard(mClient);
  approved = false;
  newlyGranted = false;
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  CDmObject* doc = AccessDoc(object.get());
  if (!PathFileExistsW(doc->mRef.mPath.c_str())) {
    approved = IsSaveAllowed(doc, true) && (doc->mAccessFlags & ACCESS_FLAG_NEW_DOC_WRITE);
    newlyGranted = true;
  } else if (IsSaveAllowed(doc, true)) {
    approved = RequestAccess(doc, eAccessWrite, &newlyGranted) == eAccessGranted;
  }
  return true;
}

bool CKorPdmServer::AC_GetAccess(int rti, eAccessMode_ mode, eAccessStatus_& status) const {
  TraceCall(u"AC_GetAccess");
  CKorEnvironmentGuard guard(mClient);
  status = eAccessNoDocument;
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  CDmObject* doc = AccessDoc(object.get());
  if (PathFileExistsW(doc->mRef.mPath.c_str())) {
    status = RequestAccess(doc, mode, nullptr);
  } else {
    doc->mAccessFlags |= ACCESS_FLAG_NEW_DOC_WRITE;
    status = eAccessGranted;
  }
  return true;
}

bool CKorPdmServer::AC_GetAccessMask(int rti, int& mask) const {
  TraceCall(u"AC_GetAccessMask");
  CKorEnvironmentGuard guard(mClient);
  mask = 0;
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  mask = object->mAccessFlags;
  return true;
}

bool CKorPdmServer::AC_UnlockDocument(int rti) const {
  TraceCall(u"AC_UnlockDocument");
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  CDmObject* doc = AccessDoc(object.get());
  if (!(doc->mAccessFlags & ACCESS_FLAG_DECIDED)) return true;
  if (IsSaveAllowed(doc, false)) {
    // Releasing the lock: nothing is held on disk by this server.
    doc->mAccessFlags &= ~ACCESS_FLAG_DECIDED;
    return true;
  }
  doc->mAccessFlags &= ~(ACCESS_FLAG_DECIDED | ACCESS_FLAG_SAVE_DENIED);
  return true;
}

void CKorPdmServer::AC_LockDocument(int rti) const {
  TraceCall(u"AC_LockDocument");
  CKorEnvironmentGuard guard(mClient);
  if (CDmObjectPtr object = GetDmObj(rti)) CheckAccess(AccessDoc(object.get()));
}

eLockResult_ CKorPdmServer::AC_GetLockResult(int rti) const {
  TraceCall(u"AC_GetLockResult");
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr object = GetDmObj(rti);
  return object ? static_cast<eLockResult_>(object->mLockResult) : eLockFailed;
}

void CKorPdmServer::CC_SetControlled(int rti, int project, const std::u16string& owner) const {
  TraceCall(u"SetConcrncyControlled");
  CDmObjectPtr object = GetDmObj(rti);
  if (!object || object->mKind != CDmObject::eStandAlone) return;
  if (object->mControllingRti != -1 && object->mControllingRti != project) return;
  object->mControllingRti = project;
  object->mControllingOwner = owner;
}

bool CKorPdmServer::CC_IsControlled(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object && object->mKind == CDmObject::eStandAlone && object->mControllingRti != -1;
}

int CKorPdmServer::CC_GetProjRti(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->mControllingRti : -1;
}

std::u16string CKorPdmServer::CC_GetObjOwner(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  return object ? object->mControllingOwner : std::u16string();
}

KORDM::ICatalogTemplate* CKorPdmServer::GetCatalogTemplate(int rti) const {
  CDmObjectPtr object = GetDmObj(rti);
  if (!object || !object->mCatalogTemplate) return nullptr;
  object->mCatalogTemplate->AddRef();
  return object->mCatalogTemplate;
}

void CKorPdmServer::KeepCatalogTemplate(int rti, KORDM::ICatalogTemplate* catalogTemplate) const {
  if (CDmObjectPtr object = GetDmObj(rti)) object->KeepCatalogTemplate(catalogTemplate);
}

int CKorPdmServer::ReserveRti(const std::u16string& type, const std::u16string& path) {
  // The reservation names a place; a document already there stays until it is saved over.
  CDmObjectPtr object(new CDmObject(type, UNITS_MM, path, false, true));
  mHeldObjects.insert(object);
  return object->mRti;
}

void CKorPdmServer::VerifyPathOnSave(int rti) {
  if (CDmObjectPtr object = GetDmObj(rti)) object->Relocate(SDmObjectRef(), true);
}

void CKorPdmServer::DobCheckpoint(int rti, const std::u16string& folder) {
  const std::u16string record = win::JoinPath(folder, GetCheckpointFileName(rti) + u".chk");
  KorCheckpointRecord::Write(record, GetFullPath(rti));
}

bool CKorPdmServer::DobRestore(int rti) {
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  const std::u16string path = object->GetOwningRef().mPath;
  const std::u16string stem = path.substr(0, path.size() - win::PathExtension(path).size());
  std::u16string realFile;
  if (!KorCheckpointRecord::Read(AppendExtension(stem, u".chk"), realFile)) return false;
  object->RebaseLinks(realFile);
  object->Relocate(SDmObjectRef{realFile, {}, {}}, false);
  return true;
}

bool CKorPdmServer::CanDeleteCheckpoint() {
  if (!gCanDeleteCheckpoint) return false;
  for (const CDmObject* object : mDmObjects) {
    if (object && object->mLastSaveStatus != 0 && object->mLastSaveStatus != 6) {
      gCanDeleteCheckpoint = false;
      break;
    }
  }
  return gCanDeleteCheckpoint;
}

std::u16string CKorPdmServer::GetCheckedDocPlacement(int rti, std::u16string& name, const std::u16string& folder) {
  if (!IsValidRti(rti) || !mClient) return {};
  if (name.empty()) name = GetFileName(rti);
  const std::u16string type = GetType(rti);
  for (;;) {
    std::u16string chosenFolder = folder;
    const std::u16string path = mClient->ObtainDocPlacement(type, name, chosenFolder);
    if (path.empty()) return path;
    const CDmObject* holder = FindDmObjectByPath(path, nullptr);
    if (!holder || holder->mRti == rti) return path;
    HINSTANCE texts = KorVaultServerModule::WidgetResources();
    MessageBoxW(AfxGetMainWndHandle(), win::LoadResourceString(texts, 888).c_str(),
                win::LoadResourceString(texts, 57344).c_str(), MB_OK);
  }
}

void CKorPdmServer::GetLoadedRti(const std::u16string& prefix, std::deque<int>& rtis) const {
  for (CDmObject* object : mDmObjects) {
    if (!object) continue;
    const std::u16string& path = Effective(object)->mRef.mPath;
    if (path.size() >= prefix.size() && win::EqualsNoCase(std::u16string_view(path).substr(0, prefix.size()), prefix))
      rtis.push_back(object->mRti);
  }
}

SDmObjectRef CKorPdmServer::ReconnectServer(const SDmObjectRef& ref) const {
  TraceCall(u"ReconnectServer");
  return ref;
}

bool CKorPdmServer::DobDelete(const std::u16string& path) {
  TraceCall(u"DobDelete");
  CKorEnvironmentGuard guard(mClient);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    if (DeleteFileW(path.c_str())) return true;
    if (attempt < 10) CKorServerWait::Instance().Sleep(500);
  }
  return false;
}

bool CKorPdmServer::DobIsExist(const std::u16string& path) {
  TraceCall(u"DobIsExist");
  CKorEnvironmentGuard guard(mClient);
  return PathFileExistsW(path.c_str());
}

std::u16string CKorPdmServer::FldrCreate(const std::u16string& parent, const std::u16string& name) {
  TraceCall(u"FldrCreate");
  CKorEnvironmentGuard guard(mClient);
  // One new folder directly under parent: a name that would reach elsewhere makes none.
  if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"/\\") != std::u16string::npos) return {};
  const std::u16string path = win::JoinPath(parent, name);
  if (path.size() >= kMaxPath) return {};
  return CreateDirectoryW(path.c_str(), nullptr) ? path : std::u16string();
}

std::u16string CKorPdmServer::FldrWhereUsed(int rti) const {
  TraceCall(u"FldrWhereUsed");
  CKorEnvironmentGuard guard(mClient);
  return GetPath(rti);
}

bool CKorPdmServer::DobGetOpenedClients(int rti, std::deque<int>& clients) const {
  TraceCall(u"DobGetOpenedClients");
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr server = GetDmObj(rti);
  if (!server) return false;
  for (CDmObject* object : mDmObjects) {
    if (!object) continue;
    CDmObject* client = Effective(object);
    if (!IsOpened(client->mRti)) continue;
    if (!object->FindLinkName(server.get()).empty()) clients.push_back(client->mRti);
  }
  return false;
}

bool CKorPdmServer::DobGetModifiedClients(int rti, std::deque<int>& clients) const {
  TraceCall(u"DobGetModifiedClients");
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr server = GetDmObj(rti);
  if (!server) return false;
  for (CDmObject* object : mDmObjects) {
    if (!object) continue;
    CDmObject* client = Effective(object);
    if (!IsOpened(client->mRti)) continue;
    const std::u16string link = object->FindLinkName(server.get());
    if (!link.empty() && object->IsServerBehindLink(link)) clients.push_back(client->mRti);
  }
  return false;
}

bool CKorPdmServer::DobGetUnsavedServers(int rti, std::deque<int>& servers) const {
  TraceCall(u"DobGetUnsavedServers");
  CKorEnvironmentGuard guard(mClient);
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  for (const std::u16string& link : object->GetLinkNames({}, true, true)) {
    if (link.empty() || !object->IsServerBehindLink(link)) continue;
    CDmObjectPtr server = object->GetLinkServer(link);
    if (!server) continue;
    CDmObject* document = Effective(server.get());
    if (IsOpened(document->mRti)) servers.push_back(document->mRti);
  }
  return false;
}

bool CKorPdmServer::DobGetNonUpdatedClients(int, std::deque<int>&) const {
  TraceCall(u"DobGetNonUpdatedClients");
  CKorEnvironmentGuard guard(mClient);
  return false;
}
