#include "vault/server/pdm_server.h"

#include <cstdarg>
#include <memory>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/registry.h"
#include "foundation/config/trace.h"
#include "foundation/storage/doc_storage.h"
#include "platform/com/bstr_t.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "vault/server/attr_values.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/pdm_clnt2srvr_int.h"
#include "vault/server/server_locator.h"

CKorPdmServer* CKorPdmServer::sInstance = nullptr;

namespace {

constexpr char16_t kDocExtension[] = u".nbr";

void TraceCall(const char16_t* name) {
  CKorTrace::StInstance().Trace((std::u16string(u"  PDM COM CALL: CKorPdmServer::") + name + u"\n").c_str(),
                                eTraceDocManagement);
}

void TraceCallRti(const char16_t* name, int rti) {
  TraceCall(win::Format(u"%s FOR RTI = %d", name, rti).c_str());
}

bool IsSheetLike(const std::u16string& type) { return type == u"NC-Setup" || type == u"Sheet"; }

// A full path: two separators first, a drive letter and a colon, or a Linux root.
bool IsFullPath(std::u16string_view path) {
  if (path.size() >= 2 && win::IsPathSeparator(path[0]) && win::IsPathSeparator(path[1])) return true;
  if (path.size() >= 2 && path[1] == u':' && iswalpha(path[0])) return true;
  return !path.empty() && path[0] == u'/';
}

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

}  // namespace

CKorPdmServer* CKorPdmServer::StInstance() {
  if (!sInstance) sInstance = new CKorPdmServer();
  return sInstance;
}

bool CKorPdmServer::IsInitialized() { return sInstance != nullptr; }

CKorPdmServer::CKorPdmServer() = default;

std::u16string CKorPdmServer::CalcDefaultTitle(const std::u16string& title, const std::u16string& kind) {
  if (!title.empty()) return title;
  const std::u16string prefix = mClient ? mClient->GetDefaultTitleByType(kind) : kind;
  return win::Format(u"%s%d", prefix.c_str(), GetDocCounter());
}

std::u16string CKorPdmServer::GetCheckpointFileName(int number) { return win::Format(u"Chk%05d", number); }

std::u16string CKorPdmServer::ObtainNotConflictingFileName(const std::u16string& path, std::u16string& folder,
                                                           std::u16string& name) const {
  const std::u16string dir(win::PathParent(path));
  const std::u16string file(win::PathFileName(path));
  const std::u16string ext(win::PathExtension(file));
  std::u16string base = file.substr(0, file.size() - ext.size());
  auto compose = [&dir](const std::u16string& b, const std::u16string& e) {
    return dir.empty() ? b + e : win::JoinPath(dir, b + e);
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
        if (!PathFileExistsW(result.c_str())) break;
        continue;
      }
      int number = _wtoi(base.c_str() + hash + 1);
      const std::u16string stem = base.substr(0, hash + 1);
      do {
        base = stem + win::Format(u"%d", ++number);
        result = compose(base, ext);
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
  for (CDmObject* object : mDmObjects) {
    if (!object || object->mKind == CDmObject::eSubDocument) continue;
    if (container ? (object->mKind != CDmObject::eNested || object->mParent != container)
                  : object->mKind == CDmObject::eNested)
      continue;
    if (win::EqualsNoCase(object->mRef.mPath, path)) return object;
  }
  return nullptr;
}

int CKorPdmServer::DobCreate(const std::u16string& type, UNITS units, const std::u16string& name,
                             const std::u16string& folder, eCreateDocPolicy_ policy, bool templateFlag,
                             const std::u16string& templatePath) {
  TraceCall(u"DobCreate");
  (void)templateFlag;
  CDmObjectPtr found;
  std::u16string path = name;
  if (!IsSheetLike(type)) {
    const std::u16string title = CalcDefaultTitle(name, type);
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
      found->mRef.mPath = path;
    } else {
      found = CDmObjectPtr(new CDmObject(type, units, path, policy == eCreateTemporary));
    }
    mHeldObjects.insert(found);
    found->InitNewDocumentAttributes();
    if (!templatePath.empty())
      found->SetAttributes({{u"Kor_V_CREATED_FROM_TMPL", KorAttrValues::FromText(templatePath)}}, u"System",
                           KORDM::ACCESS_MODE_NO);
  }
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
  VectorCacheAttrHelpers::DEBUG_PRINT_ATTRIBUTES(attributes);
  CDmObjectPtr object = GetDmObj(rti);
  return object && object->SetAttributes(attributes, owner, mode);
}

bool CKorPdmServer::DobAttributeRetrieve(int rti, CKorAttrList& attributes, const std::u16string& owner) const {
  TraceCall(u"DobAttributeRetrieve");
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  VectorCacheAttrHelpers::GetAttributes(attributes, owner, object->mAttributes);
  VectorCacheAttrHelpers::DEBUG_PRINT_ATTRIBUTES(attributes);
  return true;
}

bool CKorPdmServer::LinkAttributeUpdate(int rti, const std::u16string& link, const CKorAttrList& attributes,
                                        const std::u16string& owner, KORDM::_DM_ACCESS_MODE mode) const {
  TraceCall(u"LinkAttributeUpdate");
  VectorCacheAttrHelpers::DEBUG_PRINT_ATTRIBUTES(attributes);
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  CDmServLink* found = object->FindLink(link);
  return found && VectorCacheAttrHelpers::SetAttributes(attributes, owner, found->mAttributes, mode, true);
}

bool CKorPdmServer::LinkAttributeRetrieve(int rti, const std::u16string& link, CKorAttrList& attributes,
                                          const std::u16string& owner) const {
  TraceCall(u"LinkAttributeRetrieve");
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
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  object->IncrementGenerationNumber(name);
  return true;
}

std::u16string CKorPdmServer::DobAttach(int client, int server) {
  TraceCall(win::Format(u"DobAttach FOR RTI1 = %d & RTI2 = %d", client, server).c_str());
  CDmObjectPtr clientObject = GetDmObj(client);
  CDmObjectPtr serverObject = GetDmObj(server);
  if (!clientObject || !serverObject) return {};
  return clientObject->Attach(serverObject.get(), std::u16string());
}

bool CKorPdmServer::DobDetach(int rti, const std::u16string& link) {
  TraceCall(win::Format(u"DobDetach FOR RTI1 = %d & PID = %s", rti, link.c_str()).c_str());
  CDmObjectPtr object = GetDmObj(rti);
  return object && object->Detach(link);
}

int CKorPdmServer::DobGetRelation(int rti, const std::u16string& link) const {
  TraceCall(u"DobGetRelation");
  if (link.empty()) return -1;
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return -1;
  CDmServLink* found = object->FindLink(link);
  if (!found) return -1;
  CDmObjectPtr server = found->GetServer();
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
  CDmObjectPtr object = GetDmObj(rti);
  const CDmServLink* found = object ? object->FindLink(link) : nullptr;
  return found ? found->GetFileRef().mPath : std::u16string();
}

bool CKorPdmServer::DobLinkRetrieve(int rti, const std::vector<std::u16string>& types, bool includeSelf,
                                    std::vector<std::u16string>& links) const {
  TraceCall(u"DobLinkRetrieve");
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
  mask = 0;
  CDmObjectPtr object = GetDmObj(rti);
  if (!object) return false;
  mask = object->mAccessFlags;
  return true;
}

bool CKorPdmServer::AC_UnlockDocument(int rti) const {
  TraceCall(u"AC_UnlockDocument");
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
  if (CDmObjectPtr object = GetDmObj(rti)) CheckAccess(AccessDoc(object.get()));
}

eLockResult_ CKorPdmServer::AC_GetLockResult(int rti) const {
  TraceCall(u"AC_GetLockResult");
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
