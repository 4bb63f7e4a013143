#include "vault/server/compound_assembly.h"

#include <algorithm>
#include <set>

#include "foundation/storage/doc_storage.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"
#include "vault/server/attr_values.h"
#include "vault/server/dm_object.h"
#include "vault/server/dm_serv_link.h"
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

// The number of the last file name an update gave to a new internal document; 0 before the first.
int sInternalFileCounter = 0;

// The text of an entry that is there and not removed.
bool AttributeText(const CKorAttrCache& cache, const char16_t* name, std::u16string& text) {
  auto it = cache.find(name);
  if (it == cache.end() || it->second.mState == CKorCacheAttribute::eRemoved) return false;
  return KorAttrValues::ToText(it->second.mValue, text);
}

// The components of an assembly, sorted: its internal names and the names of its links to parts
// and assemblies. Other documents have none.
std::set<std::u16string> Components(int rti) {
  std::set<std::u16string> names;
  if (CKorPdmServer::StInstance()->GetType(rti) != u"Assembly") return names;
  CDmObjectPtr object = Object(rti);
  for (const auto& [name, entry] : object->mInternalDocs) names.insert(name);
  for (const auto& [name, link] : object->mLinks) {
    std::u16string type;
    if (!AttributeText(link->mAttributes, u"NIMBO_DOC_TYPE", type)) {
      CDmObjectPtr server = link->GetServer();
      if (server) AttributeText(server->mAttributes, u"NIMBO_DOC_TYPE", type);
    }
    if (type == u"Modeler" || type == u"Assembly") names.insert(name);
  }
  return names;
}

// The component of that name: through the link of that name, else the linked internal root; -1
// when neither gives a valid document.
int ComponentOf(int parent, const std::u16string& name) {
  CKorPdmServer* server = CKorPdmServer::StInstance();
  int child = server->DobGetRelation(parent, name);
  if (child < 0) {
    CDmObjectPtr object = Object(parent);
    if (object) {
      auto it = object->mInternalDocs.find(name);
      if (it != object->mInternalDocs.end() && it->second.mLinked && it->second.mObject)
        child = it->second.mObject->mRti;
    }
  }
  return server->IsValidRti(child) ? child : -1;
}

bool Extends(const std::vector<std::u16string>& path, const std::vector<std::u16string>& parent) {
  return path.size() > parent.size() && std::equal(parent.begin(), parent.end(), path.begin());
}

// The number of an internal file name ("3" of "5\\3.nbr"); 0 for other names.
int FileNumber(const std::u16string& path) {
  std::u16string name(win::PathFileName(path));
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return _wtoi(name.c_str());
}

// One run of AsmTreesUpdate over the records of a comparison.
class CTreeUpdate {
 public:
  CTreeUpdate(AsmCompareStruct& compare, CDmObject* container, const std::u16string& name)
      : mCompare(compare), mContainer(container), mName(name) {}

  // Updates the record at index and the records below it; the index of the record after them.
  size_t Update(size_t index, int parentCopy, bool top) {
    auto& records = mCompare.Records;
    AsmCompareStruct::Record record = records[index];
    if (record.mSource < 0) {
      Drop(index, parentCopy, top);
      return index;
    }
    if (record.mCopy < 0) record.mCopy = records[index].mCopy = top ? NewRoot() : PairedOrNew(record, parentCopy);
    size_t next = index + 1;
    CDmObjectPtr source = Object(record.mSource);
    CDmObjectPtr copy = Object(record.mCopy);
    if (!source || !copy) {
      while (next < records.size() && Extends(records[next].mNamePath, record.mNamePath)) ++next;
      return next;
    }
    const std::pair<int, int> key(record.mSource, record.mCopy);
    const bool updated = mCompare.Pairs[key];
    if (!updated) {
      copy->CopyData(*source);
      copy->SetAttributes({{u"CMPD_ASM_SRCPATH", KorAttrValues::FromText(source->Owning()->mRef.mPath)}}, u"System",
                          KORDM::ACCESS_MODE_NO);
    }
    while (next < records.size() && Extends(records[next].mNamePath, record.mNamePath)) {
      const std::u16string child = records[next].mNamePath.back();
      next = Update(next, record.mCopy, false);
      if (!updated) CopyLinkAttributes(*source, *copy, child);
    }
    mCompare.Pairs[key] = true;
    return next;
  }

 private:
  // A record without source: its copy becomes garbage unless another record uses it, and the
  // link to it goes.
  void Drop(size_t index, int parentCopy, bool top) {
    auto& records = mCompare.Records;
    const AsmCompareStruct::Record record = records[index];
    bool used = false;
    for (size_t i = 0; i < records.size(); ++i)
      if (i != index && records[i].mCopy == record.mCopy) used = true;
    CDmObjectPtr copy = Object(record.mCopy);
    if (copy && !used) mCompare.GarbagePaths.push_back(StoragePath(copy.get()));
    if (!record.mNamePath.empty())
      CKorPdmServer::StInstance()->DobDetach(top ? mContainer->mRti : parentCopy, record.mNamePath.back());
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
  }

  int NewRoot() {
    CDmObjectPtr root(new CDmObject(CDmObjectPtr(mContainer), mName, u"Root.nbr", u"", UNITS_MM));
    SInternalDocEntry& entry = mContainer->mInternalDocs[mName];
    entry.mObject = root;
    entry.mLinked = true;
    return root->mRti;
  }

  // The copy already paired with the record's source, else a new internal document in the parent
  // copy's container, linked from the parent copy under the record's last name.
  int PairedOrNew(const AsmCompareStruct::Record& record, int parentCopy) {
    int copy = -1;
    auto paired = mCompare.Pairs.lower_bound({record.mSource, 0});
    if (paired != mCompare.Pairs.end() && paired->first.first == record.mSource) copy = paired->first.second;
    CDmObjectPtr parent = Object(parentCopy);
    if (!parent) return copy;
    CDmObjectPtr made;
    if (copy < 0) {
      CDmObjectPtr holder = Object(AsmGetContainer(parentCopy));
      if (!holder) return -1;
      made = CDmObjectPtr(new CDmObject(holder, mName, win::Format(u"%d.nbr", NextFileNumber()), u"", UNITS_MM));
      copy = made->mRti;
      mCompare.Pairs.emplace(std::make_pair(record.mSource, copy), false);
    }
    parent->Attach(Object(copy).get(), record.mNamePath.back());
    return copy;
  }

  int NextFileNumber() {
    if (sInternalFileCounter == 0) {
      int largest = 0;
      for (const auto& [pair, updated] : mCompare.Pairs) {
        CDmObjectPtr copy = Object(pair.second);
        if (copy) largest = std::max(largest, FileNumber(copy->mRef.mPath));
      }
      auto entry = mContainer->mInternalDocs.find(mName);
      if (entry != mContainer->mInternalDocs.end())
        for (const std::u16string& garbage : entry->second.mGarbagePaths)
          largest = std::max(largest, FileNumber(garbage));
      sInternalFileCounter = largest;
    }
    return ++sInternalFileCounter;
  }

  // The copy's link of that name takes the source's link attributes and flags; without such a
  // source link only the document type of the source's internal root of that name.
  static void CopyLinkAttributes(const CDmObject& source, CDmObject& copy, const std::u16string& name) {
    CDmServLink* target = copy.FindLink(name);
    if (!target) return;
    if (const CDmServLink* link = source.FindLink(name)) {
      ReplaceAttributes(link->mAttributes, target->mAttributes);
      target->mFlags = link->mFlags;
      return;
    }
    CKorAttrCache type;
    auto root = source.mInternalDocs.find(name);
    if (root != source.mInternalDocs.end() && root->second.mObject) {
      auto it = root->second.mObject->mAttributes.find(u"NIMBO_DOC_TYPE");
      if (it != root->second.mObject->mAttributes.end()) type.insert(*it);
    }
    ReplaceAttributes(type, target->mAttributes);
  }

  AsmCompareStruct& mCompare;
  CDmObject* mContainer;
  std::u16string mName;
};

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
  ReplaceAttributes(from->mAttributes, internal->mAttributes);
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

void AsmTreesCompare(AsmCompareStruct& compare) {
  if (compare.Records.empty()) return;
  const AsmCompareStruct::Record parent = compare.Records.back();
  if (!compare.Pairs.emplace(std::make_pair(parent.mSource, parent.mCopy), false).second) return;
  if (parent.mSource < 0) return;
  const std::set<std::u16string> sources = Components(parent.mSource);
  const std::set<std::u16string> copies = Components(parent.mCopy);
  std::set<std::u16string> names = sources;
  names.insert(copies.begin(), copies.end());
  for (const std::u16string& name : names) {
    AsmCompareStruct::Record child;
    child.mSource = sources.count(name) ? ComponentOf(parent.mSource, name) : -1;
    child.mCopy = copies.count(name) ? ComponentOf(parent.mCopy, name) : -1;
    if (child.mSource < 0 && child.mCopy < 0) continue;
    child.mNamePath = parent.mNamePath;
    child.mNamePath.push_back(name);
    compare.Records.push_back(std::move(child));
    AsmTreesCompare(compare);
  }
}

void AsmTreesUpdate(AsmCompareStruct& compare, int container, const std::u16string& persistentId) {
  CDmObjectPtr object = Object(container);
  if (!object) return;
  sInternalFileCounter = 0;
  CTreeUpdate update(compare, object.get(), persistentId);
  for (size_t index = 0; index < compare.Records.size();) index = update.Update(index, container, true);
  auto& garbage = object->mInternalDocs[persistentId].mGarbagePaths;
  garbage.insert(garbage.end(), compare.GarbagePaths.begin(), compare.GarbagePaths.end());
}

}  // namespace CompoundAssembly
