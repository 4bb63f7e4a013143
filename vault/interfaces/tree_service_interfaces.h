#pragma once
// Interfaces of the vault interface set (KORDM) for the tree service, its data sources, walkers
// and queries, the data providers that feed it, and the notification targets and services of
// the clients that show it.
//
// Every method returns an HRESULT that says whether the call itself could be made; the outcome
// of a document-management operation comes back in a _RESULT out parameter. Methods stand in
// the order of their slots in the interface's table.

#include "platform/com/data_object.h"
#include "vault/interfaces/kordm_ids.h"

namespace KORDM {

struct ITreeService : IUnknown {
  STDMETHOD(GetRoot)(IObjectsCollection** ppRootCollection) PURE;
  STDMETHOD(SetScope)(_IDVARIANT ObjId, _RESULT* pRes) PURE;
  STDMETHOD(AddObject)(_IDVARIANT ParentId, _OBJECTTYPE Type, BSTR sName, _IDVARIANT* pObjId, _RESULT* pRes) PURE;
  STDMETHOD(DeleteObject)(_IDVARIANT ObjId, int Flags, _RESULT* pRes) PURE;
  STDMETHOD(CreateObjectLink)(_IDVARIANT LinkeeObjId, _IDVARIANT LinkParentId, BSTR sLinkName, _IDVARIANT* pLinkId, _RESULT* pRes) PURE;
  STDMETHOD(MoveObject)(_IDVARIANT ObjId, _IDVARIANT NewParentId, _RESULT* pRes) PURE;
  STDMETHOD(RenameObject)(_IDVARIANT ObjId, BSTR NewName, _RESULT* pRes) PURE;
  STDMETHOD(CopyObject)(_IDVARIANT ObjId, _IDVARIANT NewParentId, _COPYTYPE CopyType, _IDVARIANT* pCopiedObjId, _RESULT* pRes) PURE;
  STDMETHOD(FindInTree)(_IDVARIANT ObjId, IObjectID** ppObject) PURE;
  STDMETHOD(IsPasteAllowed)(_IDVARIANT DstId, _OBJECTTYPE DstType, _IDVARIANT PastedId, char IsOperCut, char* pAllowed) PURE;
  STDMETHOD(RefreshObject)(_IDVARIANT ObjId) PURE;
  STDMETHOD(GetParent)(IObjectID* pObjId, IObjectID** ppParentId) PURE;
  STDMETHOD(OnSendOperation)(IObjectID* pObjId, IUnknown* pXmlNode) PURE;
  STDMETHOD(OnReceiveOperation)(IObjectID* pObjId, IUnknown* pXmlNode, IReceiveCallBack* pCB) PURE;
  STDMETHOD(WhereUsed)(_IDVARIANT ServerId, _IDVARIANT ScopeId, int nMaxDepth, IObjectsCollection** ppOutColl, _RESULT* pRes) PURE;
  STDMETHOD(GetFilePath)(_IDVARIANT PhysicalID, BSTR* pFilePath, _RESULT* pRes) PURE;
  STDMETHOD(LegalOperations)(_IDVARIANT PhysicalID, ULONG* pLegalOps, _RESULT* pRes) PURE;
  STDMETHOD(GetHierarchyChain)(_IDVARIANT PhysicalID, int* pSize, _IDVARIANT** ppChain) PURE;
  STDMETHOD(MakeIndexFile)(_IDVARIANT ObjId, _RESULT* pRes) PURE;
  STDMETHOD(FreeRemovableNodes)() PURE;
};

struct IDmGroupOperations : IUnknown {
  STDMETHOD(Delete)(int Size, _IDVARIANT* IDs, int Flags, _RESULT* pRes) PURE;
  STDMETHOD(Copy)(int Size, _IDVARIANT* IDs, _IDVARIANT NewParentId, _COPYTYPE CopyType, _RESULT* pRes) PURE;
  STDMETHOD(Move)(int Size, _IDVARIANT* IDs, _IDVARIANT NewParentId, _RESULT* pRes) PURE;
};

struct IDataBranches : IUnknown {
  STDMETHOD(RegisterDataBranch)(BSTR Name, BSTR Location, GUID ProviderCLSID) PURE;
  STDMETHOD(UnRegDataBranch)(BSTR Name) PURE;
  STDMETHOD(RenameDataBranch)(BSTR Name, BSTR NewName) PURE;
};

struct _ITreeServiceEvents : IUnknown {
  STDMETHOD(ObjectChanged)(IObjectID* pObjId, int ChangeMask) PURE;
  STDMETHOD(ObjectDeleted)(IObjectID* pObjId) PURE;
  STDMETHOD(ObjectAdded)(IObjectID* pObjId) PURE;
  STDMETHOD(ObjectMoved)(IObjectID* pObjId) PURE;
};

struct IDmDataSource : IUnknown {
  STDMETHOD(RegisterControl)(INotificationTarget* pNT) PURE;
  STDMETHOD(SetScope)(_IDVARIANT Id) PURE;
  STDMETHOD(ActivateTreeNode)(_IDVARIANT Id) PURE;
  STDMETHOD(SetCollectionInFocus)(IObjectsCollection* pOC, INotificationTarget* pNT) PURE;
  STDMETHOD(SetObjectInFocus)(IAttributeCollection* pAC, INotificationTarget* pNT, int bSecondaryObj) PURE;
  STDMETHOD(SetTreeNodeInFocus)(IObjectID* pObjId, INotificationTarget* pNT) PURE;
  STDMETHOD(SetSelectedObjectsInFocus)(int Size, IUnknown** ppObjId, INotificationTarget* pNT) PURE;
  STDMETHOD(SetQueryInFocus)(IObjectsCollection* pOC, IKorQuery* pQuery, INotificationTarget* pNT) PURE;
  STDMETHOD(AddItemsToCntrl)(IObjectsCollection* pAddedItems, INotificationTarget* pNT) PURE;
  STDMETHOD(SetOpenedDocuments)(int Size, _IDVARIANT* pIDs) PURE;
  STDMETHOD(GetTreeRoot)(IObjectsCollection** ppOC) PURE;
  STDMETHOD(GetCollectionInFocus)(IObjectsCollection** ppOC) PURE;
  STDMETHOD(GetTreeNodeInFocus)(IObjectID** ppObjId) PURE;
  STDMETHOD(GetObjectInFocus)(IAttributeCollection** ppAC) PURE;
  STDMETHOD(GetSelectedObjectsInFocus)(int* pSize, IAttributeCollection*** ppObjId) PURE;
  STDMETHOD(GetQueryInFocus)(IKorQuery** ppQuery, IObjectsCollection** ppOC) PURE;
  STDMETHOD(GetNotifSource)(IUnknown** ppNotifSrc) PURE;
  STDMETHOD(IsOpenedDoc)(IObjectID* pObjId, VARIANT_BOOL* pRes) PURE;
  STDMETHOD(GetOpenedDoc)(int* pSize, _IDVARIANT** pIDs) PURE;
};

struct IDataProvider : IUnknown {
  STDMETHOD(ParseDisplayName)(BSTR DispName, BSTR* pObjId, _RESULT* pRes) PURE;
  STDMETHOD(GetDisplayNameOf)(BSTR ObjId, ULONG uFlags, BSTR* pDispName, _RESULT* pRes) PURE;
  STDMETHOD(CompareIDs)(BSTR Id1, BSTR Id2) PURE;
  STDMETHOD(GetParent)(BSTR ObjId, BSTR* pParentId, _RESULT* pRes) PURE;
  STDMETHOD(GetObjectPath)(BSTR ObjId, BSTR RootId, LONG* pSize, BSTR** ppPath, _RESULT* pRes) PURE;
  STDMETHOD(GetChildren)(BSTR ParentId, int FilterMask, BSTR FilterCriteria, LONG* pSize, _OBJINFO** ppChildren, _RESULT* pRes) PURE;
  STDMETHOD(GetDescriptiveFile)(BSTR ObjId, BSTR* psFilePath, _RESULT* pRes) PURE;
  STDMETHOD(AddObject)(BSTR ParentId, _OBJECTTYPE Type, BSTR sName, BSTR* pObjId, _RESULT* pRes) PURE;
  STDMETHOD(CreateLink)(BSTR LinkeeObjId, BSTR LinkParentId, BSTR sLinkName, BSTR* pLinkId, _RESULT* pRes) PURE;
  STDMETHOD(GetObjByLink)(BSTR LinkId, BSTR* pObjId, _RESULT* pRes) PURE;
  STDMETHOD(DeleteObject)(BSTR ObjId, int Flags, _RESULT* pRes) PURE;
  STDMETHOD(CopyObject)(BSTR ObjId, BSTR NewParentId, _COPYTYPE CopyType, BSTR* pCopiedObjId, _RESULT* pRes) PURE;
  STDMETHOD(MoveObject)(BSTR ObjId, BSTR NewParentId, _RESULT* pRes) PURE;
  STDMETHOD(RenameObject)(BSTR ObjId, BSTR NewName, _RESULT* pRes) PURE;
  STDMETHOD(GetObjectType)(BSTR ObjId, _OBJECTTYPE* pType, _RESULT* pRes) PURE;
  STDMETHOD(GetObjectName)(BSTR ObjId, BSTR* psName, _RESULT* pRes) PURE;
  STDMETHOD(GetServerId)(BSTR ClientId, int Size, BSTR* SrvUUID, BSTR* ServerId, _RESULT* pRes) PURE;
  STDMETHOD(GetAttributes)(BSTR ObjId, int* pSize, tagCAttr** pAttrs, _RESULT* pRes) PURE;
  STDMETHOD(UpdateAttributes)(BSTR ObjId, int iSize, tagCAttr* Attrs, _RESULT* pRes) PURE;
  STDMETHOD(RefreshObject)(BSTR Id, _RESULT* pRes) PURE;
  STDMETHOD(OnSendOperation)(BSTR Id, IUnknown* pXmlNode) PURE;
  STDMETHOD(OnReceiveOperation)(BSTR Id, IUnknown* pXmlNode, IUnknown* pCallBack) PURE;
  STDMETHOD(GetIcon)(BSTR ObjId, UINT Flags, LONG* phIcon, _RESULT* pRes) PURE;
  STDMETHOD(GetLegalOperations)(BSTR ObjId, ULONG* pOps, _RESULT* pRes) PURE;
  STDMETHOD(RestoreAssociat)(BSTR ObjId, BSTR bstrOldPath, BSTR bstrNewPath) PURE;
  STDMETHOD(GetIndexFile)(BSTR ObjId, _INDEXFILEOPTIONS Options, BSTR* pFilePath, int* pSize, tagCAttr** ppAttrs, _RESULT* pRes) PURE;
};

struct IDataProvider2 : IUnknown {
  STDMETHOD(Delete)(int Size, BSTR* IDs, int Flags, _RESULT* pRes) PURE;
  STDMETHOD(Copy)(int Size, BSTR* IDs, BSTR NewParentId, _COPYTYPE CopyType, _RESULT* pRes) PURE;
  STDMETHOD(Move)(int Size, BSTR* IDs, BSTR NewParentId, _RESULT* pRes) PURE;
};

struct IDataEntryPoints : IUnknown {
  STDMETHOD(GetEntryPoints)(int* pSize, BSTR** pEntryPointArr) PURE;
};

struct IChangeListener : IUnknown {
  STDMETHOD(StartListenFolder)(BSTR ObjId, _RESULT* pRes) PURE;
  STDMETHOD(StopListenFolder)(BSTR ObjId, _RESULT* pRes) PURE;
};

struct _IDataProviderEvents : IUnknown {
  STDMETHOD(ObjectChanged)(BSTR ObjId, char ForceChange, GUID ProviderCLSID) PURE;
  STDMETHOD(ObjectDeleted)(BSTR ObjName, BSTR ParentId, GUID ProviderCLSID) PURE;
  STDMETHOD(ObjectAdded)(BSTR ObjId, BSTR ParentId, GUID ProviderCLSID) PURE;
  STDMETHOD(ObjectMoved)(BSTR ObjId, BSTR NewParentId, GUID ProviderCLSID) PURE;
  STDMETHOD(ObjectRenamed)(BSTR ObjOldName, BSTR ObjNewName, BSTR ObjNewID, BSTR ParentId, GUID ProviderCLSID) PURE;
};

struct IQueryWalker : IUnknown {
  STDMETHOD(Go)(IUnknown* pObject, IObjectsCollection** ppObtainedColl) PURE;
  STDMETHOD(GetClsId)(GUID* pClsId) PURE;
};

struct ISmartWalker : IUnknown {
  STDMETHOD(Go)(IUnknown* pObject, IKorQuery* pQuery, int* pSize, IUnknown*** ppObjsToWalk, IObjectsCollection** ppObtainedColl) PURE;
};

struct IKorQuery : IUnknown {
  STDMETHOD(AddCondition)(_CONDITION Condition, char NewGroup) PURE;
  STDMETHOD(AddWalker)(IQueryWalker* pWalker) PURE;
  STDMETHOD(Reset)(IObjectsCollection* pInputCollection, int DepthLevel, int Timeout) PURE;
  STDMETHOD(Run)(IObjectsCollection* pResultCollection, char* pCompleted) PURE;
  STDMETHOD(GetCriteriaCounter)(int* pCounter) PURE;
  STDMETHOD(GetCriterion)(int nIndex, int* pSize, _CONDITION** ppCondition) PURE;
  STDMETHOD(AddCriterion)(int Size, _CONDITION* pCondition) PURE;
  STDMETHOD(CopyCriteria)(IKorQuery* pQuery) PURE;
  STDMETHOD(Store)(int* pSize, char** ppData) PURE;
  STDMETHOD(Restore)(int Size, char* pData) PURE;
};

struct IServerLocator : IUnknown {
  STDMETHOD(LocateServer)(BSTR SrvId, BSTR* pSrvPath) PURE;
  STDMETHOD(GetClientPath)(BSTR* pClntPath) PURE;
  STDMETHOD(GetClientUnits)(BSTR* pClntUnits) PURE;
};

struct INotificationTarget : IUnknown {
  STDMETHOD(Init)(IDmDataSource* pDS, IDmEventsCollector* pEC) PURE;
  STDMETHOD(NotifyFocus)(IDmDataSource* pDS) PURE;
  STDMETHOD(NotifyChanged)(IDmDataSource* pDS, IObjectID* pObjId, int ChangeMask) PURE;
  STDMETHOD(NotifyAdded)(IDmDataSource* pDS, IObjectID* pObjId) PURE;
  STDMETHOD(NotifyDeleted)(IDmDataSource* pDS, IObjectID* pObjId) PURE;
  STDMETHOD(NotifyMoved)(IDmDataSource* pDS, IObjectID* pObjId) PURE;
  STDMETHOD(GetNotifTargetType)(_NOTIF_TARGET_TYPE* pType) PURE;
  STDMETHOD(StoreLayout)(int* pSize, char** ppData) PURE;
  STDMETHOD(RestoreLayout)(int Size, char* pData) PURE;
};

struct IDmEventsCollector : IUnknown {
  STDMETHOD(ReportFocus)(INotificationTarget* pNT) PURE;
  STDMETHOD(ReportChanged)(INotificationTarget* pNT) PURE;
  STDMETHOD(ReportAdded)(INotificationTarget* pNT) PURE;
  STDMETHOD(ReportDeleted)(INotificationTarget* pNT) PURE;
  STDMETHOD(ReportOpened)(INotificationTarget* pNT) PURE;
};

struct IDmService : IUnknown {
  STDMETHOD(GetFormatEtc)(FORMATETC* pFormat) PURE;
  STDMETHOD(ShipUDTPacket)(int Size, _IDVARIANT* pIDs, _DMOP SrcOp, IDataObject* pDataObject) PURE;
  STDMETHOD(UnshipUDTPacket)(_IDVARIANT DestID, _DMOP DestOp, IDataObject* pDataObject) PURE;
  STDMETHOD(AvailableOperations)(int Size, _IDVARIANT* pIDs, int bSelParent, IDataObject* pDataObject, _DMOP* pSrcOp, ULONG* pOperations) PURE;
  STDMETHOD(Do)(int Size, _IDVARIANT* pSrcIDs, _IDVARIANT DestID, _DMOP Op, BSTR ExtraInfo) PURE;
};

struct IReceiveCallBack : IUnknown {
  STDMETHOD(GetCorrespondingUuid)(BSTR refUUID, BSTR* pCorrespUUID) PURE;
};

struct IAddInTool : IUnknown {
  STDMETHOD(GetCommands)(int SelSize, IObjectID** ppSelected, int* pSize, _ADDIN_COMMAND** ppCommand) PURE;
  STDMETHOD(OnCommand)(BSTR CommandName, int SelSize, IObjectID** ppSelected) PURE;
};

struct IAddInUI : IUnknown {
  STDMETHOD(SetParentWnd)(ULONG hWnd) PURE;
};

}  // namespace KORDM
