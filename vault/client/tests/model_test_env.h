#pragma once
// Shared pieces of the application-model and table tests: documents of the server layer in a
// private folder world, a block kind whose model side is recorded per block name, a document
// description registered for the test types, and a way into the model's private table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/notify/global_notifier.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/data_block.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/document.h"
#include "vault/client/client_layer/pdm_clnt_layer.h"
#include "vault/client/tests/app_model_stub.h"
#include "vault/client/tests/blocks_test_env.h"
#include "vault/server/pdm_server.h"

// The model's private table, for the tests.
class CKorAppModelTestAccess {
 public:
  static CKorAppModel::CCpyOnWriteAccessor* Accessor(const CKorAppModel& model, int32_t handle) {
    return model.GetDataAccessor(handle);
  }
  static const std::vector<CKorAppModel::TDataBlockEntry>& Table(const CKorAppModel& model) {
    return model.m_dataBlocks;
  }
  static void ValidateData(CKorAppModel& model, const std::vector<std::u16string>& names,
                           std::vector<CAccessCertificate>& tickets) {
    model.ValidateData(names, tickets);
  }
  static void Fill(CKorAppModel& model, const std::vector<CKorDocDataBlock*>& blocks,
                   const std::vector<SDataBlkRef>& refs) {
    model.FillDataBlkRefTable(blocks, refs);
  }
  static std::vector<SDataBlkRef> References(const CKorAppModel& model) {
    std::vector<SDataBlkRef> refs;
    model.GetDataRefernceList(refs);
    return refs;
  }
  static void Report(CKorAppModel& model, CKorAppModel::eModelChange change, bool advance) {
    model.Prv_SetModelChange(change, advance);
  }
  static int Mask(const CKorAppModel& model) { return model.GetChangeMask(); }
  static void SetMask(CKorAppModel& model, int mask) { model.SetChangeMask(mask); }
  static void ClearChanges(CKorAppModel& model) { model.Prv_ClearModelChange(); }
  static void ClearAutoSave(CKorAppModel& model) { model.Prv_ClearAutoSaveModelChange(); }
  static std::u16string LastParamFile(const CKorAppModel& model, const std::u16string& name) {
    return model.Prv_ObtainLastParamFileName(name);
  }
};

namespace modeltest {

// What the model side of one block name saw.
struct Side {
  int extracts = 0;
  int releases = 0;
  int throwOnExtract = 0;  // nonzero: Extract throws this int
  bool throwText = false;  // Extract throws a non-integer
};
inline std::map<std::u16string, Side>& Sides() {
  static std::map<std::u16string, Side> sides;
  return sides;
}
inline int& DeletedBlocks() {
  static int count = 0;
  return count;
}

// A block registered as "LazyTestBlock" whose body is one number; its model operations are
// recorded under the block's own id.
class LazyBlock : public CKorDocDataBlock {
 public:
  LazyBlock(const std::u16string& subId, const std::u16string& ownId)
      : CKorDocDataBlock(subId, ownId, u"LazyTestBlock") {}
  ~LazyBlock() override { ++DeletedBlocks(); }

  void Load(CKorStorageContext*) override {}
  void Store(CKorStorageContext*) override {}
  void CleanInternalData() override { body = 0; }
  bool Extract(CKorDocument*, CDataBlkAccessor*, _DOCOPER) override {
    Side& side = Sides()[OwnId()];
    ++side.extracts;
    if (side.throwOnExtract) throw side.throwOnExtract;
    if (side.throwText) throw std::runtime_error("broken");
    return true;
  }
  void Inflate(CKorDocument*, CDataBlkAccessor*, _DOCOPER) override {}
  bool ReleaseData(CKorDocument*, CDataBlkAccessor*) override {
    ++Sides()[OwnId()].releases;
    return true;
  }
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return false; }
  void AdjustDbNumber() override {}
  void CopyInternalState(CKorDocDataBlock* target) override {
    CKorDocDataBlock::CopyInternalState(target);
    static_cast<LazyBlock*>(target)->body = body;
  }

  // The storage hands the block newer data than the model has.
  void Arrive(ULONG version, int value) {
    SetBlockDataVersion(version);
    body = value;
  }

  int body = 0;
};

inline CKorDocDataBlock* BuildLazyBlock(const std::u16string& subId, const std::u16string& ownId) {
  return new LazyBlock(subId, ownId);
}

// The description of the test types; it moves nothing itself.
class TestDocument : public CKorDocument {
 public:
  CKorDocument* Create() override { return new TestDocument; }
  bool Fill_PrfDataBlock(CDataBlkAccessor* accessor, _DOCOPER) override {
    ++prfFills;
    if (accessor && accessor->GetAppModel()) accessor->GetAppModel()->SetAppPrefId(prefIdToSet);
    return true;
  }
  static inline int prfFills = 0;
  static inline int prefIdToSet = 7;
};

// A model that records what the table tells it and may refuse unbinding.
class RecordingModel : public CKorStubBaseModel {
 public:
  explicit RecordingModel(const CKorRunTimeDocId& id, int prefId = -1) : CKorStubBaseModel(id, prefId) {}
  using CKorAppModel::GetData;

  bool DataBlockIsUnbinding(int32_t handle, std::u16string& type, CAccessCertificate& ticket) override {
    unbindingTypes.push_back(type);
    return CKorStubBaseModel::DataBlockIsUnbinding(handle, type, ticket) && !vetoUnbind;
  }
  void DataBlockIsCreated(int32_t handle, void* data) override { created.emplace_back(handle, data); }
  void OnLoadLevelChanged(int level, eLoadLevelAction action) override { levelChanges.emplace_back(level, action); }

  bool vetoUnbind = false;
  std::vector<std::u16string> unbindingTypes;
  std::vector<std::pair<int32_t, void*>> created;
  std::vector<std::pair<int, int>> levelChanges;
};

// Receives the global notifications of one kind.
class GlobalListener : public CKorNotifyFunctionality {
 public:
  explicit GlobalListener(int32_t kind) : m_kind(static_cast<KorObjectNotifivation>(kind)) {
    CKorGlobalNotifier::instance()->Register(m_kind, this);
  }
  ~GlobalListener() override { CKorGlobalNotifier::instance()->UnRegister(m_kind, this); }
  void OnNotify(CKorNotification* notification, CKorNotifyFunctionality*) override {
    if (auto* info = dynamic_cast<CKorGlobalNotifier::NotifyInfo*>(notification)) objects.push_back(info->mData);
  }
  std::vector<void*> objects;

 private:
  KorObjectNotifivation m_kind;
};

// Each test in its own folder world, with documents of the server layer and the test
// description registered for the types "Test" and (for sub-documents) "TestSub".
class ModelEnv : public blocktest::BlockEnv {
 protected:
  void SetUp() override {
    BlockEnv::SetUp();
    static const CDataBlock_Register registered(u"LazyTestBlock", &BuildLazyBlock);
    static TestDocument prototype;
    CKorDocFactory::Instance()->RegisterDocument(u"Test", &prototype);
    CKorDocFactory::Instance()->RegisterDocument(u"TestSub", &prototype);
    CKorDocFactory::Instance()->RelateDocuments(u"Test", u"TestSub");
    CKorPdmClntLayer::Instance();
    server = CKorPdmServer::StInstance();
  }

  CKorRunTimeDocId NewDoc(const std::u16string& type = u"Test", const std::u16string& name = u"") {
    return server->DobCreate(type, UNITS_MM, name, DocPath(""), eCreateNotConflicting, false, u"");
  }
  static LazyBlock* Block(const CKorAppModel& model, int32_t handle) {
    CKorAppModel::CCpyOnWriteAccessor* accessor = CKorAppModelTestAccess::Accessor(model, handle);
    return accessor ? static_cast<LazyBlock*>(accessor->GetDataBlk()) : nullptr;
  }
  static int32_t Bind(CKorAppModel& model, const std::u16string& name, void* data = nullptr) {
    CAccessCertificate ticket;
    return model.BindDataBlock(u"LazyTestBlock", data, ticket, name);
  }
  // The text of this test's log file.
  std::string LogText() const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "data"))
      if (entry.path().extension() == ".Log") {
        std::ifstream in(entry.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    return text;
  }

  CKorPdmServer* server = nullptr;
};

}  // namespace modeltest
