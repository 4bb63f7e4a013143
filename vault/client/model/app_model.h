#pragma once
// CKorAppModel: the in-memory model of one open document, registered under its run-time id in the
// table of open documents. Its heart is the data-block table: named entries, each an accessor on
// one data block. A block is bound empty and filled from the document's storage only when its
// data are first asked for. A handle is the index of an entry and stays valid for the life of the
// model; unbinding empties an entry but never removes it.
//
// All change state of a document lives on its root model: a sub-application reads and writes the
// mask of its parent (SubAppParent, the model itself for a root).

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/atl_ptr.h"
#include "suitelibs/markupreader/any_attribute.h"
#include "suitelibs/markupreader/data_blk_id.h"
#include "platform/win/types.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/data_block.h"
#include "vault/client/ids/persistent_doc_id.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/client/model/annotated_views.h"
#include "vault/client/model/model_types.h"
#include "vault/server/dm_types.h"

class CArchive;
class CBaseAppModel;
class CDataStream;
class CDsPictureStorage;
class CFile;
class CKorAssocPolicy;
class CKorCommandProxy;
class CKorDocument;
class CKorDsQueryManager;
class CKorIconContainer;
class CKorLastParam;
class CKorLoadLevelHandle;
class CKorLoadLevelsTable;
class CKorMeshInterface;
class CKorRegContext;
class CKorTextDataBlock;
class CMdModeler;
class IKorPppAnnotation;

class CKorAppModel {
 public:
  // Change kinds reported on a model, and the two bits that are never reported alone: 1 (a change
  // reached another document while this one was the main model) and 0x20000 (changed since the
  // last checkpoint).
  enum eModelChange : int32_t {
    eChangedDescendants = 0x1,
    eModelChanged = 0x2,
    eGeometryChanged = 0x4,
    eAttributesChanged = 0x8,
    eDisplayChanged = 0x10,
    eQueriesChanged = 0x20,
    ePfmChanged = 0x40,
    ePreferencesChanged = 0x80,
    eDmAttributesChanged = 0x100,
    eAnnViewsChanged = 0x200,
    eMeshChanged = 0x400,
    eTopologyChanged = 0x800,
    eBomChanged = 0x1000,
    eBlockDataChanged = 0x4000,
    eNewDocument = 0x8000,
    eAnnotationsChanged = 0x10000,
    eAutoSaveChanged = 0x20000,
    eIdNumAttributesChanged = 0x40000,
  };
  // Answer of the client layer on what may be done with the document.
  enum eModelAccess : int32_t { eNoAccess = 1, eFullAccess = 2, eNoSave = 4 };
  enum eLoadLevelAction : int32_t { eLoadLevelRaised = 1, eLoadLevelLowered = 2 };
  // Load levels in use; 58 is the full load.
  enum eLoadLevel : int32_t { eNoLevel = -1, eNothingLoaded = 0, eFullLoad = 58 };

  // The accessor of a table entry: owns its block unless it is dependent (the shape entry of the
  // kernel block). Counts the table entries that point at it.
  class CCpyOnWriteAccessor : public CDataBlkAccessor {
   public:
    CCpyOnWriteAccessor(CKorDocDataBlock* block, CKorAppModel* model, bool dependent)
        : CDataBlkAccessor(block, model, dependent, !dependent) {}
    ~CCpyOnWriteAccessor() override = default;

    int32_t m_refCount = 0;
  };

  using TAttrList = CKorAttrList;
  using TServersMap = std::map<std::pair<CKorRunTimeDocId, std::u16string>, eSynchronizationStatus_>;
  using TSubAppList = std::list<CKorLoadLevelHandle>;
  using TDataBlockEntry = std::pair<std::u16string, CCpyOnWriteAccessor*>;

  CKorAppModel(const CKorRunTimeDocId& id, int prefId);
  virtual ~CKorAppModel();
  CKorAppModel(const CKorAppModel&) = delete;
  CKorAppModel& operator=(const CKorAppModel&) = delete;

  // Whether a model at this address exists now; pointers kept by scopes and the table are checked
  // with it before they are used, since a model may be closed while they hold it.
  static bool IsLive(const CKorAppModel* model);
  // The model a framework model (CBaseAppModel, of the host framework above this library) is, or
  // null when there is no such model now. The framework model names itself when it is made.
  static CKorAppModel* FromBaseModel(const CBaseAppModel* model);

  // --- Virtual operations, in slot order ---
  virtual void InitModel(const std::u16string& name, _DOCOPER operation);
  virtual void OnBeforeLoadDoc(_DOCOPER operation);
  virtual void OnAfterLoadDoc(_DOCOPER operation);
  virtual void OnBeforeSaveDoc(_DOCOPER operation);
  virtual void OnAfterSaveDoc(_DOCOPER operation);
  virtual CKorCommandProxy& ObtainCommandProxy() const = 0;
  virtual std::u16string GetAppType() const = 0;
  virtual std::u16string GetSubAppType() const = 0;
  virtual std::u16string GetAppTitle() const = 0;
  virtual int GetType() const = 0;
  virtual void PostPreferenceEdit();
  virtual void Notification(const CKorRunTimeDocId& id);
  virtual CMdModeler* ObtainModeler(EModelerStyle style) = 0;
  virtual bool NeedsUpdateOnUpdate();
  virtual bool CheckAndUpdate(TUpdateMode_ mode, CKorRegContext* context);
  virtual bool CheckIfUpdated();
  virtual void OnActivate();
  virtual CKorAppModel* SubAppCreate(const std::u16string& type, const std::u16string& name) = 0;
  // The model of the document that contains this one; a root model returns itself.
  virtual CKorAppModel* SubAppParent() const = 0;
  virtual CKorDsQueryManager* GetAppQuery();
  virtual int ActivateWrkArea();
  virtual UNITS GetUnits() const = 0;
  virtual std::u16string GetNimboPass() const = 0;
  virtual std::u16string GetDocumentTitle() const = 0;
  virtual std::u16string GetPath() const = 0;
  virtual std::u16string GetFileName() const = 0;
  virtual std::u16string GetUniqueName() const = 0;
  virtual std::u16string GetUuid() const = 0;
  virtual void UpdateRelationToDoc() = 0;
  virtual bool MakePicture(CFile* file, bool flag, double scale, EDsImageFormat format) const = 0;
  virtual CBaseAppModel* GetBaseModel() = 0;
  virtual void SaveMesh(CDataStream* stream, char kind);
  virtual void LoadMesh(CArchive* archive, char kind);
  virtual void LoadMesh(CDataStream* stream, char kind);
  virtual void DeleteMesh(int index);
  virtual CKorMeshInterface* GetMesh(int index, char kind);
  virtual void AddMesh(int index, CKorMeshInterface* mesh);
  virtual bool IsMeshExist();
  virtual bool IsSaveLoadMeshDisabled();
  virtual void ComputeMeshMemorySize(ULONG& size);
  virtual void LoadLights(CKorTextDataBlock* block);
  virtual void SaveLights(CKorTextDataBlock* block);
  virtual bool CheckIfLightsChanged();
  virtual bool CheckIfRefinementChanged() = 0;
  virtual void DeleteAllMeshes() = 0;
  virtual void OnRegenerationStarted();
  virtual void OnRegenerationEnded(int result);
  virtual void OnTxnStarted(int txn);
  virtual void OnTxnEnded(int txn, int result);
  virtual int GetServerInstanceCount(const CKorPersistentDocId& server) const;
  virtual bool IsSaveEnabled();
  virtual void SetSaveEnabled(bool enabled);
  virtual CKorAssocPolicy& GetAssocPolicy();
  virtual std::u16string CheckAndNamePicture(CDsPictureStorage* storage) = 0;
  virtual CDsPictureStorage* GetPictureStorage(const char16_t* name) = 0;
  virtual IKorPppAnnotation* GetPppAnnotation(int id) = 0;
  virtual bool IsValidAnnotation(int id) = 0;
  virtual void ConvertUnassignedPictures() = 0;
  virtual void RemovePicture(const std::u16string& name) = 0;
  virtual void RemoveAnnotaion(int id) = 0;
  virtual bool LoadBom(CKorTextDataBlock* block);
  virtual bool SaveBom(CKorTextDataBlock* block);
  virtual bool IsBomChanged();
  virtual bool CleanBom();
  virtual bool SaveGeometry(CDataStream* stream);
  virtual bool LoadGeometry(CDataStream* stream);
  virtual bool CleanGeometry();
  virtual bool AttachGeometry();
  virtual bool DetachGeometry();
  virtual void ReleaseModeler(EModelerStyle style);
  virtual bool CompressModeler(int level);
  virtual bool ReloadModeler(int level, CDataStream* stream);
  virtual bool IsModelerDataExist(int level, EModelerStyle style);
  virtual int GetLoadLevel() const;
  virtual bool SaveExtGeometry(CDataStream* stream);
  virtual bool LoadExtGeometry(CDataStream* stream);
  virtual bool CleanExtGeom();
  virtual unsigned int AddRefTexture(const std::u16string& name);
  virtual unsigned int ReleaseTexture(const std::u16string& name);
  virtual void OnLoadLevelChanged(int level, eLoadLevelAction action);
  // A derived model may veto an unbind by returning false.
  virtual bool DataBlockIsUnbinding(int32_t handle, std::u16string& type, CAccessCertificate& ticket);
  virtual void DataBlockIsCreated(int32_t handle, void* data);
  virtual bool GetPicturesData(std::map<std::u16string, std::vector<double>>& data) = 0;
  virtual void SetPicturesData(const std::map<std::u16string, std::vector<double>>& data) = 0;
  virtual void ClearPicturesData() = 0;
  virtual void PackSetsToVector(std::vector<std::u16string>& sets, bool flag) = 0;
  virtual void UnpackSetsFromVector(const std::vector<std::u16string>& sets) = 0;
  virtual void SaveInternalDocuments(const char16_t* path);

  // --- Table and access ---
  // -1 for a null name or a name not bound.
  int32_t GetHandleToData(const char16_t* name) const;
  // Own id of the entry's block; takes no ticket.
  std::u16string GetDataNameByHandle(int32_t handle);
  bool GetHandleType(int32_t handle, std::u16string& type) const;
  int GetDataBlkDbNumber(int32_t handle) const;
  int GetDataBlkDbNumber(const std::u16string& name) const;
  bool GetAccessToData(int32_t handle, eAccessMode_ mode, DWORD timeout, CAccessCertificate& ticket);
  void* GetRuntimeData(int32_t handle, CAccessCertificate& ticket);
  void SetRuntimeData(int32_t handle, CAccessCertificate& ticket, void* data);
  bool GetDataBlockHeader(int32_t handle, TAttrList& attributes, const std::u16string& name,
                          CAccessCertificate& ticket);
  bool UpdateDataBlockHeader(int32_t handle, TAttrList& attributes, const std::u16string& name,
                             KORDM::_DM_ACCESS_MODE mode, CAccessCertificate& ticket);
  // The body stream of a binary block whose data are at least as new as the model's; null else.
  CDataStream* GetDataBlkStream(const std::u16string& name) const;

  // --- Binding, copying, unbinding ---
  // A new block of the type under the name ("BLK_<n>" when empty) with a write ticket into the
  // caller's ticket; -1 when the name is bound already or the type has no builder.
  int32_t BindDataBlock(const std::u16string& type, void* data, CAccessCertificate& ticket,
                        const std::u16string& name = std::u16string());
  int32_t CopyDataBlock(int32_t handle, void* data);
  bool UnbindDataBlock(int32_t handle, CKorDocument* document);

  // --- Loading, swapping, enumerating ---
  void EnsureDataInModel(const std::u16string& name, CAccessCertificate& ticket);
  bool ValidateBomLoad();
  bool ValidateAnnoLoad();
  bool RolloutData(int32_t handle, bool releaseDumped);
  void EnumDataBlockIds(std::vector<TDataBlkId>& out, std::vector<int32_t>* handles) const;
  void MakeModelVersionsEqual(const char16_t* source, const char16_t* target);
  CKorLoadLevelsTable& GetLoadLevelsTable();
  bool IsFullLoaded() const;

  // --- Change state ---
  void SetModelChange(eModelChange change, bool advanceCounters);
  bool IsModelChanged(bool includeOthers) const;
  bool IsModelChangedByMask(eModelChange mask) const;
  void ClearChangeDescendants();
  bool SetModelDataChanged(int32_t handle);

  // --- Document lock and save approval (the root's document) ---
  bool IsSaveApproved(bool& flag) const;
  bool LockDocument(bool& alreadyLocked);
  void UnlockDocument();
  eModelAccess GetModelAccess() const;
  eLockResult_ GetLockResult() const;

  // --- Servers map, catalog templates, sub-applications ---
  void InsertServer2ServersMap(CKorRunTimeDocId* id, const std::u16string& name, eSynchronizationStatus_ status);
  eSynchronizationStatus_ GetServerStaus(CKorRunTimeDocId* id, const std::u16string& name);
  void CleanServersMap();
  const TServersMap& GetServersMap() const { return m_serversMap; }
  void AddCatTmpl(const std::u16string& name, KORDM::ICatalogTemplate* catalogTemplate);
  CComPtr<KORDM::ICatalogTemplate> GetCatTmpl(const std::u16string& name) const;
  void DeleteCatTmpl(const std::u16string& name);
  bool SubAppAdd(CKorLoadLevelHandle handle);
  bool SubAppRemove(TSubAppList::iterator& position);
  TSubAppList::iterator SubAppsBegin();
  TSubAppList::iterator SubAppsEnd();
  TSubAppList::const_iterator SubAppsBegin() const;
  TSubAppList::const_iterator SubAppsEnd() const;
  CKorAppModel* GetAppModelByRti(const CKorRunTimeDocId& id) const;
  bool IsSubModel() const;

  // --- Last-used parameters (stored ones are loaded first) ---
  // Makes the container on first use.
  bool LastParamUpdate(const std::u16string& group, const std::u16string& name,
                       const std::vector<std::pair<std::u16string, CAnyAttribute>>& values);
  // false when there is no container.
  bool LastParamRetrieve(const std::u16string& group, const std::u16string& name,
                         std::vector<std::pair<std::u16string, CAnyAttribute>>& values);
  // true when there is no container.
  bool LastParamClean(const std::u16string& group, const std::u16string& name);

  // --- Annotated views, icons, preferences, numbers ---
  bool IsAVChanged();
  // A handler over this model's views.
  CAnnViewsHandler CreateViewsHandler();
  // Restores a view from each line of the block; a line that is refused is logged.
  void ChargeAV(CKorTextDataBlock* block);
  // Writes one line per view, in order.
  void DischargeAV(CKorTextDataBlock* block);
  // Made on the first call.
  CKorIconContainer& GetIconContainer();
  int GetAppPrefId();
  void SetAppPrefId(int id) { m_appPrefId = id; }
  void ReleasePreferences();
  int GetDbNumber() const;
  void SetDbNumber(int number) { m_dbNumber = number; }
  const CKorRunTimeDocId& GetId() const { return m_id; }
  void LoadDocStarted(_DOCOPER operation) { m_docOperation = operation; }
  void LoadDocCompleted() { m_docOperation = eDocOpNone; }
  _DOCOPER GetDocOperation() const { return m_docOperation; }
  bool IsTempDocument() const { return m_tempDocument; }
  void SetTempDocument(bool temp) { m_tempDocument = temp; }
  void SetAppQuery(CKorDsQueryManager* query) { m_appQuery = query; }

 protected:
  // Called by the framework model's constructor with itself, so that FromBaseModel finds it.
  void SetBaseModel(CBaseAppModel* model);
  // Turns a picture of the model into an annotated view of the same name (its own picture, no
  // zoom); the views' listeners hear of it and the model counts the views as changed.
  void ConvertPictureToAV(const char16_t* name);
  // Makes the block's data present in the model, taking a ticket unless the given one is valid on
  // this thread; a failed read is logged, makes the document unsavable and is thrown on.
  bool GetData(const char16_t* name, int32_t& handle, eAccessMode_ mode, DWORD timeout, CAccessCertificate& ticket,
               void** runtimeData);
  CKorDocDataBlock* GetDataBlock(const std::u16string& name, CAccessCertificate& ticket, eAccessMode_ mode,
                                 CDataBlkAccessor** accessorOut) const;

 private:
  friend class CKorDocument;
  friend class CKorRootDocument;
  friend class CKorSubDocument;
  friend class CKorLoadLevelHandle;
  friend class CKorPdmClntLayer;
  friend class CKorDTM;
  friend class CKorAppModelTestAccess;
  // The memory squeeze and compound assembly walk and rebind the data-block table.
  friend class CKorSqueezeModelAccess;
  friend class CKorCompoundModelAccess;

  CCpyOnWriteAccessor* GetDataAccessor(int32_t handle) const;
  CDataBlkAccessor* GetAccessorByName(const std::u16string& name) const;
  int32_t prv_BindDataBlock(const std::u16string& type, const std::u16string& name, void* data);
  CDataBlkAccessor* AppendAccessor(const std::u16string& name, CKorDocDataBlock* block, bool dependent);
  // Reads the named blocks into the model, one read ticket per name appended to tickets.
  void ValidateData(const std::vector<std::u16string>& names, std::vector<CAccessCertificate>& tickets);
  void ReleaseRuntimeData(CKorDocument* document);
  void EnumDataAccessors(std::vector<CDataBlkAccessor*>& out, bool includeDependent,
                         std::vector<int32_t>* handles) const;
  void GetDataRefernceList(std::vector<SDataBlkRef>& out) const;
  // blocks sorted by own id, refs by m_ref.
  void FillDataBlkRefTable(const std::vector<CKorDocDataBlock*>& blocks, const std::vector<SDataBlkRef>& refs);
  // Empties entry handle: the block is deleted from the model and kept in m_releasedBlocks.
  void ReleaseEntry(int32_t handle, CKorDocument* document);

  void Prv_SetModelChange(eModelChange change, bool advanceCounters);
  void Prv_ClearModelChange();
  void Prv_ClearAutoSaveModelChange();
  void AddToChangeMask(int bits);
  int GetChangeMask() const { return m_changeMask; }
  void SetChangeMask(int mask) { m_changeMask = mask; }
  void UpdateDataVersionByMask(eModelChange change);
  void UpdateBlockDataVersion(const std::u16string& name);
  void Prv_IncrementVnByChange(eModelChange change);
  void InvalidateStateUI();
  void ValidateLastParamBlock();
  std::u16string Prv_ObtainLastParamFileName(const std::u16string& name) const;
  // The root model: the parent, or this model when it has none.
  CKorAppModel* Root() const;
  // A new description of this model's document (the caller deletes it); null when the factory
  // has none for the type.
  CKorDocument* MakeDescription() const;

  TServersMap m_serversMap;
  std::unique_ptr<CKorAssocPolicy> m_assocPolicy;
  CKorRunTimeDocId m_id;
  CKorDsQueryManager* m_appQuery = nullptr;
  int32_t m_changeMask = 0;
  bool m_tempDocument = false;
  int32_t m_appPrefId;
  mutable int32_t m_dbNumber = -1;
  std::map<std::u16string, CComPtr<KORDM::ICatalogTemplate>> m_catTemplates;
  TSubAppList m_subApps;
  std::unique_ptr<CKorLoadLevelsTable> m_loadLevels;
  _DOCOPER m_docOperation = eDocOpNone;
  std::vector<TDataBlockEntry> m_dataBlocks;
  std::vector<CKorDocDataBlock*> m_releasedBlocks;
  std::unique_ptr<CKorLastParam> m_lastParam;
  CAnnViewsContainer m_annViews;
  std::unique_ptr<CKorIconContainer> m_iconContainer;
};
