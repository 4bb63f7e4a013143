#pragma once
// The server layer: one object per process that keeps the table of document objects (a
// document's position in it is its run-time index) and answers every question the client layer
// and the document model ask about a document. An index that names no document gets the
// operation's fixed answer (empty text, false, -1, units 10) and never an exception.

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/com/variant_t.h"
#include "vault/server/cache_attribute.h"
#include "vault/server/dm_object.h"
#include "vault/server/dm_types.h"

class CKorPdmClnt2SrvrInt;
class CDmTransaction;
namespace KORDM {
struct IServerLocator;
}

class CKorPdmServer {
 public:
  // Access mask bits (the document's access flags).
  static constexpr int DOC_ACCS_TEMP = 1;
  static constexpr int DOC_ACCS_GAINED = 2;
  static constexpr int DOC_ACCS_NOSAVE = 4;
  static constexpr int DOC_ACCS_FORCE_NOSAVE = 16;

  // The process-wide server layer, created on the first call and never null.
  static CKorPdmServer* StInstance();
  static bool IsInitialized();

  void SetClientPointer(CKorPdmClnt2SrvrInt* client) { mClient = client; }
  CKorPdmClnt2SrvrInt* GetClientPointer() const { return mClient; }
  CDmTransaction* GetTxn() const { return mTxn; }
  std::vector<CDmObject*>& GetDmObjects() { return mDmObjects; }
  const std::vector<CDmObject*>& GetDmObjects() const { return mDmObjects; }

  int GetDocCounter() { return mDocCounter++; }
  // title, or the kind's default title followed by the document counter when title is empty.
  std::u16string CalcDefaultTitle(const std::u16string& title, const std::u16string& kind);
  // "Chk%05d".
  static std::u16string GetCheckpointFileName(int number);
  // A path where no file exists: path itself, or with "#n" after its base name.
  std::u16string ObtainNotConflictingFileName(const std::u16string& path, std::u16string& folder,
                                              std::u16string& name) const;
  std::u16string GetCurrentUser() const;
  // The template cache of "Modeler", "Assembly", "Drafting" or "NC"; an empty one otherwise.
  const CKorAttrCache& GetTemplateCache(const std::u16string& kind) const;
  // The client layer has the document open (false before a client registers).
  bool IsOpened(int rti) const;

  // Object table.
  CDmObjectPtr GetDmObj(int rti) const;
  bool IsOpenedRti(int rti) const;
  bool IsValidRti(int rti) const;
  bool IsNestedDoc(int rti) const;
  bool IsSubDocument(int rti) const;
  std::u16string GetFileName(int rti) const;
  std::u16string GetFullPath(int rti) const;
  std::u16string GetPath(int rti) const;
  std::u16string GetType(int rti) const;
  UNITS GetUnits(int rti) const;
  std::u16string GetPass(int rti) const;
  std::u16string GetWorkingFileName(int rti) const;
  void ResetWorkingFileName(int rti) const;
  bool Rename(int rti, const std::u16string& name);
  bool IsDocumentAvailable(int rti) const;
  void SetLastSaveStatus(int rti, int status) const;
  int GetLastSaveStatus(int rti) const;
  int GetContainerDoc(int rti) const;
  std::u16string GetInternalRootId(int rti) const;
  void RestrictSave(int rti) const;
  // A new locator of the document with one reference for the caller; null for -1 only.
  KORDM::IServerLocator* GetServerLocator(int rti) const;

  // Creating, finding, loading and closing.
  int DobCreate(const std::u16string& type, UNITS units, const std::u16string& name, const std::u16string& folder,
                eCreateDocPolicy_ policy, bool templateFlag, const std::u16string& templatePath);
  // ".nbr" is added when the last component has no extension; -1 when the object cannot be had.
  int LoadObjectByPath(const std::u16string& path, bool reconnect);
  int FindObjectByPath(const std::u16string& path);
  // Among root documents (container null) or the container's nested documents; not counted.
  CDmObject* FindDmObjectByPath(const std::u16string& path, const CDmObject* container) const;
  void RegisterAsInteractivelyOpened(int rti);
  bool DobClose(int rti);
  bool DobSave(int rti);
  // Attached: the path lies outside the work area.
  bool IsDocumentAttached(const std::u16string& path) const;
  bool IsDocumentAttached(int rti) const;
  // Moves a temporary document to path (a full path) without asking.
  bool SaveTempDocSilent(int rti, const std::u16string& path);

  // Attributes and generation numbers.
  bool DobAttributeUpdate(int rti, const CKorAttrList& attributes, const std::u16string& owner,
                          KORDM::_DM_ACCESS_MODE mode) const;
  bool DobAttributeRetrieve(int rti, CKorAttrList& attributes, const std::u16string& owner) const;
  bool LinkAttributeUpdate(int rti, const std::u16string& link, const CKorAttrList& attributes,
                           const std::u16string& owner, KORDM::_DM_ACCESS_MODE mode) const;
  bool LinkAttributeRetrieve(int rti, const std::u16string& link, CKorAttrList& attributes,
                             const std::u16string& owner) const;
  int DobGetGenerationNumber(int rti, const std::u16string& name) const;
  bool DobIncrementGenerationNumber(int rti, const std::u16string& name) const;

  // Links and relations.
  // Links the server document to the client; the link's name, empty when either is unknown.
  std::u16string DobAttach(int client, int server);
  bool DobDetach(int rti, const std::u16string& link);
  // The document reached through the link; -1 for an empty or unknown name.
  int DobGetRelation(int rti, const std::u16string& link) const;
  std::u16string DobFindLink(int client, int server) const;
  // The path of the link's location; empty when there is no such link.
  std::u16string DobGetRelationPath(int rti, const std::u16string& link) const;
  // Appends the link names of the document (of those types when types is not empty).
  bool DobLinkRetrieve(int rti, const std::vector<std::u16string>& types, bool includeSelf,
                       std::vector<std::u16string>& links) const;

  // Compound storage: a stand-alone document drops the internal documents it no longer uses from
  // the storage the variant names (its path).
  void CleanInternalStorage(int rti, const _variant_t& storage) const;

  // Access control and concurrency.
  bool AC_IsSaveApproved(int rti, bool& approved, bool& newlyGranted) const;
  bool AC_GetAccess(int rti, eAccessMode_ mode, eAccessStatus_& status) const;
  bool AC_GetAccessMask(int rti, int& mask) const;
  bool AC_UnlockDocument(int rti) const;
  void AC_LockDocument(int rti) const;
  eLockResult_ AC_GetLockResult(int rti) const;
  void CC_SetControlled(int rti, int project, const std::u16string& owner) const;
  bool CC_IsControlled(int rti) const;
  int CC_GetProjRti(int rti) const;
  std::u16string CC_GetObjOwner(int rti) const;

 private:
  CKorPdmServer();
  CKorPdmServer(const CKorPdmServer&) = delete;
  CKorPdmServer& operator=(const CKorPdmServer&) = delete;
  ~CKorPdmServer() = default;

  int32_t mDocCounter = 0;
  std::vector<CDmObject*> mDmObjects;
  std::set<CDmObjectPtr> mHeldObjects;
  CDmTransaction* mTxn = nullptr;
  CKorPdmClnt2SrvrInt* mClient = nullptr;
  CKorAttrCache mModelerTemplate;
  CKorAttrCache mAssemblyTemplate;
  CKorAttrCache mDraftingTemplate;
  CKorAttrCache mNcTemplate;

  static CKorPdmServer* sInstance;
};
