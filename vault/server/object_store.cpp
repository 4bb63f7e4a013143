#include "vault/server/object_store.h"

#include "platform/com/com_error.h"

namespace {

// True on success, false for a missing interface; raises every other failure.
bool Succeeded(HRESULT hr) {
  if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  return SUCCEEDED(hr);
}

}  // namespace

void* CKorObjectStore::CreateObject(REFCLSID clsid, REFIID iid) {
  CComPtr<IUnknown> object;
  if (!Succeeded(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object))) ||
      !object || !Succeeded(OleRun(object)))
    return nullptr;
  void* wanted = nullptr;
  if (!Succeeded(object->QueryInterface(iid, &wanted))) return nullptr;
  return wanted;
}
