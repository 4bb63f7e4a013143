#pragma once
// The server layer's object for one document: where it lives, its type, units and pass, its
// attribute cache, its links to other documents and, for a compound assembly, its internal
// documents. Its position in the server's object table is its run-time index; the slot is emptied
// when the object goes and never given out again.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/atl_ptr.h"
#include "vault/interfaces/description_interfaces.h"
#include "vault/server/cache_attribute.h"
#include "vault/server/dm_types.h"

class CDmServLink;
// persistent id -> (value, true when the value is a path); see dm_serv_link.h.
using TTrnTable = std::map<std::u16string, std::pair<std::u16string, bool>>;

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

// Where an input pin leads: the target document's file (for a nested target its root's file),
// the nested target's name inside it, and the target's run-time index when the pin was made in
// this process (-1 for pins read from a description).
struct SPinTarget {
  std::u16string mPath;
  std::u16string mInternalName;
  int32_t mRti = -1;
};

// One input pin as GetInputPinsData reports it.
struct SInputPinRecord {
  std::u16string mPath;
  std::u16string mInternalName;
  std::u16string mPinId;
  std::u16string mSubPin;
};

class CDmObject {
 public:
  enum eKind : int32_t { eStandAlone = 0, eSubDocument = 1, eNested = 2 };
  enum eLoadState : int32_t { eLoaded = 0, eNew = 1, eNoFile = 2, eLoadFailed = 3 };

  using TLinks = std::map<std::u16string, CDmServLink*>;

  // An existing document at the reference's location (kind 0, loaded).
  explicit CDmObject(const SDmObjectRef& ref);
  // A new document of that type and units at path; any file already at the path is deleted
  // unless keepFile is set.
  CDmObject(const std::u16string& type, UNITS units, const std::u16string& path, bool temporary,
            bool keepFile = false);
  // A sub-document living inside parent under the sub-document id.
  CDmObject(CDmObject* parent, const std::u16string& subId);
  CDmObject(const CDmObjectPtr& parent, const std::u16string& subId) : CDmObject(parent.get(), subId) {}
  // A nested document of a compound assembly: an absolute location is kept, any other becomes
  // the pseudo path "\\<name>\<location>".
  CDmObject(CDmObject* parent, const std::u16string& name, const std::u16string& location, const std::u16string& type,
            UNITS units);
  CDmObject(const CDmObjectPtr& parent, const std::u16string& name, const std::u16string& location,
            const std::u16string& type, UNITS units)
      : CDmObject(parent.get(), name, location, type, units) {}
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
  // Changes the location; the server's path index follows.
  void SetRef(const SDmObjectRef& ref);
  void SetPath(const std::u16string& path);
  // The working copy of the root document's storage, named on first use.
  const std::u16string& GetWorkingFile();
  // The file holding the root's storage: its working copy once that exists, else its document.
  std::u16string GetStoragePath();
  // Moves a stand-alone document to the reference's location (or keeps its path when the
  // reference is empty), creates its folder and ends its temporary state.
  void Relocate(const SDmObjectRef& ref, bool resetConcurrency);

  // Loading. Results: 0 loaded, 1 empty path, 2 missing file (both load state 2), 3 failed (load
  // state 3). Failures of the vault's object store raise _com_error.
  int LoadFromFile();
  // Reads the attributes again for a known document no application has open.
  int ReloadAttributes();
  // Attributes, generation copy and, with full set, sub-documents, links and input pins from the
  // description; then the catalog template.
  int LoadFromDescription(KORDM::IKorDdl* description, bool full, bool overwrite);
  // A new document filled from the template document (or attribute template) at path; it
  // remembers the template in "Kor_V_CREATED_FROM_TMPL".
  int CreateFromTemplate(const std::u16string& templatePath, bool full);
  // Takes the section's attributes (entries loaded) and the type, units, pass and generation
  // numbers they carry; the template of the type is merged in. False for a null section.
  bool LoadAttributes(KORDM::IAttributeSection* section, bool overwrite);
  // Takes the other object's load state, pass, type, units, attributes, generation copy, input
  // pins and last save status; path, kind and links stay.
  void CopyData(const CDmObject& other);
  // CopyData, and the other object's links as copies rebased to this document.
  void CopyFrom(const CDmObject& other);
  // A new document's first save.
  void MarkStored() {
    if (mLoadState == eNew) mLoadState = eLoaded;
  }
  // Replaces the catalog template (null clears it).
  void KeepCatalogTemplate(KORDM::ICatalogTemplate* catalogTemplate);

  // Attributes of a new document made without a template.
  int InitNewDocumentAttributes();
  // For a new document made from a template: it keeps the type and units it was made with and
  // the running build's pass, whatever the template's attributes say.
  void KeepNewDocumentIdentity(const std::u16string& type, UNITS units);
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

  // Links read from a description: a link for every server of the section not linked yet.
  bool LoadLinks(KORDM::IServerSection* servers, const TTrnTable& table);
  // A sub-document object for every stored sub-document, linked under its id.
  bool LoadSubDocuments(KORDM::IKorDdl* description);
  // The input pins (stand-alone documents) and the links of the description.
  bool LoadLinksAndPins(KORDM::IKorDdl* description);
  // Every link rebased to the client's new path.
  bool RebaseLinks(const std::u16string& path);
  CDmServLink* FindLink(const std::u16string& name) const;
  // The server of the link; empty when there is no such link.
  CDmObjectPtr GetLinkServer(const std::u16string& name) const;
  // The location of the link's server; empty when there is no such link.
  SDmObjectRef GetLinkFileRef(const std::u16string& name) const;
  // The links' names in name order, every server resolved first: not disassociated ones only
  // when asked, of those types (or of no recorded type) when types is not empty, and, unless
  // includeSelf, not those whose server lies in this document.
  std::vector<std::u16string> GetLinkNames(const std::vector<std::u16string>& types, bool skipDisAssociated,
                                           bool includeSelf) const;
  // The link's generation number runs ahead of its server's as last loaded or saved.
  bool IsServerBehindLink(const std::u16string& name) const;
  // Links: attaches server under a new persistent id (or name when given); the link's name.
  std::u16string Attach(CDmObject* server, const std::u16string& name);
  bool Detach(const std::u16string& name);
  // The first link (in name order) that leads to server.
  std::u16string FindLinkName(const CDmObject* server) const;

  // Input pins: translation tables "InputPins.<sub-pin>" of the description.
  void LoadInputPins(KORDM::ITrnTableSection* tables, const std::u16string& prefix);
  // The pin to the target under the sub-pin name: an existing one, else a new one; its id.
  std::u16string AddInputPin(const CDmObjectPtr& target, const std::u16string& subPin);
  // (path, internal name) of the pin; two empty texts when there is none.
  std::pair<std::u16string, std::u16string> GetInputPinRef(const std::u16string& pinId, const std::u16string& subPin);
  void UpdateInputPin(const std::u16string& tableId, const std::u16string& key, const std::u16string& path);
  // Appends one record per pin of a stand-alone document, in key order.
  void GetInputPinsData(std::vector<SInputPinRecord>& records) const;
  std::pair<std::u16string, std::u16string> GetInputPinTarget(const SPinTarget& target) const;

  int32_t mRefCount = 0;
  int32_t mRti = -1;
  int32_t mKind = eStandAlone;
  int32_t mLoadState = eLoaded;
  SDmObjectRef mRef;  // written through SetRef/SetPath, which keep the server's path index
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
  std::map<std::u16string, SPinTarget> mInputPins;
  std::map<std::u16string, SInternalDocEntry> mInternalDocs;
  CComPtr<KORDM::ICatalogTemplate> mCatalogTemplate;
  int32_t mLastSaveStatus = 0;
  bool mTemporary = false;
  // The key the server's path index holds the object under; empty when it holds none.
  std::u16string mIndexedKey;

 private:
  void SetDefaults();
  void Register();
  void UpdatePathIndex();
};

// Reads every element of the section that the service identity may read (when no service
// identity is set, the layer's own owner "System") into the cache: value built from its
// definition, owner, access mode, state loaded, internal. False for a null section.
bool ReadAttributeSection(KORDM::IAttributeSection* section, CKorAttrCache& cache);
// Copies the generation numbers ("CN_SYNCHRO" alone with exactOnly, else every key beginning
// with it) into to, each set (state 0) and internal.
void CopySyncAttributes(const CKorAttrCache& from, CKorAttrCache& to, bool exactOnly);
// Every template entry is copied when absent (or always with overwrite); a present one takes the
// template's owner and access mode and becomes set.
void MergeTemplate(CKorAttrCache& cache, const CKorAttrCache& templateCache, bool overwrite);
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

  CDmVersionNum(const CDmVersionNum&) = default;
  // Takes the other's number (not its cache or name): stored when either side is forced or the
  // number is 0 or more, so a missing number overwrites one only when forced.
  CDmVersionNum& operator=(const CDmVersionNum& other);
  // Both numbers valid and this one smaller / larger.
  bool operator<(const CDmVersionNum& other) const;
  bool operator>(const CDmVersionNum& other) const;
  // Forced on either side: the same value, -1 included. Otherwise a missing number (-1) on either
  // side counts as equal.
  bool operator==(const CDmVersionNum& other) const;
  bool operator!=(const CDmVersionNum& other) const { return !(*this == other); }

 private:
  CKorAttrCache* mCache;
  std::u16string mKey;
  bool mForce;
};
