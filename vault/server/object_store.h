#pragma once
// CKorObjectStore: how both document-management layers make an object of the vault's object
// store (the description object, the catalog-template builder, ...): created by class id in any
// server context, run (OleRun), then asked for the interface; the caller releases it after the
// operation. An object without the interface is a plain failure (null); any other failure
// raises _com_error.

#include "platform/com/atl_ptr.h"
#include "suitelibs/vaultobjects/vaultobjects.h"

class CKorObjectStore {
 public:
  // The new object's interface iid with a reference for the caller; null for E_NOINTERFACE at any
  // step; any other failure raises _com_error.
  static void* CreateObject(REFCLSID clsid, REFIID iid);

  template <class I>
  static CComPtr<I> Create(REFCLSID clsid) {
    CComPtr<I> object;
    object.Attach(static_cast<I*>(CreateObject(clsid, KOR_UUIDOF(I))));
    return object;
  }
};
