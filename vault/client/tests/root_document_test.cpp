// Top-level and sub-documents: creating from a template per operation, checkpoints, sub-documents
// that disappear, a failed load, the working file a save needs, save verification, preferences.

#include <gtest/gtest.h>

#include "suitelibs/settingsbase/pref_manager.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/tests/doc_test_env.h"
#include "vault/client/tests/model_test_env.h"

namespace {

using namespace dltest;

using Names = std::vector<std::u16string>;

class RootDocument : public DocEnv {
 protected:
  DlModel* Created(const std::u16string& name, CKorLoadLevelHandle& handle, const std::u16string& from = {}) {
    const CKorRunTimeDocId id = NewDocument(name, from.empty() ? MakeTemplate("base.nbr") : from);
    return dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
  }
  static CKorRunTimeDocId SubId(DlModel* model, const std::u16string& name) {
    return CKorPdmServer::StInstance()->DobGetRelation(model->GetId().GetRti(), name);
  }
  // The body text of a block in a stored document.
  static std::u16string StoredBody(const std::u16string& path, const std::u16string& subId, const TDataBlkId& id) {
    CKorStorageContext* context = Storage()->OpenContext(CKorStorageImpl::eModeRead, path.c_str(), nullptr);
    std::u16string body;
    if (context) Storage()->ReadBlock(context, subId, id, body);
    Storage()->ReleaseContext(context);
    return body;
  }
};

TEST_F(RootDocument, NewCopiesTheTemplateWithoutWhatItsOperationLeavesOut) {
  std::u16string templatePath;
  {
    CKorLoadLevelHandle handle;
    DlModel* model = Created(u"rich", handle);
    ASSERT_NE(model, nullptr);
    Give(model, u"AcisDataBlock", std::string("kernel"));
    BindWith(NewSubDocument(model, u"S1"), u"DlBinBlock", u"SubShape", std::string("sub"));
    ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
    templatePath = model->GetId().GetUniqueName();
  }
  ASSERT_EQ(StoredBody(templatePath, u"", TDataBlkId(1, u"AcisDataBlock")), u".sab");
  const struct {
    const char16_t* type;
    bool flag;
    bool read;  // operation 3; operation 2 leaves out the kernel block and the sub-documents
  } cases[] = {{u"DlRoot", false, true}, {u"Drafting", false, false}, {u"Drafting", true, true}};
  int n = 0;
  for (const auto& c : cases) {
    const CKorRunTimeDocId id = NewDocument(win::Format(u"new%d", n++), templatePath, c.type);
    const CKorRunTimeDocId subId = NewSubDocumentObject(id, u"S1");
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, c.flag));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->bytes[u"AcisDataBlock"], c.read ? "kernel" : "") << win::ToUtf8(c.type) << c.flag;
    auto* sub = dynamic_cast<DlModel*>(model->GetAppModelByRti(subId));
    EXPECT_EQ(sub != nullptr, c.read);
    if (sub) {
      EXPECT_EQ(sub->bytes[u"SubShape"], "sub");
    }
    // The template itself is never written.
    EXPECT_NE(id.GetWorkingFilePath(), templatePath);
  }
}

TEST_F(RootDocument, ACheckpointWritesBlocksOnlyAfterAChange) {
  for (const bool changed : {false, true}) {
    CKorLoadLevelHandle handle;
    DlModel* model = Created(changed ? u"changed" : u"unchanged", handle);
    ASSERT_NE(model, nullptr);
    Give(model, u"Notes", Names{u"saved"});
    ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
    Give(model, u"Notes", Names{u"since"});
    if (!changed) CKorAppModelTestAccess::ClearAutoSave(*model);
    const std::u16string checkpoint = DocPath(changed ? "chk1.nbr" : "chk0.nbr");
    EXPECT_EQ(RootDescription(model->GetId())->Save(model, checkpoint.c_str(), eDocOpCheckpoint), eSaveSuccess);
    EXPECT_EQ(StoredBody(checkpoint, u"", TDataBlkId(0, u"Notes", u"DlTextBlock")),
              changed ? u"since\r\n" : u"saved\r\n");
  }
}

TEST_F(RootDocument, ASubDocumentGoneFromTheModelLeavesTheFileWithItsStreams) {
  CKorLoadLevelHandle handle;
  DlModel* model = Created(u"subs", handle);
  ASSERT_NE(model, nullptr);
  BindWith(NewSubDocument(model, u"S1"), u"DlBinBlock", u"SubShape", std::string("one"));
  BindWith(NewSubDocument(model, u"S2"), u"DlBinBlock", u"SubShape", std::string("two"));
  ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);

  const CKorRunTimeDocId gone = SubId(model, u"S2");
  for (auto it = model->SubAppsBegin(); it != model->SubAppsEnd(); ++it)
    if (it->GetRti() == gone) {
      model->SubAppRemove(it);
      break;
    }
  EXPECT_EQ(CKorDTM::Instance()->Lookup(gone), nullptr);
  ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);

  const std::u16string path = model->GetId().GetUniqueName();
  CKorStorageContext* context = Storage()->OpenContext(CKorStorageImpl::eModeRead, path.c_str(), nullptr);
  ASSERT_NE(context, nullptr);
  Names subs, streams;
  Storage()->ListSubDocuments(context, subs);
  Storage()->ListStreams(context, streams);
  Storage()->ReleaseContext(context);
  EXPECT_EQ(subs, Names{u"S1"});
  EXPECT_NE(std::find(streams.begin(), streams.end(), u"SubShape.S1"), streams.end());
  EXPECT_EQ(std::find(streams.begin(), streams.end(), u"SubShape.S2"), streams.end());
}

TEST_F(RootDocument, AFailedLoadLeavesNoModelBehind) {
  CKorRunTimeDocId id, subId;
  {
    CKorLoadLevelHandle handle;
    DlModel* model = Created(u"broken", handle);
    ASSERT_NE(model, nullptr);
    BindWith(NewSubDocument(model, u"S1"), u"DlBinBlock", u"Bad", std::string("unreadable"));
    ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
    id = model->GetId();
    subId = SubId(model, u"S1");
  }
  Recorded() = Record();
  Recorded().refuse.insert(u"Bad");
  CKorLoadLevelHandle handle;
  int error = 0;
  try {
    RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate);
  } catch (int status) {
    error = status;
  }
  EXPECT_EQ(error, 555);
  EXPECT_EQ(Recorded().deletedModels, 2);
  EXPECT_EQ(CKorDTM::Instance()->Lookup(id), nullptr);
  EXPECT_EQ(CKorDTM::Instance()->Lookup(subId), nullptr);
  EXPECT_EQ(CKorDTM::GetActiveModel(), nullptr);
  EXPECT_EQ(CKorDTM::GetMainModel(), nullptr);
  EXPECT_EQ(handle.GetAppModel(), nullptr);
}

TEST_F(RootDocument, ASaveNeedsTheWorkingFile) {
  const CKorRunTimeDocId id = NewDocument(u"bare");
  CKorAppModel* model = RootDescription(id)->CreateEmptyModel(id);
  ASSERT_NE(model, nullptr);
  CKorLoadLevelHandle handle(model, 6);
  EXPECT_EQ(CKorDTM::Instance()->Lookup(id), model);
  EXPECT_GE(model->GetHandleToData(u"KorAttrDataBlock"), 0);
  EXPECT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveWorkFileMissing);
}

// A description whose application refuses saving or whose kernel data cannot be prepared.
class VerifyingDocument : public DlRootDocument {
 public:
  bool VerifySaveApp(CKorAppModel*, _DOCOPER) override { return !refuse; }
  void FormatAcis(CDataBlkAccessor* accessor, _DOCOPER operation) override {
    if (kernelFails) throw std::runtime_error("kernel");
    DlRootDocument::FormatAcis(accessor, operation);
  }
  bool refuse = false;
  bool kernelFails = false;
};

TEST_F(RootDocument, VerifySaveAsksTheApplicationAndPreparesTheKernelData) {
  const struct {
    bool refuse;
    bool kernelFails;
    _DOCOPER operation;
    eSaveStatus_ status;
  } cases[] = {
      {false, false, eDocOpSaveWhole, eSaveSuccess},
      {true, false, eDocOpSaveWhole, eSaveRefused},
      {false, true, eDocOpSaveWhole, eSaveKernelNotPrepared},
      {false, true, eDocOpSave, eSaveSuccess},  // no geometry change, no complete save: the kernel block is left
  };
  CKorLoadLevelHandle handle;
  DlModel* model = Created(u"verified", handle);
  ASSERT_NE(model, nullptr);
  for (const auto& c : cases) {
    Give(model, u"AcisDataBlock", std::string("kernel"));
    VerifyingDocument document;
    document.refuse = c.refuse;
    document.kernelFails = c.kernelFails;
    EXPECT_EQ(document.VerifySave(model, c.operation), c.status) << c.refuse << c.kernelFails << c.operation;
  }
}

// Documents of the days when a container's kernel stream held its sub-documents' kernel data
// behind its own: each kernel read takes one record (a length byte, then the bytes).
void ReadKernelRecord(CKorAppModel* model, CDataStream* stream) {
  unsigned char length = 0;
  std::string data;
  if (stream && stream->Read(&length, 1) == 1) {
    data.resize(length);
    if (length) stream->Read(data.data(), length);
  }
  dynamic_cast<DlModel*>(model)->bytes[u"AcisDataBlock"] += data;
  ++Recorded().extracts[u"kernel read"];
}

class OldRootDocument : public DlRootDocument {
 public:
  CKorDocument* Create() override { return new OldRootDocument; }
  bool FillAcis(CDataBlkAccessor* accessor, _DOCOPER operation) override {
    return CKorDocument::FillAcis(accessor, operation);
  }
  void LoadAcisFromFile(CKorAppModel* model, CDataStream* stream, int, _DOCOPER) override {
    ReadKernelRecord(model, stream);
  }
};

class OldSubDocument : public DlSubDocument {
 public:
  CKorDocument* Create() override { return new OldSubDocument; }
  void LoadAcisFromFile(CKorAppModel* model, CDataStream* stream, int, _DOCOPER) override {
    ReadKernelRecord(model, stream);
  }
};

TEST_F(RootDocument, SubDocumentsBefore305ReadTheirShapeBehindTheContainers) {
  static OldRootDocument root;
  static OldSubDocument sub;
  CKorDocFactory::Instance()->RegisterDocument(u"OldRoot", &root);
  CKorDocFactory::Instance()->RegisterDocument(u"OldSub", &sub);
  CKorDocFactory::Instance()->RelateDocuments(u"OldRoot", u"OldSub");

  const CKorRunTimeDocId id = NewDocument(u"old", MakeTemplate("old-base.nbr"), u"OldRoot");
  // Written by a current version: its models are of database number 651 until told otherwise.
  server->GetDmObj(id.GetRti())->mPass = u"9,0306,0651,973";
  {
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
    ASSERT_NE(model, nullptr);
    NewSubDocument(model, u"S1");
    NewSubDocument(model, u"S2");
    Give(model, u"AcisDataBlock", std::string("\x04ROOT\x02s1\x02s2"));
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  }
  CKorLoadLevelHandle handle;
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  ASSERT_NE(model, nullptr);
  auto* s1 = dynamic_cast<DlModel*>(model->GetAppModelByRti(SubId(model, u"S1")));
  auto* s2 = dynamic_cast<DlModel*>(model->GetAppModelByRti(SubId(model, u"S2")));
  ASSERT_TRUE(s1 && s2);
  auto validate = [](DlModel* m) {
    std::vector<CAccessCertificate> tickets;
    CKorAppModelTestAccess::ValidateData(*m, {u"AcisDataBlock"}, tickets);
  };
  validate(model);
  EXPECT_EQ(model->bytes[u"AcisDataBlock"], "ROOT");

  const struct {
    DlModel* sub;
    int dbNumber;
    const char* shape;     // what the sub-document's model holds afterwards
    int reads;             // kernel reads so far
    bool geometryChanged;  // the container's change mask
  } steps[] = {
      {s2, 305, "", 1, false},   // a current sub-document has a kernel block of its own (here empty)
      {s1, 304, "s1", 2, true},  // reads behind the container's data
      {s1, 304, "s1", 2, false}, // once only
      {s2, 304, "s2", 3, true},  // and the next behind the one before
  };
  for (const auto& step : steps) {
    CKorAppModelTestAccess::ClearChanges(*model);
    step.sub->SetDbNumber(step.dbNumber);
    validate(step.sub);
    EXPECT_EQ(step.sub->bytes[u"AcisDataBlock"], step.shape) << step.dbNumber;
    EXPECT_EQ(Recorded().extracts[u"kernel read"], step.reads) << step.dbNumber;
    EXPECT_EQ(model->IsModelChangedByMask(CKorAppModel::eGeometryChanged), step.geometryChanged) << step.dbNumber;
  }

  // The next save writes each sub-document's shape into a kernel block of its own.
  ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  for (const char16_t* name : {u"S1", u"S2"})
    EXPECT_EQ(StoredBody(id.GetUniqueName(), name, TDataBlkId(1, u"AcisDataBlock")), u".sab." + std::u16string(name));
}

TEST_F(RootDocument, PreferencesComeFromTheBlockOrFromTheDefaultFile) {
  const std::u16string defaultFile = CKorDTM::Instance()->GetDataFile(u"VorlanexV.prf");
  std::ofstream(win::NativePath(defaultFile)) << "[Part]\nsize=1\ndock_parting=1\n[Die]\ndock_die_tools=0\n";
  CKorPrefManager manager(defaultFile.c_str());
  DlRootDocument document;
  const struct {
    const char* stream;  // null: the block has no body
    int size;
  } cases[] = {{"[Part]\nsize=7\n", 7}, {"", 1}, {nullptr, 1}};
  for (const auto& c : cases) {
    DlModel model(CKorRunTimeDocId(), nullptr);
    auto* block = static_cast<CKorBinaryDataBlock*>(CKorDocDataBlock::BuildTyped<CPrfDataBlock>(u"", u"PrfDataBlock"));
    if (c.stream) {
      auto* stream = new CDataMemStream;
      if (*c.stream) stream->Write(c.stream, static_cast<UINT>(strlen(c.stream)));
      block->AttachDataStream(stream);
    }
    CDataBlkAccessor accessor(block, &model, false, true);
    ASSERT_TRUE(document.Fill_PrfDataBlock(&accessor, eDocOpOpen));
    CKorPreference* size = manager.GetPreference(model.GetAppPrefId(), u"Part", u"size");
    ASSERT_NE(size, nullptr) << (c.stream ? c.stream : "no body");
    int value = 0;
    EXPECT_TRUE(size->GetValue(&value, -1));
    EXPECT_EQ(value, c.size);
  }

  // The docks of the default file are turned off, and only those that were on.
  EXPECT_TRUE(document.SetDocksDefaultPref());
  const int reread = manager.Load(defaultFile.c_str(), u"");
  int value = -1;
  ASSERT_NE(manager.GetPreference(reread, u"Part", u"dock_parting"), nullptr);
  manager.GetPreference(reread, u"Part", u"dock_parting")->GetValue(&value, -1);
  EXPECT_EQ(value, 0);
  manager.GetPreference(reread, u"Part", u"size")->GetValue(&value, -1);
  EXPECT_EQ(value, 1);
}

}  // namespace
