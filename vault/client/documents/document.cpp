#include "vault/client/blocks/document.h"

#include <algorithm>
#include <memory>

#include "foundation/config/diag_time_report.h"
#include "foundation/storage/doc_storage.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "vault/client/blocks/binary_data_block.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/model/app_model.h"
#include "vault/client/model/dtm.h"
#include "vault/server/pdm_server.h"

namespace {

const char16_t* const kAcis = u"AcisDataBlock";
const char16_t* const kAcisShape = u"AcisDataBlock::ShapeDataBlock";

bool LessById(const TDataBlkId& a, const TDataBlkId& b) { return a.m_ownId < b.m_ownId; }

// A time report that ticks only while the time-report dialog is up.
class CDocTimeReport {
 public:
  explicit CDocTimeReport(const char16_t* label) {
    if (CKorTimeReportDlgInt::StIsAlive()) m_report.StartTicking(CString(label));
  }

 private:
  CKorDiagTimeReport m_report;
};

}  // namespace

// --- Virtual defaults ---

CKorAppModel* CKorDocument::CreateModel(const CKorRunTimeDocId&, bool, void*) { return nullptr; }

void CKorDocument::Close(const CKorRunTimeDocId&) {}

eSaveStatus_ CKorDocument::VerifySave(CKorAppModel*, _DOCOPER) { return eSaveRefused; }

bool CKorDocument::IsAcisChanged(CKorAppModel* model) {
  return model && model->IsModelChangedByMask(CKorAppModel::eGeometryChanged);
}

void CKorDocument::AddNonDataBlockBasedDataBlocks(std::vector<TDataBlkId>& ids) {
  ids.emplace_back(2, u"KorAttrDataBlock");
  ids.emplace_back(2, u"KorServerDataBlock");
}

void CKorDocument::AddCommonDataBlocks(std::vector<TDataBlkId>& ids) {
  static const std::pair<const char16_t*, int32_t> common[] = {
      {kAcis, 1},
      {u"SetDataBlock", 0},
      {u"PicListDataBlock", 1},
      {u"LastParamDataBlock", 1},
      {u"AnnViewsDataBlock", 1},
      {u"AnnoDataBlock", 1},
      {u"ExtGeomDataBlock", 1},
  };
  for (const auto& [name, kind] : common) ids.emplace_back(kind, name);
}

void CKorDocument::AddExcludedDataBlks(std::vector<std::pair<std::u16string, _DOCOPER>>& blocks) {
  static const std::pair<_DOCOPER, std::vector<const char16_t*>> table[] = {
      {eDocOpCreateSkippingSubDocs,
       {kAcis, u"AnnoDataBlock", u"ExtGeomDataBlock", u"PidServDataBlock", u"MeshDataBlock"}},
      {eDocOpCreateFromTemplate, {u"AnnoDataBlock", u"ExtGeomDataBlock", u"PfmDataBlock", u"MeshDataBlock"}},
      {eDocOpSaveWhole,
       {u"MeshDataBlock", u"JpgDataBlock", u"RTFileDataBlock", u"RTTextDataBlock", u"BomDataBlock"}},
      {eDocOpSaveDefaultTemplate,
       {u"MeshDataBlock", u"JpgDataBlock", u"RTFileDataBlock", u"RTTextDataBlock", u"BomDataBlock"}},
      {eDocOpSaveCopy, {u"KorServerDataBlock"}},
      {eDocOpSwapOut, {u"PidServDataBlock", u"PrfDataBlock", u"MasterDataBlock", u"MeshDataBlock",
                       u"BomDataBlock", u"RTTextDataBlock"}},
      {eDocOpSwapIn, {u"ExtGeomDataBlock", u"PrfDataBlock", u"MasterDataBlock"}},
  };
  for (const auto& [operation, names] : table)
    for (const char16_t* name : names) blocks.emplace_back(name, operation);
}

void CKorDocument::AddLazyLoadedDataBlks(std::vector<std::u16string>& kinds) {
  static const char16_t* const lazy[] = {
      u"PrfDataBlock",       u"MeshDataBlock",     u"RTTextDataBlock",         u"RTFileDataBlock",
      u"MasterDataBlock",    u"ExtGeomDataBlock",  u"BomDataBlock",            kAcis,
      u"AnnoDataBlock",      u"PidServDataBlock",  u"LastParamDataBlock",      u"ElectrodePartDataBlock",
      u"CmmXyzTableDataBlock", u"PreviewDataBlock", u"IconsDataBlock",         u"CmmPointAttrTableDataBlock",
      u"GenPictureDataBlock",
  };
  kinds.insert(kinds.end(), std::begin(lazy), std::end(lazy));
}

// --- Block lists ---

void CKorDocument::EnumMandatoryDataBlocks(std::vector<TDataBlkId>& ids) {
  AddNonDataBlockBasedDataBlocks(ids);
  AddCommonDataBlocks(ids);
  AddSpecificDataBlocks(ids);
}

void CKorDocument::GetExcludedDataBlks(std::vector<std::u16string>& names, _DOCOPER operation) {
  std::vector<std::pair<std::u16string, _DOCOPER>> blocks;
  AddExcludedDataBlks(blocks);
  for (const auto& [name, op] : blocks)
    if (op == operation) names.push_back(name);
}

void CKorDocument::GetExcludedDataBlks(std::vector<std::u16string>& names, CKorRunTimeDocId id, _DOCOPER operation) {
  GetExcludedDataBlks(names, operation);
  std::unique_ptr<CKorDocument> related(CKorDocFactory::Instance()->CreateDocument(id, true));
  if (related) related->GetExcludedDataBlks(names, operation);
}

void CKorDocument::GetLazyLoadedDataBlks(std::vector<std::u16string>& kinds) { AddLazyLoadedDataBlks(kinds); }

bool CKorDocument::BlockIsInList(const CKorDocDataBlock* block, const std::vector<std::u16string>& list) {
  return block && std::find(list.begin(), list.end(), block->BlkType()) != list.end();
}

bool CKorDocument::ApproveSwapDataBlk(const CKorDocDataBlock* block, const std::vector<std::u16string>& excluded,
                                      const std::vector<std::u16string>& lazy) {
  return BlockIsInList(block, lazy) && !BlockIsInList(block, excluded);
}

bool CKorDocument::LessDataBlk(const CKorDocDataBlock* a, const CKorDocDataBlock* b) {
  return a->OwnId() < b->OwnId();
}

void CKorDocument::BuildDataBlockList(const std::vector<TDataBlkId>& ids, const std::u16string& subId,
                                      std::vector<CKorDocDataBlock*>& blocks) {
  for (const TDataBlkId& id : ids) {
    const std::u16string& kind = id.m_blkType.empty() ? id.m_ownId : id.m_blkType;
    if (TDataBlockBuilder builder = CDataBlock_Register::GetBuilder(kind)) {
      if (CKorDocDataBlock* block = builder(subId, id.m_ownId)) blocks.push_back(block);
    }
  }
}

void CKorDocument::ObtainDataBlockIds(std::vector<TDataBlkId>& ids, CKorStorageContext* context,
                                      const std::u16string& subId) {
  ids.clear();
  AddNonDataBlockBasedDataBlocks(ids);
  Storage()->ListBlockIds(context, subId, ids);
}

// --- Load ---

void CKorDocument::LoadDoc(CKorStorageContext* context, const std::u16string& subId, CKorAppModel* model,
                           _DOCOPER operation) {
  std::vector<TDataBlkId> mandatory;
  EnumMandatoryDataBlocks(mandatory);
  std::stable_sort(mandatory.begin(), mandatory.end(), LessById);
  std::vector<TDataBlkId> stored;
  ObtainDataBlockIds(stored, context, subId);
  std::stable_sort(stored.begin(), stored.end(), LessById);
  std::vector<TDataBlkId> missing;
  std::set_difference(mandatory.begin(), mandatory.end(), stored.begin(), stored.end(), std::back_inserter(missing),
                      LessById);

  // Blocks stay owned here until an accessor of the model takes them.
  std::vector<CKorDocDataBlock*> built;
  BuildDataBlockList(stored, subId, built);
  std::vector<std::unique_ptr<CKorDocDataBlock>> storedBlocks(built.begin(), built.end());
  built.clear();
  BuildDataBlockList(missing, subId, built);
  std::vector<std::unique_ptr<CKorDocDataBlock>> missingBlocks(built.begin(), built.end());
  auto byId = [](const std::unique_ptr<CKorDocDataBlock>& a, const std::unique_ptr<CKorDocDataBlock>& b) {
    return LessDataBlk(a.get(), b.get());
  };
  std::sort(storedBlocks.begin(), storedBlocks.end(), byId);
  std::sort(missingBlocks.begin(), missingBlocks.end(), byId);

  std::vector<SDataBlkRef> references;
  Storage()->ListBlockRefs(context, subId, references);
  std::stable_sort(references.begin(), references.end(),
                   [](const SDataBlkRef& a, const SDataBlkRef& b) { return a.m_ref < b.m_ref; });

  std::vector<CKorDocDataBlock*> blocks;
  for (auto& block : storedBlocks) blocks.push_back(block.release());
  model->FillDataBlkRefTable(blocks, references);

  UpdateModelData(context, model, operation);

  for (auto& owned : missingBlocks) {
    CKorDocDataBlock* block = owned.release();
    CDataBlkAccessor* accessor = model->AppendAccessor(block->OwnId(), block, false);
    if (block->OwnId() == kAcis) model->AppendAccessor(kAcisShape, block, true);
    block->Bind2Storage(accessor);
  }
}

void CKorDocument::UpdateModelData(CKorStorageContext* context, CKorAppModel* model, _DOCOPER operation) {
  std::vector<std::u16string> lazy;
  GetLazyLoadedDataBlks(lazy);
  // By index: a kind's extraction may bind further blocks.
  for (size_t i = 0; i < model->m_dataBlocks.size(); ++i) {
    CDataBlkAccessor* accessor = model->m_dataBlocks[i].second;
    if (!accessor || !accessor->GetDataBlk()) continue;
    accessor->GetDataBlk()->GetData(context, this, accessor, operation, lazy);
  }
}

// --- Save ---

void CKorDocument::SaveDoc(CKorStorageContext* context, const std::u16string& subId, CKorAppModel* model,
                           _DOCOPER operation) {
  CDocTimeReport report(u"Save Document's DataBlocks");
  std::vector<CDataBlkAccessor*> accessors;
  model->EnumDataAccessors(accessors, false, nullptr);
  for (CDataBlkAccessor* accessor : accessors) {
    CAccessCertificate ticket;
    if (!accessor->GetAccess(ticket, 0, eAccessRead, eShareShared)) throw eSaveAccessRefused;
    accessor->GetDataBlk()->PutData(context, this, accessor, operation);
  }
  CKorStorageImpl* storage = Storage();
  // A block released and then bound again under the same own id was just written: its removal
  // would erase the new data, so only blocks that no accessor holds any more are removed.
  std::vector<CKorDocDataBlock*> removed;
  for (CKorDocDataBlock* block : model->m_releasedBlocks) {
    const bool boundAgain = std::any_of(accessors.begin(), accessors.end(), [&](CDataBlkAccessor* accessor) {
      return accessor->GetDataBlk() && accessor->GetDataBlk()->OwnId() == block->OwnId();
    });
    if (!boundAgain) removed.push_back(block);
  }
  RemoveDataBlks(storage, context, removed, subId);
  storage->EndBlockRemoval(context, subId);
  std::vector<SDataBlkRef> references;
  model->GetDataRefernceList(references);
  for (const SDataBlkRef& row : references)
    storage->WriteBlockRef(context, subId, row.m_name, row.m_handle, row.m_ref);
}

void CKorDocument::RemoveDataBlks(CKorStorageImpl* storage, CKorStorageContext* context,
                                  const std::vector<CKorDocDataBlock*>& removed, const std::u16string& subId) {
  std::vector<std::u16string> files;
  for (CKorDocDataBlock* block : removed) {
    if (const auto* binary = dynamic_cast<const CKorBinaryDataBlock*>(block)) {
      std::u16string file;
      binary->GetFileRef(file);
      if (!file.empty()) files.push_back(file);
    }
    storage->RemoveBlock(context, subId, TDataBlkId(1, block->OwnId()));
  }
  storage->RemoveStreams(context, files);
  storage->RemoveBlock(context, subId, TDataBlkId(0, u"AcisSubDataBlk"));
}

void CKorDocument::DiscardRemovedDataBlks(CKorAppModel* model) {
  if (!model) return;
  std::vector<CKorDocDataBlock*>& removed = model->m_releasedBlocks;
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) delete *it;
  removed.clear();
}

// --- Models, contexts, working storage ---

CKorAppModel* CKorDocument::CreateEmptyModel(const CKorRunTimeDocId& id) {
  CKorAppModel* model = CreateModel(id, false, nullptr);
  if (!model) return nullptr;
  CKorDTM::Instance()->Insert(id, model);
  model->prv_BindDataBlock(u"KorAttrDataBlock", u"KorAttrDataBlock", nullptr);
  model->prv_BindDataBlock(u"KorServerDataBlock", u"KorServerDataBlock", nullptr);
  return model;
}

CKorStorageImpl* CKorDocument::Storage() { return CKorPdmClnt2ModelInt::Instance()->GetStorageImpl(); }

CKorStorageContext* CKorDocument::GetReadContext(CKorStorageImpl* storage, const CKorRunTimeDocId& id,
                                                 const std::vector<std::u16string>& excluded,
                                                 const std::u16string& subName) {
  const std::u16string workingPath = id.GetWorkingFilePath();
  const std::u16string uniqueName = id.GetUniqueName();
  if (!id.IsInternalDoc()) {
    const std::u16string& name = subName.empty() ? uniqueName : subName;
    return storage->OpenDocumentContext(CKorStorageImpl::eModeRead, excluded, name.c_str(), workingPath.c_str(),
                                        nullptr);
  }
  if (subName.empty())
    return storage->OpenContext(CKorStorageImpl::eModeRead, workingPath.c_str(), uniqueName.c_str());
  return storage->OpenDocumentContext(CKorStorageImpl::eModeRead, excluded, subName.c_str(), workingPath.c_str(),
                                      uniqueName.c_str());
}

CKorStorageContext* CKorDocument::GetWriteContext(CKorStorageImpl* storage, const CKorRunTimeDocId& id,
                                                  std::u16string& saveName, int& status) {
  status = eSaveSuccess;
  const std::u16string workingPath = id.GetWorkingFilePath();
  CKorStorageContext* context = nullptr;
  if (id.IsInternalDoc()) {
    saveName.clear();
    const std::u16string uniqueName = id.GetUniqueName();
    context = storage->OpenContext(CKorStorageImpl::eModeWrite, workingPath.c_str(), uniqueName.c_str());
  } else if (!workingPath.empty() && PathFileExistsW(workingPath.c_str())) {
    if (saveName.empty()) saveName = id.GetUniqueName();
    context = storage->OpenContext(CKorStorageImpl::eModeWrite, workingPath.c_str(), nullptr);
  } else {
    status = eSaveWorkFileMissing;
    return nullptr;
  }
  if (!context) status = eSaveNoWriteContext;
  return context;
}

bool CKorDocument::ReleaseStorageContext(CKorStorageImpl* storage, CKorStorageContext* context,
                                         const std::vector<std::u16string>& names, const char16_t* saveAsName,
                                         bool temporary) {
  const bool committed = storage->CommitContext(context, names, !names.empty(), temporary, saveAsName);
  storage->ReleaseContext(context);
  return committed;
}

void CKorDocument::ReleaseWorkingStorage(CKorRunTimeDocId id) {
  if (id.IsInternalDoc()) return;
  const std::u16string path = id.GetWorkingFilePath();
  if (path.empty()) return;
  {
    CKorDocStorage storage(path.c_str(), nullptr);
    storage.DeleteTempFolder();
    storage.ReleaseZip();
  }
  DeleteFileW(path.c_str());
  CKorPdmServer::StInstance()->ResetWorkingFileName(id.GetRti());
}

void CKorDocument::CloseDoc(CKorAppModel* model) {
  if (model) Close(model->GetId());
}

void CKorDocument::OnBeforeLoadDoc(CKorAppModel* model, _DOCOPER operation) { model->OnBeforeLoadDoc(operation); }

void CKorDocument::OnAfterLoadDoc(CKorAppModel* model, _DOCOPER operation) {
  model->OnAfterLoadDoc(operation);
  model->ConvertUnassignedPictures();
}

void CKorDocument::OnBeforeSaveDoc(CKorAppModel* model, _DOCOPER operation) { model->OnBeforeSaveDoc(operation); }

void CKorDocument::OnAfterSaveDoc(CKorAppModel* model, _DOCOPER operation) { model->OnAfterSaveDoc(operation); }
