// Load levels: the counting table, the holds of handles on open documents with the level changes
// they report, tickets on the blocks a level requires, and closing with the last hold.

#include <gtest/gtest.h>

#include "platform/win/text.h"
#include "vault/client/tests/doc_test_env.h"

namespace {

using namespace dltest;

TEST(LoadLevelsTable, CountsHoldersAndReportsRaisesAndDrops) {
  enum Op { Inc, Dec };
  const struct {
    Op op;
    int level;
    int result;
    int levelAfter;
  } steps[] = {
      {Inc, 54, 1, 54},  // above the empty table's 0
      {Inc, 58, 1, 58},
      {Inc, 58, 0, 58},  // held already
      {Inc, 36, 0, 58},  // below the highest
      {Dec, 58, 0, 58},  // one holder of 58 remains
      {Dec, 36, 0, 58},
      {Dec, 7, 0, 58},   // not held: nothing
      {Dec, 58, 2, 54},  // the highest dropped
      {Dec, 54, 2, 0},
      {Dec, 54, 0, 0},
  };
  CKorLoadLevelsTable table;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    const int result = step.op == Inc ? table.IncrementCounter(step.level) : table.DecrementCounter(step.level);
    EXPECT_EQ(result, step.result) << "step " << i;
    EXPECT_EQ(table.GetLoadLevel(), step.levelAfter) << "step " << i;
  }
  table.IncrementCounter(58);
  CKorLoadLevelsTable copy = table;
  EXPECT_TRUE(copy.IsFullLoaded());
  table.DecrementCounter(58);
  EXPECT_FALSE(table.IsFullLoaded());
  EXPECT_TRUE(copy.IsFullLoaded());
}

class LoadLevel : public DocEnv {
 protected:
  // An open document of the type with its model in the table; the last hold deletes the model.
  DlModel* Open(const std::u16string& type = u"DlRoot") {
    const CKorRunTimeDocId id = NewDocument(u"held", {}, type);
    auto* model = new DlModel(id);
    CKorDTM::Instance()->Insert(id, model);
    return model;
  }
  static int32_t Bind(DlModel* model, const std::u16string& name) {
    CAccessCertificate ticket;
    return model->BindDataBlock(u"DlBinBlock", nullptr, ticket, name);
  }
  static bool Open(const CKorRunTimeDocId& id) { return CKorDTM::Instance()->Lookup(id) != nullptr; }
  static std::vector<std::pair<int, int>> Changes() { return Recorded().levelChanges; }
};

TEST_F(LoadLevel, RaisesAndDropsAreReportedAndTheLastHoldCloses) {
  DlModel* model = Open();
  const CKorRunTimeDocId id = model->GetId();
  auto first = std::make_unique<CKorLoadLevelHandle>(id, 54);
  EXPECT_EQ(model->GetLoadLevel(), 54);
  EXPECT_TRUE(Changes().empty());  // the first hold reports nothing
  {
    CKorLoadLevelHandle full(id, 58);
    EXPECT_TRUE(model->IsFullLoaded());
    {
      CKorLoadLevelHandle below(id, 36);  // under 58: nothing to report either way
      CKorLoadLevelHandle same(id, 58);
    }
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{{58, 1}}));
  }
  // 54 is reported as 53 when the level falls back to it.
  EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{{58, 1}, {53, 2}}));
  EXPECT_FALSE(model->IsFullLoaded());
  EXPECT_EQ(Recorded().deletedModels, 0);
  first.reset();
  EXPECT_EQ(Recorded().deletedModels, 1);
  EXPECT_FALSE(Open(id));
}

TEST_F(LoadLevel, CopiesAddHoldersAndAssignmentMovesThem) {
  DlModel* model = Open();
  const CKorRunTimeDocId id = model->GetId();
  DlModel* other = Open();
  const CKorRunTimeDocId otherId = other->GetId();
  {
    CKorLoadLevelHandle a(id, 8);
    CKorLoadLevelHandle b(a);
    std::vector<CKorLoadLevelHandle> kept(2, b);  // two more holders
    b = b;
    b = a;  // same document and level: no counter moves
    kept.clear();
    CKorLoadLevelHandle c(otherId, 8);
    c = a;  // c's hold on the other document was its last: that document closes
    EXPECT_FALSE(Open(otherId));
    EXPECT_EQ(c.GetRti(), id);
    EXPECT_LT(a, CKorLoadLevelHandle(otherId, 2));  // by document id
    a = CKorLoadLevelHandle();
    EXPECT_TRUE(Open(id));  // b and c still hold it
    b = CKorLoadLevelHandle();
    EXPECT_TRUE(Open(id));
    EXPECT_EQ(b.GetLoadLevel(), -1);
    EXPECT_EQ(b.GetAppModel(), nullptr);
  }
  EXPECT_FALSE(Open(id));
  EXPECT_EQ(Recorded().deletedModels, 2);
}

TEST_F(LoadLevel, TicketsCoverTheBlocksOfTheLevel) {
  const struct {
    const char16_t* type;
    int level;
    std::vector<const char16_t*> covered;
  } cases[] = {
      {u"DlRoot", 54, {u"AnnoDataBlock", u"PidServDataBlock"}},  // the shape entry, not the whole kernel block
      {u"Assembly", 54, {u"AcisDataBlock", u"AnnoDataBlock", u"PidServDataBlock"}},
      {u"DlRoot", 2, {u"PidServDataBlock"}},
      {u"DlRoot", 6, {}},  // a level outside the table holds but requires nothing
  };
  for (const auto& c : cases) {
    DlModel* model = Open(c.type);
    const CKorRunTimeDocId id = model->GetId();
    const std::vector<const char16_t*> names = {u"AcisDataBlock", u"AnnoDataBlock", u"PidServDataBlock"};
    for (const char16_t* name : names) ASSERT_GE(Bind(model, name), 0);
    CKorLoadLevelHandle keeper(id, 6);
    {
      CKorLoadLevelHandle handle(id, c.level);
      for (const char16_t* name : names) {
        const bool covered = std::find(c.covered.begin(), c.covered.end(), std::u16string(name)) != c.covered.end();
        // A block with a ticket on it cannot be rolled out.
        EXPECT_EQ(model->RolloutData(model->GetHandleToData(name), false), !covered)
            << win::ToUtf8(c.type) << " " << c.level << " " << win::ToUtf8(name);
      }
      EXPECT_EQ(handle.GetLoadLevel(), std::u16string(c.type) == u"Assembly" ? 58 : c.level);
    }
    for (const char16_t* name : names)
      EXPECT_TRUE(model->RolloutData(model->GetHandleToData(name), false)) << win::ToUtf8(c.type) << " " << c.level;
  }
}

TEST_F(LoadLevel, ASubApplicationLeavesTheTableWithItsLastHold) {
  DlModel* root = Open();
  CKorLoadLevelHandle rootHold(root->GetId(), 8);
  const CKorRunTimeDocId subId = NewSubDocumentObject(root->GetId(), u"S1");
  auto* sub = new DlModel(subId, root);
  CKorDTM::Instance()->Insert(subId, sub);
  {
    CKorLoadLevelHandle hold(sub, 8);
    EXPECT_EQ(hold.GetAppModel(), sub);
  }
  EXPECT_FALSE(Open(subId));
  EXPECT_EQ(Recorded().deletedModels, 1);
  EXPECT_TRUE(Open(root->GetId()));
}

TEST_F(LoadLevel, AHandleOnADocumentThatIsNotOpenHoldsNothing) {
  const CKorRunTimeDocId id = NewDocument(u"closed");
  CKorLoadLevelHandle handle(id, 58);
  EXPECT_EQ(handle.GetAppModel(), nullptr);
  handle.EnsureLoadLevel(58);
  CKorLoadLevelHandle copy(handle);
  EXPECT_EQ(copy.GetLoadLevel(), 58);
}

TEST_F(LoadLevel, RaisingTheLevelBringsItsLazyBlockIntoTheModel) {
  const CKorRunTimeDocId id = NewDocument(u"lazy", MakeTemplate("template.nbr"));
  {
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 6, handle, false));
    ASSERT_NE(model, nullptr);
    int32_t handleOfBlock = -1;
    {
      CAccessCertificate ticket;
      handleOfBlock = model->BindDataBlock(u"DlLazyBlock", nullptr, ticket, u"PidServDataBlock");
    }
    Give(model, u"PidServDataBlock", std::string("server ids"));
    ASSERT_GE(handleOfBlock, 0);
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  }
  ASSERT_FALSE(Open(id));
  Recorded() = Record();

  CKorLoadLevelHandle handle;
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 6, handle, nullptr, eDocOpCreate));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->bytes.count(u"PidServDataBlock"), 0u);
  {
    CKorLoadLevelHandle raised(id, 16);
    EXPECT_EQ(model->bytes[u"PidServDataBlock"], "server ids");
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{{16, 1}}));
  }
  EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{{16, 1}, {6, 2}}));
}

TEST_F(LoadLevel, AHandleWhoseBlocksFailToLoadGivesItsHoldBack) {
  DlModel* model = Open();
  const CKorRunTimeDocId id = model->GetId();
  const int32_t handle = Bind(model, u"PidServDataBlock");
  ASSERT_GE(handle, 0);
  // The block takes the model's data out, and the model cannot take them back.
  Give(model, u"PidServDataBlock", std::string("ids"));
  ASSERT_TRUE(model->RolloutData(handle, false));
  model->refuse.insert(u"PidServDataBlock");
  EXPECT_THROW(CKorLoadLevelHandle(id, 2), int);
  EXPECT_FALSE(Open(id));  // the failed handle was the only hold
}

}  // namespace
