#include "vault/client/blocks/data_accessor.h"

#include "platform/win/handle.h"
#include "vault/client/blocks/data_block.h"

namespace {
constexpr eAccessStatus_ kGranted = eAccessGranted;
constexpr eAccessStatus_ kNoAccess = eAccessNoDocument;
constexpr eShareMode_ kExclusive = eShareExclusive;
constexpr eAccessMode_ kRead = eAccessRead;
}  // namespace

// --- CAccessCertificate ---

CAccessCertificate::CAccessCertificate(const CAccessCertificate& other) { CopyFrom(other); }

CAccessCertificate& CAccessCertificate::operator=(const CAccessCertificate& other) {
  if (this == &other) return *this;
  if (m_accessor) m_accessor->ReleaseAccessCertificate(*this);
  CopyFrom(other);
  return *this;
}

CAccessCertificate::~CAccessCertificate() {
  if (m_accessor) m_accessor->ReleaseAccessCertificate(*this);
}

void CAccessCertificate::CopyFrom(const CAccessCertificate& other) {
  if (other.m_accessor) other.m_accessor->GetAccess(*this, 0, other.m_accessMode, other.m_shareMode);
}

void CAccessCertificate::Initialize(CDataBlkAccessor* accessor, DWORD thread, eShareMode_ share,
                                    eAccessMode_ access, eAccessStatus_ status) {
  m_accessor = accessor;
  m_thread = thread;
  m_shareMode = share;
  m_accessMode = access;
  m_status = status;
}

void CAccessCertificate::Invalidate() {
  m_accessor = nullptr;
  m_thread = 0;
  m_status = kNoAccess;
}

// --- CDataBlkAccessor ---

CDataBlkAccessor::CDataBlkAccessor(CKorDocDataBlock* block, CKorAppModel* model, bool dependent, bool ownsBlock)
    : m_block(block), m_model(model), m_dependent(dependent), m_ownsBlock(ownsBlock) {}

CDataBlkAccessor::CDataBlkAccessor(CKorDocDataBlock* block, CKorDataCarrier* carrier, bool ownsBlock)
    : m_block(block), m_carrier(carrier), m_ownsBlock(ownsBlock) {}

CDataBlkAccessor::~CDataBlkAccessor() {
  if (m_ownsBlock) delete m_block;
}

bool CDataBlkAccessor::GetAccess(CAccessCertificate& ticket, DWORD /*waitTime*/, eAccessMode_ access,
                                 eShareMode_ share) {
  const DWORD thread = GetCurrentThreadId();
  if (!m_entries.empty()) {
    // An exclusive entry is only ever granted into an empty list, so it is always the first.
    if (share == kExclusive || m_entries.front().share == kExclusive) return false;
    for (const TAccessEntry& entry : m_entries) {
      if (entry.thread != thread && (entry.access != kRead || access != kRead)) return false;
    }
  }
  m_entries.push_back({thread, share, access});
  ticket.Initialize(this, thread, share, access, kGranted);
  return true;
}

void CDataBlkAccessor::ReleaseAccessCertificate(CAccessCertificate& ticket) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->thread == ticket.m_thread && it->share == ticket.m_shareMode && it->access == ticket.m_accessMode) {
      m_entries.erase(it);
      break;
    }
  }
  ticket.Invalidate();
}

bool CDataBlkAccessor::IsAccessValid(const CAccessCertificate& ticket, eAccessMode_ /*access*/) const {
  return ticket.m_status != kNoAccess && ticket.m_thread == GetCurrentThreadId();
}

ULONG CDataBlkAccessor::GetDataVersion() const {
  if (!m_dependent || m_dataVersion == 0) return m_dataVersion;
  return m_block ? m_block->RealBlockDataVersion() : 0;
}

void CDataBlkAccessor::SetDataVersion(ULONG version) {
  m_dataVersion = m_dependent ? (version != 0 ? 1 : 0) : version;
}
