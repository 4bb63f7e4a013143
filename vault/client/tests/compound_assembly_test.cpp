// Compound assemblies: internal roots through the server layer, compound models found open,
// loaded, created empty or from the default template, and internal documents synchronised with
// open, stored and internal sources.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/config/global_flags.h"
#include "platform/win/text.h"
#include "vault/client/table/compound_assembly.h"
#include "vault/client/tests/doc_test_env.h"
#include "vault/server/attr_values.h"

namespace {

using namespace dltest;

// Records what the model was initialised with.
class CaModel : public DlModel {
 public:
  explicit CaModel(const CKorRunTimeDocId& id) : DlModel(id) { appType = u"Modeler"; }
  void InitModel(const std::u16string& name, _DOCOPER operation) override {
    inits.emplace_back(name, operation);
  }
  std::vector<std::pair<std::u16string, _DOCOPER>> inits;
};

class CaRootDocument : public DlRootDocument {
 public:
  CKorDocument* Create() override { return new CaRootDocument; }
  CKorAppModel* CreateModel(const CKorRunTimeDocId& id, bool, void*) override { return new CaModel(id); }
};

class Compound : public DocEnv {
 protected:
  void SetUp() override {
    DocEnv::SetUp();
    static CaRootDocument root;
    CKorDocFactory::Instance()->RegisterDocument(u"Modeler", &root);
    templatePath = MakeTemplate("template.nbr");
  }
  void TearDown() override {
    handles.clear();
    CKorDTM::SetActiveModel(nullptr);
    CKorDTM::SetMainModel(nullptr);
    DocEnv::TearDown();
  }

  // A new document from the template, held by the test until handles are cleared. The level
  // keeps no tickets on the kernel block.
  CaModel* Open(const char* name) {
    const CKorRunTimeDocId id = NewDocument(win::ToUtf16(name), templatePath, u"Modeler");
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<CaModel*>(RootDescription(id)->New(id, 1, handle, false));
    EXPECT_NE(model, nullptr);
    handles.push_back(handle);
    return model;
  }
  // Closes the last document opened. The table keeps the active and main models it was given,
  // which would outlive the closed model.
  void CloseLast() {
    handles.pop_back();
    CKorDTM::SetActiveModel(nullptr);
    CKorDTM::SetMainModel(nullptr);
  }
  // A document stored with the blocks' data and closed again.
  CKorRunTimeDocId Stored(const char* name, const std::vector<std::pair<std::u16string, std::string>>& blocks) {
    CaModel* model = Open(name);
    const CKorRunTimeDocId id = model->GetId();
    for (const auto& [block, data] : blocks) BindWith(model, u"DlBinBlock", block, data);
    EXPECT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
    CloseLast();
    EXPECT_EQ(CKorDTM::Instance()->Lookup(id), nullptr);
    return id;
  }
  static std::vector<std::u16string> Names(const CKorAppModel* model) {
    std::vector<TDataBlkId> ids;
    model->EnumDataBlockIds(ids, nullptr);
    std::vector<std::u16string> names;
    for (const TDataBlkId& id : ids) names.push_back(id.m_ownId);
    return names;
  }
  // The source path the server layer gave the target when it took the source's attributes.
  std::u16string SourcePathOf(const CKorRunTimeDocId& id) const {
    CDmObjectPtr object = server->GetDmObj(id.GetRti());
    const auto it = object->mAttributes.find(u"CMPD_ASM_SRCPATH");
    std::u16string text;
    if (it != object->mAttributes.end() && it->second.mState != CKorCacheAttribute::eRemoved)
      KorAttrValues::ToText(it->second.mValue, text);
    return text;
  }

  std::vector<CKorLoadLevelHandle> handles;
  std::u16string templatePath;
};

TEST_F(Compound, InternalRootsAreKeptByTheServerLayer) {
  CaModel* container = Open("asm");
  const CKorRunTimeDocId cid = container->GetId();
  const CKorPersistentDocId first = CompoundAssembly::NewInternalRootId(cid);
  const CKorPersistentDocId second = CompoundAssembly::NewInternalRootId(cid);
  ASSERT_TRUE(first.isValid());
  EXPECT_NE(first, second);

  // A typed root starts from the type's default template.
  const CKorRunTimeDocId root = CompoundAssembly::GetInternalRootRti(cid, first, u"Modeler", UNITS_MM);
  ASSERT_TRUE(root.IsValid());
  EXPECT_TRUE(root.IsInternalDoc());
  EXPECT_EQ(server->GetContainerDoc(root.GetRti()), cid.GetRti());
  EXPECT_EQ(CompoundAssembly::GetInternalRootRti(cid, first, u"Modeler", UNITS_MM), root);
  std::u16string createdFrom;
  CKorPdmClntLayer::Instance()->DobStringAttributeRetrieve(root, u"Kor_V_CREATED_FROM_TMPL", createdFrom, u"System");
  EXPECT_EQ(createdFrom, CKorPdmClntLayer::Instance()->ObtainDefaultDocTmplPath(u"Modeler", UNITS_MM));
  // Without a type the root is read from its folder of the container, which holds none yet.
  const CKorRunTimeDocId typed = CompoundAssembly::GetInternalRootRti(cid, second, u"", UNITS_MM);
  EXPECT_TRUE(typed.IsInternalDoc());
  EXPECT_FALSE(typed.IsValid());

  CompoundAssembly::UnlinkInternalRoot(cid, first);
  EXPECT_FALSE(CompoundAssembly::IsInternalRootValid(cid, first));
  CompoundAssembly::RelinkInternalRoot(cid, first);
  EXPECT_TRUE(CompoundAssembly::IsInternalRootValid(cid, first));
  EXPECT_FALSE(CompoundAssembly::IsInternalRootValid(cid, u"unknown"));

  // Inside an internal container a persistent id names one of its children.
  const CKorRunTimeDocId child = server->DobCreate(u"Modeler", UNITS_MM, u"child", DocPath(""), eCreateNotConflicting,
                                                   false, u"");
  EXPECT_FALSE(CompoundAssembly::GetInternalRootRti(root, u"child", u"Modeler", UNITS_MM).IsValid());
  ASSERT_EQ(server->GetDmObj(root.GetRti())->Attach(server->GetDmObj(child.GetRti()).get(), u"child"), u"child");
  EXPECT_EQ(CompoundAssembly::GetInternalRootRti(root, u"child", u"Modeler", UNITS_MM), child);

  CompoundAssembly::AsmClaimGarbage(root, true);
  EXPECT_TRUE(CompoundAssembly::AsmIsGarbage(root));
  CompoundAssembly::AsmClaimGarbage(root, false);
  EXPECT_FALSE(CompoundAssembly::AsmIsGarbage(root));
}

TEST_F(Compound, TreeUpdateMakesTheInternalRootOfThePersistentId) {
  const CKorRunTimeDocId cid = Open("asm")->GetId();
  const CKorRunTimeDocId source =
      server->DobCreate(u"Assembly", UNITS_MM, u"src", DocPath(""), eCreateNotConflicting, false, u"");
  const CKorPersistentDocId id = CompoundAssembly::NewInternalRootId(cid);
  CompoundAssembly::AsmCompareStruct compare;
  compare.Records.push_back({source.GetRti(), -1, {}});
  CompoundAssembly::AsmTreesUpdate(compare, cid, id);
  EXPECT_TRUE(CompoundAssembly::IsInternalRootValid(cid, id));
  EXPECT_EQ(CompoundAssembly::GetInternalRootRti(cid, id, u"", UNITS_MM).GetRti(), compare.Records[0].mCopy);
}

TEST_F(Compound, CopiesAnInternalRootIntoATopLevelDocument) {
  CaModel* container = Open("asm");
  CaModel* target = Open("target");
  const CKorPersistentDocId name = CompoundAssembly::NewInternalRootId(container->GetId());
  const CKorRunTimeDocId root = CompoundAssembly::GetInternalRootRti(container->GetId(), name, u"Modeler", UNITS_MM);
  // The internal root's stored document lies in its folder of the container's storage.
  CDmObjectPtr object = server->GetDmObj(root.GetRti());
  CKorStorageContext* context =
      Storage()->OpenContext(CKorStorageImpl::eModeWrite, object->GetStoragePath().c_str(), root.GetUniqueName().c_str());
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(Storage()->WriteBlock(context, u"", TDataBlkId(0, u"Notes", u"DlTextBlock"), u"internal\r\n"));
  ASSERT_TRUE(Storage()->CommitContext(context, {}, false, false, nullptr));
  Storage()->ReleaseContext(context);
  CaModel internal(root);

  const CKorRunTimeDocId copy = CompoundAssembly::CopyInternalRoot(&internal, target);
  ASSERT_TRUE(copy.IsValid());
  EXPECT_TRUE(copy.IsInternalDoc());
  EXPECT_EQ(server->GetContainerDoc(copy.GetRti()), target->GetId().GetRti());
  // Only an internal document is copied, and only into a top-level one.
  EXPECT_FALSE(CompoundAssembly::CopyInternalRoot(container, target).IsValid());
}

TEST_F(Compound, CompoundModelOfAnOpenDocumentIsTheOpenModel) {
  CaModel* model = Open("open");
  const auto extracts = Recorded().extracts;
  CKorLoadLevelHandle handle;
  EXPECT_EQ(CompoundAssembly::GetCompoundModel(model->GetId(), static_cast<CKorAppModel::eLoadLevel>(2), handle),
            model);
  EXPECT_EQ(handle.GetAppModel(), model);
  EXPECT_EQ(handle.GetLoadLevel(), 2);
  EXPECT_EQ(Recorded().extracts, extracts);
  EXPECT_FALSE(model->IsTempDocument());
}

TEST_F(Compound, CompoundModelIsLoadedOrMadeNew) {
  // A default template for documents of the type.
  const std::u16string defaultPath = CKorPdmClntLayer::Instance()->ObtainDefaultDocTmplPath(u"Modeler", UNITS_MM);
  std::filesystem::create_directories(std::filesystem::path(defaultPath).parent_path());
  std::filesystem::copy_file(std::filesystem::path(templatePath), std::filesystem::path(defaultPath));

  struct Case {
    const char* name;
    bool stored;
    int level;
    bool made;
    bool temporary;  // and marked as a new document
    std::vector<std::u16string> notes;
    size_t inits;
  } cases[] = {
      {"stored", true, 58, true, false, {u"from template", u"saved"}, 0},
      {"empty", false, 1, true, true, {}, 1},
      {"templated", false, 2, true, true, {u"from template"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKorDTM::SetActiveModel(nullptr);  // the model of the case before is gone
    CKorDTM::SetMainModel(nullptr);
    CKorRunTimeDocId id;
    if (c.stored) {
      CaModel* model = Open(c.name);
      id = model->GetId();
      Give(model, u"Notes", std::vector<std::u16string>{u"from template", u"saved"});
      ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
      CloseLast();
    } else {
      id = NewDocument(win::ToUtf16(c.name), {}, u"Modeler");
    }
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<CaModel*>(
        CompoundAssembly::GetCompoundModel(id, static_cast<CKorAppModel::eLoadLevel>(c.level), handle));
    ASSERT_EQ(model != nullptr, c.made);
    EXPECT_EQ(CKorDTM::Instance()->Lookup(id), model);
    EXPECT_EQ(handle.GetAppModel(), model);
    EXPECT_EQ(CGlobalFlags::StInstance().GetLoadedPass().GetDatabaseVersion(),
              CKorPdmClntLayer::Instance()->CalcDocDBVersion(id));
    EXPECT_EQ(model->IsTempDocument(), c.temporary);
    EXPECT_EQ(model->IsModelChangedByMask(CKorAppModel::ePfmChanged), c.temporary);  // marked as a new document
    EXPECT_EQ(model->lines[u"Notes"], c.notes);
    EXPECT_EQ(model->inits.size(), c.inits);
    if (c.inits) {
      EXPECT_EQ(model->inits[0], (std::pair<std::u16string, _DOCOPER>(u"", eDocOpNone)));
    }
  }

  // Without a default template a document that does not load gives no model at level 2.
  std::filesystem::remove(std::filesystem::path(defaultPath));
  const CKorRunTimeDocId id = NewDocument(u"nothing", {}, u"Modeler");
  CKorLoadLevelHandle handle;
  EXPECT_EQ(CompoundAssembly::GetCompoundModel(id, static_cast<CKorAppModel::eLoadLevel>(2), handle), nullptr);
  EXPECT_EQ(CKorDTM::Instance()->Lookup(id), nullptr);
}

TEST_F(Compound, UpdateModelDataBringsBackWhatIsNotReadLazily) {
  CaModel* model = Open("update");
  BindWith(model, u"DlLazyBlock", u"Lazy", std::string("lazy"));
  Give(model, u"Notes", std::vector<std::u16string>{u"note"});
  ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  for (const char16_t* name : {u"Notes", u"Lazy"})
    ASSERT_TRUE(model->RolloutData(model->GetHandleToData(name), false));
  ASSERT_EQ(model->lines.count(u"Notes"), 0u);
  ASSERT_EQ(model->bytes.count(u"Lazy"), 0u);
  CompoundAssembly::UpdateModelData(model);
  EXPECT_EQ(model->lines[u"Notes"], std::vector<std::u16string>{u"note"});
  EXPECT_EQ(model->bytes.count(u"Lazy"), 0u);
}

TEST_F(Compound, SyncWithAnOpenSourceRemovesBindsAndCopiesListedBlocks) {
  CaModel* target = Open("target");
  CaModel* source = Open("source");
  BindWith(target, u"DlBinBlock", u"Keep", std::string("old"));
  BindWith(target, u"DlBinBlock", u"Gone", std::string("gone"));
  BindWith(source, u"DlBinBlock", u"Keep", std::string("new"));
  BindWith(source, u"DlBinBlock", u"Fresh", std::string("fresh"));
  BindWith(source, u"DlTextBlock", u"Text", std::vector<std::u16string>{u"unlisted"});
  // The kernel block comes back into the target with its shape entry.
  ASSERT_NE(source->GetHandleToData(u"AcisDataBlock"), -1);
  ASSERT_TRUE(target->UnbindDataBlock(target->GetHandleToData(u"AcisDataBlock"), nullptr));
  ASSERT_EQ(target->GetHandleToData(u"AcisDataBlock::ShapeDataBlock"), -1);

  CompoundAssembly::SyncCompoundModel(target, source->GetId(), {u"DlBinBlock", u"AcisDataBlock"});
  EXPECT_EQ(target->GetHandleToData(u"Gone"), -1);
  EXPECT_EQ(target->GetHandleToData(u"Text"), -1);
  EXPECT_NE(target->GetHandleToData(u"Notes"), -1);  // of a type not listed
  EXPECT_NE(target->GetHandleToData(u"AcisDataBlock"), -1);
  EXPECT_NE(target->GetHandleToData(u"AcisDataBlock::ShapeDataBlock"), -1);
  EXPECT_EQ(target->bytes.count(u"Keep"), 0u);  // released before the copy
  EXPECT_EQ(Access(target, u"Keep"), "new");
  EXPECT_EQ(Access(target, u"Fresh"), "fresh");
  EXPECT_EQ(Access(source, u"Fresh"), "fresh");
  EXPECT_EQ(SourcePathOf(target->GetId()), source->GetId().GetUniqueName());
}

TEST_F(Compound, SyncWithoutBlockTypesOnlyTakesTheAttributes) {
  CaModel* target = Open("target");
  CaModel* source = Open("source");
  BindWith(target, u"DlBinBlock", u"Keep", std::string("old"));
  BindWith(source, u"DlBinBlock", u"Fresh", std::string("fresh"));
  const std::vector<std::u16string> names = Names(target);
  CompoundAssembly::SyncCompoundModel(target, source->GetId(), {});
  EXPECT_EQ(Names(target), names);
  EXPECT_EQ(target->bytes[u"Keep"], "old");
  EXPECT_EQ(SourcePathOf(target->GetId()), source->GetId().GetUniqueName());
}

TEST_F(Compound, SyncWithAStoredSourceImportsItsBlocks) {
  const CKorRunTimeDocId source = Stored("source", {{u"Fresh", "fresh body"}, {u"Keep", "kept body"}});
  CaModel* target = Open("target");
  BindWith(target, u"DlBinBlock", u"Keep", std::string("old"));
  CompoundAssembly::SyncCompoundModel(target, source, {u"DlBinBlock"});
  EXPECT_EQ(Access(target, u"Fresh"), "fresh body");
  EXPECT_EQ(Access(target, u"Keep"), "kept body");
  EXPECT_EQ(SourcePathOf(target->GetId()), source.GetUniqueName());
  EXPECT_EQ(LogText(root / "data").find("ERROR: "), std::string::npos);
}

TEST_F(Compound, SyncReportsABlockThatFailsAndGoesOn) {
  // Written straight through the storage: the binary block names a stream that is not there.
  const CKorRunTimeDocId source = NewDocument(u"broken", {}, u"Modeler");
  CKorStorageContext* context =
      Storage()->OpenContext(CKorStorageImpl::eModeWrite, source.GetUniqueName().c_str(), nullptr);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(Storage()->WriteBlock(context, u"", TDataBlkId(1, u"Broken", u"DlBinBlock"), u"Missing"));
  ASSERT_TRUE(Storage()->WriteBlock(context, u"", TDataBlkId(0, u"Imported", u"DlTextBlock"), u"a line\r\n"));
  ASSERT_TRUE(Storage()->CommitContext(context, {}, false, false, nullptr));
  Storage()->ReleaseContext(context);

  CaModel* target = Open("target");
  CompoundAssembly::SyncCompoundModel(target, source, {u"DlBinBlock", u"DlTextBlock"});
  EXPECT_NE(LogText(root / "data").find("ERROR: SyncCompoundModel failed for DataBlock: Broken"), std::string::npos);
  CAccessCertificate ticket;
  target->EnsureDataInModel(u"Imported", ticket);
  EXPECT_EQ(target->lines[u"Imported"], std::vector<std::u16string>{u"a line"});
  EXPECT_EQ(SourcePathOf(target->GetId()), source.GetUniqueName());
}

TEST_F(Compound, SyncWithAnInternalSourceReadsItInsideItsContainer) {
  CaModel* container = Open("asm");
  const CKorPersistentDocId name = CompoundAssembly::NewInternalRootId(container->GetId());
  const CKorRunTimeDocId internal = CompoundAssembly::GetInternalRootRti(container->GetId(), name, u"", UNITS_MM);
  CKorStorageContext* context = Storage()->OpenContext(
      CKorStorageImpl::eModeWrite, container->GetId().GetUniqueName().c_str(), internal.GetUniqueName().c_str());
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(Storage()->WriteBlock(context, u"", TDataBlkId(0, u"Part", u"DlTextBlock"), u"inside\r\n"));
  ASSERT_TRUE(Storage()->CommitContext(context, {}, false, false, nullptr));
  Storage()->ReleaseContext(context);

  CaModel* target = Open("target");
  CompoundAssembly::SyncCompoundModel(target, internal, {u"DlTextBlock"});
  CAccessCertificate ticket;
  target->EnsureDataInModel(u"Part", ticket);
  EXPECT_EQ(target->lines[u"Part"], std::vector<std::u16string>{u"inside"});
  // The template's block is not in the internal document.
  EXPECT_EQ(target->GetHandleToData(u"Notes"), -1);
}

TEST_F(Compound, SyncWithAnUnreadableSourceLeavesTheTargetAlone) {
  const CKorRunTimeDocId source = NewDocument(u"never stored", {}, u"Modeler");
  CaModel* target = Open("target");
  BindWith(target, u"DlBinBlock", u"Keep", std::string("old"));
  const std::vector<std::u16string> names = Names(target);
  CompoundAssembly::SyncCompoundModel(target, source, {u"DlBinBlock", u"DlTextBlock"});
  EXPECT_EQ(Names(target), names);
  EXPECT_EQ(target->bytes[u"Keep"], "old");
  EXPECT_EQ(SourcePathOf(target->GetId()), u"");
  EXPECT_NE(LogText(root / "data").find("ERROR: SyncCompoundModel cannot read the blocks of"), std::string::npos);
}

}  // namespace
