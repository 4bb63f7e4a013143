// The catalog block: the text of a catalog template, which the description's catalog operations
// (documents/fillers.cpp) turn into a live template of the model and back.

#include "vault/client/blocks/catalog_data_block.h"

#include <new>

#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/document.h"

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
