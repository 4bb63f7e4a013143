#pragma once
// Shared pieces of the document load, save and load-level tests: a document type "DlRoot" with
// sub-documents of the related type "DlSub" registered with the document factory, models whose
// block data are plain bytes and lines, block kinds that move them, a stream that fails when it is
// stored, and documents of the server layer in a private folder world.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/streams/memory_stream.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/binary_data_block.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/text_data_block.h"
#include "vault/client/client_layer/pdm_clnt_layer.h"
#include "vault/client/documents/root_document.h"
#include "vault/client/model/dtm.h"
#include "vault/client/model/load_level.h"
#include "vault/client/tests/app_model_stub.h"
#include "vault/client/tests/blocks_test_env.h"
#include "vault/server/dm_object.h"
#include "vault/server/pdm_server.h"

namespace dltest {

// What happened to models that may already be gone.
struct Record {
  int deletedModels = 0;
  std::vector<std::pair<int, int>> levelChanges;  // (level, action)
  std::map<std::u16string, int> extracts;         // by block own id
  std::set<std::u16string> refuse;                // own ids whose extraction throws 555
};
inline Record& Recorded() {
  static Record record;
  return record;
}

class DlModel : public CKorStubBaseModel {
 public:
  explicit DlModel(const CKorRunTimeDocId& id, CKorAppModel* container = nullptr) : CKorStubBaseModel(id, -1) {
    parent = container;
    units = UNITS_MM;
    appType = u"DlRoot";
  }
  ~DlModel() override { ++Recorded().deletedModels; }

  // A sub-document's model is held by its container once it is loaded.
  void OnAfterLoadDoc(_DOCOPER) override {
    if (parent) parent->SubAppAdd(CKorLoadLevelHandle(this, 58));
  }
  void OnLoadLevelChanged(int level, eLoadLevelAction action) override {
    Recorded().levelChanges.emplace_back(level, action);
  }

  // Model side of the test blocks, by own id.
  std::map<std::u16string, std::string> bytes;
  std::map<std::u16string, std::vector<std::u16string>> lines;
  // Blocks whose body stream fails when it is stored.
  std::set<std::u16string> failing;
  // Blocks whose data the model refuses (their extraction throws 555).
  std::set<std::u16string> refuse;
};

inline DlModel* ModelOf(CDataBlkAccessor* accessor) { return dynamic_cast<DlModel*>(accessor->GetAppModel()); }

// A body stream that cannot be stored.
class FailingStream : public CDataMemStream {
 public:
  void Serialize(CDataStream* other, bool store) override {
    if (store) throw eSaveIOError;
    CDataMemStream::Serialize(other, store);
  }
};

// Binary kinds "DlBinBlock" and "DlLazyBlock": the body is the model's bytes of the own id.
class DlBinBlock : public CKorBinaryDataBlock {
 public:
  DlBinBlock(const std::u16string& subId, const std::u16string& ownId, const std::u16string& kind)
      : CKorBinaryDataBlock(subId, ownId, kind) {}

  CDataStream* BuildRtStream() override { return CreateDataStream(eMemStream); }
  bool Extract(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER) override {
    ++Recorded().extracts[OwnId()];
    if (Recorded().refuse.count(OwnId()) || (ModelOf(accessor) && ModelOf(accessor)->refuse.count(OwnId())))
      throw 555;
    std::string data;
    if (CDataStream* stream = AccessDataStream()) {
      data.resize(stream->GetLength());
      if (!data.empty()) stream->Read(data.data(), static_cast<UINT>(data.size()));
    }
    if (DlModel* model = ModelOf(accessor)) model->bytes[OwnId()] = data;
    return true;
  }
  void Inflate(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER) override {
    DlModel* model = ModelOf(accessor);
    if (!model) return;
    CDataStream* stream = model->failing.count(OwnId()) ? new FailingStream : BuildRtStream();
    const std::string& data = model->bytes[OwnId()];
    if (!data.empty()) stream->Write(data.data(), static_cast<UINT>(data.size()));
    PutFileRef(OwnId());
    AttachDataStream(stream);
  }
  bool ReleaseData(CKorDocument*, CDataBlkAccessor* accessor) override {
    if (DlModel* model = ModelOf(accessor)) model->bytes.erase(OwnId());
    return true;
  }
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return false; }

  static CKorDocDataBlock* BuildBin(const std::u16string& subId, const std::u16string& ownId) {
    return Init(new DlBinBlock(subId, ownId, u"DlBinBlock"));
  }
  static CKorDocDataBlock* BuildLazy(const std::u16string& subId, const std::u16string& ownId) {
    return Init(new DlBinBlock(subId, ownId, u"DlLazyBlock"));
  }

 private:
  static CKorDocDataBlock* Init(DlBinBlock* block) {
    block->InitDumpName();
    return block;
  }
};

// Text kind "DlTextBlock": the lines are the model's lines of the own id.
class DlTextBlock : public CKorTextDataBlock {
 public:
  DlTextBlock(const std::u16string& subId, const std::u16string& ownId)
      : CKorTextDataBlock(subId, ownId, u"DlTextBlock") {}

  bool Extract(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER) override {
    ++Recorded().extracts[OwnId()];
    if (Recorded().refuse.count(OwnId()) || (ModelOf(accessor) && ModelOf(accessor)->refuse.count(OwnId())))
      throw 555;
    if (DlModel* model = ModelOf(accessor)) model->lines[OwnId()] = GetLines();
    return true;
  }
  void Inflate(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER) override {
    if (DlModel* model = ModelOf(accessor))
      for (const auto& line : model->lines[OwnId()]) PutString(line);
  }
  bool ReleaseData(CKorDocument*, CDataBlkAccessor* accessor) override {
    if (DlModel* model = ModelOf(accessor)) model->lines.erase(OwnId());
    return true;
  }
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return false; }

  static CKorDocDataBlock* Build(const std::u16string& subId, const std::u16string& ownId) {
    return new DlTextBlock(subId, ownId);
  }
};

// Lazy kinds of the test documents: the base list and "DlLazyBlock".
inline void AddTestLazyKinds(std::vector<std::u16string>& kinds) { kinds.push_back(u"DlLazyBlock"); }

class DlRootDocument : public CKorRootDocument {
 public:
  CKorDocument* Create() override { return new DlRootDocument; }
  CKorAppModel* CreateModel(const CKorRunTimeDocId& id, bool, void*) override { return new DlModel(id); }
  // The kernel block holds the model's bytes of "AcisDataBlock".
  bool FillAcis(CDataBlkAccessor* accessor, _DOCOPER) override {
    ++Recorded().extracts[u"AcisDataBlock"];
    std::string data;
    if (CDataStream* stream = static_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk())->AccessDataStream()) {
      data.resize(stream->GetLength());
      if (!data.empty()) stream->Read(data.data(), static_cast<UINT>(data.size()));
    }
    ModelOf(accessor)->bytes[u"AcisDataBlock"] = data;
    return true;
  }
  void FormatAcis(CDataBlkAccessor* accessor, _DOCOPER) override {
    auto* block = static_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk());
    CDataStream* stream = block->BuildRtStream();
    const std::string& data = ModelOf(accessor)->bytes[u"AcisDataBlock"];
    if (!data.empty()) stream->Write(data.data(), static_cast<UINT>(data.size()));
    block->PutFileRef(u".sab");
    block->AttachDataStream(stream);
  }
  void AddLazyLoadedDataBlks(std::vector<std::u16string>& kinds) override {
    CKorRootDocument::AddLazyLoadedDataBlks(kinds);
    AddTestLazyKinds(kinds);
  }
};

class DlSubDocument : public CKorSubDocument {
 public:
  CKorDocument* Create() override { return new DlSubDocument; }
  // The container is the sub-document's parent in the server layer.
  CKorAppModel* CreateModel(const CKorRunTimeDocId& id, bool, void*) override {
    CDmObjectPtr object = CKorPdmServer::StInstance()->GetDmObj(id.GetRti());
    const int parent = object && object->mParent ? object->mParent->mRti : -1;
    return new DlModel(id, CKorDTM::Instance()->Lookup(parent));
  }
  void AddLazyLoadedDataBlks(std::vector<std::u16string>& kinds) override {
    CKorSubDocument::AddLazyLoadedDataBlks(kinds);
    AddTestLazyKinds(kinds);
  }
  // Sub-documents of the tests leave their "Private" block out of saves that write everything.
  void AddExcludedDataBlks(std::vector<std::pair<std::u16string, _DOCOPER>>& blocks) override {
    CKorSubDocument::AddExcludedDataBlks(blocks);
    blocks.emplace_back(u"Private", eDocOpSaveWhole);
  }
};

inline std::string FileBytes(const std::u16string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of every log file below the folder.
inline std::string LogText(const std::filesystem::path& dataDir) {
  std::string text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir))
    if (entry.path().extension() == ".Log") {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream all;
      all << in.rdbuf();
      text += all.str();
    }
  return text;
}

inline CKorStorageImpl* Storage() { return CKorPdmClntLayer::Instance()->GetStorageImpl(); }

class DocEnv : public blocktest::BlockEnv {
 protected:
  void SetUp() override {
    BlockEnv::SetUp();
    [[maybe_unused]] static const CDataBlock_Register registered[] = {
        {u"DlBinBlock", &DlBinBlock::BuildBin},
        {u"DlLazyBlock", &DlBinBlock::BuildLazy},
        {u"DlTextBlock", &DlTextBlock::Build},
    };
    static DlRootDocument root;
    static DlSubDocument sub;
    CKorDocFactory* factory = CKorDocFactory::Instance();
    factory->RegisterDocument(u"DlRoot", &root);
    factory->RegisterDocument(u"Drafting", &root);
    factory->RegisterDocument(u"Assembly", &root);
    factory->RegisterDocument(u"DlSub", &sub);
    factory->RelateDocuments(u"DlRoot", u"DlSub");
    factory->RelateDocuments(u"Drafting", u"DlSub");
    CKorPdmClntLayer::Instance();
    server = CKorPdmServer::StInstance();
    Recorded() = Record();
  }

  // A new document of the server layer in the test's documents folder.
  CKorRunTimeDocId NewDocument(const std::u16string& name, const std::u16string& templatePath = {},
                               const std::u16string& type = u"DlRoot") {
    return server->DobCreate(type, UNITS_MM, name, DocPath(""), eCreateNotConflicting, false, templatePath);
  }

  // A template document holding the text block "Notes" with one line.
  std::u16string MakeTemplate(const char* name) {
    const std::u16string path = DocPath(name);
    CKorStorageContext* context = Storage()->OpenContext(CKorStorageImpl::eModeWrite, path.c_str(), nullptr);
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(Storage()->WriteBlock(context, u"", TDataBlkId(0, u"Notes", u"DlTextBlock"), u"from template\r\n"));
    EXPECT_TRUE(Storage()->CommitContext(context, {}, false, false, nullptr));
    Storage()->ReleaseContext(context);
    return path;
  }

  static std::unique_ptr<CKorRootDocument> RootDescription(const CKorRunTimeDocId& id) {
    return std::unique_ptr<CKorRootDocument>(
        dynamic_cast<CKorRootDocument*>(CKorDocFactory::Instance()->CreateDocument(id, false)));
  }
  static std::unique_ptr<CKorSubDocument> SubDescription(const CKorRunTimeDocId& id) {
    return std::unique_ptr<CKorSubDocument>(
        dynamic_cast<CKorSubDocument*>(CKorDocFactory::Instance()->CreateDocument(id, true)));
  }

  // A sub-document object of the server layer linked into the container under name.
  CKorRunTimeDocId NewSubDocumentObject(const CKorRunTimeDocId& container, const std::u16string& name) {
    CDmObjectPtr parent = server->GetDmObj(container.GetRti());
    CDmObjectPtr sub(new CDmObject(parent, name));
    EXPECT_EQ(parent->Attach(sub.get(), name), name);
    held.push_back(sub);
    return sub->mRti;
  }

  // A new sub-document: its model made by the sub description and held by the container's model.
  DlModel* NewSubDocument(CKorAppModel* container, const std::u16string& name) {
    const CKorRunTimeDocId id = NewSubDocumentObject(container->GetId(), name);
    auto* model = dynamic_cast<DlModel*>(SubDescription(container->GetId())->NewDoc(id));
    container->SubAppAdd(CKorLoadLevelHandle(model, 58));
    return model;
  }

  // The model's bytes of a block after asking for its data.
  static std::string Access(DlModel* model, const std::u16string& name) {
    CAccessCertificate ticket;
    model->EnsureDataInModel(name, ticket);
    const auto it = model->bytes.find(name);
    return it == model->bytes.end() ? "<none>" : it->second;
  }

  // Binds a block and gives the model data for it, newer than the block's.
  template <class Data>
  static int32_t BindWith(DlModel* model, const std::u16string& kind, const std::u16string& name, Data data) {
    int32_t handle = -1;
    {
      CAccessCertificate ticket;
      handle = model->BindDataBlock(kind, nullptr, ticket, name);
    }
    Give(model, name, data);
    return handle;
  }
  static void Give(DlModel* model, const std::u16string& name, const std::string& data) {
    model->bytes[name] = data;
    model->SetModelDataChanged(model->GetHandleToData(name.c_str()));
  }
  static void Give(DlModel* model, const std::u16string& name, const std::vector<std::u16string>& data) {
    model->lines[name] = data;
    model->SetModelDataChanged(model->GetHandleToData(name.c_str()));
  }

  CKorPdmServer* server = nullptr;
  std::vector<CDmObjectPtr> held;
};

}  // namespace dltest
