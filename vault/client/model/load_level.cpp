#include "vault/client/model/load_level.h"

#include "foundation/config/log_file.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/model/app_model.h"
#include "vault/client/model/app_register.h"
#include "vault/client/model/dtm.h"

namespace {

// Default and copied handles are numbered; nothing reads the number.
int32_t NextSerial() {
  static int32_t counter = 0;
  return ++counter;
}

}  // namespace

// --- Table ---

int CKorLoadLevelsTable::GetMaxLevel() const { return m_counters.empty() ? 0 : m_counters.rbegin()->first; }

int CKorLoadLevelsTable::IncrementCounter(int level) {
  const int previous = GetMaxLevel();
  int32_t& count = m_counters[level];
  ++count;
  return count == 1 && level > previous ? 1 : 0;
}

int CKorLoadLevelsTable::DecrementCounter(int level) {
  const auto it = m_counters.find(level);
  if (it == m_counters.end()) return 0;
  const int previous = GetMaxLevel();
  if (--it->second <= 0) m_counters.erase(it);
  return GetMaxLevel() < previous ? 2 : 0;
}

bool CKorLoadLevelsTable::IsFullLoaded() const { return m_counters.count(CKorAppModel::eFullLoad) != 0; }

// Left for a debugger's breakpoint.
void CKorLoadLevelsTable::DebugLoadLevels() const {}

// --- Handle ---

int CKorLoadLevelHandle::AdjustLevel(const CKorRunTimeDocId& rti, int level) {
  return level == 54 && rti.GetType() == u"Assembly" ? 58 : level;
}

CKorLoadLevelHandle::CKorLoadLevelHandle() : m_serial(NextSerial()) {}

CKorLoadLevelHandle::CKorLoadLevelHandle(const CKorRunTimeDocId& rti, int level)
    : CKorLoadLevelHandle(rti, level, -1) {}

CKorLoadLevelHandle::CKorLoadLevelHandle(const CKorRunTimeDocId& rti, int level, int ensureLevel)
    : m_rti(rti), m_loadLevel(AdjustLevel(rti, level)) {
  IncreaseCounter(nullptr);
  EnsureOrGiveBack(ensureLevel);
}

CKorLoadLevelHandle::CKorLoadLevelHandle(CKorAppModel* model, int level)
    : m_rti(model ? model->GetId() : CKorRunTimeDocId()), m_loadLevel(AdjustLevel(m_rti, level)) {
  IncreaseCounter(model);
  EnsureOrGiveBack(-1);
}

void CKorLoadLevelHandle::EnsureOrGiveBack(int level) {
  try {
    EnsureLoadLevel(level);
  } catch (...) {
    // No destructor runs for a handle whose constructor throws: the hold goes back here, or the
    // document would never close.
    m_tickets.clear();
    DecreaseCounter();
    throw;
  }
}

CKorLoadLevelHandle::CKorLoadLevelHandle(const CKorLoadLevelHandle& other)
    : m_rti(other.m_rti), m_loadLevel(other.m_loadLevel), m_serial(NextSerial()) {
  other.IncreaseCounter(nullptr);
  m_tickets.reserve(other.m_tickets.size());
  for (const CAccessCertificate& ticket : other.m_tickets) m_tickets.emplace_back(ticket);
}

CKorLoadLevelHandle& CKorLoadLevelHandle::operator=(const CKorLoadLevelHandle& other) {
  if (this == &other || (m_loadLevel == other.m_loadLevel && m_rti == other.m_rti)) return *this;
  other.IncreaseCounter(nullptr);
  m_tickets.clear();
  DecreaseCounter();
  m_loadLevel = other.m_loadLevel;
  m_rti = other.m_rti;
  m_tickets.reserve(other.m_tickets.size());
  for (const CAccessCertificate& ticket : other.m_tickets) m_tickets.emplace_back(ticket);
  return *this;
}

CKorLoadLevelHandle::~CKorLoadLevelHandle() {
  m_tickets.clear();
  try {
    DecreaseCounter();
  } catch (...) {
    // Closing the document failed; a destructor must not throw.
    CKorLogFile().Update(CKorLogFile::eError, u"ERROR: closing a document at its last load level failed", 3,
                         __FILE__, __LINE__);
  }
}

CKorAppModel* CKorLoadLevelHandle::GetAppModel() const { return CKorDTM::Instance()->Lookup(m_rti); }

void CKorLoadLevelHandle::GetMandatoryDataBlks(int level, std::vector<std::u16string>& names) const {
  switch (level) {
    case 2:
    case 16:
    case 32: names.push_back(u"PidServDataBlock"); break;
    case 4:
    case 36:
    case 38:
    case 54:
      names.insert(names.end(), {u"AcisDataBlock::ShapeDataBlock", u"AnnoDataBlock", u"PidServDataBlock"});
      break;
    case 8:
    case 42:
    case 58: names.insert(names.end(), {u"AcisDataBlock", u"AnnoDataBlock", u"PidServDataBlock"}); break;
    default: break;
  }
}

void CKorLoadLevelHandle::IncreaseCounter(CKorAppModel* model) const {
  if (!model) model = GetAppModel();
  if (!model) return;
  CKorLoadLevelsTable& table = model->GetLoadLevelsTable();
  const int previous = table.GetLoadLevel();
  const int raised = table.IncrementCounter(m_loadLevel);
  if (previous != 0 && raised == 1) model->OnLoadLevelChanged(m_loadLevel, CKorAppModel::eLoadLevelRaised);
}

void CKorLoadLevelHandle::DecreaseCounter() const {
  CKorAppModel* model = GetAppModel();
  if (!model) return;
  CKorLoadLevelsTable& table = model->GetLoadLevelsTable();
  const int dropped = table.DecrementCounter(m_loadLevel);
  const int level = table.GetLoadLevel();
  if (dropped != 2) return;
  if (level != 0) {
    model->OnLoadLevelChanged(level == 54 ? 53 : level, CKorAppModel::eLoadLevelLowered);
    return;
  }
  // No handle holds the document any more.
  if (model->SubAppParent() == model) {
    if (CKorPdmClnt2MfcInt* layer = CKorDTM::PDMfcInt())
      layer->CloseAppModel(const_cast<CKorLoadLevelHandle&>(*this));
  } else {
    CKorPdmClnt2ModelInt::Instance()->FinalRemoveSubApp(model);
  }
}

void CKorLoadLevelHandle::EnsureLoadLevel(int level) {
  if (level == -1) level = m_loadLevel;
  CKorAppModel* model = GetAppModel();
  if (!model) return;
  CKorAppRegister scope(CKorAppRegister::ECurrentDocument, model->GetBaseModel(), CKorAppRegister::ECurrentModel);
  std::vector<std::u16string> names;
  GetMandatoryDataBlks(level, names);
  m_tickets.clear();
  model->ValidateData(names, m_tickets);
}
