#include "vault/client/documents/root_document.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/diag_time_report.h"
#include "foundation/config/log_file.h"
#include "foundation/streams/file_stream.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "suitelibs/settingsbase/pref_manager.h"
#include "platform/win/dialogs.h"
#include "platform/win/text.h"
#include "vault/client/blocks/binary_data_block.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/ids/persistent_doc_id.h"
#include "vault/client/model/app_model.h"
#include "vault/client/model/app_register.h"
#include "vault/client/model/dtm.h"
#include "vault/client/model/load_level.h"
#include "vault/server/pdm_server.h"

namespace {

const char16_t* const kAcis = u"AcisDataBlock";
const char16_t* const kSystem = u"System";
constexpr int kUnexpectedLoadError = 173;
constexpr int kSubKernelLoadError = 864;

void LogError(const std::u16string& text, const char* file, int line) {
  CKorLogFile().Update(CKorLogFile::eError, (u"ERROR: " + text).c_str(), 3, file, line);
}

class CDocTimeReport {
 public:
  explicit CDocTimeReport(const char16_t* label) {
    if (CKorTimeReportDlgInt::StIsAlive()) m_report.StartTicking(CString(label));
  }

 private:
  CKorDiagTimeReport m_report;
};

bool IsCreatingOperation(_DOCOPER operation) {
  return operation >= eDocOpCreate && operation <= eDocOpCreateFromTemplate;
}

// The blocks' stored versions before a save; a save that does not reach the document file puts
// them back, so the blocks it wrote count as unsaved again.
class CStoredVersions {
 public:
  void Note(const std::vector<CDataBlkAccessor*>& accessors) {
    for (CDataBlkAccessor* accessor : accessors)
      m_versions.emplace_back(accessor->GetDataBlk(), accessor->GetDataBlk()->GetStoredDataVersion());
  }
  void Restore() {
    for (auto& [block, version] : m_versions) block->RestoreStoredDataVersion(version);
  }

 private:
  std::vector<std::pair<CKorDocDataBlock*, ULONG>> m_versions;
};

// The models of the sub-applications a model holds, in list order.
std::vector<CKorAppModel*> SubModels(CKorAppModel* model) {
  std::vector<CKorAppModel*> models;
  for (auto it = model->SubAppsBegin(); it != model->SubAppsEnd(); ++it)
    if (CKorAppModel* sub = it->GetAppModel()) models.push_back(sub);
  return models;
}

int IntValue(const CAnyAttribute& value) {
  int32_t number = 0;
  value.Extract(number);
  return number;
}

CKorBinaryDataBlock* BinaryBlock(CDataBlkAccessor* accessor) {
  return accessor ? dynamic_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk()) : nullptr;
}

}  // namespace

// --- Block lists ---

void CKorRootDocument::AddSpecificDataBlocks(std::vector<TDataBlkId>& ids) {
  for (const char16_t* name : {u"PrfDataBlock", u"JpgDataBlock", u"IconsDataBlock"}) ids.emplace_back(1, name);
}

// --- New and Load ---

CKorAppModel* CKorRootDocument::New(const CKorRunTimeDocId& id, int level, CKorLoadLevelHandle& handle, bool flag) {
  const std::u16string type = id.GetType();
  const _DOCOPER operation =
      !flag && (type == u"Drafting" || type == u"NC") ? eDocOpCreateSkippingSubDocs : eDocOpCreateFromTemplate;
  std::u16string templatePath;
  CKorPdmClnt2ModelInt::Instance()->DobStringAttributeRetrieve(id, u"Kor_V_CREATED_FROM_TMPL", templatePath, kSystem);
  return Load(id, level, handle, templatePath.c_str(), operation);
}

CKorAppModel* CKorRootDocument::Load(const CKorRunTimeDocId& id, int level, CKorLoadLevelHandle& handle,
                                     const char16_t* sourceName, _DOCOPER operation) {
  if (!id.IsInternalDoc()) CKorPdmClnt2ModelInt::Instance()->UpdateConcurrencyStatus(id);
  std::vector<std::u16string> excluded;
  GetExcludedDataBlks(excluded, id, operation);
  CKorStorageImpl* storage = Storage();
  CKorStorageContext* context = GetReadContext(storage, id, excluded, sourceName ? sourceName : u"");
  if (!context) return nullptr;
  if (!storage->IsDocFileExists(context)) {
    ReleaseStorageContext(storage, context, {}, nullptr, false);
    return nullptr;
  }
  if (IsCreatingOperation(operation) && !storage->OnCreateLoad(context))
    LogError(u"no working copy of " + id.GetTitle(), __FILE__, __LINE__);

  CKorDTM* table = CKorDTM::Instance();
  CKorAppModel* model = nullptr;
  // Sub-models made here, so that a failed load leaves none of them behind.
  std::vector<std::pair<CKorRunTimeDocId, CKorAppModel*>> subModels;
  int error = 0;
  try {
    model = CreateModel(id, true, nullptr);
    if (model) {
      table->Insert(id, model);
      CKorDTM::SetActiveModel(model->GetBaseModel());
      const std::u16string type = id.GetType();
      if (type == u"Drafting" || type == u"NC" || IsCreatingOperation(operation))
        CKorDTM::SetMainModel(model->GetBaseModel());

      OnBeforeLoadDoc(model, operation);
      model->LoadDocStarted(operation);
      handle = CKorLoadLevelHandle(id, level);
      LoadDoc(context, std::u16string(), model, operation);
      handle.EnsureLoadLevel(-1);
      model->LoadDocCompleted();
      OnAfterLoadDoc(model, operation);

      std::unique_ptr<CKorDocument> sub(
          operation == eDocOpCreateSkippingSubDocs ? nullptr : CKorDocFactory::Instance()->CreateDocument(id, true));
      std::vector<std::u16string> names;
      if (sub) storage->ListSubDocuments(context, names);
      for (const std::u16string& name : names) {
        const CKorRunTimeDocId childId = CKorRunTimeDocId::GetChildRtiByPersistent(name, id);
        if (!childId.IsValid()) {
          LogError(win::Format(u"sub-document %s of %s has no document object", name.c_str(), id.GetTitle().c_str()),
                   __FILE__, __LINE__);
          continue;
        }
        CKorAppModel* subModel = sub->CreateModel(childId, true, nullptr);
        if (!subModel) continue;
        table->Insert(childId, subModel);
        subModels.emplace_back(childId, subModel);
        CKorAppRegister scope(CKorAppRegister::ECurrentDocument, subModel->GetBaseModel(),
                              CKorAppRegister::ECurrentModel);
        subModel->LoadDocStarted(operation);
        sub->OnBeforeLoadDoc(subModel, operation);
        sub->LoadDoc(context, name, subModel, operation);
        sub->OnAfterLoadDoc(subModel, operation);
        subModel->LoadDocCompleted();
      }
    }
  } catch (int status) {
    error = status;
  } catch (...) {
    error = kUnexpectedLoadError;
  }
  if (error == 0 && model && storage->WasConverted(context)) model->SetModelChange(CKorAppModel::eBlockDataChanged, true);
  excluded.clear();
  ReleaseStorageContext(storage, context, {}, nullptr, false);
  if (error == 0) return model;

  LogError(win::Format(u"loading %s failed with %d", id.GetTitle().c_str(), error), __FILE__, __LINE__);
  if (model) {
    // Out of the table first: the handle then holds nothing, and deleting the model gives back
    // the holds it keeps on sub-applications.
    table->Delete(id);
    handle = CKorLoadLevelHandle();
    CBaseAppModel* base = model->GetBaseModel();
    if (CKorDTM::GetActiveModel() == base) CKorDTM::SetActiveModel(nullptr);
    if (CKorDTM::GetMainModel() == base) CKorDTM::SetMainModel(nullptr);
    delete model;
  }
  for (auto& [childId, subModel] : subModels) {
    if (table->Lookup(childId) != subModel) continue;
    table->Delete(childId);
    delete subModel;
  }
  throw error;
}

// --- Verify and save ---

eSaveStatus_ CKorRootDocument::VerifySave(CKorAppModel* model, _DOCOPER operation) {
  if (!VerifySaveApp(model, operation)) return eSaveRefused;
  if (operation == eDocOpSaveWhole || operation == eDocOpSaveDefaultTemplate || IsAcisChanged(model)) {
    try {
      CKorAppRegister scope(CKorAppRegister::ECurrentDocument, model->GetBaseModel(), CKorAppRegister::ECurrentModel);
      if (CDataBlkAccessor* accessor = model->GetAccessorByName(kAcis))
        accessor->GetDataBlk()->FillWithModelData(this, accessor, operation);
    } catch (...) {
      return eSaveKernelNotPrepared;
    }
  }
  std::unique_ptr<CKorDocument> sub(CKorDocFactory::Instance()->CreateDocument(model->GetId(), true));
  if (!sub) return eSaveSuccess;
  std::map<std::u16string, CKorAppModel*> changed;
  for (CKorAppModel* subModel : SubModels(model)) {
    if (!IsAcisChanged(subModel)) continue;
    changed[CKorPdmClnt2ModelInt::Instance()->DobFindLink(model->GetId(), subModel->GetId()).GetGenName()] = subModel;
  }
  for (const auto& [name, subModel] : changed) {
    const eSaveStatus_ status = sub->VerifySave(subModel, operation);
    if (status != eSaveSuccess) return status;
  }
  return eSaveSuccess;
}

eSaveStatus_ CKorRootDocument::Save(CKorAppModel* model, const char16_t* saveAsName, _DOCOPER operation) {
  CDocTimeReport report(u"Save Root Document");
  const CKorRunTimeDocId id = model->GetId();
  CKorStorageImpl* storage = Storage();
  int status = eSaveSuccess;
  std::u16string name = saveAsName ? saveAsName : u"";
  CKorStorageContext* context = GetWriteContext(storage, id, name, status);
  if (!context) return static_cast<eSaveStatus_>(status);

  CStoredVersions versions;
  const std::vector<CKorAppModel*> subModels = SubModels(model);
  for (CKorAppModel* noted : subModels) {
    std::vector<CDataBlkAccessor*> accessors;
    noted->EnumDataAccessors(accessors, false, nullptr);
    versions.Note(accessors);
  }
  {
    std::vector<CDataBlkAccessor*> accessors;
    model->EnumDataAccessors(accessors, false, nullptr);
    versions.Note(accessors);
  }

  bool checked = true;
  if (!(operation == eDocOpCheckpoint && !model->IsModelChangedByMask(CKorAppModel::eAutoSaveChanged))) {
    try {
      CKorDTM::SetActiveModel(model->GetBaseModel());
      OnBeforeSaveDoc(model, operation);
      SaveDoc(context, std::u16string(), model, operation);
      OnAfterSaveDoc(model, operation);

      if (std::unique_ptr<CKorDocument> sub{CKorDocFactory::Instance()->CreateDocument(id, true)}) {
        std::vector<std::u16string> stored;
        storage->ListSubDocuments(context, stored);
        for (CKorAppModel* subModel : subModels) {
          const std::u16string link = CKorPdmClnt2ModelInt::Instance()->DobFindLink(id, subModel->GetId()).GetGenName();
          const auto found = std::find(stored.begin(), stored.end(), link);
          if (found == stored.end())
            storage->AddSubDocument(context, link);
          else
            stored.erase(found);
          try {
            CKorAppRegister scope(CKorAppRegister::ECurrentDocument, subModel->GetBaseModel(),
                                  CKorAppRegister::ECurrentModel);
            sub->OnBeforeSaveDoc(subModel, operation);
            sub->SaveDoc(context, link, subModel, operation);
            sub->OnAfterSaveDoc(subModel, operation);
          } catch (eSaveStatus_ failed) {
            status = failed;
          }
        }
        sub.reset();
        EraseSubdocsFromStorage(storage, context, stored);
      }
      CKorPdmServer::StInstance()->CleanInternalStorage(id.GetRti(), storage->GetStorageRef(context));
    } catch (eSaveStatus_ failed) {
      status = failed;
    } catch (...) {
      status = eSaveRefused;
    }
    checked = CheckExtGeom(storage, context, model);
    if (!checked) status = eSaveRefused;
    if (status != eSaveSuccess) CKorPdmClnt2ModelInt::Instance()->RestrictSave(id);
  }

  bool committed = false;
  {
    CDocTimeReport flush(u"Flush File2Disk");
    std::vector<std::u16string> names;
    if (operation == eDocOpSaveWhole || operation == eDocOpSaveDefaultTemplate)
      GetExcludedDataBlks(names, id, operation);
    committed = ReleaseStorageContext(storage, context, names,
                                      status == eSaveSuccess ? name.c_str() : CKorStorageImpl::FailedSave,
                                      model->IsTempDocument());
  }
  if (status == eSaveSuccess && !committed) {
    // The blocks are written but the document file is not: that is no saved document.
    LogError(u"cannot write the document " + name, __FILE__, __LINE__);
    status = eSaveIOError;
    CKorPdmClnt2ModelInt::Instance()->RestrictSave(id);
  }
  if (status == eSaveSuccess) {
    DiscardRemovedDataBlks(model);
    for (CKorAppModel* subModel : subModels) DiscardRemovedDataBlks(subModel);
  } else {
    versions.Restore();
  }
  return static_cast<eSaveStatus_>(status);
}

bool CKorRootDocument::CheckExtGeom(CKorStorageImpl* storage, CKorStorageContext* context, CKorAppModel* model) {
  static const bool active = CKorCommandLineParser::GetInstance().GetParamExists(u"CheckExtGeomDataBlock");
  if (!active || model->GetId().IsInternalDoc()) return true;
  const std::u16string type = model->GetAppType();
  if (type != u"Assembly" && type != u"Modeler") return true;
  std::vector<TDataBlkId> ids;
  storage->ListBlockIds(context, std::u16string(), ids);
  const auto found = std::find_if(ids.begin(), ids.end(), [](const TDataBlkId& id) { return id.m_ownId == u"ExtGeomDataBlock"; });
  bool present = false;
  if (found != ids.end()) {
    std::u16string stream;
    std::vector<std::u16string> streams;
    present = storage->ReadBlock(context, std::u16string(), *found, stream) && storage->ListStreams(context, streams) &&
              std::find(streams.begin(), streams.end(), stream) != streams.end();
  }
  if (!present)
    MessageBoxW(nullptr, u"Falling Connects Problem. Immidiately call DM team (Tamsin) or Brovane (Osvald)", nullptr,
                MB_OK);
  return present;
}

void CKorRootDocument::EraseSubdocsFromStorage(CKorStorageImpl* storage, CKorStorageContext* context,
                                               const std::vector<std::u16string>& names) {
  std::vector<std::u16string> streams;
  storage->ListStreams(context, streams);
  std::vector<std::u16string> erased;
  for (const std::u16string& name : names) {
    storage->EraseSubDocument(context, name);
    for (const std::u16string& stream : streams) {
      const size_t dot = stream.rfind(u'.');
      if (dot != std::u16string::npos && stream.compare(dot + 1, std::u16string::npos, name) == 0)
        erased.push_back(stream);
    }
  }
  storage->RemoveStreams(context, erased);
}

void CKorRootDocument::LockConcrncyCtrledDoc(const CKorRunTimeDocId& id) {
  CKorPdmServer* server = CKorPdmServer::StInstance();
  if (server->CC_IsControlled(id.GetRti()) && server->CC_GetObjOwner(id.GetRti()) == server->GetCurrentUser())
    server->AC_LockDocument(id.GetRti());
}

int CKorRootDocument::GetModelersQuantity(CKorAppModel* model) {
  const CKorRunTimeDocId id = model->GetId();
  const std::u16string type = id.GetType();
  if (type != u"NC" && type != u"Drafting") return 0;
  std::vector<CKorRunTimeDocId> linked;
  CKorPdmClnt2ModelInt::Instance()->DobLinkRetrieve(linked, id, {}, true);
  CKorPdmServer* server = CKorPdmServer::StInstance();
  std::set<std::u16string> names;
  for (const CKorRunTimeDocId& document : linked) {
    if (!server->IsSubDocument(document.GetRti())) continue;
    std::vector<std::u16string> links;
    server->DobLinkRetrieve(document.GetRti(), {}, true, links);
    names.insert(links.begin(), links.end());
  }
  return static_cast<int>(names.size());
}

// --- Preferences and preview ---

bool CKorRootDocument::Fill_PrfDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!block) return false;
  std::unique_ptr<CDataStream> stream(block->DetachDataStream());
  CKorPrefManager* manager = CKorPrefManager::GetPreferenceManager();
  if (!manager) return true;
  const std::u16string defaultFile = CKorDTM::Instance()->GetDataFile(u"VorlanexV.prf");
  std::u16string categories;
  BuildPrefCategories(categories);
  const auto* preferences = dynamic_cast<const CPrfDataBlock*>(block);
  int id = -1;
  if (preferences && preferences->IsDefaultTemplate()) {
    SetDocksDefaultPref();
    id = manager->Load(defaultFile.c_str(), categories.c_str());
  } else if (stream) {
    // The stream is handed over as an object; its address never travels as text.
    id = manager->Load(stream.get(), defaultFile.c_str(), categories.c_str());
  }
  if (id == -1) id = manager->Load(defaultFile.c_str(), categories.c_str());
  accessor->GetAppModel()->SetAppPrefId(id);
  return true;
}

bool CKorRootDocument::IsChanged_PrfDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = accessor->GetAppModel();
  return model && model->IsModelChangedByMask(CKorAppModel::ePreferencesChanged);
}

void CKorRootDocument::Format_PrfDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!block) return;
  block->PutFileRef(u".prf");
  CKorPrefManager* manager = CKorPrefManager::GetPreferenceManager();
  if (!manager) return;
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  manager->Save(accessor->GetAppModel()->GetAppPrefId(), stream.get());
  block->AttachDataStream(stream.release());
}

bool CKorRootDocument::Clean_PrfDataBlock(CDataBlkAccessor* accessor) {
  if (CKorAppModel* model = accessor->GetAppModel()) model->ReleasePreferences();
  return true;
}

bool CKorRootDocument::SetDocksDefaultPref() {
  CKorPrefManager* manager = CKorPrefManager::GetPreferenceManager();
  if (!manager) return true;
  const std::u16string file = manager->GetFile(0);
  const int id = manager->Load(file.c_str(), u"");
  if (id == -1) return true;
  static const std::pair<const char16_t*, const char16_t*> docks[] = {
      {u"Part", u"dock_parting"},
      {u"Electrode", u"dock_electrode"},
      {u"ZevuRori", u"dock_mold_design"},
      {u"ZevuRori", u"dock_progressive_mold"},
      {u"Die", u"dock_die_tools"},
  };
  bool changed = false;
  for (const auto& [group, key] : docks) {
    CKorPreference* preference = manager->GetPreference(id, group, key);
    int value = 0;
    if (preference && preference->GetValue(&value, -1) && value != 0) {
      preference->SetValue(0, -1);
      changed = true;
    }
  }
  if (changed) manager->Save(id, file.c_str());
  manager->DeleteDoc(id);
  return true;
}

void CKorRootDocument::FormatPreview(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!block) return;
  block->PutFileRef(u".jpg");
  CKorAppModel* model = accessor->GetAppModel();
  if (!model || !CKorPdmClnt2ModelInt::Instance()->CheckPreview(model)) return;
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  auto* fileStream = dynamic_cast<IDataFileStream*>(stream.get());
  if (!fileStream) return;
  model->MakePicture(fileStream->GetFile(), false, 1.0, static_cast<EDsImageFormat>(0));
  block->AttachDataStream(stream.release());
}

// --- Sub-documents ---

eSaveStatus_ CKorSubDocument::VerifySave(CKorAppModel* model, _DOCOPER operation) {
  try {
    CKorAppRegister scope(CKorAppRegister::ECurrentDocument, model->GetBaseModel(), CKorAppRegister::ECurrentModel);
    if (CDataBlkAccessor* accessor = model->GetAccessorByName(kAcis))
      accessor->GetDataBlk()->FillWithModelData(this, accessor, operation);
  } catch (...) {
    return eSaveKernelNotPrepared;
  }
  return eSaveSuccess;
}

int CKorSubDocument::GetModelersQuantity(CKorAppModel* model) {
  const CKorRunTimeDocId id = model->GetId();
  CKorPdmClnt2ModelInt* layer = CKorPdmClnt2ModelInt::Instance();
  std::vector<std::u16string> links;
  CKorPdmServer::StInstance()->DobLinkRetrieve(id.GetRti(), {}, true, links);
  int count = 0;
  for (const std::u16string& link : links) {
    CKorAttrList attributes = {{u"QUANTITY_ATTR", CAnyAttribute()}};
    layer->LinkAttributeRetrieve(id, link, attributes, kSystem);
    if (attributes.size() == 1) count += IntValue(attributes[0].second);
  }
  int views = 0;
  layer->DobIntAttributeRetrieve(id, u"DepViewCount", views, kSystem);
  return count + views;
}

CKorAppModel* CKorSubDocument::NewDoc(const CKorRunTimeDocId& id) {
  CKorAppModel* model = CreateModel(id, false, nullptr);
  if (!model) return nullptr;
  CKorDTM::Instance()->Insert(id, model);
  CKorDTM::SetActiveModel(model->GetBaseModel());
  const std::u16string subId = CKorPersistentDocId::GetServerPersistentId(id, model->SubAppParent()->GetId()).GetGenName();
  std::vector<TDataBlkId> ids;
  EnumMandatoryDataBlocks(ids);
  std::vector<CKorDocDataBlock*> blocks;
  BuildDataBlockList(ids, subId, blocks);
  std::sort(blocks.begin(), blocks.end(), LessDataBlk);
  model->FillDataBlkRefTable(blocks, {});
  return model;
}

bool CKorSubDocument::Fill_AcisSubDataBlk(CKorAppModel* model, _DOCOPER operation) {
  CKorAppModel* container = model->SubAppParent();
  CDataBlkAccessor* accessor = container ? container->GetAccessorByName(kAcis) : nullptr;
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!block) return true;
  CAccessCertificate ticket;
  accessor->GetAccess(ticket, INFINITE, eAccessRead, eShareShared);
  // The sub-document's data follow the container's (and the sub-documents' read before) in the
  // same stream.
  auto* kernelBlock = dynamic_cast<CAcisDataBlock*>(block);
  CDataStream* stream = kernelBlock ? kernelBlock->AccessSubDocStream() : block->AccessDataStream();
  try {
    LoadAcisFromFile(model, stream, GetModelersQuantity(model), operation);
  } catch (int) {
    throw;
  } catch (...) {
    throw kSubKernelLoadError;
  }
  block->ReleaseBlockDataIfDumped();
  return true;
}
