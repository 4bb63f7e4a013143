#include "vault/client/blocks/data_carrier.h"

#include <memory>

#include "platform/com/atl_ptr.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/attr_data_block.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/document.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/interfaces/description_interfaces.h"
#include "vault/server/pdm_server.h"

CKorDataCarrier::~CKorDataCarrier() {
  if (m_rti.IsValid()) {
    CKorPdmClnt2ModelInt::Instance()->DobClose(m_rti);
    for (CKorDocDataBlock* block : m_blocks) delete block;
  }
}

bool CKorDataCarrier::Initialize(const std::u16string& documentType, UNITS units, const std::u16string& name) {
  if (IsInitialized() || name.empty() || documentType.empty() || documentType == u"Sheet" ||
      documentType == u"NC-Setup")
    return false;
  m_rti = CKorPdmServer::StInstance()->DobCreate(documentType, units, name, std::u16string(), eCreateTemporary,
                                                 false, std::u16string());
  return IsInitialized();
}

CKorDocDataBlock* CKorDataCarrier::FindDataBlock(const std::u16string& ownId) const {
  for (CKorDocDataBlock* block : m_blocks)
    if (block->OwnId() == ownId) return block;
  return nullptr;
}

CKorDocDataBlock* CKorDataCarrier::AddDataBlock(const std::u16string& ownId, const std::u16string& kind) {
  if (!IsInitialized() || FindDataBlock(ownId)) return nullptr;
  const TDataBlockBuilder builder = CDataBlock_Register::GetBuilder(kind);
  if (!builder) return nullptr;
  CKorDocDataBlock* block = builder(std::u16string(), ownId);
  m_blocks.push_back(block);
  return block;
}

void CKorDataCarrier::PopulateDataBlock(CKorDocument* document, CDataBlkAccessor* accessor) {
  if (IsInitialized() && accessor && accessor->GetDataBlk())
    accessor->GetDataBlk()->FillWithModelData(document, accessor, eDocOpSave);
}

void CKorDataCarrier::ExtractBlockData(CKorDocument* document, CDataBlkAccessor* accessor) {
  if (IsInitialized() && accessor && accessor->GetDataBlk())
    accessor->GetDataBlk()->MoveData2Model(document, accessor, eDocOpOpen);
}

bool CKorDataCarrier::PutAttributes(const CKorAttrList& attributes, const std::u16string& section,
                                    KORDM::_DM_ACCESS_MODE mode) {
  return CKorPdmServer::StInstance()->DobAttributeUpdate(m_rti, attributes, section, mode);
}

bool CKorDataCarrier::GetAttributes(CKorAttrList& attributes, const std::u16string& section) {
  return CKorPdmServer::StInstance()->DobAttributeRetrieve(m_rti, attributes, section);
}

bool CKorDataCarrier::PutCatalogTemplate(KORDM::ICatalogTemplate* catalogTemplate, const std::u16string& ownId) {
  CComPtr<KORDM::ICatalogTemplate> held;
  held.Attach(catalogTemplate);
  CKorDocDataBlock* block = AddDataBlock(ownId, u"CatBinDataBlock");
  if (!block) return false;
  // The accessor lends the template to the block's fill; the reference stays held here.
  CDataBlkAccessor accessor(block, this, false);
  accessor.SetRuntimeData(catalogTemplate);
  block->SetModelDataChanged(&accessor);
  const std::unique_ptr<CKorDocument> document(CKorDocFactory::Instance()->CreateDocument(m_rti, false));
  if (!document) return false;
  PopulateDataBlock(document.get(), &accessor);
  return true;
}

KORDM::ICatalogTemplate* CKorDataCarrier::GetCatalogTemplate(const std::u16string& ownId) {
  CKorDocDataBlock* block = IsInitialized() ? FindDataBlock(ownId) : nullptr;
  if (!block || block->BlkType() != u"CatBinDataBlock") return nullptr;
  CDataBlkAccessor accessor(block, this, false);
  const std::unique_ptr<CKorDocument> document(CKorDocFactory::Instance()->CreateDocument(m_rti, false));
  if (!document) return nullptr;
  ExtractBlockData(document.get(), &accessor);
  return static_cast<KORDM::ICatalogTemplate*>(accessor.GetRuntimeData());
}

bool CKorDataCarrier::LoadCarrier(const std::u16string& path) {
  if (IsInitialized()) return false;
  CKorPdmServer* server = CKorPdmServer::StInstance();
  m_rti = server->LoadObjectByPath(path, false);
  if (!IsInitialized()) return false;
  CKorStorageImpl* storage = CKorPdmClnt2ModelInt::Instance()->GetStorageImpl();
  const std::u16string fullPath = server->GetFullPath(m_rti);
  const std::u16string workingPath = server->GetWorkingFileName(m_rti);
  CKorStorageContext* context =
      storage->OpenDocumentContext(CKorStorageImpl::eModeRead, {}, fullPath.c_str(), workingPath.c_str(), nullptr);
  if (!context) return false;
  std::vector<TDataBlkId> ids;
  storage->ListBlockIds(context, std::u16string(), ids);
  try {
    for (const TDataBlkId& id : ids) {
      const TDataBlockBuilder builder =
          CDataBlock_Register::GetBuilder(id.m_blkType.empty() ? id.m_ownId : id.m_blkType);
      if (!builder) continue;
      CKorDocDataBlock* block = builder(std::u16string(), id.m_ownId);
      m_blocks.push_back(block);
      block->LoadData(context);
    }
  } catch (...) {
    // A block that cannot be read fails the load; the context is still given back.
    storage->ReleaseContext(context);
    return false;
  }
  storage->ReleaseContext(context);
  return true;
}

bool CKorDataCarrier::StoreCarrier(const std::u16string& path) {
  if (!IsInitialized()) return false;
  CKorPdmServer* server = CKorPdmServer::StInstance();
  CKorPdmClnt2ModelInt* client = CKorPdmClnt2ModelInt::Instance();
  const bool attached = server->IsDocumentAttached(m_rti);
  if (!attached && !server->SaveTempDocSilent(m_rti, path)) return false;
  CKorStorageImpl* storage = client->GetStorageImpl();
  const std::u16string workingPath = server->GetWorkingFileName(m_rti);
  CKorStorageContext* context = storage->OpenContext(CKorStorageImpl::eModeWrite, workingPath.c_str(), nullptr);
  if (!context) return false;
  PutAttributes({{u"APP::UserInterfaceId", CAnyAttribute(GetCarrierType())}}, u"System", KORDM::ACCESS_MODE_READ);
  CKorDocDataBlock* found = FindDataBlock(u"KorAttrDataBlock");
  auto* attrBlock = dynamic_cast<CKorAttrDataBlock*>(found);
  if (!found) {
    attrBlock = new CKorAttrDataBlock(std::u16string(), u"KorAttrDataBlock");
    m_blocks.push_back(attrBlock);
  }
  if (attrBlock) client->FillAttrDataBlock(m_rti, attrBlock);
  try {
    for (CKorDocDataBlock* block : m_blocks) block->StoreData(context);
  } catch (...) {
    // Nothing of a failed save reaches the document file.
    storage->CommitContext(context, {}, false, !attached, CKorStorageImpl::FailedSave);
    storage->ReleaseContext(context);
    return false;
  }
  const bool committed = storage->CommitContext(context, {}, false, !attached, path.c_str());
  storage->ReleaseContext(context);
  if (!committed) return false;
  client->DobSave(m_rti);
  return true;
}
