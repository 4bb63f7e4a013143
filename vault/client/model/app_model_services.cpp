// The application model's services: change state, document lock, servers map, catalog templates,
// sub-applications, preference set and database number.

#include <algorithm>

#include "foundation/notify/global_notifier.h"
#include "platform/win/text.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/document.h"
#include "vault/client/blocks/last_params.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/model/app_model.h"
#include "vault/client/model/dtm.h"
#include "vault/client/model/load_level.h"
#include "vault/server/pdm_server.h"

namespace {

constexpr DWORD kUnbounded = 0xFFFFFFFF;
// Kinds a temporary document always reports as changed when asked by mask.
constexpr int32_t kTempDocumentChanges = 0xB4;
// Global notification that makes the user interface refresh a document's state.
constexpr int32_t kStateChangedNotification = 11;

}  // namespace

// --- Change state ---

void CKorAppModel::SetModelChange(eModelChange change, bool advanceCounters) {
  if (change == eChangedDescendants || change == eModelChanged) return;
  Prv_SetModelChange(change, advanceCounters);
}

void CKorAppModel::Prv_SetModelChange(eModelChange change, bool advanceCounters) {
  CKorAppModel* root = Root();
  CKorAppModel* mainModel = CKorAppModel::FromBaseModel(CKorDTM::GetMainModel());
  if (change == eChangedDescendants) return;

  switch (change) {
    case eModelChanged:
    case eNewDocument:
      root->m_changeMask |= 0x20060;
      UpdateDataVersionByMask(ePfmChanged);
      UpdateDataVersionByMask(eQueriesChanged);
      [[fallthrough]];
    case eGeometryChanged:
      root->m_changeMask |= 0x20414;
      UpdateDataVersionByMask(eGeometryChanged);
      UpdateDataVersionByMask(eMeshChanged);
      UpdateDataVersionByMask(eDisplayChanged);
      break;
    case eDisplayChanged:
    case eDmAttributesChanged:
    case eTopologyChanged:
    case eBomChanged:
    case eBlockDataChanged:
    case eIdNumAttributesChanged:
      root->m_changeMask |= change | eAutoSaveChanged;
      UpdateDataVersionByMask(change);
      break;
    case eAnnotationsChanged:
      root->m_changeMask |= 0x20400;
      UpdateDataVersionByMask(eMeshChanged);
      [[fallthrough]];
    default:
      root->m_changeMask |= change | 0x20010;
      UpdateDataVersionByMask(change);
      UpdateDataVersionByMask(eDisplayChanged);
      break;
  }

  if (advanceCounters) {
    if (change != eModelChanged && change != eDisplayChanged && change != eNewDocument)
      root->Prv_IncrementVnByChange(change);
    if (root->m_changeMask & eDisplayChanged) root->Prv_IncrementVnByChange(eDisplayChanged);
  }

  const bool refresh = change == eGeometryChanged || change == eAttributesChanged || change == eAnnotationsChanged;
  if (refresh) InvalidateStateUI();

  if (mainModel && mainModel != root) {
    mainModel->m_changeMask |= 0x20001;
    if (refresh) mainModel->InvalidateStateUI();
  }
}

bool CKorAppModel::IsModelChanged(bool includeOthers) const {
  const int32_t mask = Root()->m_changeMask;
  return (includeOthers ? mask : (mask & ~eChangedDescendants)) != 0;
}

bool CKorAppModel::IsModelChangedByMask(eModelChange mask) const {
  const CKorAppModel* root = Root();
  const int32_t changes = root->m_changeMask | (root->m_tempDocument ? kTempDocumentChanges : 0);
  return (changes & mask) != 0;
}

void CKorAppModel::ClearChangeDescendants() { Root()->m_changeMask &= ~eChangedDescendants; }

void CKorAppModel::Prv_ClearModelChange() { Root()->m_changeMask = 0; }

void CKorAppModel::Prv_ClearAutoSaveModelChange() { Root()->m_changeMask &= ~eAutoSaveChanged; }

void CKorAppModel::AddToChangeMask(int bits) { m_changeMask |= bits | eAutoSaveChanged; }

void CKorAppModel::UpdateDataVersionByMask(eModelChange change) {
  switch (change) {
    case eGeometryChanged:
      UpdateBlockDataVersion(u"AcisDataBlock");
      UpdateBlockDataVersion(u"ExtGeomDataBlock");
      UpdateBlockDataVersion(u"PidServDataBlock");
      break;
    case eAttributesChanged: {
      const std::u16string type = GetAppType();
      const std::u16string name = type == u"Modeler" || type == u"Assembly" ? u"PidServDataBlock" : u"AcisDataBlock";
      CKorAppModel* parent = Root();
      if (type == u"Drafting" && parent != this) parent->UpdateBlockDataVersion(name);
      UpdateBlockDataVersion(name);
      break;
    }
    case eDisplayChanged: UpdateBlockDataVersion(u"PicListDataBlock"); break;
    case eQueriesChanged: UpdateBlockDataVersion(u"SetDataBlock"); break;
    case ePfmChanged: UpdateBlockDataVersion(u"PfmDataBlock"); break;
    case ePreferencesChanged: UpdateBlockDataVersion(u"PrfDataBlock"); break;
    case eDmAttributesChanged: UpdateBlockDataVersion(u"KorAttrDataBlock"); break;
    case eAnnViewsChanged: UpdateBlockDataVersion(u"AnnViewsDataBlock"); break;
    case eMeshChanged: UpdateBlockDataVersion(u"MeshDataBlock"); break;
    case eBomChanged: UpdateBlockDataVersion(u"BomDataBlock"); break;
    case eAnnotationsChanged: UpdateBlockDataVersion(u"AnnoDataBlock"); break;
    default: break;
  }
}

void CKorAppModel::UpdateBlockDataVersion(const std::u16string& name) {
  if (name.empty()) return;
  CDataBlkAccessor* accessor = GetAccessorByName(name);
  if (accessor && accessor->GetDataBlk()) accessor->GetDataBlk()->SetModelDataChanged(accessor);
}

void CKorAppModel::Prv_IncrementVnByChange(eModelChange change) {
  const char16_t* counter = nullptr;
  switch (change) {
    case eGeometryChanged: counter = u"ASSOSIAT_GEOM"; break;
    case eAttributesChanged: counter = u"ASSOSIAT_ATTRIBUTE"; break;
    case eDisplayChanged: counter = u"ASSOSIAT_DISPLAY"; break;
    case eQueriesChanged: counter = u"ASSOSIAT_QUERY"; break;
    case ePfmChanged: counter = u"ASSOSIAT_PFM"; break;
    case ePreferencesChanged: counter = u"ASSOSIAT_PREFERENCE"; break;
    case eDmAttributesChanged: counter = u"ASSOSIAT_DM_ATTR"; break;
    case eTopologyChanged: counter = u"ASSOSIAT_TOPOLOGY"; break;
    case eBomChanged: counter = u"ASSOSIAT_BOM"; break;
    case eAnnotationsChanged: counter = u"ASSOSIAT_ANNOTATION"; break;
    case eIdNumAttributesChanged: counter = u"ASSOSIAT_IDNUM_ATTRIBUTE"; break;
    default: return;
  }
  CKorPdmServer::StInstance()->DobIncrementGenerationNumber(m_id, counter);
}

bool CKorAppModel::SetModelDataChanged(int32_t handle) {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor) return false;
  {
    CAccessCertificate ticket;
    if (!accessor->GetAccess(ticket, kUnbounded, eAccessRead, eShareShared) || !accessor->GetDataBlk()) return false;
    accessor->GetDataBlk()->SetModelDataChanged(accessor);
  }
  SetModelChange(eBlockDataChanged, true);
  return true;
}

void CKorAppModel::InvalidateStateUI() {
  CKorGlobalNotifier::NotifyInfo info(static_cast<KorObjectNotifivation>(kStateChangedNotification), 0, this);
  CKorGlobalNotifier::instance()->Notify(&info);
}

// --- Document lock and save approval ---

bool CKorAppModel::IsSaveApproved(bool& flag) const {
  return CKorPdmClnt2ModelInt::Instance()->AC_IsSaveApproved(Root()->GetId(), flag);
}

bool CKorAppModel::LockDocument(bool& alreadyLocked) {
  const eAccessStatus_ status = CKorPdmClnt2ModelInt::Instance()->AC_GetAccess(Root()->GetId(), eAccessWrite);
  alreadyLocked = status == 1;
  return status == 0 || status == 1;
}

void CKorAppModel::UnlockDocument() { CKorPdmClnt2ModelInt::Instance()->AC_UnlockDocument(Root()->GetId()); }

CKorAppModel::eModelAccess CKorAppModel::GetModelAccess() const {
  return static_cast<eModelAccess>(CKorPdmClnt2ModelInt::Instance()->AC_GetModelAccess(Root()->GetId()));
}

eLockResult_ CKorAppModel::GetLockResult() const {
  return CKorPdmClnt2ModelInt::Instance()->AC_GetLockResult(Root()->GetId());
}

// --- Servers map, catalog templates, sub-applications ---

void CKorAppModel::InsertServer2ServersMap(CKorRunTimeDocId* id, const std::u16string& name,
                                           eSynchronizationStatus_ status) {
  m_serversMap[{*id, name}] = status;
}

eSynchronizationStatus_ CKorAppModel::GetServerStaus(CKorRunTimeDocId* id, const std::u16string& name) {
  const auto it = m_serversMap.find({*id, name});
  return it == m_serversMap.end() ? eSyncUnknown : it->second;
}

void CKorAppModel::CleanServersMap() { m_serversMap.clear(); }

bool CKorAppModel::CheckIfUpdated() {
  return std::all_of(m_serversMap.begin(), m_serversMap.end(), [](const auto& entry) { return entry.second == 0; });
}

bool CKorAppModel::NeedsUpdateOnUpdate() { return !CheckIfUpdated(); }

void CKorAppModel::AddCatTmpl(const std::u16string& name, KORDM::ICatalogTemplate* catalogTemplate) {
  m_catTemplates[name] = catalogTemplate;
}

CComPtr<KORDM::ICatalogTemplate> CKorAppModel::GetCatTmpl(const std::u16string& name) const {
  const auto it = m_catTemplates.find(name);
  return it == m_catTemplates.end() ? CComPtr<KORDM::ICatalogTemplate>() : it->second;
}

void CKorAppModel::DeleteCatTmpl(const std::u16string& name) { m_catTemplates.erase(name); }

bool CKorAppModel::SubAppAdd(CKorLoadLevelHandle handle) {
  const bool present = std::any_of(m_subApps.begin(), m_subApps.end(), [&](const CKorLoadLevelHandle& held) {
    return held.GetRti() == handle.GetRti();
  });
  if (!present) m_subApps.push_back(handle);
  return true;
}

bool CKorAppModel::SubAppRemove(TSubAppList::iterator& position) {
  if (position != m_subApps.end()) m_subApps.erase(position);
  return true;
}

CKorAppModel::TSubAppList::iterator CKorAppModel::SubAppsBegin() { return m_subApps.begin(); }
CKorAppModel::TSubAppList::iterator CKorAppModel::SubAppsEnd() { return m_subApps.end(); }
CKorAppModel::TSubAppList::const_iterator CKorAppModel::SubAppsBegin() const { return m_subApps.begin(); }
CKorAppModel::TSubAppList::const_iterator CKorAppModel::SubAppsEnd() const { return m_subApps.end(); }

CKorAppModel* CKorAppModel::GetAppModelByRti(const CKorRunTimeDocId& id) const {
  for (const CKorLoadLevelHandle& handle : m_subApps)
    if (handle.GetRti() == id) return handle.GetAppModel();
  return nullptr;
}

bool CKorAppModel::IsSubModel() const { return SubAppParent() != this; }

// --- Last-used parameters, annotated views, preferences, numbers ---

bool CKorAppModel::LastParamUpdate(const std::u16string& group, const std::u16string& name,
                                   const std::vector<std::pair<std::u16string, CAnyAttribute>>& values) {
  ValidateLastParamBlock();
  if (!m_lastParam) m_lastParam = std::make_unique<CKorLastParam>();
  return m_lastParam->ParametersUpdate(group, name, values);
}

bool CKorAppModel::LastParamRetrieve(const std::u16string& group, const std::u16string& name,
                                     std::vector<std::pair<std::u16string, CAnyAttribute>>& values) {
  ValidateLastParamBlock();
  return m_lastParam && m_lastParam->ParametersRetrieve(group, name, values);
}

bool CKorAppModel::LastParamClean(const std::u16string& group, const std::u16string& name) {
  ValidateLastParamBlock();
  return !m_lastParam || m_lastParam->ParametersClean(group, name);
}

void CKorAppModel::ValidateLastParamBlock() {
  std::vector<CAccessCertificate> tickets;
  ValidateData({u"LastParamDataBlock"}, tickets);
}

std::u16string CKorAppModel::Prv_ObtainLastParamFileName(const std::u16string& name) const {
  const bool network = name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\';
  const bool drive = name.size() >= 2 && name[1] == u':' &&
                     ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
  if (network || drive) return name;
  std::u16string prefix;
  switch (static_cast<int>(GetUnits())) {
    case 10:
    case 100:
    case 10000: prefix = u"mm"; break;
    case 254:
    case 3048: prefix = u"inch"; break;
    default: break;
  }
  return CKorPdmClnt2ModelInt::Instance()->GetFileByDataPath(prefix + u"Param.dat");
}

bool CKorAppModel::IsAVChanged() { return IsModelChangedByMask(eAnnViewsChanged); }

int CKorAppModel::GetAppPrefId() {
  CAccessCertificate ticket;
  int32_t handle = -1;
  if (GetData(u"PrfDataBlock", handle, eAccessWrite, kUnbounded, ticket, nullptr) && m_appPrefId == -1 &&
      Root() == this) {
    std::unique_ptr<CKorDocument> description(CKorDocFactory::Instance()->CreateDocument(m_id, false));
    if (description) description->Fill_PrfDataBlock(m_dataBlocks[handle].second, eDocOpOpen);
  }
  return m_appPrefId;
}

void CKorAppModel::ReleasePreferences() {
  if (m_appPrefId != -1) CKorDTM::Instance()->DeletePreference(m_appPrefId);
}

int CKorAppModel::GetDbNumber() const {
  if (m_dbNumber == -1) m_dbNumber = CKorPdmClnt2ModelInt::Instance()->CalcDocDBVersion(m_id);
  return m_dbNumber;
}
