#pragma once
// Interfaces of the vault interface set (KORDM) for the objects the tree hands out: collections,
// attribute collections, identities, servers and sub-documents, icons, names, legal operations,
// shortcuts, filters, data references, attribute sections, projects and expression attributes.
//
// Every method returns an HRESULT that says whether the call itself could be made; the outcome
// of a document-management operation comes back in a _RESULT out parameter. Methods stand in
// the order of their slots in the interface's table.

#include "vault/interfaces/kordm_ids.h"

namespace KORDM {

struct IObjectsCollection : IUnknown {
  STDMETHOD(Reset)() PURE;
  STDMETHOD(CountItems)(LONG* pCount) PURE;
  STDMETHOD(GetNext)(IAttributeCollection** ppItem) PURE;
  STDMETHOD(GetItem)(LONG Index, IAttributeCollection** ppItem, _RESULT* pRes) PURE;
  STDMETHOD(AddItem)(IAttributeCollection* pItem) PURE;
  STDMETHOD(Refresh)() PURE;
  STDMETHOD(GetItemsAttributes)(int* pSize, tagCAttr** ppAttr) PURE;
};

struct IObjectsCollection2 : IObjectsCollection {
  STDMETHOD(RemoveItem)(IAttributeCollection* pItem) PURE;
  STDMETHOD(Clear)() PURE;
  STDMETHOD(InsertItem)(LONG iIndex, IAttributeCollection* pItem) PURE;
};

struct IAttributeCollection : IUnknown {
  STDMETHOD(GetAttributes)(int iSize, int* pLength, tagCAttr* Attrs, _RESULT* pRes) PURE;
  STDMETHOD(UpdateAttributes)(int iSize, tagCAttr* Attrs, _RESULT* pRes) PURE;
  STDMETHOD(Refresh)() PURE;
};

struct IAttributeCollectionEx : IUnknown {
  STDMETHOD(GetAttributes)(int iSize, int* pLength, _CAttrEx* Attrs, _RESULT* pRes) PURE;
  STDMETHOD(UpdateAttributes)(int iSize, _CAttrEx* Attrs, _RESULT* pRes) PURE;
  STDMETHOD(GetExternalAttributes)(int bValidate, int* pSize, tagCAttr** ppAttrs) PURE;
  STDMETHOD(AreAttributesValid)(int* pbValid) PURE;
};

struct IServers : IUnknown {
  STDMETHOD(IsExpandable)(int* pbExpandable, _RESULT* pRes) PURE;
  STDMETHOD(GetServers)(IObjectsCollection** ppCollection, _RESULT* pRes) PURE;
  STDMETHOD(GetSubDocuments)(IObjectsCollection** ppCollection, _RESULT* pRes) PURE;
  STDMETHOD(RefreshServers)() PURE;
  STDMETHOD(RestoreAssociat)(BSTR bstrOldPath, BSTR bstrNewPath) PURE;
};

struct IObjectID : IUnknown {
  STDMETHOD(GetId)(_IDVARIANT* pId) PURE;
  STDMETHOD(GetRealId)(_IDVARIANT* pId) PURE;
  STDMETHOD(GetName)(BSTR* psName) PURE;
  STDMETHOD(GetType)(_OBJECTTYPE* pType) PURE;
  STDMETHOD(GetShallowType)(_OBJECTTYPE* pType) PURE;
  STDMETHOD(GetDescriptiveFile)(BSTR* psFileRef, _RESULT* pRes) PURE;
};

struct IComparable : IUnknown {
  STDMETHOD(CompareToObj)(IObjectID* pObj) PURE;
};

struct IObjIcon : IUnknown {
  STDMETHOD(GetIcon)(UINT Flags, LONG* phIcon) PURE;
};

struct IDisplayName : IUnknown {
  STDMETHOD(GetDisplayName)(BSTR* pDispName) PURE;
};

struct ILegalOperations : IUnknown {
  STDMETHOD(GetOperations)(ULONG* pOps) PURE;
};

struct IShortcut : IUnknown {
  STDMETHOD(GetTarget)(IObjectID** ppObjId) PURE;
  STDMETHOD(IsTargetVisited)() PURE;
};

struct IPropertyOwner : IUnknown {
  STDMETHOD(GetProperty)(BSTR bstrPropName, VARIANT* pvarPropVal) PURE;
  STDMETHOD(SetProperty)(BSTR bstrPropName, VARIANT varPropVal) PURE;
};

struct IObjectsFilter : IUnknown {
  STDMETHOD(FilterByType)(_OBJECTTYPE ObjType, IObjectsCollection* pOutCol) PURE;
  STDMETHOD(FilterByMask)(int FilterMask, IObjectsCollection* pOutCol) PURE;
};

struct IExtendedContent : IUnknown {
  STDMETHOD(GetContent)(IObjectsCollection** ppContent) PURE;
  STDMETHOD(CacheItemsAttributes)() PURE;
};

struct IDataReference : IUnknown {
  STDMETHOD(GetId)(BSTR* pId) PURE;
  STDMETHOD(GetRefHandle)(LONG* pHandle) PURE;
  STDMETHOD(GetDataBlkId)(BSTR* pBlkId) PURE;
};

struct IDataRefSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, IDataReference** ppDataRef) PURE;
  STDMETHOD(GetElemById)(BSTR Id, IDataReference** ppDataRef) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(RemoveAll)() PURE;
  STDMETHOD(AddElem)(BSTR Id, LONG Handle, BSTR DataBlkId, IDataReference** ppDataRef) PURE;
};

struct IDataRefSectionProvider : IUnknown {
  STDMETHOD(ObtainDataRefSection)(IDataRefSection** ppSection) PURE;
};

struct IAttrSectionProvider : IUnknown {
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppAttrSec) PURE;
};

struct IAttributeSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, IAttributeObj** ppAttribute) PURE;
  STDMETHOD(GetElemById)(BSTR Id, IAttributeObj** ppAttribute) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, BSTR Val, _ATTR_TYPES Type, BSTR User, _DM_ACCESS_MODE Mode, IAttributeObj** ppElem) PURE;
};

struct IAttributeSection1 : IUnknown {
  STDMETHOD(GetAsString)(BSTR* pStr) PURE;
  STDMETHOD(RestoreFromString)(BSTR Str) PURE;
};

struct IAttributeObj : IUnknown {
  STDMETHOD(GetData)(BSTR User, BSTR* pValue, _ATTR_TYPES* pType, BSTR* pOwner, _DM_ACCESS_MODE* pAccess, _RESULT* pResult) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct IKorProject : IUnknown {
  STDMETHOD(GetObjOwner)(IObjectID* pObjId, BSTR* pOwner) PURE;
  STDMETHOD(EnumJobItems)(int* pSize, _JOB_ITEM_INFO** ppJobItems) PURE;
  STDMETHOD(AddToJob)(IObjectID* pObjId, BSTR Owner, char bRecursively) PURE;
  STDMETHOD(RemoveFromJob)(IObjectID* pObjId, BSTR Owner, char bRecursively) PURE;
  STDMETHOD(SincVersions)(IObjectID* pObjId, BSTR Owner, char bSourceToJob, char bRecursively) PURE;
  STDMETHOD(RemoveAll)(BSTR Owner) PURE;
  STDMETHOD(SincAll)(BSTR Owner, char bSourceToJob) PURE;
  STDMETHOD(RefreshStatus)() PURE;
  STDMETHOD(GetOperations)(BSTR Owner, ULONG* pOps) PURE;
};

struct IDtfDoc : IUnknown {
  STDMETHOD(GetDocData)(_DTF_DOC_DATA* pDocData) PURE;
  STDMETHOD(GetFiles)(LONG* pSize, BSTR** ppFiles) PURE;
  STDMETHOD(GetSubDocs)(LONG* pSize, _DTF_SUB_DOC_DATA** ppSubDocs) PURE;
  STDMETHOD(GetLinks)(LONG* pSize, _DTF_LINK_DATA** ppLinks) PURE;
};

struct IExpressionAttribute : IUnknown {
  STDMETHOD(GetExpression)(BSTR* pStr) PURE;
  STDMETHOD(GetDefaultVal)(tagCAttr* pAttr) PURE;
  STDMETHOD(GetInputType)(_FORMULA_INPUT_TYPES* pIT) PURE;
  STDMETHOD(GetValueType)(_ATTR_TYPES* pType) PURE;
  STDMETHOD(GetRounding)(_ROUNDING_TYPES* pRounding) PURE;
};

struct IAttrAdaptor : IUnknown {
  STDMETHOD(GetAttributes)(int iSize, int Length, VARIANT* IDs, VARIANT* Vals, IAttributeCollection* pCol) PURE;
  STDMETHOD(AddItem)(int iLength, VARIANT* IDs, VARIANT* Vals, ICatalogTemplate* ipCatTemplate) PURE;
  STDMETHOD(RemoveItem)(IAttributeCollection* ipAttCol, ICatalogTemplate* ipCatTemplate) PURE;
  STDMETHOD(UpdateAttributes)(VARIANT IDs, VARIANT Vals, IAttributeCollection* pCol) PURE;
  STDMETHOD(GetAllAttributes)(VARIANT* IDs, VARIANT* Vals, IAttributeCollection* pCol) PURE;
};

}  // namespace KORDM
