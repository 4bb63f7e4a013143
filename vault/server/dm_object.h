#pragma once
// The server layer's object for one document: where it lives, its type, units and pass, its
// attribute cache, its links to other documents and, for a compound assembly, its internal
// documents. Its position in the server's object table is its run-time index; the slot is emptied
// when the object goes and never given out again.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vault/server/cache_attribute.h"
#include "vault/server/dm_types.h"

class CDmServLink;

// The location of a document file. The second text and the numbers are carried unchanged.
struct SDmObjectRef {
  std::u16string mPath;
  std::u16string mText;
  std::vector<int32_t> mNumbers;
};

// A counted pointer over a reference-counted object (AddRef / Release).
template <class T>
class CDmRefCountPtrTempl {
 public:
  CDmRefCountPtrTempl() = default;
  CDmRefCountPtrTempl(T* object) : mObject(object) {  // NOLINT: taking a reference is the point
    if (mObject) mObject->AddRef();
  }
  CDmRefCountPtrTempl(const CDmRefCountPtrTempl& other) : CDmRefCountPtrTempl(other.mObject) {}
  CDmRefCountPtrTempl(CDmRefCountPtrTempl&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
  CDmRefCountPtrTempl& operator=(const CDmRefCountPtrTempl& other) {
    if (other.mObject) other.mObject->AddRef();
    Reset();
    mObject = other.mObject;
    return *this;
  }
  CDmRefCountPtrTempl& operator=(CDmRefCountPtrTempl&& other) noexcept {
    if (this != &other) {
      Reset();
      mObject = other.mObject;
      other.mObject = nullptr;
    }
    return *this;
  }
  ~CDmRefCountPtrTempl() { Reset(); }

  void Reset() {
    T* object = mObject;
    mObject = nullptr;
    if (object) object->Release();
  }
  T* get() const { return mObject; }
  T* operator->() const { return mObject; }
  T& operator*() const { return *mObject; }
  explicit operator bool() const { return mObject != nullptr; }
  bool operator<(const CDmRefCountPtrTempl& other) const { return mObject < other.mObject; }

 private:
  T* mObject = nullptr;
};

class CDmObject;
using CDmObjectPtr = CDmRefCountPtrTempl<CDmObject>;

// One internal document of a compound assembly, by internal name in its container.
struct SInternalDocEntry {
  CDmObjectPtr mObject;
  std::vector<std::u16string> mGarbagePaths;  // storage paths no longer used
  bool mLinked = true;
};

class CDmObject {
 public:
  enum eKind : int32_t { eStandAlone = 0, eSubDocument = 1, eNested = 2 };
  enum eLoadState : int32_t { eLoaded = 0, eNew = 1, eNoFile = 2, eLoadFailed = 3 };

  using TLinks = std::map<std::u16string, CDmServLink*>;

  // An existing document at the reference's location (kind 0, loaded).
  explicit CDmObject(const SDmObjectRef& ref);
  // A new document of that type and units at path; any file already at the path is deleted.
  CDmObject(const std::u16string& type, UNITS units, const std::u16string& path, bool temporary);
  // A sub-document living inside parent under the sub-document id.
  CDmObject(const CDmObjectPtr& parent, const std::u16string& subId);
  // A nested document of a compound assembly: an absolute location is kept, any other becomes
  // the pseudo path "\\<name>\<location>".
  CDmObject(const CDmObjectPtr& parent, const std::u16string& name, const std::u16string& location,
            const std::u16string& type, UNITS units);
  CDmObject(const CDmObject&) = delete;
  CDmObject& operator=(const CDmObject&) = delete;
  virtual ~CDmObject();

  void AddRef() { ++mRefCount; }
  // At the last reference the object deletes itself unless the client layer has it open.
  void Release();

  void EnumServers(TLinks::const_iterator& begin, TLinks::const_iterator& end) const {
    begin = mLinks.begin();
    end = mLinks.end();
  }

  // Adds ".nbr" when the path has no extension and puts a bare file name of a stand-alone
  // document into the work area; false in that last case.
  bool NormalizePath();
  // The path as NormalizePath leaves it for an object of that kind.
  static std::u16string NormalizedPath(const std::u16string& path, int32_t kind);
  // The working copy of the root document's storage, named on first use.
  const std::u16string& GetWorkingFile();
  // The file holding the root's storage: its working copy once that exists, else its document.
  std::u16string GetStoragePath();
  // Moves a stand-alone document to the reference's location (or keeps its path when the
  // reference is empty), creates its folder and ends its temporary state.
  void Relocate(const SDmObjectRef& ref, bool resetConcurrency);
  // Results: 0 loaded, 1 empty path, 2 missing file (both load state 2), 3 failed (load state 3).
  int LoadFromFile();
  // Reads the attributes again for a known document no application has open.
  int ReloadAttributes();
  // Takes the attributes read from a document's description (entries in state 2) and the type,
  // units, pass and generation numbers they carry.
  bool LoadAttributes(const CKorAttrCache& stored, bool overwrite);
  // Takes the other object's load state, pass, type, units, attributes, generation copy and last
  // save status; path, kind and links stay.
  void CopyData(const CDmObject& other);
  // A new document's first save.
  void MarkStored() {
    if (mLoadState == eNew) mLoadState = eLoaded;
  }

  // Attributes of a new document made without a template.
  int InitNewDocumentAttributes();
  bool SetAttributes(const CKorAttrList& attributes, const std::u16string& owner, KORDM::_DM_ACCESS_MODE mode);
  // Reads the pass text from the attributes.
  void ReadPass();
  int GetGenerationNumber(const std::u16string& name);
  bool IsGNCountStarted(const std::u16string& name) { return GetGenerationNumber(name) != -1; }
  void IncrementGenerationNumber(const std::u16string& name);
  void SaveSyncState();
  void RestoreSyncState();
  // A new persistent id, unique among the links and internal documents; empty when the client
  // layer does not have the document open.
  std::u16string NewPersistId();
  // File name without extension of the owning document (or the compound source path).
  std::u16string GetFileTitle() const;

  // For a sub-document the parent, otherwise the object itself.
  CDmObject* Owning() { return mKind == eSubDocument && mParent ? mParent : this; }
  const CDmObject* Owning() const { return mKind == eSubDocument && mParent ? mParent : this; }
  // Follows parents while the kind is not 0.
  CDmObject* Root();
  SDmObjectRef GetOwningRef() const { return Owning()->mRef; }

  // Links: attaches server under a new persistent id (or name when given); the link's name.
  std::u16string Attach(CDmObject* server, const std::u16string& name);
  bool Detach(const std::u16string& name);
  CDmServLink* FindLink(const std::u16string& name) const;
  // The first link (in name order) that leads to server.
  std::u16string FindLinkName(const CDmObject* server) const;

  int32_t mRefCount = 0;
  int32_t mRti = -1;
  int32_t mKind = eStandAlone;
  int32_t mLoadState = eLoaded;
  SDmObjectRef mRef;
  std::u16string mWorkingFile;
  std::u16string mPass;
  std::u16string mType;
  int32_t mUnits = UNITS_MM;
  CKorAttrCache mAttributes;
  CKorAttrCache mSyncCopy;
  CDmObject* mParent = nullptr;  // not counted: the parent outlives its sub-documents
  std::u16string mName;
  int32_t mAccessFlags = 0;
  int32_t mLockResult = 0;
  int32_t mControllingRti = -1;
  std::u16string mControllingOwner;
  TLinks mLinks;  // owned
  std::map<std::u16string, SInternalDocEntry> mInternalDocs;
  int32_t mLastSaveStatus = 0;
  bool mTemporary = false;

 private:
  void SetDefaults();
  void Register();
};

// The target becomes a copy of the source, every entry set (state 0). Returns true.
bool ReplaceAttributes(const CKorAttrCache& source, CKorAttrCache& target);

// Access flags of a document (mAccessFlags).
enum : int32_t {
  ACCESS_FLAG_NEW_DOC_WRITE = 0x01,
  ACCESS_FLAG_DECIDED = 0x02,
  ACCESS_FLAG_SAVE_DENIED = 0x04,
  ACCESS_FLAG_SAVE_RESTRICTED = 0x10,
};

// One generation number ("CN_SYNCHRO" + name) in an attribute cache.
class CDmVersionNum {
 public:
  CDmVersionNum(CKorAttrCache& cache, const std::u16string& name, bool force = false);
  virtual ~CDmVersionNum() = default;

  int Get() const;  // -1 when absent, removed or not an integer
  bool IsValid() const { return Get() != -1; }
  int Set(int value);
  int Increment() { return Set(Get() == -1 ? 1 : Get() + 1); }
  const std::u16string& Key() const { return mKey; }

 private:
  CKorAttrCache* mCache;
  std::u16string mKey;
  bool mForce;
};
