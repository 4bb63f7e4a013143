#pragma once
// Interfaces of the vault interface set (KORDM) for the description of NC documents: the NC
// process, its procedures and sub-procedures with their sections, cutters, holders and holder
// levels, handles, geometry associations and keys. The NC holder and cutter interfaces have
// property accessors (get_X and put_X share one dispatch id).
//
// Every method returns an HRESULT that says whether the call itself could be made; the outcome
// of a document-management operation comes back in a _RESULT out parameter. Methods stand in
// the order of their slots in the interface's table.

#include "vault/interfaces/kordm_ids.h"

namespace KORDM {

struct ICoNcDdlSavable : IUnknown {
  STDMETHOD(Save)(IUnknown* iTarget) PURE;
  STDMETHOD(Load)(IUnknown* iSource) PURE;
};

struct INcCutterAssembly : IUnknown {
  STDMETHOD(get_Id)(int* pVal) PURE;
  STDMETHOD(get_ClearLength)(double* pVal) PURE;
  STDMETHOD(put_ClearLength)(double newVal) PURE;
  STDMETHOD(GetHolder)(INcHolder** oHolder) PURE;
  STDMETHOD(SetHolder)(INcHolder* iHolder) PURE;
  STDMETHOD(GetCutter)(INcCutter** oCutter) PURE;
  STDMETHOD(SetCutter)(INcCutter* iCutter) PURE;
};

struct INcHolder : IUnknown {
  STDMETHOD(get_Id)(int* pVal) PURE;
  STDMETHOD(GetNumOfLevels)(int* oLevel) PURE;
  STDMETHOD(GetLevelByIndex)(int iIndex, INcHolderLevel** oHolderLevel) PURE;
};

struct INcHolderLevel : IUnknown {
  STDMETHOD(get_TopDiameter)(double* pVal) PURE;
  STDMETHOD(put_TopDiameter)(double newVal) PURE;
  STDMETHOD(get_BottomDiameter)(double* pVal) PURE;
  STDMETHOD(put_BottomDiameter)(double newVal) PURE;
  STDMETHOD(get_Height)(double* pVal) PURE;
  STDMETHOD(put_Height)(double newVal) PURE;
};

struct INcCutter : IUnknown {
  STDMETHOD(get_Id)(int* pVal) PURE;
  STDMETHOD(get_Type)(int* pVal) PURE;
  STDMETHOD(put_Type)(int newVal) PURE;
  STDMETHOD(get_SubType)(int* pVal) PURE;
  STDMETHOD(put_SubType)(int newVal) PURE;
  STDMETHOD(get_Diameter)(double* pVal) PURE;
  STDMETHOD(put_Diameter)(double newVal) PURE;
  STDMETHOD(get_CornerRadius)(double* pVal) PURE;
  STDMETHOD(put_CornerRadius)(double newVal) PURE;
  STDMETHOD(get_Length)(double* pVal) PURE;
  STDMETHOD(put_Length)(double newVal) PURE;
  STDMETHOD(get_CutLength)(double* pVal) PURE;
  STDMETHOD(put_CutLength)(double newVal) PURE;
  STDMETHOD(get_TipAngle)(double* pVal) PURE;
  STDMETHOD(put_TipAngle)(double newVal) PURE;
  STDMETHOD(get_IsTaper)(LONG* pVal) PURE;
  STDMETHOD(put_IsTaper)(LONG newVal) PURE;
  STDMETHOD(get_TaperAngle)(double* pVal) PURE;
  STDMETHOD(put_TaperAngle)(double newVal) PURE;
  STDMETHOD(get_HasShank)(LONG* pVal) PURE;
  STDMETHOD(put_HasShank)(LONG newVal) PURE;
  STDMETHOD(get_MagazineNumber)(int* pVal) PURE;
  STDMETHOD(put_MagazineNumber)(int newVal) PURE;
  STDMETHOD(GetShank)(INcHolder** oShank) PURE;
};

struct INcProcDdl : IUnknown {
  STDMETHOD(ObtainNcProcess)(IKorNcProcess** ppProcess) PURE;
};

struct IKorNcProcess : IUnknown {
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(ObtainProcedureSection)(INcProcedureSection** ppSection) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct INcProcedureSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, IKorNcProcedure** ppProc) PURE;
  STDMETHOD(GetElemById)(BSTR Id, IKorNcProcedure** ppProc) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, BSTR Name, _OBJECTTYPE pType, IKorNcProcedure** ppProc) PURE;
};

struct IKorNcProcedure : IUnknown {
  STDMETHOD(GetName)(BSTR* pName) PURE;
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(ObtainProcedureSection)(INcProcedureSection** ppSection) PURE;
  STDMETHOD(ObtainCutterSection)(INcProcCutterSection** ppSection) PURE;
  STDMETHOD(ObtainGeometrySection)(INcGeometrySection** ppSection) PURE;
  STDMETHOD(ObtainIntermidiateData)(INcHandleSection** ppSection) PURE;
  STDMETHOD(ObtainToolpath)(INcHandle** ppHandle) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
  STDMETHOD(GetType)(_OBJECTTYPE* pType) PURE;
};

struct INcProcCutterSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, INcProcCutter** ppProc) PURE;
  STDMETHOD(GetElemById)(BSTR Id, INcProcCutter** ppProc) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, INcProcCutter** ppProc) PURE;
};

struct INcProcCutter : IUnknown {
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(GetCutter)(INcHandle** ppSection) PURE;
  STDMETHOD(GetHolder)(INcHandle** ppSection) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct INcHandle : IUnknown {
  STDMETHOD(GetClusterId)(int* pId) PURE;
  STDMETHOD(GetHandleId)(LONG* pId) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct INcGeometrySection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, INcGeomAssoc** ppGeom) PURE;
  STDMETHOD(GetElemById)(BSTR Id, INcGeomAssoc** ppGeom) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, INcGeomAssoc** ppGeom) PURE;
};

struct INcGeomAssoc : IUnknown {
  STDMETHOD(GetGeomKey)(INcGeomKey** ppGeomKey) PURE;
  STDMETHOD(GetGeometry)(INcHandle** ppHandle) PURE;
};

struct INcGeomKey : IUnknown {
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct INcHandleSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, INcHandle** ppProc) PURE;
  STDMETHOD(GetElemById)(BSTR Id, INcHandle** ppProc) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, int iClusterId, LONG iHandleId, INcHandle** ppHandle) PURE;
};

struct INcDdl : IUnknown {
  STDMETHOD(Create)(BSTR Url, _RESULT* pRez) PURE;
  STDMETHOD(Load)(BSTR Url, _RESULT* pRes) PURE;
  STDMETHOD(Save)(_RESULT* pRes) PURE;
  STDMETHOD(Close)(_RESULT* pRes) PURE;
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
};

struct INcProcedureDdl : IUnknown {
  STDMETHOD(ObtainMainProcedure)(IKorNcMainProcedure** ppProcess) PURE;
  STDMETHOD(AddMainProcedure)(BSTR Id, BSTR Name, IKorNcMainProcedure** ppProcess) PURE;
};

struct IKorNcMainProcedure : IUnknown {
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(ObtainSubProcedureSection)(INcSubProcedureSection** ppSection) PURE;
  STDMETHOD(GetName)(BSTR* pName) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

struct INcSubProcedureSection : IUnknown {
  STDMETHOD(GetNumber)(LONG* pNumber) PURE;
  STDMETHOD(GetElemByIndx)(LONG Indx, IKorNcSubProcedure** ppProc) PURE;
  STDMETHOD(GetElemById)(BSTR Id, IKorNcSubProcedure** ppProc) PURE;
  STDMETHOD(RemoveElemById)(BSTR Id) PURE;
  STDMETHOD(AddElem)(BSTR Id, BSTR Name, IKorNcSubProcedure** ppProc) PURE;
};

struct IKorNcSubProcedure : IUnknown {
  STDMETHOD(GetName)(BSTR* pName) PURE;
  STDMETHOD(ObtainAttributeSection)(IAttributeSection** ppSection) PURE;
  STDMETHOD(GetId)(BSTR* pId) PURE;
};

}  // namespace KORDM
