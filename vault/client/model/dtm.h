#pragma once
// CKorDTM: the process-wide table of open documents. It lists the application model of every open
// document by run-time id (owning none of them), pairs documents with the host's MFC documents,
// remembers which documents were loaded interactively and which document, model and main model are
// current, and offers the services every application needs of the set of open documents. It owns
// only the framework bridge and the document policy installed into it.
//
// The table is declared here, beside the models, because the models, their current-model scopes
// and the document descriptions ask it for the current and main model and for each other's
// models; its code runs the memory squeeze over the open documents and lives in table/dtm.cpp.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/mfc/cstringt.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/client/model/model_types.h"

class CBaseAppModel;
class CKorAppModel;
class CKorDocPolicy;
class CKorGuiHooks;
class CKorMFCDocument;
class CKorMFCView;
class CKorPdmClnt2AppInt;
class CKorPdmClnt2BatchInt;
class CKorPdmClnt2DobInt;
class CKorPdmClnt2MfcInt;
class CKorPdmClnt2SubAppInt;
class CKorSubMFCDoc;
class COvWrkFileManBase;
class IKorDocNotificationManager;

// The host framework's view of what the user is looking at; installed by the host.
class CKorFrameWorkBridge {
 public:
  CKorFrameWorkBridge() = default;
  CKorFrameWorkBridge(const CKorFrameWorkBridge&) = default;
  CKorFrameWorkBridge& operator=(const CKorFrameWorkBridge&) = default;
  virtual ~CKorFrameWorkBridge() = default;

  virtual CKorMFCDocument* GetCurDoc() = 0;
  virtual CKorSubMFCDoc* GetSubDoc() = 0;
  virtual CKorMFCView* GetCurView() = 0;
};

// Told before and after a memory squeeze over the open documents.
class CKorDtmCallback {
 public:
  CKorDtmCallback() = default;
  CKorDtmCallback(const CKorDtmCallback&) = default;
  CKorDtmCallback& operator=(const CKorDtmCallback&) = default;
  virtual ~CKorDtmCallback() = default;

  virtual void BeforeOperation() = 0;
  virtual void AfterOperation() = 0;
};

class CKorDTM {
 public:
  // Answer of CanCreate and CanOpen.
  enum eApplicationEnabledStatus : int32_t { eAppEnabled = 0, eAppConflict = 2, eAppUnknownType = 3 };

  using TUpdateStatusKey = std::pair<std::pair<CKorRunTimeDocId, CKorRunTimeDocId>, std::u16string>;
  using TUpdateStatusCache = std::map<TUpdateStatusKey, eSynchronizationStatus_>;

  // The table, made on the first call and never destroyed.
  static CKorDTM* Instance();
  virtual ~CKorDTM();
  CKorDTM(const CKorDTM&) = delete;
  CKorDTM& operator=(const CKorDTM&) = delete;

  // --- Host wiring ---
  CKorDocPolicy* GetPolicy() const { return mpPolicy; }
  // The table disposes of the policy when it ends; a replaced policy is not disposed of.
  void SetPolicy(CKorDocPolicy* policy) { mpPolicy = policy; }
  IKorDocNotificationManager* NotificationManager() const { return mNotify; }
  // The table owns the bridge from now on; an earlier bridge is not deleted.
  void InstallFrakeWorkBridge(CKorFrameWorkBridge* bridge) { mpBridge = bridge; }
  CKorGuiHooks* GetGuiHooks() const { return mpGuiHooks; }
  void SetGuiHooks(CKorGuiHooks* hooks) { mpGuiHooks = hooks; }
  COvWrkFileManBase* GetWrkFileManager() const { return mpWrkFileManager; }
  void SetWrkFileManager(COvWrkFileManBase* manager) { mpWrkFileManager = manager; }
  static bool GetBatch() { return mbBatch; }
  static void SetBatch(bool batch) { mbBatch = batch; }
  bool IsPossible2OpenDocument() const { return mbPossible2OpenDocument; }
  void CanOpenDocument(bool possible) { mbPossible2OpenDocument = possible; }
  TUpdateStatusCache& GetUpdateStatusCache() { return mUpdateStatusCache; }
  const TUpdateStatusCache& GetUpdateStatusCache() const { return mUpdateStatusCache; }
  void InvalidateUpdateStatusCache() { mUpdateStatusCache.clear(); }
  // Drops the entries whose second id is id and whose name is name.
  void InvalidateUpdateStatusCache(CKorRunTimeDocId id, const std::u16string& name);

  // The client layer seen as each of its interfaces; null without a layer.
  static CKorPdmClnt2MfcInt* PDMfcInt();
  static CKorPdmClnt2AppInt* PDMAppInt();
  static CKorPdmClnt2BatchInt* PDMBatchInt();
  static CKorPdmClnt2SubAppInt* PDMSubInt();
  static CKorPdmClnt2DobInt* PDMDobInt();

  // --- Table of open documents ---
  CKorAppModel* Lookup(const CKorRunTimeDocId& id) const;
  // An id already present keeps its model.
  void Insert(const CKorRunTimeDocId& id, CKorAppModel* model);
  void Delete(const CKorRunTimeDocId& id);
  // Removes the entry of the model's id, whatever model it holds.
  void Delete(const CKorAppModel* model);
  // Models in id order whose type is in types (all for an empty set), of interactively loaded
  // documents only when interactiveOnly is set.
  std::vector<CKorAppModel*> ObtainOpenedApps(std::set<std::u16string> types, bool interactiveOnly);
  // Under memory pressure (GetMemoryPressure with factor) swaps out the swappable block data of
  // the valid open documents (those of ids when it is not empty), between the callback's
  // BeforeOperation and AfterOperation, and frees unreferenced shared geometry. False, with
  // nothing done, when there is no pressure.
  bool NotifyDataFlushEnabled(CKorDtmCallback* callback, const std::vector<CKorRunTimeDocId>& ids, double factor);

  // --- MFC pairs and interactive loading ---
  void RegisterMFCPair(CKorMFCDocument* document, const CKorRunTimeDocId& id);
  // Null for an id never registered, which is then entered with null.
  CKorMFCDocument* GetMFCDoc(const CKorRunTimeDocId& id);
  // Removes the id's entry and deletes its document.
  void UnregisterMFCPair(const CKorRunTimeDocId& id);
  // Removes the first entry, in id order, holding the document; the document is not deleted.
  void RemoveMFCDoc(const CKorMFCDocument* document);
  void InteractiveLoaded(const CKorRunTimeDocId& id) { mInteractive.insert(id); }
  void InteractiveUnLoaded(const CKorRunTimeDocId& id) { mInteractive.erase(id); }
  bool IsInteractiveLoaded(const CKorRunTimeDocId& id) const { return mInteractive.count(id) != 0; }

  // --- Current, active and main document ---
  // While a critical scope is open, or without a bridge, the stored values; else the bridge's.
  static CKorMFCDocument* GetCurDoc();
  static CKorSubMFCDoc* GetSubDoc();
  static CKorMFCView* GetCurView();
  static void SetCurDoc(CKorMFCDocument* document) { mpCurDoc = document; }
  static void SetSubDoc(CKorSubMFCDoc* document) { mpSubDoc = document; }
  static CBaseAppModel* GetActiveModel() { return mpCurModel; }
  static CBaseAppModel* GetMainModel() { return mpMainModel; }
  // A model whose id is not valid, or that no longer exists, is stored as null.
  static void SetActiveModel(CBaseAppModel* model);
  static void SetMainModel(CBaseAppModel* model);
  // Called as a model is destroyed: it stops being the active or main model.
  static void ForgetModel(const CKorAppModel* model);

  // --- Environment ---
  std::u16string GetDataDir();
  std::u16string GetDataFile(const std::u16string& name);
  bool SaveProgramOnly() const;
  bool IsDocumentOpen(const std::u16string& type) const;
  eApplicationEnabledStatus CanCreate(const std::u16string& type) const;
  eApplicationEnabledStatus CanOpen(const CKorRunTimeDocId& id) const;
  CStringW GetApplicationTitle() const;
  // Tells the preferences library that the set is no longer used; -1 does nothing.
  void DeletePreference(int prefId);

  // Critical scopes raise and lower this.
  int32_t GetCriticalDepth() const { return mCriticalDepth; }

 private:
  friend class CKorCriticalScope;

  CKorDTM();

  static CBaseAppModel* ValidateModel(CBaseAppModel* model);
  static void ActivatePreference(int value);
  void SetOvRoot();

  std::map<CKorRunTimeDocId, CKorAppModel*> mModels;
  std::map<CKorRunTimeDocId, CKorMFCDocument*> mMfcDocs;
  std::set<CKorRunTimeDocId> mInteractive;
  CKorFrameWorkBridge* mpBridge = nullptr;
  std::u16string mDataDir;
  CKorDocPolicy* mpPolicy = nullptr;
  bool mbPossible2OpenDocument = true;
  int32_t mCriticalDepth = 0;
  TUpdateStatusCache mUpdateStatusCache;
  COvWrkFileManBase* mpWrkFileManager = nullptr;
  CKorGuiHooks* mpGuiHooks = nullptr;

  static CKorDTM* mInstance;
  static IKorDocNotificationManager* mNotify;
  static bool mbBatch;
  static CKorMFCDocument* mpCurDoc;
  static CKorSubMFCDoc* mpSubDoc;
  static CBaseAppModel* mpCurModel;
  static CBaseAppModel* mpMainModel;
};

// Plain exports for callers that cannot use the class.
extern "C" {
// The data directory converted to the process's ANSI code page; nothing for a null buffer.
void GetDataDirAsCharPtr(char* buffer);
// The preference set of the root document of the active (main) model; -1 without one.
int GetActivePrefId();
int GetMainDocPrefId();
}
void GetDataDir(std::u16string& dir);
