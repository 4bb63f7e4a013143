// The server block: the stored server list of a sub id kept in step with the document's links.

#include "vault/client/blocks/server_data_block.h"

#include <algorithm>
#include <new>
#include <vector>

#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/document.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/pdm_server.h"

namespace {

const CDataBlock_Register s_serverRegistrar(u"KorServerDataBlock", &CKorServerDataBlock::BuildOne);

// The translation table that keeps the link locations of a sub id.
std::u16string TableOf(const std::u16string& subId) { return subId.empty() ? u"Root" : subId; }

// A stored server that has no live link any more: out of the list, then its entry and location.
void RemoveStored(CKorStorageImpl* storage, CKorStorageContext* context, const std::u16string& subId,
                  const std::u16string& name) {
  storage->RemoveServer(context, subId, name);
  storage->RemoveServerEntry(context, subId, name);
  storage->RemoveTrnEntry(context, TableOf(subId), name);
}

// The link's attributes into its server section; loaded ones are written as well.
void WriteLinkAttributes(CKorStorageImpl* storage, CKorStorageImpl::HSECTION section, const CDmServLink& link) {
  for (const auto& [name, attribute] : link.mAttributes) {
    switch (attribute.mState) {
      case CKorCacheAttribute::eSet:
      case CKorCacheAttribute::eLoaded:
        if (!storage->PutAttr(section, name, attribute.mValue, attribute.mOwner, attribute.mAccess))
          throw eSaveIOError;
        break;
      case CKorCacheAttribute::eRemoved:
        storage->RemoveAttr(section, name);
        break;
      default:
        break;
    }
  }
}

}  // namespace

CKorServerDataBlock::CKorServerDataBlock(std::u16string subId, std::u16string ownId)
    : CKorDocDataBlock(std::move(subId), std::move(ownId), u"KorServerDataBlock") {}

CKorDocDataBlock* CKorServerDataBlock::BuildOne(const std::u16string& subId, const std::u16string& ownId) {
  return new (std::nothrow) CKorServerDataBlock(subId, ownId);
}

bool CKorServerDataBlock::IsServerSubDoc(const CDmServLink& link) const {
  if (m_operation != eDocOpSaveWhole && m_operation != eDocOpSaveDefaultTemplate) return false;
  const CDmObjectPtr server = link.GetServer();
  return !server || server->mKind != CDmObject::eSubDocument;
}

void CKorServerDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  if (!m_id.IsValid()) document->Format_ServerDataBlock(accessor, operation);
  m_operation = operation;
}

void CKorServerDataBlock::Store(CKorStorageContext* context) {
  CKorStorageImpl* storage = Storage();
  const CDmObjectPtr object = CKorPdmServer::StInstance()->GetDmObj(m_id);
  // Without the document object there is nothing to compare the stored list with.
  if (!object) return;
  std::vector<std::u16string> stored;
  storage->ListServers(context, SubId(), stored);
  std::sort(stored.begin(), stored.end());

  auto cursor = stored.begin();
  const std::u16string documentPath = object->GetOwningRef().mPath;
  CDmObject::TLinks::const_iterator link, end;
  object->EnumServers(link, end);
  for (; link != end; ++link) {
    const std::u16string& name = link->first;
    const CDmServLink& server = *link->second;
    if (IsServerSubDoc(server)) continue;
    for (; cursor != stored.end() && *cursor < name; ++cursor) RemoveStored(storage, context, SubId(), *cursor);
    if (cursor != stored.end() && *cursor == name) {
      while (cursor != stored.end() && *cursor == name) ++cursor;
    } else if (!storage->AddServer(context, SubId(), name)) {
      throw eSaveIOError;
    }
    const SDmObjectRef& ref = server.GetFileRef();
    if (!storage->WriteServerEntry(context, SubId(), name, TStgFileRef{ref.mPath, ref.mText, ref.mNumbers}, 0))
      throw eSaveIOError;
    // The location the server layer loads the link from, relative to the document's file.
    if (!storage->WriteTrnEntry(context, TableOf(SubId()), name, MakeRelative(ref.mPath, documentPath), false))
      throw eSaveIOError;
    const CKorStorageImpl::HSECTION section = storage->OpenServerAttrSection(context, SubId(), name);
    if (!section) throw eSaveIOError;
    try {
      WriteLinkAttributes(storage, section, server);
    } catch (...) {
      storage->CloseSection(section);
      throw;
    }
    storage->CloseSection(section);
  }
  for (; cursor != stored.end(); ++cursor) RemoveStored(storage, context, SubId(), *cursor);
}
