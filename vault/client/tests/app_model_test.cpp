// The application model: its data-block table (binding, copying, unbinding, lazy loading,
// swapping, the reference table), its change state, servers, catalog templates,
// sub-applications and the closing of documents when their last load-level handle goes.

#include "vault/client/model/app_model.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "suitelibs/docsignals/doc_notification_manager.h"
#include "vault/client/model/dtm.h"
#include "vault/client/model/load_level.h"
#include "vault/client/table/handle_functions.h"
#include "vault/client/tests/model_test_env.h"

namespace {

using modeltest::LazyBlock;
using modeltest::RecordingModel;
using modeltest::Sides;
using Access = CKorAppModelTestAccess;

class AppModelTest : public modeltest::ModelEnv {
 protected:
  static std::u16string Name(CKorAppModel& model, int32_t handle) { return model.GetDataNameByHandle(handle); }
};

TEST_F(AppModelTest, BlocksAreNamedAndTheirHandlesNeverReused) {
  RecordingModel model(NewDoc());
  EXPECT_EQ(Bind(model, u""), 0);
  EXPECT_EQ(Bind(model, u""), 1);
  EXPECT_EQ(Name(model, 0), u"BLK_0");
  EXPECT_EQ(Name(model, 1), u"BLK_1");
  EXPECT_TRUE(model.UnbindDataBlock(0, nullptr));
  EXPECT_EQ(Bind(model, u""), 2);  // the emptied entry still counts
  EXPECT_EQ(Name(model, 2), u"BLK_2");

  EXPECT_EQ(Bind(model, u"X"), 3);
  EXPECT_EQ(Bind(model, u"X"), -1);
  EXPECT_TRUE(model.UnbindDataBlock(3, nullptr));
  EXPECT_EQ(model.GetHandleToData(u"X"), -1);
  EXPECT_EQ(Bind(model, u"X"), 4);
  EXPECT_EQ(model.GetHandleToData(u"X"), 4);
  EXPECT_EQ(model.GetHandleToData(nullptr), -1);

  std::u16string type;
  EXPECT_TRUE(model.GetHandleType(4, type));
  EXPECT_EQ(type, u"LazyTestBlock");
  // Binding creates with no data; a kind the register does not know binds nothing.
  EXPECT_EQ(model.created.back(), std::make_pair(4, static_cast<void*>(nullptr)));
  CAccessCertificate ticket;
  EXPECT_EQ(model.BindDataBlock(u"NoSuchKind", nullptr, ticket, u"Y"), -1);
  EXPECT_EQ(Access::Table(model).size(), 5u);
  EXPECT_EQ(ticket.GetAccessor(), nullptr);
}

TEST_F(AppModelTest, HandlesWithoutABlockAnswerEmpty) {
  RecordingModel model(NewDoc());
  Bind(model, u"gone");
  ASSERT_TRUE(model.UnbindDataBlock(0, nullptr));
  for (int32_t handle : {-1, 0, 1, 99}) {
    SCOPED_TRACE(handle);
    std::u16string type = u"kept";
    CAccessCertificate ticket;
    EXPECT_EQ(Name(model, handle), u"");
    EXPECT_FALSE(model.GetHandleType(handle, type));
    EXPECT_EQ(type, u"kept");
    EXPECT_EQ(model.GetDataBlkDbNumber(handle), 0);
    EXPECT_FALSE(model.GetAccessToData(handle, eAccessRead, 0, ticket));
    EXPECT_EQ(model.GetRuntimeData(handle, ticket), nullptr);
    EXPECT_FALSE(model.UnbindDataBlock(handle, nullptr));
    EXPECT_FALSE(model.RolloutData(handle, false));
    EXPECT_EQ(model.CopyDataBlock(handle, nullptr), -1);
    EXPECT_FALSE(model.SetModelDataChanged(handle));
    EXPECT_EQ(ticket.GetAccessor(), nullptr);
  }
  EXPECT_EQ(model.GetDataBlkDbNumber(u"gone"), 0);
  EXPECT_EQ(model.GetDataBlkStream(u"gone"), nullptr);
}

TEST_F(AppModelTest, UnbindingWaitsForEveryTicketAndAsksTheModel) {
  const int deletedBefore = modeltest::DeletedBlocks();
  {
    RecordingModel model(NewDoc());
    const int32_t handle = Bind(model, u"B");
    {
      CAccessCertificate ticket;
      ASSERT_TRUE(model.GetAccessToData(handle, eAccessRead, 0, ticket));
      EXPECT_FALSE(model.UnbindDataBlock(handle, nullptr)) << "the caller's own ticket keeps the block";
    }
    EXPECT_TRUE(model.UnbindDataBlock(handle, nullptr));
    EXPECT_EQ(model.unbindingTypes, std::vector<std::u16string>{u"LazyTestBlock"});

    const int32_t vetoed = Bind(model, u"C");
    model.vetoUnbind = true;
    EXPECT_FALSE(model.UnbindDataBlock(vetoed, nullptr));
    EXPECT_EQ(model.GetHandleToData(u"C"), vetoed);
    EXPECT_EQ(modeltest::DeletedBlocks(), deletedBefore) << "an unbound block lives as long as its model";
  }
  EXPECT_EQ(modeltest::DeletedBlocks(), deletedBefore + 2);
}

// The stored reference table rebuilt at load and written back at save.
TEST_F(AppModelTest, TheReferenceTableKeepsHandlesAndTheKernelShapeEntry) {
  RecordingModel model(NewDoc());
  auto* acis = new LazyBlock(u"", u"AcisDataBlock");
  auto* prf = new LazyBlock(u"", u"PrfDataBlock");
  Access::Fill(model, {acis, prf},
               {{u"AcisDataBlock", 0, u"AcisDataBlock"},
                {u"AcisDataBlock::ShapeDataBlock", 1, u"AcisDataBlock::ShapeDataBlock"},
                {u"PrfDataBlock", 3, u"PrfDataBlock"}});
  ASSERT_EQ(Access::Table(model).size(), 4u);
  EXPECT_EQ(model.GetHandleToData(u"AcisDataBlock"), 0);
  EXPECT_EQ(model.GetHandleToData(u"AcisDataBlock::ShapeDataBlock"), 1);
  EXPECT_EQ(Access::Accessor(model, 2), nullptr);
  EXPECT_TRUE(Access::Accessor(model, 1)->IsDependent());
  EXPECT_EQ(Access::Accessor(model, 1)->GetDataBlk(), acis);

  const std::vector<SDataBlkRef> expected = {{u"AcisDataBlock", 0, u"AcisDataBlock"},
                                             {u"AcisDataBlock::ShapeDataBlock", 1, u"AcisDataBlock::ShapeDataBlock"},
                                             {u"PrfDataBlock", 3, u"PrfDataBlock"}};
  EXPECT_EQ(Access::References(model), expected);

  std::vector<TDataBlkId> ids;
  std::vector<int32_t> handles;
  model.EnumDataBlockIds(ids, &handles);
  EXPECT_EQ(ids, (std::vector<TDataBlkId>{{2, u"AcisDataBlock", u"LazyTestBlock"}, {2, u"PrfDataBlock", u"LazyTestBlock"}}));
  EXPECT_EQ(handles, (std::vector<int32_t>{0, 3}));

  // The shape entry goes alone; the kernel block takes its shape entry with it.
  EXPECT_TRUE(model.UnbindDataBlock(1, nullptr));
  EXPECT_EQ(model.GetHandleToData(u"AcisDataBlock"), 0);
  EXPECT_EQ(Access::Accessor(model, 0)->GetDataBlk(), acis);

  RecordingModel other(NewDoc());
  Access::Fill(other, {new LazyBlock(u"", u"AcisDataBlock")}, {});
  ASSERT_EQ(other.GetHandleToData(u"AcisDataBlock::ShapeDataBlock"), 1);
  EXPECT_TRUE(other.UnbindDataBlock(0, nullptr));
  EXPECT_EQ(other.GetHandleToData(u"AcisDataBlock::ShapeDataBlock"), -1);
  EXPECT_EQ(Access::Accessor(other, 1), nullptr);
}

TEST_F(AppModelTest, StoredHandlesSizeTheRebuiltTable) {
  struct Case {
    std::vector<std::u16string> blocks;  // sorted own ids
    std::vector<SDataBlkRef> refs;       // sorted by reference
    size_t size;
    std::map<int32_t, std::u16string> named;
  } cases[] = {
      {{u"A"}, {{u"A", 0, u"A"}}, 1, {{0, u"A"}}},
      {{u"A", u"B"}, {{u"A", 0, u"A"}, {u"B", 5, u"B"}}, 6, {{0, u"A"}, {5, u"B"}}},
      {{u"A", u"C"}, {{u"A", 1, u"A"}}, 3, {{1, u"A"}, {2, u"C"}}},  // a block without a row is appended
      {{u"A"}, {{u"first", 0, u"A"}, {u"second", 1, u"A"}}, 2, {{0, u"first"}, {1, u"second"}}},
  };
  for (const Case& c : cases) {
    RecordingModel model(NewDoc());
    std::vector<CKorDocDataBlock*> blocks;
    for (const auto& id : c.blocks) blocks.push_back(new LazyBlock(u"", id));
    Access::Fill(model, blocks, c.refs);
    ASSERT_EQ(Access::Table(model).size(), c.size);
    for (size_t i = 0; i < c.size; ++i) {
      const auto it = c.named.find(static_cast<int32_t>(i));
      EXPECT_EQ(Access::Table(model)[i].first, it == c.named.end() ? u"" : it->second) << i;
      EXPECT_EQ(Access::Accessor(model, static_cast<int32_t>(i)) != nullptr, it != c.named.end()) << i;
    }
  }
}

TEST_F(AppModelTest, StorageKindsFollowTheBlockClass) {
  RecordingModel model(NewDoc());
  CAccessCertificate a, b;
  model.BindDataBlock(u"JpgDataBlock", nullptr, a, u"picture");
  model.BindDataBlock(u"SetDataBlock", nullptr, b, u"sets");
  Bind(model, u"other");
  std::vector<TDataBlkId> ids;
  model.EnumDataBlockIds(ids, nullptr);
  EXPECT_EQ(ids, (std::vector<TDataBlkId>{{1, u"picture", u"JpgDataBlock"},
                                          {0, u"sets", u"SetDataBlock"},
                                          {2, u"other", u"LazyTestBlock"}}));
}

TEST_F(AppModelTest, DataReachTheModelWhenFirstAskedFor) {
  RecordingModel model(NewDoc());
  int marker = 0;
  const int32_t handle = Bind(model, u"L", &marker);
  static_cast<LazyBlock*>(Access::Accessor(model, handle)->GetDataBlk())->Arrive(3, 42);

  int32_t found = -1;
  CAccessCertificate ticket;
  void* runtime = nullptr;
  EXPECT_FALSE(model.GetData(u"nope", found, eAccessRead, 0, ticket, &runtime));
  EXPECT_EQ(found, -1);
  EXPECT_EQ(Sides()[u"L"].extracts, 0) << "bound blocks are not read before they are asked for";

  EXPECT_TRUE(model.GetData(u"L", found, eAccessRead, 0, ticket, &runtime));
  EXPECT_EQ(found, handle);
  EXPECT_EQ(runtime, &marker);
  EXPECT_EQ(ticket.GetAccessor(), Access::Accessor(model, handle)) << "the ticket stays with the caller";
  EXPECT_EQ(model.GetRuntimeData(handle, ticket), &marker);
  EXPECT_EQ(Sides()[u"L"].extracts, 1);

  static_cast<LazyBlock*>(Access::Accessor(model, handle)->GetDataBlk())->Arrive(4, 43);
  CAccessCertificate mine;
  model.EnsureDataInModel(u"L", mine);
  EXPECT_EQ(Sides()[u"L"].extracts, 2);
  EXPECT_EQ(mine.GetAccessor(), Access::Accessor(model, handle));
}

TEST_F(AppModelTest, AFailedReadIsLoggedForbidsSavingAndIsThrownOn) {
  struct Case {
    bool throughGetData;
    bool loggedByModel;
  } cases[] = {{false, false}, {true, true}};
  const auto logged = [this] {
    const std::string text = LogText();
    size_t count = 0;
    for (size_t at = text.find("ERROR: EXCEPTION ON LOAD"); at != std::string::npos;
         at = text.find("ERROR: EXCEPTION ON LOAD", at + 1))
      ++count;
    return count;
  };
  for (const Case& c : cases) {
    const size_t loggedBefore = logged();
    const CKorRunTimeDocId id = NewDoc();
    RecordingModel model(id);
    const int32_t handle = Bind(model, u"F");
    static_cast<LazyBlock*>(Access::Accessor(model, handle)->GetDataBlk())->Arrive(1, 1);
    Sides()[u"F"].throwText = true;
    bool approved = false;
    ASSERT_EQ(CKorPdmClntLayer::Instance()->AC_GetAccess(id, eAccessWrite), eAccessGranted);
    ASSERT_TRUE(CKorPdmClntLayer::Instance()->AC_IsSaveApproved(id, approved));
    int thrown = 0;
    try {
      if (c.throughGetData) {
        int32_t found = -1;
        CAccessCertificate ticket;
        model.GetData(u"F", found, eAccessRead, 0, ticket, nullptr);
      } else {
        std::vector<CAccessCertificate> tickets;
        Access::ValidateData(model, {u"F"}, tickets);
      }
    } catch (int status) {
      thrown = status;
    }
    EXPECT_EQ(thrown, kBlockLoadFailure);
    EXPECT_FALSE(CKorPdmClntLayer::Instance()->AC_IsSaveApproved(id, approved));
    EXPECT_EQ(logged() - loggedBefore, c.loggedByModel ? 1u : 0u);
    Sides()[u"F"] = {};
  }
}

TEST_F(AppModelTest, ValidatingLeavesOneTicketPerName) {
  RecordingModel model(NewDoc());
  Bind(model, u"a");
  Bind(model, u"b");
  std::vector<CAccessCertificate> tickets;
  Access::ValidateData(model, {u"b", u"missing", u"a"}, tickets);
  ASSERT_EQ(tickets.size(), 3u);
  EXPECT_EQ(tickets[0].GetAccessor(), Access::Accessor(model, 1));
  EXPECT_EQ(tickets[1].GetAccessor(), nullptr);
  EXPECT_EQ(tickets[2].GetAccessor(), Access::Accessor(model, 0));
  EXPECT_EQ(tickets[0].GetAccessMode(), eAccessRead);
}

TEST_F(AppModelTest, CopiesAreNewBlocksOfTheSameKindWithTheSameData) {
  RecordingModel model(NewDoc());
  const int32_t source = Bind(model, u"S");
  static_cast<LazyBlock*>(Access::Accessor(model, source)->GetDataBlk())->Arrive(2, 99);
  int target = 0;
  const int32_t copy = model.CopyDataBlock(source, &target);
  ASSERT_EQ(copy, 1);
  EXPECT_EQ(Name(model, copy), u"BLK_1");
  std::u16string type;
  ASSERT_TRUE(model.GetHandleType(copy, type));
  EXPECT_EQ(type, u"LazyTestBlock");
  EXPECT_EQ(static_cast<LazyBlock*>(Access::Accessor(model, copy)->GetDataBlk())->body, 99);
  EXPECT_EQ(Access::Accessor(model, copy)->GetRuntimeData(), nullptr);
  EXPECT_EQ(Access::Accessor(model, copy)->GetAccessCount(), 0u);
  EXPECT_EQ(model.created, (std::vector<std::pair<int32_t, void*>>{{source, nullptr}, {copy, &target}}));
}

TEST_F(AppModelTest, RollingOutGivesTheDataBackUntilAskedAgain) {
  RecordingModel model(NewDoc());
  const int32_t handle = Bind(model, u"R");
  static_cast<LazyBlock*>(Access::Accessor(model, handle)->GetDataBlk())->Arrive(1, 5);
  {
    CAccessCertificate ticket;
    model.GetRuntimeData(handle, ticket);
    EXPECT_EQ(Sides()[u"R"].extracts, 1);
    EXPECT_FALSE(model.RolloutData(handle, false)) << "a held ticket keeps the data in";
  }
  EXPECT_TRUE(model.RolloutData(handle, false));
  EXPECT_EQ(Sides()[u"R"].releases, 1);
  CAccessCertificate again;
  model.GetRuntimeData(handle, again);
  EXPECT_EQ(Sides()[u"R"].extracts, 2);
}

TEST_F(AppModelTest, HandleFunctionsReachTheModelsOfOpenDocuments) {
  const CKorRunTimeDocId id = NewDoc();
  RecordingModel model(id);
  const int32_t handle = Bind(model, u"H");
  static_cast<LazyBlock*>(Access::Accessor(model, handle)->GetDataBlk())->Arrive(1, 8);
  int item = handle;
  EXPECT_EQ(ReleaseHandle(id, handle, false), -1) << "not in the table";
  EXPECT_EQ(LooseHandle(id, item), -1);
  EXPECT_EQ(item, handle);

  CKorDTM::Instance()->Insert(id, &model);
  {
    CAccessCertificate ticket;
    model.GetRuntimeData(handle, ticket);
    EXPECT_EQ(ReleaseHandle(id, handle, false), -1) << "a held ticket keeps the data in";
  }
  EXPECT_EQ(ReleaseHandle(id, handle, false), 0);
  EXPECT_EQ(Sides()[u"H"].releases, 1);
  int copyTarget = 0;
  const int32_t copy = CopyHandle(&model, handle, &copyTarget);
  EXPECT_EQ(Name(model, copy), u"BLK_1");
  EXPECT_EQ(LooseHandle(id, item), 0);
  EXPECT_EQ(item, -1);
  EXPECT_EQ(model.GetHandleToData(u"H"), -1);
  EXPECT_EQ(LooseHandle(id, item), -1);
  CKorDTM::Instance()->Delete(id);
}

// --- Change state ---

const char16_t* const kCounters[] = {u"ASSOSIAT_GEOM",       u"ASSOSIAT_ATTRIBUTE", u"ASSOSIAT_DISPLAY",
                                     u"ASSOSIAT_QUERY",      u"ASSOSIAT_PFM",       u"ASSOSIAT_PREFERENCE",
                                     u"ASSOSIAT_DM_ATTR",    u"ASSOSIAT_TOPOLOGY",  u"ASSOSIAT_BOM",
                                     u"ASSOSIAT_ANNOTATION", u"ASSOSIAT_IDNUM_ATTRIBUTE"};
const char16_t* const kMarkable[] = {u"AcisDataBlock", u"ExtGeomDataBlock", u"PidServDataBlock", u"PicListDataBlock",
                                     u"SetDataBlock",  u"PfmDataBlock",     u"PrfDataBlock",     u"KorAttrDataBlock",
                                     u"AnnViewsDataBlock", u"MeshDataBlock", u"BomDataBlock",   u"AnnoDataBlock"};

class ChangeStateTest : public AppModelTest {
 protected:
  // Generation counters advance only for documents open in the table.
  struct Opened {
    explicit Opened(CKorAppModel& model) : m_model(model) { CKorDTM::Instance()->Insert(model.GetId(), &model); }
    ~Opened() { CKorDTM::Instance()->Delete(&m_model); }
    CKorAppModel& m_model;
  };
  static void BindMarkable(CKorAppModel& model) {
    for (const char16_t* name : kMarkable) Bind(model, name);
  }
  static std::set<std::u16string> Marked(const CKorAppModel& model) {
    std::set<std::u16string> marked;
    for (const char16_t* name : kMarkable) {
      const int32_t handle = model.GetHandleToData(name);
      if (handle != -1 && Access::Accessor(model, handle)->GetDataVersion() != 0) marked.insert(name);
    }
    return marked;
  }
  std::set<std::u16string> Advanced(const CKorRunTimeDocId& id) const {
    std::set<std::u16string> advanced;
    for (const char16_t* counter : kCounters)
      if (server->DobGetGenerationNumber(id, counter) > 0) advanced.insert(counter);
    return advanced;
  }
};

TEST_F(ChangeStateTest, EachKindSetsItsBitsMarksItsBlocksAndAdvancesItsCounters) {
  using M = CKorAppModel;
  struct Case {
    int change;
    const char16_t* appType;
    int mask;
    std::set<std::u16string> marked;
    std::set<std::u16string> counters;
  } cases[] = {
      {M::eGeometryChanged, u"Test", 0x20414,
       {u"AcisDataBlock", u"ExtGeomDataBlock", u"PidServDataBlock", u"MeshDataBlock", u"PicListDataBlock"},
       {u"ASSOSIAT_GEOM", u"ASSOSIAT_DISPLAY"}},
      {M::eNewDocument, u"Test", 0x20474,
       {u"PfmDataBlock", u"SetDataBlock", u"AcisDataBlock", u"ExtGeomDataBlock", u"PidServDataBlock",
        u"MeshDataBlock", u"PicListDataBlock"},
       {u"ASSOSIAT_DISPLAY"}},
      {M::eAttributesChanged, u"Test", 0x20018, {u"AcisDataBlock", u"PicListDataBlock"},
       {u"ASSOSIAT_ATTRIBUTE", u"ASSOSIAT_DISPLAY"}},
      {M::eAttributesChanged, u"Assembly", 0x20018, {u"PidServDataBlock", u"PicListDataBlock"},
       {u"ASSOSIAT_ATTRIBUTE", u"ASSOSIAT_DISPLAY"}},
      {M::eDisplayChanged, u"Test", 0x20010, {u"PicListDataBlock"}, {u"ASSOSIAT_DISPLAY"}},
      {M::eDmAttributesChanged, u"Test", 0x20100, {u"KorAttrDataBlock"}, {u"ASSOSIAT_DM_ATTR"}},
      {M::eAnnViewsChanged, u"Test", 0x20210, {u"AnnViewsDataBlock", u"PicListDataBlock"}, {u"ASSOSIAT_DISPLAY"}},
      {M::eTopologyChanged, u"Test", 0x20800, {}, {u"ASSOSIAT_TOPOLOGY"}},
      {M::eBomChanged, u"Test", 0x21000, {u"BomDataBlock"}, {u"ASSOSIAT_BOM"}},
      {M::eBlockDataChanged, u"Test", 0x24000, {}, {}},
      {M::eAnnotationsChanged, u"Test", 0x30410, {u"MeshDataBlock", u"AnnoDataBlock", u"PicListDataBlock"},
       {u"ASSOSIAT_ANNOTATION", u"ASSOSIAT_DISPLAY"}},
      {M::eIdNumAttributesChanged, u"Test", 0x60000, {}, {u"ASSOSIAT_IDNUM_ATTRIBUTE"}},
      {0x100000, u"Test", 0x120010, {u"PicListDataBlock"}, {u"ASSOSIAT_DISPLAY"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const CKorRunTimeDocId id = NewDoc();
    RecordingModel model(id);
    Opened open(model);
    model.appType = c.appType;
    BindMarkable(model);
    model.SetModelChange(static_cast<M::eModelChange>(c.change), true);
    EXPECT_EQ(Access::Mask(model), c.mask);
    EXPECT_EQ(Marked(model), c.marked);
    EXPECT_EQ(Advanced(id), c.counters);
  }
}

TEST_F(ChangeStateTest, CountersFollowTheMaskAndMayBeLeftAlone) {
  const CKorRunTimeDocId id = NewDoc();
  RecordingModel model(id);
  Opened open(model);
  model.SetModelChange(CKorAppModel::eDmAttributesChanged, true);
  EXPECT_EQ(Advanced(id), std::set<std::u16string>{u"ASSOSIAT_DM_ATTR"});
  model.SetModelChange(CKorAppModel::eGeometryChanged, false);
  EXPECT_EQ(Advanced(id), std::set<std::u16string>{u"ASSOSIAT_DM_ATTR"});
  model.SetModelChange(CKorAppModel::eDmAttributesChanged, true);  // bit 16 is set by now
  EXPECT_EQ(server->DobGetGenerationNumber(id, u"ASSOSIAT_DM_ATTR"), 2);
  EXPECT_EQ(server->DobGetGenerationNumber(id, u"ASSOSIAT_DISPLAY"), 1);

  const int mask = Access::Mask(model);
  model.SetModelChange(CKorAppModel::eModelChanged, true);  // only the client layer reports 2
  model.SetModelChange(CKorAppModel::eChangedDescendants, true);
  EXPECT_EQ(Access::Mask(model), mask);
  Access::Report(model, CKorAppModel::eModelChanged, false);
  EXPECT_EQ(Access::Mask(model), mask | 0x20474);
}

TEST_F(ChangeStateTest, ASubApplicationChangesItsRootAndTellsTheMainModel) {
  const CKorRunTimeDocId rootId = NewDoc();
  const CKorRunTimeDocId subId = NewDoc();
  RecordingModel root(rootId), sub(subId), mainModel(NewDoc());
  Opened openRoot(root), openSub(sub);
  sub.parent = &root;
  BindMarkable(sub);
  CKorDTM::SetMainModel(&mainModel);
  modeltest::GlobalListener listener(11);

  sub.SetModelChange(CKorAppModel::eGeometryChanged, true);
  EXPECT_EQ(Access::Mask(root), 0x20414);
  EXPECT_EQ(Access::Mask(sub), 0);
  EXPECT_TRUE(sub.IsModelChanged(false));
  EXPECT_EQ(Marked(sub), (std::set<std::u16string>{u"AcisDataBlock", u"ExtGeomDataBlock", u"PidServDataBlock",
                                                   u"MeshDataBlock", u"PicListDataBlock"}));
  EXPECT_EQ(Advanced(rootId), (std::set<std::u16string>{u"ASSOSIAT_GEOM", u"ASSOSIAT_DISPLAY"}));
  EXPECT_TRUE(Advanced(subId).empty());
  EXPECT_EQ(Access::Mask(mainModel), 0x20001);
  EXPECT_EQ(listener.objects, (std::vector<void*>{static_cast<CKorAppModel*>(&sub),
                                                  static_cast<CKorAppModel*>(&mainModel)}));
  CKorDTM::SetMainModel(nullptr);
}

TEST_F(ChangeStateTest, QueriesReadTheRootMask) {
  RecordingModel model(NewDoc());
  Access::SetMask(model, CKorAppModel::eChangedDescendants);
  EXPECT_FALSE(model.IsModelChanged(false));
  EXPECT_TRUE(model.IsModelChanged(true));
  model.ClearChangeDescendants();
  EXPECT_FALSE(model.IsModelChanged(true));

  model.SetTempDocument(true);
  EXPECT_TRUE(model.IsModelChangedByMask(CKorAppModel::eGeometryChanged));
  EXPECT_FALSE(model.IsModelChangedByMask(CKorAppModel::eAttributesChanged));
  model.SetTempDocument(false);

  const int32_t handle = Bind(model, u"D");
  EXPECT_TRUE(model.SetModelDataChanged(handle));
  EXPECT_EQ(Access::Accessor(model, handle)->GetDataVersion(), 1u);
  EXPECT_EQ(Access::Mask(model), 0x24000);
  Access::ClearAutoSave(model);
  EXPECT_EQ(Access::Mask(model), 0x4000);
  Access::ClearChanges(model);
  EXPECT_FALSE(model.IsModelChanged(true));
}

// --- Servers, catalog templates, sub-applications ---

TEST_F(AppModelTest, ServersAreInStepOnlyWhenEveryStatusIsZero) {
  RecordingModel model(NewDoc());
  EXPECT_TRUE(model.CheckIfUpdated());
  EXPECT_FALSE(model.NeedsUpdateOnUpdate());
  CKorRunTimeDocId server1(3), server2(4);
  model.InsertServer2ServersMap(&server1, u"a", eSyncUpToDate);
  EXPECT_TRUE(model.CheckIfUpdated());
  model.InsertServer2ServersMap(&server2, u"a", eSyncNeedsUpdate);
  EXPECT_FALSE(model.CheckIfUpdated());
  EXPECT_TRUE(model.NeedsUpdateOnUpdate());
  EXPECT_EQ(model.GetServerStaus(&server2, u"a"), eSyncNeedsUpdate);
  EXPECT_EQ(model.GetServerStaus(&server2, u"b"), eSyncUnknown);
  model.InsertServer2ServersMap(&server2, u"a", eSyncUpToDate);
  EXPECT_TRUE(model.CheckIfUpdated());
  model.CleanServersMap();
  EXPECT_TRUE(model.GetServersMap().empty());
}

class CountedTemplate : public KORDM::ICatalogTemplate {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetAccess() override { return E_NOTIMPL; }
  HRESULT GetRows(KORDM::IObjectsCollection**) override { return E_NOTIMPL; }
  HRESULT GetHeader(KORDM::ITableHeader**) override { return E_NOTIMPL; }
  HRESULT GetKey(KORDM::ICatalogTemplateKey**) override { return E_NOTIMPL; }
  HRESULT GetNumOfColumns(int*) override { return E_NOTIMPL; }
  HRESULT AddItem(int, KORDM::tagCAttr*, KORDM::IAttributeCollection**, KORDM::_RESULT*) override { return E_NOTIMPL; }
  HRESULT RemoveItem(int, KORDM::_RESULT*) override { return E_NOTIMPL; }
  HRESULT Save(KORDM::_RESULT*) override { return E_NOTIMPL; }
  HRESULT GetItemByIndex(int, KORDM::ICatalogItem**) override { return E_NOTIMPL; }
  HRESULT GetDdl(KORDM::IKorDdl**) override { return E_NOTIMPL; }
  ULONG refs = 1;
};

TEST_F(AppModelTest, CatalogTemplatesHoldOneReferenceEach) {
  CountedTemplate first, second;
  {
    RecordingModel model(NewDoc());
    model.AddCatTmpl(u"t", &first);
    model.AddCatTmpl(u"t", &first);
    EXPECT_EQ(first.refs, 2u);
    {
      CComPtr<KORDM::ICatalogTemplate> got = model.GetCatTmpl(u"t");
      EXPECT_EQ(got, &first);
      EXPECT_EQ(first.refs, 3u);
    }
    EXPECT_FALSE(model.GetCatTmpl(u"none"));
    model.AddCatTmpl(u"t", &second);
    EXPECT_EQ(first.refs, 1u);
    model.AddCatTmpl(u"u", &first);
    model.DeleteCatTmpl(u"t");
    EXPECT_EQ(second.refs, 1u);
    EXPECT_EQ(first.refs, 2u);
  }
  EXPECT_EQ(first.refs, 1u);
}

TEST_F(AppModelTest, SubApplicationsAreHeldOncePerDocumentAndLeaveWithTheirLastHold) {
  const CKorRunTimeDocId rootId = NewDoc(), subId = NewDoc();
  RecordingModel root(rootId);
  auto* sub = new RecordingModel(subId);
  sub->parent = &root;
  CKorDTM::Instance()->Insert(subId, sub);
  {
    CKorLoadLevelHandle hold(subId, 6);
    EXPECT_TRUE(root.SubAppAdd(hold));
    EXPECT_TRUE(root.SubAppAdd(CKorLoadLevelHandle(subId, 6)));
    EXPECT_EQ(std::distance(root.SubAppsBegin(), root.SubAppsEnd()), 1);
    EXPECT_EQ(root.GetAppModelByRti(subId), sub);
    EXPECT_EQ(root.GetAppModelByRti(rootId), nullptr);
    EXPECT_TRUE(sub->IsSubModel());
    EXPECT_FALSE(root.IsSubModel());
  }
  auto position = root.SubAppsBegin();
  EXPECT_TRUE(root.SubAppRemove(position));  // the last hold: the sub-application is removed
  EXPECT_EQ(root.SubAppsBegin(), root.SubAppsEnd());
  EXPECT_EQ(CKorDTM::Instance()->Lookup(subId), nullptr);
  auto* notices = static_cast<CKorDocNotificationManager*>(CKorDTM::Instance()->NotificationManager());
  EXPECT_EQ(notices->GetNotices().back(),
            (CKorDocNotificationManager::SNotice{CKorDocNotificationManager::eDocClosed, subId}));
  auto end = root.SubAppsEnd();
  EXPECT_TRUE(root.SubAppRemove(end));
}

TEST_F(AppModelTest, TheLastHandleOnARootClosesItWithItsSubApplications) {
  const CKorRunTimeDocId rootId = NewDoc(), subId = NewDoc();
  auto* root = new RecordingModel(rootId);
  auto* sub = new RecordingModel(subId);
  sub->parent = root;
  CKorDTM* table = CKorDTM::Instance();
  table->Insert(rootId, root);
  table->Insert(subId, sub);
  const int32_t handle = Bind(*sub, u"inner");
  static_cast<LazyBlock*>(Access::Accessor(*sub, handle)->GetDataBlk())->Arrive(1, 1);
  const int deletedBefore = modeltest::DeletedBlocks();
  {
    CKorLoadLevelHandle hold(root, 6);
    root->SubAppAdd(CKorLoadLevelHandle(subId, 6));
    CAccessCertificate ticket;
    sub->GetRuntimeData(handle, ticket);  // the data are in the sub-application's model
  }
  EXPECT_EQ(table->Lookup(rootId), nullptr);
  EXPECT_EQ(table->Lookup(subId), nullptr);
  EXPECT_EQ(Sides()[u"inner"].releases, 1) << "run-time data are released before the models go";
  EXPECT_EQ(modeltest::DeletedBlocks(), deletedBefore + 1);
  auto* notices = static_cast<CKorDocNotificationManager*>(table->NotificationManager());
  using N = CKorDocNotificationManager;
  EXPECT_EQ(notices->GetNotices(), (std::vector<N::SNotice>{{N::eDocClosed, subId}, {N::eDocClosed, rootId}}));
}

// --- Preferences, last-used parameters, locks ---

TEST_F(AppModelTest, ThePreferenceSetIsMadeOnceFromItsBlock) {
  RecordingModel model(NewDoc());
  EXPECT_EQ(model.GetAppPrefId(), -1) << "no preference block";
  Bind(model, u"PrfDataBlock");
  modeltest::TestDocument::prfFills = 0;
  EXPECT_EQ(model.GetAppPrefId(), 7);
  EXPECT_EQ(model.GetAppPrefId(), 7);
  EXPECT_EQ(modeltest::TestDocument::prfFills, 1);

  RecordingModel root(NewDoc()), sub(NewDoc());
  sub.parent = &root;
  Bind(sub, u"PrfDataBlock");
  EXPECT_EQ(sub.GetAppPrefId(), -1) << "a sub-application has no preference set of its own";
}

TEST_F(AppModelTest, LastParameterFilesLieInTheDataFolderByUnits) {
  RecordingModel model(NewDoc());
  struct Case {
    int units;
    const char16_t* name;
    const char16_t* dataFile;  // null: the name is kept
  } cases[] = {
      {10, u"x", u"mmParam.dat"},    {10000, u"x", u"mmParam.dat"},  {254, u"x", u"inchParam.dat"},
      {3048, u"", u"inchParam.dat"}, {7, u"x", u"Param.dat"},        {254, u"C:\\dir\\own.dat", nullptr},
      {254, u"\\\\host\\own.dat", nullptr}, {254, u"1:x", u"inchParam.dat"},
  };
  for (const Case& c : cases) {
    model.units = static_cast<UNITS>(c.units);
    const std::u16string expected =
        c.dataFile ? CKorPdmClntLayer::Instance()->GetFileByDataPath(c.dataFile) : std::u16string(c.name);
    EXPECT_EQ(Access::LastParamFile(model, c.name), expected) << c.units << " " << win::ToUtf8(c.name);
  }
}

TEST_F(AppModelTest, LocksAndSaveApprovalAskForTheRootDocument) {
  const CKorRunTimeDocId rootId = NewDoc();
  RecordingModel root(rootId), sub(CKorRunTimeDocId(999));
  sub.parent = &root;
  bool already = true;
  EXPECT_TRUE(sub.LockDocument(already));
  EXPECT_FALSE(already);
  bool flag = false;
  EXPECT_TRUE(sub.IsSaveApproved(flag));
  RecordingModel unknown(CKorRunTimeDocId(999));
  EXPECT_FALSE(unknown.LockDocument(already));
  EXPECT_EQ(unknown.GetModelAccess(), CKorAppModel::eNoAccess);
}

}  // namespace
