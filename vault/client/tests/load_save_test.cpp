// The blocks of one document through its description: the mandatory, excluded and lazily loaded
// lists, binding what is stored and what is missing, access refused during a save, removed blocks
// and the reference table across a save and a load.

#include <gtest/gtest.h>

#include "platform/win/text.h"
#include "vault/client/tests/doc_test_env.h"

namespace {

using namespace dltest;

using Names = std::vector<std::u16string>;

// Opens the protected lists and records what the text kinds hand to the model.
class ListDocument : public DlRootDocument {
 public:
  CKorDocument* Create() override { return new ListDocument; }
  using CKorDocument::EnumMandatoryDataBlocks;
  using CKorDocument::GetExcludedDataBlks;
  bool Fill_PicListDataBlock(CDataBlkAccessor* accessor, _DOCOPER) override {
    picList = static_cast<CKorTextDataBlock*>(accessor->GetDataBlk())->GetLines();
    return true;
  }
  Names picList;
};

class ListSubDocument : public DlSubDocument {
 public:
  using CKorDocument::EnumMandatoryDataBlocks;
};

std::vector<std::pair<int32_t, std::u16string>> Ids(const std::vector<TDataBlkId>& ids) {
  std::vector<std::pair<int32_t, std::u16string>> out;
  for (const TDataBlkId& id : ids) out.emplace_back(id.m_storageKind, id.m_ownId);
  return out;
}

TEST(DocumentLists, MandatoryBlocksOfTopLevelAndSubDocuments) {
  const std::vector<std::pair<int32_t, std::u16string>> common = {
      {2, u"KorAttrDataBlock"}, {2, u"KorServerDataBlock"}, {1, u"AcisDataBlock"},    {0, u"SetDataBlock"},
      {1, u"PicListDataBlock"}, {1, u"LastParamDataBlock"}, {1, u"AnnViewsDataBlock"}, {1, u"AnnoDataBlock"},
      {1, u"ExtGeomDataBlock"}};
  std::vector<TDataBlkId> ids;
  ListSubDocument().EnumMandatoryDataBlocks(ids);
  EXPECT_EQ(Ids(ids), common);
  ids.clear();
  ListDocument().EnumMandatoryDataBlocks(ids);
  auto top = common;
  top.insert(top.end(), {{1, u"PrfDataBlock"}, {1, u"JpgDataBlock"}, {1, u"IconsDataBlock"}});
  EXPECT_EQ(Ids(ids), top);
}

TEST(DocumentLists, ExcludedBlocksByOperation) {
  const Names saveAll = {u"MeshDataBlock", u"JpgDataBlock", u"RTFileDataBlock", u"RTTextDataBlock", u"BomDataBlock"};
  const struct {
    _DOCOPER operation;
    Names excluded;
  } cases[] = {
      {eDocOpCreate, {}},
      {eDocOpCreateSkippingSubDocs,
       {u"AcisDataBlock", u"AnnoDataBlock", u"ExtGeomDataBlock", u"PidServDataBlock", u"MeshDataBlock"}},
      {eDocOpCreateFromTemplate, {u"AnnoDataBlock", u"ExtGeomDataBlock", u"PfmDataBlock", u"MeshDataBlock"}},
      {eDocOpSaveWhole, saveAll},
      {eDocOpSaveDefaultTemplate, saveAll},
      {eDocOpCheckpoint, {}},
      {eDocOpSaveCopy, {u"KorServerDataBlock"}},
      {eDocOpSwapOut, {u"PidServDataBlock", u"PrfDataBlock", u"MasterDataBlock", u"MeshDataBlock", u"BomDataBlock",
                       u"RTTextDataBlock"}},
      {eDocOpSwapIn, {u"ExtGeomDataBlock", u"PrfDataBlock", u"MasterDataBlock"}},
      {eDocOpNone, {}},
  };
  for (const auto& c : cases) {
    Names names;
    ListDocument().GetExcludedDataBlks(names, c.operation);
    EXPECT_EQ(names, c.excluded) << "operation " << c.operation;
  }
}

TEST(DocumentLists, LazyKindsAndSwapApproval) {
  Names lazy;
  Names expected = {u"PrfDataBlock",           u"MeshDataBlock",        u"RTTextDataBlock",
                    u"RTFileDataBlock",        u"MasterDataBlock",      u"ExtGeomDataBlock",
                    u"BomDataBlock",           u"AcisDataBlock",        u"AnnoDataBlock",
                    u"PidServDataBlock",       u"LastParamDataBlock",   u"ElectrodePartDataBlock",
                    u"CmmXyzTableDataBlock",   u"PreviewDataBlock",     u"IconsDataBlock",
                    u"CmmPointAttrTableDataBlock", u"GenPictureDataBlock"};
  expected.push_back(u"DlLazyBlock");  // added by the test description
  ListDocument document;
  document.GetLazyLoadedDataBlks(lazy);
  EXPECT_EQ(lazy, expected);

  // Kinds are compared, not own ids.
  const std::unique_ptr<CKorDocDataBlock> mesh(DlBinBlock::BuildLazy(u"", u"MeshDataBlock"));
  const std::unique_ptr<CKorDocDataBlock> plain(DlBinBlock::BuildBin(u"", u"DlLazyBlock"));
  const struct {
    const CKorDocDataBlock* block;
    Names excluded;
    bool approved;
  } cases[] = {
      {mesh.get(), {}, true},
      {mesh.get(), {u"DlLazyBlock"}, false},
      {mesh.get(), {u"MeshDataBlock"}, true},
      {plain.get(), {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(document.ApproveSwapDataBlk(c.block, c.excluded, lazy), c.approved);
  EXPECT_FALSE(CKorDocument::BlockIsInList(nullptr, lazy));
}

class LoadSave : public DocEnv {
 protected:
  // A document holding blocks written straight through the storage implementation.
  CKorRunTimeDocId StoredDocument(const std::vector<std::pair<TDataBlkId, std::u16string>>& blocks) {
    const CKorRunTimeDocId id = NewDocument(u"stored");
    CKorStorageContext* context =
        Storage()->OpenContext(CKorStorageImpl::eModeWrite, id.GetUniqueName().c_str(), nullptr);
    for (const auto& [block, body] : blocks) EXPECT_TRUE(Storage()->WriteBlock(context, u"", block, body));
    EXPECT_TRUE(Storage()->CommitContext(context, {}, false, false, nullptr));
    Storage()->ReleaseContext(context);
    return id;
  }
  // A new document from the template, held at level 58.
  DlModel* Created(const char* name, CKorLoadLevelHandle& handle) {
    const CKorRunTimeDocId id = NewDocument(win::ToUtf16(name), MakeTemplate("template.nbr"));
    return dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
  }
  DlModel* Reopen(const CKorRunTimeDocId& id, CKorLoadLevelHandle& handle) {
    handle = CKorLoadLevelHandle();
    EXPECT_EQ(CKorDTM::Instance()->Lookup(id), nullptr);
    return dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  }
};

TEST_F(LoadSave, StoredBlocksAreBoundAndMissingMandatoryOnesAddedEmpty) {
  // The picture list is stored as a text block, the mandatory list names it binary: one block.
  const CKorRunTimeDocId id = StoredDocument({{TDataBlkId(0, u"PicListDataBlock", u"PicListDataBlock"), u"pic\r\n"},
                                              {TDataBlkId(0, u"Odd", u"NoSuchKind"), u"skipped\r\n"}});
  ListDocument document;
  auto* model = new DlModel(id);
  CKorDTM::Instance()->Insert(id, model);
  CKorLoadLevelHandle hold(id, 6);
  CKorStorageContext* context =
      Storage()->OpenContext(CKorStorageImpl::eModeRead, id.GetUniqueName().c_str(), nullptr);
  document.LoadDoc(context, u"", model, eDocOpCreate);
  Storage()->ReleaseContext(context);

  EXPECT_EQ(document.picList, Names{u"pic"});
  std::vector<TDataBlkId> bound;
  model->EnumDataBlockIds(bound, nullptr);
  Names names;
  for (const TDataBlkId& block : bound) names.push_back(block.m_ownId);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{u"AcisDataBlock", u"AnnViewsDataBlock", u"AnnoDataBlock", u"ExtGeomDataBlock",
                          u"IconsDataBlock", u"JpgDataBlock", u"KorAttrDataBlock", u"KorServerDataBlock",
                          u"LastParamDataBlock", u"PicListDataBlock", u"PrfDataBlock", u"SetDataBlock"}));
  // The kernel block is bound under its shape name too, sharing the block.
  const int32_t shape = model->GetHandleToData(u"AcisDataBlock::ShapeDataBlock");
  ASSERT_GE(shape, 0);
  EXPECT_EQ(model->GetDataNameByHandle(shape), u"AcisDataBlock");
}

TEST_F(LoadSave, HandlesRemovalsAndDataSurviveSaveAndLoad) {
  CKorLoadLevelHandle handle;
  DlModel* model = Created("kept", handle);
  ASSERT_NE(model, nullptr);
  const CKorRunTimeDocId id = model->GetId();
  const int32_t first = BindWith(model, u"DlBinBlock", u"First", std::string("one"));
  const int32_t gone = BindWith(model, u"DlTextBlock", u"Gone", Names{u"removed later"});
  const int32_t second = BindWith(model, u"DlLazyBlock", u"Second", std::string("two"));
  ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);

  // A removal that a failed save did not bring to the file is made by the next save, also when
  // the save fails after the top-level blocks (in a sub-document).
  ASSERT_TRUE(model->UnbindDataBlock(gone, nullptr));
  DlModel* sub = NewSubDocument(model, u"S1");
  sub->failing.insert(u"Last");
  BindWith(sub, u"DlBinBlock", u"Last", std::string("x"));
  ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveIOError);
  sub->failing.clear();
  Give(sub, u"Last", std::string("y"));  // a body that can be stored
  ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);

  model = Reopen(id, handle);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetHandleToData(u"First"), first);
  EXPECT_EQ(model->GetHandleToData(u"Second"), second);
  EXPECT_EQ(model->GetHandleToData(u"Gone"), -1);
  EXPECT_EQ(model->bytes[u"First"], "one");
  EXPECT_EQ(model->lines.count(u"Gone"), 0u);
}

// A name unbound and bound again holds the new data: the save that writes it must not remove it
// as the released block of the same name, neither then nor at a later save.
TEST_F(LoadSave, ANameBoundAgainKeepsItsNewData) {
  for (const std::u16string kind : {u"DlBinBlock", u"DlTextBlock"}) {
    SCOPED_TRACE(win::ToUtf8(kind));
    const bool text = kind == u"DlTextBlock";
    auto give = [&](DlModel* model, const char* data) {
      if (text)
        Give(model, u"X", Names{win::ToUtf16(data)});
      else
        Give(model, u"X", std::string(data));
    };
    auto data = [&](DlModel* model) {
      if (!text) return Access(model, u"X");
      const auto it = model->lines.find(u"X");
      return it == model->lines.end() || it->second.empty() ? std::string("<none>") : win::ToUtf8(it->second[0]);
    };
    CKorLoadLevelHandle handle;
    DlModel* model = Created(text ? "rebound_text" : "rebound_binary", handle);
    ASSERT_NE(model, nullptr);
    const CKorRunTimeDocId id = model->GetId();
    const int32_t first = BindWith(model, kind, u"X", std::string());
    give(model, "old");
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);

    ASSERT_TRUE(model->UnbindDataBlock(first, nullptr));
    EXPECT_EQ(model->GetHandleToData(u"X"), -1);
    ASSERT_GE(BindWith(model, kind, u"X", std::string()), 0);
    give(model, "new");
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);

    model = Reopen(id, handle);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetHandleToData(u"X"), -1);
    EXPECT_EQ(data(model), "new");
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
    model = Reopen(id, handle);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetHandleToData(u"X"), -1);
    EXPECT_EQ(data(model), "new");
    handle = CKorLoadLevelHandle();
  }
}

TEST_F(LoadSave, ABlockRefusingAccessStopsTheSave) {
  CKorLoadLevelHandle handle;
  DlModel* model = Created("busy", handle);
  ASSERT_NE(model, nullptr);
  const int32_t busy = BindWith(model, u"DlBinBlock", u"Busy", std::string("b"));
  blocktest::OtherThread other;
  std::unique_ptr<CAccessCertificate> writer;
  other.Run([&] {
    writer = std::make_unique<CAccessCertificate>();
    ASSERT_TRUE(model->GetAccessToData(busy, eAccessWrite, 0, *writer));
  });
  const std::u16string path = model->GetId().GetUniqueName();
  EXPECT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSaveWhole), eSaveAccessRefused);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path)));
  other.Run([&] { writer.reset(); });
}

}  // namespace
