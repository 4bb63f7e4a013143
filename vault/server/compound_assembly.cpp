#include "vault/server/compound_assembly.h"

#include <algorithm>

#include "foundation/storage/doc_storage.h"
#include "vault/server/attr_values.h"
#include "vault/server/dm_object.h"
#include "vault/server/pdm_server.h"

namespace CompoundAssembly {

namespace {

CDmObjectPtr Object(int rti) { return CKorPdmServer::StInstance()->GetDmObj(rti); }

bool IsValid(const CDmObject* object) {
  return object->mLoadState == CDmObject::eLoaded || object->mLoadState == CDmObject::eNew;
}

// The container's entry for a nested document, or null.
SInternalDocEntry* EntryOf(CDmObject* object) {
  if (!object || object->mKind != CDmObject::eNested || !object->mParent) return nullptr;
  auto it = object->mParent->mInternalDocs.find(object->mName);
  return it == object->mParent->mInternalDocs.end() ? nullptr : &it->second;
}

// A nested document's path without its leading separators.
std::u16string StoragePath(const CDmObject* object) {
  const std::u16string& path = object->mRef.mPath;
  const size_t start = path.find_first_not_of(u"/\\");
  return start == std::u16string::npos ? std::u16string() : path.substr(start);
}

}  // namespace

std::u16string NewInternalRootId(int container) {
  CDmObjectPtr object = Object(container);
  return object ? object->NewPersistId() : std::u16string();
}

int GetInternalRootRti(int container, const std::u16string& persistentId, const std::u16string& templatePath,
                       const std::u16string& type, UNITS units) {
  CDmObjectPtr object = Object(container);
  if (!object || !IsValid(object.get())) return -1;
  auto it = object->mInternalDocs.find(persistentId);
  if (it != object->mInternalDocs.end() && it->second.mLinked && it->second.mObject)
    return it->second.mObject->mRti;
  CDmObjectPtr root(new CDmObject(object, persistentId, u"Root.nbr", type, units));
  if (templatePath.empty()) {
    root->LoadFromFile();
  } else {
    root->InitNewDocumentAttributes();
    root->SetAttributes({{u"Kor_V_CREATED_FROM_TMPL", KorAttrValues::FromText(templatePath)}}, u"System",
                        KORDM::ACCESS_MODE_NO);
  }
  SInternalDocEntry& entry = object->mInternalDocs[persistentId];
  entry.mObject = root;
  entry.mLinked = true;
  return root->mRti;
}

void UnlinkInternalRoot(int container, const std::u16string& persistentId) {
  CDmObjectPtr object = Object(container);
  if (!object) return;
  auto it = object->mInternalDocs.find(persistentId);
  if (it != object->mInternalDocs.end()) it->second.mLinked = false;
}

void RelinkInternalRoot(int container, const std::u16string& persistentId) {
  CDmObjectPtr object = Object(container);
  if (!object) return;
  auto it = object->mInternalDocs.find(persistentId);
  if (it != object->mInternalDocs.end()) it->second.mLinked = true;
}

bool IsInternalRootValid(int container, const std::u16string& persistentId) {
  CDmObjectPtr object = Object(container);
  if (!object) return false;
  auto it = object->mInternalDocs.find(persistentId);
  return it != object->mInternalDocs.end() && it->second.mLinked;
}

int AsmGetContainer(int rti) {
  CDmObjectPtr object = Object(rti);
  return object && object->mParent ? object->mParent->mRti : rti;
}

bool AsmIsGarbage(int rti) {
  CDmObjectPtr object = Object(rti);
  SInternalDocEntry* entry = EntryOf(object.get());
  if (!entry) return false;
  const std::u16string path = StoragePath(object.get());
  for (const std::u16string& garbage : entry->mGarbagePaths)
    if (garbage == path) return true;
  return false;
}

void AsmClaimGarbage(int rti, bool claim) {
  CDmObjectPtr object = Object(rti);
  SInternalDocEntry* entry = EntryOf(object.get());
  if (!entry) return;
  const std::u16string path = StoragePath(object.get());
  auto& list = entry->mGarbagePaths;
  auto it = std::find(list.begin(), list.end(), path);
  if (claim && it == list.end()) list.push_back(path);
  if (!claim && it != list.end()) list.erase(it);
}

void AsmUpdateAttributes(int target, int source) {
  CDmObjectPtr internal = Object(target);
  CDmObjectPtr from = Object(source);
  if (!internal || !from) return;
  internal->mAttributes.clear();
  for (const auto& [name, entry] : from->mAttributes) {
    CKorCacheAttribute copy = entry;
    copy.mState = CKorCacheAttribute::eSet;
    internal->mAttributes.emplace(name, copy);
  }
  internal->SetAttributes({{u"CMPD_ASM_SRCPATH", KorAttrValues::FromText(from->Owning()->mRef.mPath)}}, u"System",
                          KORDM::ACCESS_MODE_NO);
  internal->SaveSyncState();
}

int CopyInternalRoot(int source, int target) {
  CDmObjectPtr from = Object(source);
  CDmObjectPtr to = Object(target);
  if (!from || !to || from->mKind != CDmObject::eNested || to->mKind != CDmObject::eStandAlone) return -1;
  CKorDocStorage sourceStorage(from->GetStoragePath().c_str(), from->mName.c_str());
  CKorDocStorage destination(to->GetStoragePath().c_str(), nullptr);
  const std::u16string name = NewInternalRootId(target);
  if (name.empty()) return -1;
  sourceStorage.ZipTempFolder();
  if (!CKorDocStorage::Copy(destination, sourceStorage, name.c_str())) return -1;
  return GetInternalRootRti(target, name, u"", u"", UNITS_MM);
}

}  // namespace CompoundAssembly
