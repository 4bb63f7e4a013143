#include "vault/client/table/compound_assembly.h"

#include <algorithm>
#include <memory>

#include "foundation/config/global_flags.h"
#include "foundation/config/log_file.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "platform/win/text.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/documents/root_document.h"
#include "vault/client/model/dtm.h"
#include "vault/client/model/load_level.h"
#include "vault/server/pdm_server.h"

// Compound assembly's way into the models' data-block tables.
class CKorCompoundModelAccess {
 public:
  static CDataBlkAccessor* Accessor(const CKorAppModel& model, const std::u16string& name) {
    return model.GetAccessorByName(name);
  }
  static CDataBlkAccessor* Bind(CKorAppModel& model, const std::u16string& type, const std::u16string& name) {
    const int32_t handle = model.prv_BindDataBlock(type, name, nullptr);
    return handle == -1 ? nullptr : model.GetDataAccessor(handle);
  }
  static void AppendDependent(CKorAppModel& model, const std::u16string& name, CKorDocDataBlock* block) {
    model.AppendAccessor(name, block, true);
  }
};

namespace CompoundAssembly {

namespace {

const std::u16string kAcis = u"AcisDataBlock";
const std::u16string kAcisShape = u"AcisDataBlock::ShapeDataBlock";

void LogError(const std::u16string& text, const char* file, int line) {
  CKorLogFile log;
  log.Update(CKorLogFile::eError, text.c_str(), 3, file, line);
}

std::unique_ptr<CKorDocument> Description(const CKorRunTimeDocId& id) {
  return std::unique_ptr<CKorDocument>(CKorDocFactory::Instance()->CreateDocument(id, false));
}

// A stored block's kind: its type, or its own id when the type is not written.
const std::u16string& KindOf(const TDataBlkId& id) { return id.m_blkType.empty() ? id.m_ownId : id.m_blkType; }

void KeepListed(std::vector<TDataBlkId>& ids, const std::vector<std::u16string>& types) {
  std::erase_if(ids, [&types](const TDataBlkId& id) {
    return std::find(types.begin(), types.end(), KindOf(id)) == types.end();
  });
}

// A read context on the stored source document: an internal document inside its container's
// file. The caller releases it.
CKorStorageContext* OpenSourceContext(CKorStorageImpl* storage, const CKorRunTimeDocId& source) {
  if (source.IsInternalDoc()) {
    const CKorRunTimeDocId container(CKorPdmServer::StInstance()->GetContainerDoc(source.GetRti()));
    return storage->OpenContext(CKorStorageImpl::eModeRead, container.GetUniqueName().c_str(),
                                source.GetUniqueName().c_str());
  }
  return storage->OpenContext(CKorStorageImpl::eModeRead, source.GetUniqueName().c_str(), nullptr);
}

// Releases the read context however the synchronisation is left.
class CContextRelease {
 public:
  CContextRelease(CKorStorageImpl* storage, CKorStorageContext* context) : m_storage(storage), m_context(context) {}
  ~CContextRelease() {
    if (m_context) m_storage->ReleaseContext(m_context);
  }
  CContextRelease(const CContextRelease&) = delete;
  CContextRelease& operator=(const CContextRelease&) = delete;

 private:
  CKorStorageImpl* m_storage;
  CKorStorageContext* m_context;
};

}  // namespace

CKorPersistentDocId NewInternalRootId(CKorRunTimeDocId container) {
  return CKorPersistentDocId(NewInternalRootId(container.GetRti()));
}

CKorRunTimeDocId GetInternalRootRti(CKorRunTimeDocId container, const CKorPersistentDocId& persistentId,
                                    const std::u16string& type, UNITS units) {
  if (container.IsInternalDoc()) return CKorRunTimeDocId::GetChildRtiByPersistent(persistentId, container);
  const std::u16string templatePath =
      type.empty() ? std::u16string() : CKorPdmClnt2ModelInt::Instance()->ObtainDefaultDocTmplPath(type, units);
  return CKorRunTimeDocId(GetInternalRootRti(container.GetRti(), persistentId.GetGenName(), templatePath, type, units));
}

void UnlinkInternalRoot(CKorRunTimeDocId container, const CKorPersistentDocId& persistentId) {
  UnlinkInternalRoot(container.GetRti(), persistentId.GetGenName());
}

void RelinkInternalRoot(CKorRunTimeDocId container, const CKorPersistentDocId& persistentId) {
  RelinkInternalRoot(container.GetRti(), persistentId.GetGenName());
}

bool IsInternalRootValid(CKorRunTimeDocId container, const CKorPersistentDocId& persistentId) {
  return IsInternalRootValid(container.GetRti(), persistentId.GetGenName());
}

CKorRunTimeDocId CopyInternalRoot(CKorAppModel* source, CKorAppModel* target) {
  return CKorRunTimeDocId(CopyInternalRoot(source->GetId().GetRti(), target->GetId().GetRti()));
}

void AsmTreesUpdate(AsmCompareStruct& compare, CKorRunTimeDocId id, const CKorPersistentDocId& persistentId) {
  AsmTreesUpdate(compare, id.GetRti(), persistentId.GetGenName());
}

void AsmClaimGarbage(CKorRunTimeDocId id, bool claim) { AsmClaimGarbage(id.GetRti(), claim); }

bool AsmIsGarbage(CKorRunTimeDocId id) { return AsmIsGarbage(id.GetRti()); }

CKorAppModel* GetCompoundModel(CKorRunTimeDocId id, CKorAppModel::eLoadLevel level, CKorLoadLevelHandle& handle) {
  if (CKorAppModel* open = CKorDTM::Instance()->Lookup(id)) {
    handle = CKorLoadLevelHandle(id, level);
    return open;
  }
  CGlobalFlags::StInstance().GetLoadedPass().SetDBVersion(CKorPdmClnt2ModelInt::Instance()->CalcDocDBVersion(id));
  std::unique_ptr<CKorDocument> made(CKorDocFactory::Instance()->CreateDocument(id, false));
  auto* document = dynamic_cast<CKorRootDocument*>(made.get());
  if (!document) return nullptr;

  CKorAppModel* model = document->Load(id, level, handle, nullptr, eDocOpOpen);
  if (model) return model;
  if (level <= 1) {
    model = document->CreateEmptyModel(id);
    if (model) {
      handle = CKorLoadLevelHandle(id, level);
      model->InitModel(std::u16string(), eDocOpNone);
    }
  } else {
    const std::u16string templatePath =
        CKorPdmClnt2ModelInt::Instance()->ObtainDefaultDocTmplPath(id.GetType(), id.GetDocumentUnits());
    model = document->Load(id, level, handle, templatePath.c_str(), eDocOpCreateFromTemplate);
  }
  if (model) {
    model->SetModelChange(CKorAppModel::eNewDocument, false);
    model->SetTempDocument(true);
  }
  return model;
}

void UpdateModelData(CKorAppModel* model) {
  std::unique_ptr<CKorDocument> document = Description(model->GetId());
  if (document) document->UpdateModelData(nullptr, model, eDocOpOpen);
}

void SyncCompoundModel(CKorAppModel* target, CKorRunTimeDocId source, const std::vector<std::u16string>& blockTypes) {
  if (!blockTypes.empty()) {
    CKorAppModel* open = CKorDTM::Instance()->Lookup(source);
    CKorStorageImpl* storage = nullptr;
    CKorStorageContext* context = nullptr;
    std::vector<TDataBlkId> sourceIds;
    if (open) {
      open->EnumDataBlockIds(sourceIds, nullptr);
    } else {
      storage = CKorPdmClnt2ModelInt::Instance()->GetStorageImpl();
      context = OpenSourceContext(storage, source);
      // A source that cannot be read says nothing about its blocks: the target stays as it is
      // and is not marked as in step with the source.
      if (!context || !storage->IsDocFileExists(context) || !storage->ListBlockIds(context, u"", sourceIds)) {
        if (context) storage->ReleaseContext(context);
        LogError(u"ERROR: SyncCompoundModel cannot read the blocks of " + source.GetTitle(), __FILE__, __LINE__);
        return;
      }
    }
    CContextRelease release(storage, context);

    std::vector<TDataBlkId> targetIds;
    target->EnumDataBlockIds(targetIds, nullptr);
    KeepListed(sourceIds, blockTypes);
    KeepListed(targetIds, blockTypes);

    for (const TDataBlkId& id : targetIds) {
      const bool kept = std::any_of(sourceIds.begin(), sourceIds.end(),
                                    [&id](const TDataBlkId& s) { return s.m_ownId == id.m_ownId; });
      if (kept) continue;
      std::unique_ptr<CKorDocument> document = Description(target->GetId());
      target->UnbindDataBlock(target->GetHandleToData(id.m_ownId.c_str()), document.get());
    }

    for (const TDataBlkId& id : sourceIds) {
      const std::u16string& kind = KindOf(id);
      CDataBlkAccessor* accessor = CKorCompoundModelAccess::Accessor(*target, id.m_ownId);
      if (accessor && accessor->GetDataBlk()) {
        std::unique_ptr<CKorDocument> document = Description(target->GetId());
        accessor->GetDataBlk()->ReleaseModelData(document.get(), accessor);
        if (kind == kAcis && document) document->ReleaseAcisShape(target);
        accessor->GetDataBlk()->ResetDataBlock();
      } else {
        accessor = CKorCompoundModelAccess::Bind(*target, kind, id.m_ownId);
        if (!accessor) {
          LogError(win::Format(u"ERROR: SyncCompoundModel cannot bind DataBlock: %s, Document: %s",
                               id.m_ownId.c_str(), target->GetId().GetTitle().c_str()),
                   __FILE__, __LINE__);
          continue;
        }
        if (kind == kAcis) CKorCompoundModelAccess::AppendDependent(*target, kAcisShape, accessor->GetDataBlk());
      }
      // One block that cannot be copied does not stop the others; it is reported.
      try {
        if (open) {
          CDataBlkAccessor* from = CKorCompoundModelAccess::Accessor(*open, id.m_ownId);
          if (from && from->GetDataBlk()) {
            std::unique_ptr<CKorDocument> document = Description(source);
            from->GetDataBlk()->CopyData(document.get(), from, accessor->GetDataBlk());
          }
        } else {
          accessor->GetDataBlk()->ImportData(accessor, context, true);
        }
      } catch (...) {
        LogError(win::Format(u"ERROR: SyncCompoundModel failed for DataBlock: %s, Document: %s", id.m_ownId.c_str(),
                             target->GetId().GetTitle().c_str()),
                 __FILE__, __LINE__);
      }
    }
  }
  AsmUpdateAttributes(target->GetId().GetRti(), source.GetRti());
}

}  // namespace CompoundAssembly
