#pragma once
// Interfaces of the vault interface set (KORDM) for the description object of a vault document
// with its sections (attributes, data blocks, servers, sub-documents, translation tables) and
// for the catalogs with their templates, keys, items, table and column headers.
//
// Every method returns an HRESULT that says whether the call itself could be made; the outcome
// of a document-management operation comes back in a _RESULT out parameter. Methods stand in
// the order of their slots in the interface's table.

#include "vault/interfaces/kordm_ids.h"

namespace KORDM {

struct IKorDdl : IUnknown {
  STDMETHOD(Create)(BSTR Url, _RESULT* pRez) PURE;
  STDMETHOD(Load)(BSTR Url, _RESULT* pRes) PURE;
  STDMETHOD(Save)(_RESULT* pRes) PURE;
  STDMETHOD(Close)(_RESULT* pRes) PURE;
  STDMETHOD(EnumFiles)(int* pSize, BSTR** pStrVect) PURE;
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(ObtainDataBlockSection)(IDataBlockSection** ppSection) PURE;
  STDMETHOD(ObtainServerSection)(IServerSection** ppSection) PURE;
  STDMETHOD(ObtainSubDocSection)(ISubDocSection** ppSection) PURE;
  STDMETHOD(ObtainTrnTableSection)(ITrnTableSection** ppSection) PURE;
};

struct IKorDdl1 : IUnknown {
  STDMETHOD(ObtainCatalogTemplate)(ICatalogTemplate** ppTemplate) PURE;
  STDMETHOD(CreateCatalogTemplate)(ICatalogTemplate** ppTemplate) PURE;
  STDMETHOD(GetFullPath)(BSTR* pFullPath) PURE;
  STDMETHOD(SaveAs)(BSTR FullPath, _RESULT* pRes) PURE;
};

struct IKorDdl2 : IUnknown {
  STDMETHOD(CreateFromTemplate)(BSTR Url, BSTR TemplUrl, _RESULT* pRez) PURE;
  STDMETHOD(Save)(int SaveMode, _RESULT* pRes) PURE;
};

struct IKorDdlCatExt : IUnknown {
  STDMETHOD(CreateCatalogTemplate)(ICatalogTemplate* pSrcTemplate, ICatalogTemplate** ppTemplate) PURE;
  STDMETHOD(DeleteCatalogTemplate)() PURE;
};

struct IKorDdlVariant : IUnknown {
  STDMETHOD(Load)(VARIANT Source, _RESULT* pRes) PURE;
  STDMETHOD(Save)(int SaveMode, VARIANT Target, BSTR AlterPath, _RESULT* pRes) PURE;
};

struct IDataBlockSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, IDataBlock** ppDataBlock) PURE;
  STDMETHOD(GetElemById)(BSTR Id, IDataBlock** ppDataBlock) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem4BackwardCompatibility)(BSTR Id, _DATA_BLOCK_TYPE Type, BSTR Data, IDataBlock** ppElem) PURE;
  STDMETHOD(AddElem)(BSTR Id, _DATA_BLOCK_TYPE Type, BSTR SubType, BSTR Data, IDataBlock** ppElem) PURE;
};

struct IDataBlock : IUnknown {
  STDMETHOD(GetData)(BSTR* pData, _RESULT* pResult) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct IDataBlockEx : IUnknown {
  STDMETHOD(GetData)(BSTR* pData) PURE;
  STDMETHOD(GetType)(_DATA_BLOCK_TYPE* pType) PURE;
  STDMETHOD(GetSubType)(BSTR* pSubType) PURE;
  STDMETHOD(ReplaceData)(BSTR bstrData) PURE;
};

struct IServerSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, IServer** ppServer) PURE;
  STDMETHOD(GetElemById)(BSTR Id, IServer** ppServer) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, IServer** ppServer) PURE;
};

struct IServer : IUnknown {
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct ISubDocSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, ISubDoc** ppSubDoc) PURE;
  STDMETHOD(GetElemById)(BSTR Id, ISubDoc** ppSubDoc) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, ISubDoc** ppElem) PURE;
};

struct ISubDoc : IUnknown {
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(ObtainDataBlockSection)(IDataBlockSection** ppSection) PURE;
  STDMETHOD(ObtainServerSection)(IServerSection** ppSection) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct ITrnTableSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, ITrnTable** ppTrnTable) PURE;
  STDMETHOD(GetElemById)(BSTR Id, ITrnTable** ppTrnTable) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, ITrnTable** ppTrnTable) PURE;
};

struct ITrnTable : IUnknown {
  STDMETHOD(GetId)(BSTR* pId) PURE;
  STDMETHOD(AddElem)(BSTR Persist, BSTR Uuid) PURE;
  STDMETHOD(RemoveElem)(BSTR Persist) PURE;
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, BSTR* pPersist, BSTR* pUUID) PURE;
};

struct ITrnTable1 : IUnknown {
  STDMETHOD(AddElemWithType)(BSTR Persist, BSTR Uuid, char IsUuid) PURE;
  STDMETHOD(GetElemByIndxWithType)(LONG Indx, BSTR* pPersist, BSTR* pUUID, char* pIsUuid) PURE;
};

struct ICatalogTemplate : IUnknown {
  STDMETHOD(GetAccess)() PURE;
  STDMETHOD(GetRows)(IObjectsCollection** opObjectCollection) PURE;
  STDMETHOD(GetHeader)(ITableHeader** oppResult) PURE;
  STDMETHOD(GetKey)(ICatalogTemplateKey** opCatalogItemKey) PURE;
  STDMETHOD(GetNumOfColumns)(int* opNum) PURE;
  STDMETHOD(AddItem)(int iLength, tagCAttr* Attrs, IAttributeCollection** ppOutItem, _RESULT* opResult) PURE;
  STDMETHOD(RemoveItem)(int iID, _RESULT* opResult) PURE;
  STDMETHOD(Save)(_RESULT* opResult) PURE;
  STDMETHOD(GetItemByIndex)(int iID, ICatalogItem** opCatalogItem) PURE;
  STDMETHOD(GetDdl)(IKorDdl** oppDdl) PURE;
};

struct ICatalogTemplateExt : IUnknown {
  STDMETHOD(GetAsString)(BSTR* pStr) PURE;
  STDMETHOD(EvaluateCollection)(int iSize, tagCAttr* Attrs, _RESULT* pRes) PURE;
};

struct ITableHeader : IUnknown {
  STDMETHOD(AddColumn)(BSTR iID, _ROUNDING_TYPES iRounding, _ATTR_TYPES iType, _FORMULA_INPUT_TYPES iIT, tagCAttr iDefaultAttr, _RESULT* pResult) PURE;
  STDMETHOD(RemoveColumn)(BSTR iID, _RESULT* opResult) PURE;
  STDMETHOD(AddKey)(int Count, BSTR* IDs, _RESULT* opResult) PURE;
};

struct ITableHeader1 : IUnknown {
  STDMETHOD(GetKeyAttributes)(int* opCount, BSTR** oppVec) PURE;
  STDMETHOD(AddColumn)(BSTR iID, _ROUNDING_TYPES iRounding, _ATTR_TYPES iType, _FORMULA_INPUT_TYPES iIT, tagCAttr iDefaultAttr, IColumnHeader** pCreated) PURE;
};

struct ICatalogTemplateKey : IUnknown {
  STDMETHOD(SetAttributeValue)(tagCAttr* pAttr) PURE;
  STDMETHOD(GetAttributeValue)(tagCAttr* pAttr) PURE;
  STDMETHOD(Match)(_RESULT* opResult) PURE;
  STDMETHOD(GetMatchedAttributeValues)(BSTR Attr, int* opCount, tagCAttr** oppVec, _RESULT* opRes) PURE;
  STDMETHOD(GetItem)(ICatalogItem** oppCI) PURE;
  STDMETHOD(IsFullyDefined)(char* opRes) PURE;
  STDMETHOD(GetKeyAttributes)(int* opCount, BSTR** oppVec) PURE;
  STDMETHOD(GetMatchedItems)(int* opCount, int** oppVec, _RESULT* opRes) PURE;
};

struct ICatalogTemplateKeyConstrained : IUnknown {
  STDMETHOD(SetConstrain)(IKorQuery* pQuery) PURE;
};

struct ICatalogItem : IUnknown {
  STDMETHOD(GetAdditionalAttributes)(IAttributeSection** oppAttrColl) PURE;
  STDMETHOD(GetIndex)(int* opIndx) PURE;
};

struct ICatalogItem1 : IUnknown {
  STDMETHOD(GetAttributeValues)(BSTR iAttrName, int iSize, tagCAttr* Attrs, int* pNum, VARIANT** ppIndx) PURE;
  STDMETHOD(GetTemplate)(ICatalogTemplate** ppTemplate) PURE;
};

struct ICatalogItem2 : IUnknown {
  STDMETHOD(GetAttributeFirstValue)(BSTR iAttrName, int iSize, tagCAttr* Attrs, VARIANT* pAttrVal) PURE;
  STDMETHOD(GetAttributeRaw)(BSTR iAttrName, VARIANT* pAttrVal) PURE;
};

struct IColumnHeader : IUnknown {
  STDMETHOD(GetId)(BSTR* pStr) PURE;
  STDMETHOD(GetDefaultVal)(tagCAttr* pAttr) PURE;
  STDMETHOD(GetInputType)(_FORMULA_INPUT_TYPES* pIT) PURE;
  STDMETHOD(GetValueType)(_ATTR_TYPES* pType) PURE;
  STDMETHOD(GetRounding)(_ROUNDING_TYPES* pRounding) PURE;
};

struct IColumnHeaderForUpdate : IUnknown {
  STDMETHOD(SetDefaultVal)(tagCAttr iDefaultAttr) PURE;
  STDMETHOD(SetInputType)(_FORMULA_INPUT_TYPES iIT) PURE;
  STDMETHOD(SetValueType)(_ATTR_TYPES iType) PURE;
  STDMETHOD(SetRounding)(_ROUNDING_TYPES iRounding) PURE;
};

struct ICatTmplBuilder : IUnknown {
  STDMETHOD(BuildCatTmpl)(BSTR CatTmplInfo, IServerLocator* pSrvLocator, ICatalogTemplate** ppCatTmpl) PURE;
  STDMETHOD(CreateNewTmpl)(IServerLocator* pSrvLocator, ICatalogTemplate** ppCatTmpl) PURE;
};

}  // namespace KORDM
