// The catalog block and the description's operations that turn its text into a live catalog
// template of the model and back.

#include "vault/client/blocks/catalog_data_block.h"

#include <new>

#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/catalog_service.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/documents/document.h"
#include "vault/client/model/app_model.h"

namespace {

const CDataBlock_Register s_catalogRegistrar(u"CatalogDataBlock", &CCatalogDataBlock::BuildOne);

TDataBlkId TextBodyId(const CKorDocDataBlock& block) { return TDataBlkId(0, block.OwnId(), block.BlkType()); }

}  // namespace

CCatalogDataBlock::CCatalogDataBlock(std::u16string subId, std::u16string ownId)
    : CKorDocDataBlock(std::move(subId), std::move(ownId), u"CatalogDataBlock") {}

CKorDocDataBlock* CCatalogDataBlock::BuildOne(const std::u16string& subId, const std::u16string& ownId) {
  auto* block = new (std::nothrow) CCatalogDataBlock(subId, ownId);
  if (block) block->InitDumpName();
  return block;
}

void CCatalogDataBlock::CopyInternalState(CKorDocDataBlock* target) {
  CKorDocDataBlock::CopyInternalState(target);
  if (auto* catalog = dynamic_cast<CCatalogDataBlock*>(target)) catalog->m_catTmplStr = m_catTmplStr;
}

void CCatalogDataBlock::Load(CKorStorageContext* context) {
  Storage()->ReadBlock(context, SubId(), TextBodyId(*this), m_catTmplStr);
}

void CCatalogDataBlock::Store(CKorStorageContext* context) {
  CKorStorageImpl* storage = Storage();
  const TDataBlkId id = TextBodyId(*this);
  storage->RemoveBlock(context, SubId(), id);
  if (!m_catTmplStr.empty() && !storage->WriteBlock(context, SubId(), id, m_catTmplStr)) throw eSaveIOError;
}

bool CCatalogDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_CatalogDataBlock(accessor, operation);
}

void CCatalogDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_CatalogDataBlock(accessor, operation);
}

bool CCatalogDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_CatalogDataBlock(accessor);
}

// --- The description's operations of the kind ---

bool CKorDocument::Fill_CatalogDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  auto* block = dynamic_cast<CCatalogDataBlock*>(accessor->GetDataBlk());
  CKorAppModel* model = accessor->GetAppModel();
  if (!block || !model) return false;
  std::u16string text;
  block->GetCatTmplStr(text);
  if (text.empty()) return true;
  CComPtr<KORDM::ICatalogTemplate> made = BuildCatalogTemplate(text, model->GetId());
  if (!made) return false;
  model->AddCatTmpl(block->OwnId(), made);
  return true;
}

void CKorDocument::Format_CatalogDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  auto* block = dynamic_cast<CCatalogDataBlock*>(accessor->GetDataBlk());
  const CKorAppModel* model = accessor->GetAppModel();
  if (!block || !model) return;
  CComPtr<KORDM::ICatalogTemplate> made = model->GetCatTmpl(block->OwnId());
  if (!made) return;
  CComBSTR text;
  if (!GetCatalogTemplateText(made, text)) return;
  if (text.m_str) block->SetCatTmplStr(std::u16string(text.m_str, text.Length()));
}

bool CKorDocument::Clean_CatalogDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = accessor->GetAppModel();
  if (model) model->DeleteCatTmpl(accessor->GetDataBlk()->OwnId());
  return true;
}
