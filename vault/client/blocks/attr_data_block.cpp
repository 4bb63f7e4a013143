#include "vault/client/blocks/attr_data_block.h"

#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/document.h"

namespace {
CDataBlock_Register s_register(u"KorAttrDataBlock", &CKorAttrDataBlock::BuildOne);
}  // namespace

CKorAttrDataBlock::CKorAttrDataBlock(std::u16string subId, std::u16string ownId)
    : CKorDocDataBlock(std::move(subId), std::move(ownId), u"KorAttrDataBlock") {}

CKorDocDataBlock* CKorAttrDataBlock::BuildOne(const std::u16string& subId, const std::u16string& ownId) {
  return new CKorAttrDataBlock(subId, ownId);
}

void CKorAttrDataBlock::SetAttrs(const CKorAttrCache& attrs) {
  if (&attrs != &m_attrs) m_attrs = attrs;
}

void CKorAttrDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER /*operation*/) {
  document->Format_AttrDataBlock(accessor);
  RemoveLegacyData();
}

void CKorAttrDataBlock::RemoveLegacyData() {
  if (SubId().empty()) return;
  const auto it = m_attrs.find(u"CN_NIMBO_PASS");
  if (it != m_attrs.end()) it->second.mState = CKorCacheAttribute::eRemoved;
}

void CKorAttrDataBlock::Store(CKorStorageContext* context) {
  CKorStorageImpl* storage = Storage();
  const auto section = storage->OpenAttrSection(context, SubId());
  VectorCacheAttrHelpers::TRACE_ATTR_CACHE(m_attrs);
  if (!section) return;
  const bool newFile = !storage->IsDocFileExists(context);
  for (const auto& [name, attribute] : m_attrs) {
    switch (attribute.mState) {
      case CKorCacheAttribute::eSet:
        storage->PutAttr(section, name, attribute.mValue, attribute.mOwner, attribute.mAccess);
        break;
      case CKorCacheAttribute::eRemoved:
        storage->RemoveAttr(section, name);
        break;
      case CKorCacheAttribute::eLoaded:
        // A new file gets every attribute; an existing one keeps those it has.
        if (newFile) storage->PutAttr(section, name, attribute.mValue, attribute.mOwner, attribute.mAccess);
        break;
      default:
        break;
    }
  }
  storage->CloseSection(section);
}
