#pragma once
// Access tickets and the accessor that grants them. Every block of an application model or a data
// carrier sits behind one CDataBlkAccessor, which knows the block, its owner, the model data
// version and the run-time data the kind's extract left for the application. A CAccessCertificate
// is a ticket kept on the caller's stack while it works on the block; it records the granting
// accessor, the thread and the modes, and gives the access back when it is destroyed.

#include <cstdint>
#include <vector>

#include "platform/win/types.h"
#include "vault/server/dm_types.h"

// Tickets use eAccessMode_ (0 read, 1 write) and eAccessStatus_ (0 granted, 2 no access: initial
// and after release) of the document-management layers.
enum eShareMode_ : int32_t { eShareShared = 0, eShareExclusive = 1 };

class CDataBlkAccessor;
class CKorDocDataBlock;
class CKorDataCarrier;
class CKorAppModel;
class CKorRunTimeDocId;

class CAccessCertificate {
 public:
  CAccessCertificate() = default;
  // Asks other's accessor for a ticket of its own, with other's modes, for the calling thread;
  // stays empty when that is refused.
  CAccessCertificate(const CAccessCertificate& other);
  CAccessCertificate& operator=(const CAccessCertificate& other);
  ~CAccessCertificate();

  CDataBlkAccessor* GetAccessor() const { return m_accessor; }
  DWORD GetOwningThread() const { return m_thread; }
  eShareMode_ GetShareMode() const { return m_shareMode; }
  eAccessMode_ GetAccessMode() const { return m_accessMode; }
  eAccessStatus_ GetAccessStatus() const { return m_status; }

 private:
  friend class CDataBlkAccessor;

  void Initialize(CDataBlkAccessor* accessor, DWORD thread, eShareMode_ share, eAccessMode_ access,
                  eAccessStatus_ status);
  // Accessor null, thread 0, status 2; the modes stay.
  void Invalidate();
  // Takes a ticket like other's from other's accessor (nothing when other has none).
  void CopyFrom(const CAccessCertificate& other);

  CDataBlkAccessor* m_accessor = nullptr;
  DWORD m_thread = 0;
  eShareMode_ m_shareMode = eShareShared;
  eAccessMode_ m_accessMode = eAccessRead;
  eAccessStatus_ m_status = eAccessNoDocument;
};

class CDataBlkAccessor {
 public:
  CDataBlkAccessor(CKorDocDataBlock* block, CKorAppModel* model, bool dependent, bool ownsBlock);
  // An accessor of a data carrier: not dependent, no model.
  CDataBlkAccessor(CKorDocDataBlock* block, CKorDataCarrier* carrier, bool ownsBlock);
  // Deletes the block when it owns it. Every ticket must have been given back before.
  virtual ~CDataBlkAccessor();
  CDataBlkAccessor(const CDataBlkAccessor&) = delete;
  CDataBlkAccessor& operator=(const CDataBlkAccessor&) = delete;

  // Grants or refuses at once; waitTime is accepted and not used.
  bool GetAccess(CAccessCertificate& ticket, DWORD waitTime, eAccessMode_ access, eShareMode_ share);
  // The ticket holds access and was taken on the calling thread; access does not enter the result.
  bool IsAccessValid(const CAccessCertificate& ticket, eAccessMode_ access) const;

  CKorDocDataBlock* GetDataBlk() const { return m_block; }
  CKorAppModel* GetAppModel() const { return m_model; }
  CKorDataCarrier* GetDataCarrier() const { return m_carrier; }
  void* GetRuntimeData() const { return m_runtimeData; }
  void SetRuntimeData(void* data) { m_runtimeData = data; }
  bool IsDependent() const { return m_dependent; }
  // The carrier's run-time id for a carrier's accessor, otherwise the model's. It asks the model,
  // which sits above the blocks, and is defined with it (model/accessor_owner.cpp).
  CKorRunTimeDocId GetRuntimeID() const;
  // Dependent: 0 while the stored value is 0, else the block's real data version.
  ULONG GetDataVersion() const;
  // Number of tickets currently granted.
  size_t GetAccessCount() const { return m_entries.size(); }

 private:
  friend class CAccessCertificate;
  friend class CKorDocDataBlock;
  friend class CKorAppModel;

  struct TAccessEntry {
    DWORD thread;
    eShareMode_ share;
    eAccessMode_ access;
  };

  void ReleaseAccessCertificate(CAccessCertificate& ticket);
  // Dependent: stores 1 for any nonzero version, else 0.
  void SetDataVersion(ULONG version);

  CKorDocDataBlock* m_block;
  CKorDataCarrier* m_carrier = nullptr;
  CKorAppModel* m_model = nullptr;
  void* m_runtimeData = nullptr;
  ULONG m_dataVersion = 0;
  std::vector<TAccessEntry> m_entries;
  bool m_dependent = false;
  bool m_ownsBlock;
};
