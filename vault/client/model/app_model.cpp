#include "vault/client/model/app_model.h"

#include <algorithm>
#include <map>
#include <set>

#include "foundation/config/log_file.h"
#include "platform/win/text.h"
#include "vault/client/blocks/binary_data_block.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/document.h"
#include "vault/client/blocks/last_params.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/blocks/text_data_block.h"
#include "vault/client/model/app_register.h"
#include "vault/client/model/association_policy.h"
#include "vault/client/model/dtm.h"
#include "vault/client/model/icon_container.h"
#include "vault/client/model/load_level.h"
#include "vault/server/pdm_server.h"

namespace {

constexpr DWORD kUnbounded = 0xFFFFFFFF;
const std::u16string kAcis = u"AcisDataBlock";
const std::u16string kAcisShape = u"AcisDataBlock::ShapeDataBlock";

void LogError(const std::u16string& text, const char* file, int line) {
  CKorLogFile log;
  log.Update(CKorLogFile::eError, text.c_str(), 3, file, line);
}

}  // namespace

// --- Construction and destruction ---

namespace {
// The models that exist now. Models live on the user-interface thread, so no lock is taken.
std::set<const CKorAppModel*>& LiveModels() {
  static auto* live = new std::set<const CKorAppModel*>;
  return *live;
}
}  // namespace

bool CKorAppModel::IsLive(const CKorAppModel* model) { return model && LiveModels().count(model) != 0; }

namespace {
// The framework models by the address they go by, each with the model it is. The framework's
// class lies above this library, so its pointers are not converted here but looked up.
std::map<const CBaseAppModel*, CKorAppModel*>& BaseModels() {
  static auto* models = new std::map<const CBaseAppModel*, CKorAppModel*>;
  return *models;
}
}  // namespace

CKorAppModel* CKorAppModel::FromBaseModel(const CBaseAppModel* model) {
  const auto found = BaseModels().find(model);
  return found == BaseModels().end() ? nullptr : found->second;
}

void CKorAppModel::SetBaseModel(CBaseAppModel* model) { BaseModels()[model] = this; }

CKorAppModel::CKorAppModel(const CKorRunTimeDocId& id, int prefId)
    : m_assocPolicy(std::make_unique<CKorAssocPolicy>()),
      m_id(id),
      m_appPrefId(prefId),
      m_loadLevels(std::make_unique<CKorLoadLevelsTable>()) {
  LiveModels().insert(this);
}

CKorAppModel::~CKorAppModel() {
  LiveModels().erase(this);
  // The table must not go on naming a model that is gone as its active or main model.
  CKorDTM::ForgetModel(this);
  std::erase_if(BaseModels(), [this](const auto& entry) { return entry.second == this; });
  // The holds on sub-applications go first; their documents may close now.
  m_subApps.clear();
  // An accessor shared by several entries goes with the last entry that refers to it.
  for (TDataBlockEntry& entry : m_dataBlocks) {
    CCpyOnWriteAccessor* accessor = entry.second;
    entry.second = nullptr;
    if (accessor && --accessor->m_refCount <= 0) delete accessor;
  }
  for (CKorDocDataBlock* block : m_releasedBlocks) delete block;
  m_releasedBlocks.clear();
  if (!CKorPdmServer::StInstance()->IsSubDocument(m_id)) CKorDocument::ReleaseWorkingStorage(CKorRunTimeDocId(m_id));
}

// --- Default virtual operations ---

void CKorAppModel::InitModel(const std::u16string&, _DOCOPER) {}
void CKorAppModel::OnBeforeLoadDoc(_DOCOPER) {}
void CKorAppModel::OnAfterLoadDoc(_DOCOPER) {}
void CKorAppModel::OnBeforeSaveDoc(_DOCOPER) {}
void CKorAppModel::OnAfterSaveDoc(_DOCOPER) {}
void CKorAppModel::PostPreferenceEdit() {}
void CKorAppModel::Notification(const CKorRunTimeDocId&) {}
bool CKorAppModel::CheckAndUpdate(TUpdateMode_, CKorRegContext*) { return true; }
void CKorAppModel::OnActivate() {}
CKorDsQueryManager* CKorAppModel::GetAppQuery() { return m_appQuery; }
int CKorAppModel::ActivateWrkArea() { return 0; }
void CKorAppModel::SaveMesh(CDataStream*, char) {}
void CKorAppModel::LoadMesh(CArchive*, char) {}
void CKorAppModel::LoadMesh(CDataStream*, char) {}
void CKorAppModel::DeleteMesh(int) {}
CKorMeshInterface* CKorAppModel::GetMesh(int, char) { return nullptr; }
void CKorAppModel::AddMesh(int, CKorMeshInterface*) {}
bool CKorAppModel::IsMeshExist() { return false; }
bool CKorAppModel::IsSaveLoadMeshDisabled() { return false; }
void CKorAppModel::ComputeMeshMemorySize(ULONG&) {}
void CKorAppModel::LoadLights(CKorTextDataBlock*) {}
void CKorAppModel::SaveLights(CKorTextDataBlock*) {}
bool CKorAppModel::CheckIfLightsChanged() { return false; }
void CKorAppModel::OnRegenerationStarted() {}
void CKorAppModel::OnRegenerationEnded(int) {}
void CKorAppModel::OnTxnStarted(int) {}
void CKorAppModel::OnTxnEnded(int, int) {}
int CKorAppModel::GetServerInstanceCount(const CKorPersistentDocId&) const { return 0; }
bool CKorAppModel::IsSaveEnabled() { return true; }
void CKorAppModel::SetSaveEnabled(bool) {}
CKorAssocPolicy& CKorAppModel::GetAssocPolicy() { return *m_assocPolicy; }
bool CKorAppModel::LoadBom(CKorTextDataBlock*) { return true; }
bool CKorAppModel::SaveBom(CKorTextDataBlock*) { return true; }
bool CKorAppModel::IsBomChanged() { return false; }
bool CKorAppModel::CleanBom() { return true; }
bool CKorAppModel::SaveGeometry(CDataStream*) { return true; }
bool CKorAppModel::LoadGeometry(CDataStream*) { return true; }
bool CKorAppModel::CleanGeometry() { return true; }
bool CKorAppModel::AttachGeometry() { return true; }
bool CKorAppModel::DetachGeometry() { return true; }
void CKorAppModel::ReleaseModeler(EModelerStyle) {}
bool CKorAppModel::CompressModeler(int) { return true; }
bool CKorAppModel::ReloadModeler(int, CDataStream*) { return true; }
bool CKorAppModel::IsModelerDataExist(int, EModelerStyle) { return true; }
int CKorAppModel::GetLoadLevel() const { return m_loadLevels->GetLoadLevel(); }
bool CKorAppModel::SaveExtGeometry(CDataStream*) { return false; }
bool CKorAppModel::LoadExtGeometry(CDataStream*) { return false; }
bool CKorAppModel::CleanExtGeom() { return false; }
unsigned int CKorAppModel::AddRefTexture(const std::u16string&) { return 0; }
unsigned int CKorAppModel::ReleaseTexture(const std::u16string&) { return 0; }
void CKorAppModel::OnLoadLevelChanged(int, eLoadLevelAction) {}
bool CKorAppModel::DataBlockIsUnbinding(int32_t, std::u16string&, CAccessCertificate&) { return true; }
void CKorAppModel::DataBlockIsCreated(int32_t, void*) {}
void CKorAppModel::SaveInternalDocuments(const char16_t*) {}

// --- Helpers ---

CKorAppModel* CKorAppModel::Root() const {
  CKorAppModel* parent = SubAppParent();
  return parent ? parent : const_cast<CKorAppModel*>(this);
}

CKorDocument* CKorAppModel::MakeDescription() const {
  CKorAppModel* root = Root();
  return CKorDocFactory::Instance()->CreateDocument(root->GetId(), root != this);
}

// --- Table and access ---

int32_t CKorAppModel::GetHandleToData(const char16_t* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_dataBlocks.size(); ++i)
    if (m_dataBlocks[i].second && m_dataBlocks[i].first == name) return static_cast<int32_t>(i);
  return -1;
}

CKorAppModel::CCpyOnWriteAccessor* CKorAppModel::GetDataAccessor(int32_t handle) const {
  if (handle < 0 || static_cast<size_t>(handle) >= m_dataBlocks.size()) return nullptr;
  return m_dataBlocks[handle].second;
}

CDataBlkAccessor* CKorAppModel::GetAccessorByName(const std::u16string& name) const {
  for (const TDataBlockEntry& entry : m_dataBlocks)
    if (entry.second && entry.first == name) return entry.second;
  return nullptr;
}

std::u16string CKorAppModel::GetDataNameByHandle(int32_t handle) {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor || !accessor->GetDataBlk()) return {};
  return accessor->GetDataBlk()->OwnId();
}

bool CKorAppModel::GetHandleType(int32_t handle, std::u16string& type) const {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor) return false;
  CAccessCertificate ticket;
  if (!accessor->GetAccess(ticket, kUnbounded, eAccessRead, eShareShared) || !accessor->GetDataBlk()) return false;
  type = accessor->GetDataBlk()->BlkType();
  return true;
}

int CKorAppModel::GetDataBlkDbNumber(int32_t handle) const {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  return accessor && accessor->GetDataBlk() ? accessor->GetDataBlk()->GetDbNumber() : 0;
}

int CKorAppModel::GetDataBlkDbNumber(const std::u16string& name) const {
  CDataBlkAccessor* accessor = GetAccessorByName(name);
  return accessor && accessor->GetDataBlk() ? accessor->GetDataBlk()->GetDbNumber() : 0;
}

bool CKorAppModel::GetAccessToData(int32_t handle, eAccessMode_ mode, DWORD timeout, CAccessCertificate& ticket) {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  return accessor && accessor->GetAccess(ticket, timeout, mode, eShareShared);
}

bool CKorAppModel::GetData(const char16_t* name, int32_t& handle, eAccessMode_ mode, DWORD timeout,
                           CAccessCertificate& ticket, void** runtimeData) {
  if (handle == -1) handle = GetHandleToData(name);
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor || !accessor->GetDataBlk()) return false;
  if (!accessor->IsAccessValid(ticket, mode) && !accessor->GetAccess(ticket, timeout, mode, eShareShared))
    return false;
  CKorDocDataBlock* block = accessor->GetDataBlk();
  std::unique_ptr<CKorDocument> description(MakeDescription());
  if (!description) {
    LogError(u"ERROR: no document description for " + block->OwnId() + u", type " + Root()->GetId().GetType(),
             __FILE__, __LINE__);
    return false;
  }
  try {
    block->ValidateModelData(description.get(), accessor, m_docOperation);
  } catch (...) {
    LogError(u"ERROR: EXCEPTION ON LOAD: " + block->OwnId(), __FILE__, __LINE__);
    CKorPdmClnt2ModelInt::Instance()->RestrictSave(m_id);
    throw;
  }
  if (runtimeData) *runtimeData = accessor->GetRuntimeData();
  return true;
}

void* CKorAppModel::GetRuntimeData(int32_t handle, CAccessCertificate& ticket) {
  void* data = nullptr;
  return GetData(nullptr, handle, ticket.GetAccessMode(), 0, ticket, &data) ? data : nullptr;
}

void CKorAppModel::SetRuntimeData(int32_t handle, CAccessCertificate& ticket, void* data) {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor) return;
  if (accessor->IsAccessValid(ticket, eAccessWrite) || accessor->GetAccess(ticket, 0, eAccessWrite, eShareShared))
    accessor->SetRuntimeData(data);
}

bool CKorAppModel::GetDataBlockHeader(int32_t handle, TAttrList& attributes, const std::u16string& name,
                                      CAccessCertificate& ticket) {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor) return false;
  if (!accessor->IsAccessValid(ticket, eAccessRead) && !accessor->GetAccess(ticket, 0, eAccessRead, eShareShared))
    return false;
  return accessor->GetDataBlk() && accessor->GetDataBlk()->GetHeaderAttributes(attributes, name);
}

bool CKorAppModel::UpdateDataBlockHeader(int32_t handle, TAttrList& attributes, const std::u16string& name,
                                         KORDM::_DM_ACCESS_MODE mode, CAccessCertificate& ticket) {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor) return false;
  if (!accessor->IsAccessValid(ticket, eAccessWrite) && !accessor->GetAccess(ticket, 0, eAccessWrite, eShareShared))
    return false;
  return accessor->GetDataBlk() && accessor->GetDataBlk()->SetHeaderAttributes(attributes, name, mode);
}

CKorDocDataBlock* CKorAppModel::GetDataBlock(const std::u16string& name, CAccessCertificate& ticket, eAccessMode_ mode,
                                             CDataBlkAccessor** accessorOut) const {
  CDataBlkAccessor* accessor = GetAccessorByName(name);
  if (accessorOut) *accessorOut = accessor;
  if (!accessor || !accessor->GetAccess(ticket, kUnbounded, mode, eShareShared)) return nullptr;
  return accessor->GetDataBlk();
}

CDataStream* CKorAppModel::GetDataBlkStream(const std::u16string& name) const {
  CDataBlkAccessor* accessor = GetAccessorByName(name);
  if (!accessor) return nullptr;
  CAccessCertificate ticket;
  if (!accessor->GetAccess(ticket, kUnbounded, eAccessWrite, eShareShared)) return nullptr;
  auto* block = dynamic_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk());
  if (!block || !block->IsDataBlockUpdated(accessor)) return nullptr;
  return block->AccessDataStream();
}

// --- Binding, copying, unbinding ---

CDataBlkAccessor* CKorAppModel::AppendAccessor(const std::u16string& name, CKorDocDataBlock* block, bool dependent) {
  auto* accessor = new CCpyOnWriteAccessor(block, this, dependent);
  ++accessor->m_refCount;
  m_dataBlocks.emplace_back(name, accessor);
  return accessor;
}

int32_t CKorAppModel::prv_BindDataBlock(const std::u16string& type, const std::u16string& name, void* data) {
  const std::u16string entryName =
      name.empty() ? win::Format(u"BLK_%d", static_cast<int>(m_dataBlocks.size())) : name;
  if (GetAccessorByName(entryName)) return -1;
  TDataBlockBuilder builder = CDataBlock_Register::GetBuilder(type);
  if (!builder) {
    LogError(u"ERROR: no data block of type " + type + u" for " + entryName, __FILE__, __LINE__);
    return -1;
  }
  CKorAppModel* parent = Root();
  const std::u16string subId =
      parent == this ? std::u16string() : CKorPersistentDocId::GetServerPersistentId(m_id, parent->GetId()).GetGenName();
  const auto handle = static_cast<int32_t>(m_dataBlocks.size());
  CKorDocDataBlock* block = builder(subId, entryName);
  if (!block) return -1;
  CDataBlkAccessor* accessor = AppendAccessor(entryName, block, false);
  accessor->SetRuntimeData(data);
  block->Bind2Storage(accessor);
  return handle;
}

int32_t CKorAppModel::BindDataBlock(const std::u16string& type, void* data, CAccessCertificate& ticket,
                                    const std::u16string& name) {
  const int32_t handle = prv_BindDataBlock(type, name, data);
  if (handle == -1) return -1;
  m_dataBlocks[handle].second->GetAccess(ticket, kUnbounded, eAccessWrite, eShareShared);
  DataBlockIsCreated(handle, nullptr);
  return handle;
}

int32_t CKorAppModel::CopyDataBlock(int32_t handle, void* data) {
  CCpyOnWriteAccessor* source = GetDataAccessor(handle);
  if (!source) return -1;
  CAccessCertificate ticket;
  if (!source->GetAccess(ticket, kUnbounded, eAccessRead, eShareShared) || !source->GetDataBlk()) return -1;
  // The copy is filled from the model, which needs the description.
  std::unique_ptr<CKorDocument> description(MakeDescription());
  if (!description) {
    LogError(u"ERROR: no document description to copy " + source->GetDataBlk()->OwnId(), __FILE__, __LINE__);
    return -1;
  }
  const int32_t copy = prv_BindDataBlock(source->GetDataBlk()->BlkType(), std::u16string(), nullptr);
  if (copy == -1) return -1;
  source->GetDataBlk()->CopyData(description.get(), source, m_dataBlocks[copy].second->GetDataBlk());
  DataBlockIsCreated(copy, data);
  return copy;
}

void CKorAppModel::ReleaseEntry(int32_t handle, CKorDocument* document) {
  CCpyOnWriteAccessor* accessor = m_dataBlocks[handle].second;
  CKorDocDataBlock* block = accessor->GetDataBlk();
  // Every entry on this accessor loses the block.
  for (TDataBlockEntry& entry : m_dataBlocks) {
    if (entry.second != accessor) continue;
    entry.first.clear();
    entry.second = nullptr;
  }
  // A dependent entry shares a block that another entry owns: only the entry goes.
  if (block && accessor->IsDependent()) {
    block->UnbindAccessor(accessor);
  } else if (block) {
    block->DeleteDataBlock(document, accessor);
    block->UnbindAccessor(accessor);
    if (std::find(m_releasedBlocks.begin(), m_releasedBlocks.end(), block) == m_releasedBlocks.end())
      m_releasedBlocks.push_back(block);
  }
}

bool CKorAppModel::UnbindDataBlock(int32_t handle, CKorDocument* document) {
  std::u16string type;
  GetHandleType(handle, type);
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor) return false;
  std::unique_ptr<CKorDocument> own;
  {
    CAccessCertificate ticket;
    if (!accessor->GetAccess(ticket, kUnbounded, eAccessWrite, eShareExclusive)) return false;
    if (!DataBlockIsUnbinding(handle, type, ticket)) return false;
    if (!accessor->GetDataBlk()) return false;
    // Releasing the model's data needs a description; the caller's, else our own.
    if (!document) {
      own.reset(MakeDescription());
      document = own.get();
    }
    if (!document) {
      LogError(u"ERROR: no document description to unbind " + accessor->GetDataBlk()->OwnId(), __FILE__, __LINE__);
      return false;
    }
    const std::u16string name = m_dataBlocks[handle].first;
    ReleaseEntry(handle, document);
    if (name == kAcis) {
      const int32_t shape = GetHandleToData(kAcisShape.c_str());
      if (shape != -1) {
        CCpyOnWriteAccessor* shapeAccessor = m_dataBlocks[shape].second;
        ReleaseEntry(shape, document);
        delete shapeAccessor;
      }
    }
  }
  delete accessor;
  return true;
}

// --- Loading, swapping, enumerating ---

void CKorAppModel::ValidateData(const std::vector<std::u16string>& names, std::vector<CAccessCertificate>& tickets) {
  if (m_dataBlocks.empty() || names.empty()) return;
  std::unique_ptr<CKorDocument> description(MakeDescription());
  // Tickets are not moved by a growing vector: a copy would ask for access again.
  tickets.reserve(tickets.size() + names.size());
  std::u16string current;
  try {
    for (const std::u16string& name : names) {
      tickets.emplace_back();
      CDataBlkAccessor* accessor = GetAccessorByName(name);
      if (!accessor) continue;
      accessor->GetAccess(tickets.back(), kUnbounded, eAccessRead, eShareShared);
      CKorDocDataBlock* block = accessor->GetDataBlk();
      if (!block) continue;
      current = name;
      if (!description) {
        LogError(u"ERROR: no document description for " + name + u", type " + Root()->GetId().GetType(), __FILE__,
                 __LINE__);
        continue;
      }
      block->ValidateModelData(description.get(), accessor, m_docOperation);
    }
  } catch (int) {
    CKorPdmServer::StInstance()->RestrictSave(m_id);
    throw;
  } catch (...) {
    LogError(u"ERROR: EXCEPTION ON LOAD: " + current, __FILE__, __LINE__);
    CKorPdmClnt2ModelInt::Instance()->RestrictSave(m_id);
    throw;
  }
}

void CKorAppModel::EnsureDataInModel(const std::u16string& name, CAccessCertificate& ticket) {
  CKorAppRegister scope(CKorAppRegister::ECurrentDocument, GetBaseModel(), CKorAppRegister::ECurrentModel);
  std::vector<CAccessCertificate> tickets;
  ValidateData({name}, tickets);
  if (!tickets.empty()) ticket = tickets.front();
}

bool CKorAppModel::ValidateBomLoad() {
  try {
    CAccessCertificate ticket;
    int32_t handle = -1;
    return GetData(u"BomDataBlock", handle, eAccessRead, kUnbounded, ticket, nullptr);
  } catch (...) {
    return false;
  }
}

bool CKorAppModel::ValidateAnnoLoad() {
  try {
    CAccessCertificate ticket;
    int32_t handle = -1;
    return GetData(u"AnnoDataBlock", handle, eAccessRead, kUnbounded, ticket, nullptr);
  } catch (...) {
    return false;
  }
}

bool CKorAppModel::RolloutData(int32_t handle, bool releaseDumped) {
  CCpyOnWriteAccessor* accessor = GetDataAccessor(handle);
  if (!accessor) return false;
  CAccessCertificate ticket;
  if (!accessor->GetAccess(ticket, 0, eAccessWrite, eShareExclusive) || !accessor->GetDataBlk()) return false;
  try {
    std::unique_ptr<CKorDocument> description(MakeDescription());
    if (!description) return false;
    accessor->GetDataBlk()->SwapData(description.get(), accessor, true, releaseDumped);
  } catch (...) {
    return false;
  }
  return true;
}

void CKorAppModel::ReleaseRuntimeData(CKorDocument* document) {
  // Only a description knows how to take the data out of the model.
  if (!document) return;
  std::vector<CDataBlkAccessor*> accessors;
  EnumDataAccessors(accessors, false, nullptr);
  for (CDataBlkAccessor* accessor : accessors) {
    CAccessCertificate ticket;
    if (accessor->GetAccess(ticket, kUnbounded, eAccessWrite, eShareShared))
      accessor->GetDataBlk()->ReleaseModelData(document, accessor);
  }
}

void CKorAppModel::EnumDataAccessors(std::vector<CDataBlkAccessor*>& out, bool includeDependent,
                                     std::vector<int32_t>* handles) const {
  for (size_t i = 0; i < m_dataBlocks.size(); ++i) {
    CCpyOnWriteAccessor* accessor = m_dataBlocks[i].second;
    if (!accessor || !accessor->GetDataBlk() || (accessor->IsDependent() && !includeDependent)) continue;
    out.push_back(accessor);
    if (handles) handles->push_back(static_cast<int32_t>(i));
  }
}

void CKorAppModel::EnumDataBlockIds(std::vector<TDataBlkId>& out, std::vector<int32_t>* handles) const {
  std::vector<CDataBlkAccessor*> accessors;
  EnumDataAccessors(accessors, false, handles);
  for (CDataBlkAccessor* accessor : accessors) {
    CKorDocDataBlock* block = accessor->GetDataBlk();
    const int32_t kind = dynamic_cast<CKorBinaryDataBlock*>(block) ? 1 : dynamic_cast<CKorTextDataBlock*>(block) ? 0 : 2;
    out.emplace_back(kind, block->OwnId(), block->BlkType());
  }
}

void CKorAppModel::GetDataRefernceList(std::vector<SDataBlkRef>& out) const {
  for (size_t i = 0; i < m_dataBlocks.size(); ++i) {
    const TDataBlockEntry& entry = m_dataBlocks[i];
    if (!entry.second) continue;
    CAccessCertificate ticket;
    entry.second->GetAccess(ticket, 0, eAccessRead, eShareShared);
    const bool shape = entry.first.find(u"ShapeDataBlock") != std::u16string::npos;
    const std::u16string ref = shape || !entry.second->GetDataBlk() ? entry.first : entry.second->GetDataBlk()->OwnId();
    out.emplace_back(entry.first, static_cast<int32_t>(i), ref);
  }
}

void CKorAppModel::FillDataBlkRefTable(const std::vector<CKorDocDataBlock*>& blocks,
                                       const std::vector<SDataBlkRef>& refs) {
  if (!refs.empty()) {
    int32_t largest = -1;
    for (const SDataBlkRef& ref : refs) largest = std::max(largest, ref.m_handle);
    if (largest >= 0) m_dataBlocks.insert(m_dataBlocks.begin(), static_cast<size_t>(largest) + 1, TDataBlockEntry());
  }
  std::vector<TDataBlockEntry> extra;
  size_t cursor = 0;
  int count = 0;  // consecutive kernel blocks
  for (CKorDocDataBlock* block : blocks) {
    if (block->OwnId() == kAcis)
      ++count;
    else
      count = 0;
    for (;;) {
      const bool dependent = count > 1;
      const std::u16string key = dependent ? kAcisShape : block->OwnId();
      while (cursor < refs.size() && refs[cursor].m_ref < key) ++cursor;
      auto* accessor = new CCpyOnWriteAccessor(block, this, dependent);
      for (; cursor < refs.size() && refs[cursor].m_ref == key; ++cursor) {
        const int32_t handle = refs[cursor].m_handle;
        // A row naming no slot, or a slot already taken, is passed over.
        if (handle < 0 || static_cast<size_t>(handle) >= m_dataBlocks.size() || m_dataBlocks[handle].second) continue;
        m_dataBlocks[handle] = TDataBlockEntry(refs[cursor].m_name, accessor);
        ++accessor->m_refCount;
      }
      if (accessor->m_refCount == 0) {
        accessor->m_refCount = 1;
        extra.emplace_back(key, accessor);
      }
      if (count == 1) {
        count = 2;
        continue;
      }
      break;
    }
  }
  m_dataBlocks.insert(m_dataBlocks.end(), extra.begin(), extra.end());
}

void CKorAppModel::MakeModelVersionsEqual(const char16_t* source, const char16_t* target) {
  if (!source || !target) return;
  CDataBlkAccessor* from = GetAccessorByName(source);
  CDataBlkAccessor* to = GetAccessorByName(target);
  if (from && to) to->SetDataVersion(from->GetDataVersion());
}

CKorLoadLevelsTable& CKorAppModel::GetLoadLevelsTable() { return *m_loadLevels; }

bool CKorAppModel::IsFullLoaded() const { return m_loadLevels->IsFullLoaded(); }
