#pragma once
// The server layer: one object per process that keeps the table of document objects (a
// document's position in it is its run-time index) and answers every question the client layer
// and the document model ask about a document. An index that names no document gets the
// operation's fixed answer (empty text, false, -1, units 10) and never an exception.
//
// Every call runs on the host's user-interface thread, except the subscription thread of the
// explorer connection (explorer_connection.h), which shares only the re-subscribe flag and reads
// the main window.

#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/atl_ptr.h"
#include "platform/com/variant_t.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "suitelibs/kernelbridge/object_path.h"
#include "vault/interfaces/dmgui.h"
#include "vault/interfaces/tree_service_interfaces.h"
#include "vault/server/cache_attribute.h"
#include "vault/server/dm_object.h"
#include "vault/server/dm_types.h"

class CKorPdmClnt2SrvrInt;
class CDmTransaction;

class CKorPdmServer {
 public:
  // Access mask bits (the document's access flags).
  static constexpr int DOC_ACCS_TEMP = 1;
  static constexpr int DOC_ACCS_GAINED = 2;
  static constexpr int DOC_ACCS_NOSAVE = 4;
  static constexpr int DOC_ACCS_FORCE_NOSAVE = 16;

  // The entity lookups of the modeler and the drafting: the entity an object path names, with the
  // transformation of its placement; null when it names none.
  using TEntityFunc = ENTITY* (*)(const CKorObjectPath& path, CGmTransformation& transformation);

  // The process-wide server layer, created on the first call. A failure of the vault's object
  // store while it is made raises _com_error and leaves no instance (the next call tries again).
  static CKorPdmServer* StInstance();
  static bool IsInitialized();
  // Destroys the server layer. Nothing may call the layer afterwards; nothing in the system does.
  static void DeleteKorPdmServer();
  // May be called before the layer exists.
  static void SetMdEntityFunc(TEntityFunc function);
  static void SetDrEntityFunc(TEntityFunc function);
  static TEntityFunc GetMdEntityFunc();
  static TEntityFunc GetDrEntityFunc();
  // The resolver registered with the kernel bridge: null for an unset path (no root document, or
  // more entity levels than ids); the drafting lookup for "Drafting" and "Sheet" documents and
  // negative indices, the modeler lookup for the others; null when that lookup is not set.
  static ENTITY* ResolveObjectPath(const CKorObjectPath& path, CGmTransformation& transformation);

  void SetClientPointer(CKorPdmClnt2SrvrInt* client) { mClient = client; }
  CKorPdmClnt2SrvrInt* GetClientPointer() const { return mClient; }
  CDmTransaction* GetTxn() const { return mTxn; }
  std::vector<CDmObject*>& GetDmObjects() { return mDmObjects; }
  const std::vector<CDmObject*>& GetDmObjects() const { return mDmObjects; }

  // Shutdown: tells the subscription thread to stop and waits a while for it.
  void CloseComConnection();
  // Releases the explorer's GUI object; whatever the release raises is swallowed.
  void ReleaseInterfaces();

  int GetDocCounter() { return mDocCounter++; }
  // title, or the kind's default title followed by the document counter when title is empty;
  // empty when that would pass 255 characters.
  std::u16string CalcDefaultTitle(const std::u16string& title, const std::u16string& kind);
  // "Chk%05d".
  static std::u16string GetCheckpointFileName(int number);
  // A path where no file exists: path itself, or with "#n" after its base name. Empty (folder and
  // name too) when the path or a path it composes passes 259 characters or a part passes its
  // buffer (folder 255, base name 255, extension 255).
  std::u16string ObtainNotConflictingFileName(const std::u16string& path, std::u16string& folder,
                                              std::u16string& name) const;
  // The user's login name from the password database.
  std::u16string GetCurrentUser() const;
  // The template cache of "Modeler", "Assembly", "Drafting" or "NC"; an empty one otherwise.
  const CKorAttrCache& GetTemplateCache(const std::u16string& kind) const;
  // The client layer has the document open (false before a client registers).
  bool IsOpened(int rti) const;
  bool ReconnectByPath(const std::u16string& path) const;

  // Shell operations; the count of those in progress makes SkipMouseEvents true.
  int KorSHFileOperation(LPSHFILEOPSTRUCTW operation);
  BOOL KorShellExecuteEx(LPSHELLEXECUTEINFOW info);
  bool SkipMouseEvents();
  void UpdateDmGui(const std::u16string&, const std::u16string&) {}

  // The explorer (explorer_connection.cpp). The tree service and the GUI object are probed and
  // made again when their process went; failures to make them raise _com_error.
  CComPtr<KORDM::ITreeService> GetTreeService();
  CComPtr<DMGUI::IKorDmGui> ObtaindocnavigatorObject();
  CComPtr<DMGUI::IKorDmMainFrame> ObtainMainFramePtr();
  // Takes the main window of the calling thread's application object once.
  void UpdateMainFrame();
  HWND GetMainFrame() const { return mMainFrame.load(); }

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
  // The document's catalog template with a reference for the caller; null when none.
  KORDM::ICatalogTemplate* GetCatalogTemplate(int rti) const;
  void KeepCatalogTemplate(int rti, KORDM::ICatalogTemplate* catalogTemplate) const;

  // Creating, finding, loading and closing.
  int DobCreate(const std::u16string& type, UNITS units, const std::u16string& name, const std::u16string& folder,
                eCreateDocPolicy_ policy, bool templateFlag, const std::u16string& templatePath);
  // ".nbr" is added when the last component has no extension; -1 when the object cannot be had.
  int LoadObjectByPath(const std::u16string& path, bool reconnect);
  int FindObjectByPath(const std::u16string& path);
  // Among root documents (container null) or the container's nested documents, by path without
  // case and with "/" taken for "\"; the first in index order. Not counted.
  CDmObject* FindDmObjectByPath(const std::u16string& path, const CDmObject* container) const;
  // A new document object of that type at path (units 10), held; a file already at the path
  // stays.
  int ReserveRti(const std::u16string& type, const std::u16string& path);
  void RegisterAsInteractivelyOpened(int rti);
  bool DobClose(int rti);
  bool DobSave(int rti);
  // Before a save: a root document keeps its path, normalised, and gets its folder.
  void VerifyPathOnSave(int rti);
  // Writes the checkpoint record "Chk%05d.chk" of the document into the folder.
  void DobCheckpoint(int rti, const std::u16string& folder);
  // The document loaded from a checkpoint copy goes back to the real file its record names; false
  // (nothing changed) for no record, an empty value or one that is not a full ".nbr" path.
  bool DobRestore(int rti);
  // False once a document's last save failed; stays false for the process.
  bool CanDeleteCheckpoint();
  // A placement for saving the document chosen through the client layer; one another open
  // document holds is refused with a message and asked again; empty when cancelled.
  std::u16string GetCheckedDocPlacement(int rti, std::u16string& name, const std::u16string& folder);
  // Appends every object whose document's path begins with the prefix (without case).
  void GetLoadedRti(const std::u16string& prefix, std::deque<int>& rtis) const;
  SDmObjectRef ReconnectServer(const SDmObjectRef& ref) const;
  // Attached: the path lies outside the work area.
  bool IsDocumentAttached(const std::u16string& path) const;
  bool IsDocumentAttached(int rti) const;
  // Moves a temporary document to path (a full path) without asking.
  bool SaveTempDocSilent(int rti, const std::u16string& path);

  // Files and folders.
  // Deletes a file (not a folder), trying 10 times 500 ms apart while it is held.
  bool DobDelete(const std::u16string& path);
  bool DobIsExist(const std::u16string& path);
  // A new folder name under parent; empty when it cannot be made (it exists, the name is empty,
  // "." or "..", holds a separator, or the path passes 259 characters).
  std::u16string FldrCreate(const std::u16string& parent, const std::u16string& name);
  std::u16string FldrWhereUsed(int rti) const;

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
  // The open documents linked to the document (a sub-document answering for its container);
  // the modified ones among them are those whose link runs ahead of the document's saved
  // generation. The unsaved servers are the open documents the document's links run ahead of.
  // All answer false.
  bool DobGetOpenedClients(int rti, std::deque<int>& clients) const;
  bool DobGetModifiedClients(int rti, std::deque<int>& clients) const;
  bool DobGetUnsavedServers(int rti, std::deque<int>& servers) const;
  bool DobGetNonUpdatedClients(int rti, std::deque<int>& clients) const;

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

  // The path index (documents register through CDmObject::SetRef/SetPath and their constructors).
  void IndexObjectPath(CDmObject* object);
  void UnindexObject(CDmObject* object);
  // The key a path is indexed under: without case, "/" taken for "\".
  static std::u16string PathKey(std::u16string_view path);

 private:
  CKorPdmServer();
  CKorPdmServer(const CKorPdmServer&) = delete;
  CKorPdmServer& operator=(const CKorPdmServer&) = delete;
  ~CKorPdmServer();

  void LoadTemplateCaches();

  int32_t mDocCounter = 0;
  std::vector<CDmObject*> mDmObjects;
  std::set<CDmObjectPtr> mHeldObjects;
  CDmTransaction* mTxn = nullptr;
  CKorPdmClnt2SrvrInt* mClient = nullptr;
  CComPtr<DMGUI::IKorDmGui> mExplorerGui;
  CKorAttrCache mModelerTemplate;
  CKorAttrCache mAssemblyTemplate;
  CKorAttrCache mDraftingTemplate;
  CKorAttrCache mNcTemplate;
  CComPtr<KORDM::ITreeService> mTreeService;
  std::atomic<int32_t> mShellOpCount{0};
  HANDLE mStopEvent = nullptr;
  HANDLE mSubscriptionThread = nullptr;
  std::atomic<HWND> mMainFrame{nullptr};
  // Folded path -> the objects indexed under it, in the order they registered.
  std::unordered_map<std::u16string, std::vector<CDmObject*>> mPathIndex;

  static std::atomic<CKorPdmServer*> sInstance;
};
