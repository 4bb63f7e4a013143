#pragma once
// The document explorer's own interfaces (type library DMGUI): its remote object KorDmRemote,
// which hands out the explorer's tree service and new objects of the explorer's process, its GUI
// object KorDmGui with the main frame that shows the explorer's dialogs, and the pseudo object a
// save dialog selects. The vault layers call them; the explorer implements them.
//
// IKorDmGui, IKorDmMainFrame and IDmSaveObjectId are dual interfaces: their methods follow the
// four of IDispatch. Methods stand in the order of their slots. Window handles travel as 32-bit
// numbers.

#include "platform/com/dispatch.h"
#include "vault/interfaces/kordm_ids.h"

namespace DMGUI {

struct IKorDmMainFrame;

KOR_INTERFACE(IKorDmRemote, "1A10D625-31EA-4C40-A09C-62D5E2BB8095") : IUnknown {
  // A new objects collection of the explorer's process (iid: IObjectsCollection).
  STDMETHOD(CreateCollection)(REFIID riid, IUnknown** ppObject) PURE;
  // The explorer's tree service (iid: ITreeService).
  STDMETHOD(GetTreeService)(REFIID riid, IUnknown** ppObject) PURE;
  // A new query of the explorer's process (iid: IKorQuery), with a tree walker when withWalker is
  // not 0.
  STDMETHOD(CreateQuery)(LONG withWalker, REFIID riid, IUnknown** ppObject) PURE;
};

KOR_INTERFACE(IKorDmGui, "C5CB16FB-94A4-4D64-84E2-63DAAF1A50EB") : IDispatch {
  // The explorer's main frame, made on first use, with a reference for the caller.
  STDMETHOD(GetMainFrame)(IKorDmMainFrame** ppFrame) PURE;
  // The last folder of the dialog whose layout key is given; no string when there is none.
  STDMETHOD(GetLastFolder)(BSTR key, BSTR* pFolder) PURE;
  STDMETHOD(SetLastFolder)(BSTR key, BSTR folder) PURE;
  STDMETHOD(CacheLastFolder)(BSTR folder) PURE;
  // A modal folder selection; no string when cancelled.
  STDMETHOD(BrowseForFolder)(BSTR title, BSTR folder, BSTR text, LONG parentWnd, LONG reserved, BSTR* pChosen) PURE;
};

KOR_INTERFACE(IKorDmMainFrame, "D2ACA5C9-7E58-4940-96E2-3D025C9B79F0") : IDispatch {
  STDMETHOD(SetActiveTreeNode)(BSTR path) PURE;
  STDMETHOD(SetScope)(BSTR path) PURE;
  STDMETHOD(PutCollection)(IUnknown* collection) PURE;
  STDMETHOD(Reserved10)(LONG first, LONG second) PURE;  // without effect
  // The document kinds shown: a VARIANT holding a one-dimensional array of 32-bit kind codes.
  STDMETHOD(SetType)(LONG browserMode, VARIANT types) PURE;
  // Shows the frame as a dialog; returns when the user has closed it.
  STDMETHOD(ShowModal)(LONG mode, LONG parentWnd) PURE;
  STDMETHOD(Show)() PURE;
  STDMETHOD(Reserved14)(LONG value) PURE;  // without effect
  STDMETHOD(RestoreLayout)(BSTR key) PURE;
  STDMETHOD(ApplyFilter)(IUnknown* query, LONG dynamic, LONG showFilter) PURE;
  STDMETHOD(HideControl)(LONG barId) PURE;
  // The selection: pSelected an array of IUnknown (the selected objects), pCompanions (when not
  // null) a parallel array of their companion objects; both empty when nothing is selected.
  STDMETHOD(GetSelection)(VARIANT* pCompanions, VARIANT* pSelected) PURE;
  STDMETHOD(SetTitle)(BSTR title) PURE;
  STDMETHOD(SetString)(BSTR text) PURE;
  STDMETHOD(PutTemplate)(IUnknown* catalogTemplate) PURE;
  STDMETHOD(SetQuery)(IUnknown* query) PURE;
  STDMETHOD(ActivateDoc)(BSTR path) PURE;
  // The open documents: a VARIANT holding a one-dimensional array of BSTR paths.
  STDMETHOD(SetOpenedDocs)(VARIANT paths) PURE;
  // A count, that many kind codes of one character each and a user-interface id.
  STDMETHOD(SetTypeList)(BSTR packedTypes) PURE;
  STDMETHOD(Configure)(BSTR description) PURE;
  STDMETHOD(SetProperty)(BSTR text) PURE;
};

KOR_INTERFACE(IDmSaveObjectId, "EB9D1259-9717-4D25-9A7B-C62234C94011") : IDispatch {
  // The folder the save dialog chose: an object answering IObjectID and IDisplayName.
  STDMETHOD(GetFolderId)(IUnknown** ppFolder) PURE;
};

_COM_SMARTPTR_TYPEDEF(IKorDmRemote, KOR_UUIDOF(IKorDmRemote));
_COM_SMARTPTR_TYPEDEF(IKorDmGui, KOR_UUIDOF(IKorDmGui));
_COM_SMARTPTR_TYPEDEF(IKorDmMainFrame, KOR_UUIDOF(IKorDmMainFrame));
_COM_SMARTPTR_TYPEDEF(IDmSaveObjectId, KOR_UUIDOF(IDmSaveObjectId));

// The explorer's remote object: IKorDmRemote.
struct KorDmRemote;
KOR_DECLARE_UUID(KorDmRemote, "EAD5C94E-6F20-4759-8FBD-92037A45E7FB")
inline constexpr CLSID CLSID_KorDmRemote = ::kor::detail::GuidLiteral("EAD5C94E-6F20-4759-8FBD-92037A45E7FB");
// The explorer's GUI object: IKorDmGui.
struct KorDmGui;
KOR_DECLARE_UUID(KorDmGui, "6F000B3D-7F3C-40B1-A47C-6653C8547A01")
inline constexpr CLSID CLSID_KorDmGui = ::kor::detail::GuidLiteral("6F000B3D-7F3C-40B1-A47C-6653C8547A01");

}  // namespace DMGUI
