#pragma once
// CKorServerLocator: the COM object through which the vault's catalog objects ask a document for
// the paths of the documents it links to, for its own path and for its units. The server layer
// makes one per request (CKorPdmServer::GetServerLocator).

#include <atomic>
#include <cstdint>

#include "vault/interfaces/tree_service_interfaces.h"

class CKorServerLocator : public KORDM::IServerLocator {
 public:
  // Starts with no reference; the maker takes the first.
  explicit CKorServerLocator(int rti) : mRti(rti) {}
  CKorServerLocator(const CKorServerLocator&) = delete;
  CKorServerLocator& operator=(const CKorServerLocator&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // The file reference of the client's link serverId; a null text when it has none.
  STDMETHODIMP LocateServer(BSTR serverId, BSTR* path) override;
  // The client document's full path; a null text when it is empty.
  STDMETHODIMP GetClientPath(BSTR* path) override;
  // "mm" or "inch"; a null text for units without a name.
  STDMETHODIMP GetClientUnits(BSTR* units) override;

 private:
  virtual ~CKorServerLocator() = default;

  std::atomic<int32_t> mRefCount{0};  // atomic, as every COM object here counts
  int32_t mRti;
};
