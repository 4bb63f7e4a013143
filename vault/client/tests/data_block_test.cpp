// Data blocks: the register of kinds, the version rules by which data moves between a block and
// its model, their failures, and the header attributes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win/text.h"
#include "vault/client/blocks/attr_data_block.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/tests/blocks_test_env.h"

namespace {

using blocktest::ModelSide;
using blocktest::NullDocument;
using blocktest::RecordingBlock;

// The kinds this library registers at start.
const char16_t* const kLibraryKinds[] = {
    u"KorAttrDataBlock", u"AcisDataBlock",   u"JpgDataBlock",        u"PrfDataBlock",
    u"PfmDataBlock",     u"MeshDataBlock",   u"IconsDataBlock",      u"AnnoDataBlock",
    u"ExtGeomDataBlock", u"GenPictureDataBlock", u"CatBinDataBlock", u"SetDataBlock",
    u"PicListDataBlock", u"LightsDataBlock", u"AnnViewsDataBlock",   u"BomDataBlock",
};

TEST(DataBlockRegister, CreatesEveryRegisteredKindByName) {
  for (const char16_t* kind : kLibraryKinds)
    EXPECT_NE(CDataBlock_Register::GetBuilder(kind), nullptr) << win::ToUtf8(kind);
  for (const auto& [kind, builder] : CDataBlock_Register::GetRegMap()) {
    std::unique_ptr<CKorDocDataBlock> block(builder(u"7", u"Own"));
    ASSERT_NE(block, nullptr) << win::ToUtf8(kind);
    EXPECT_EQ(block->BlkType(), kind);
    EXPECT_EQ(block->SubId(), u"7");
    EXPECT_EQ(block->OwnId(), u"Own");
    EXPECT_EQ(block->GetBlockDataVersion(), 0u);
    EXPECT_EQ(block->GetStoredDataVersion(), 0u);
    EXPECT_FALSE(block->IsDeleted());
  }
}

CKorDocDataBlock* BuildFirst(const std::u16string& s, const std::u16string& o) { return new CAcisDataBlock(s, o); }
CKorDocDataBlock* BuildSecond(const std::u16string& s, const std::u16string& o) { return new CSetDataBlock(s, o); }

TEST(DataBlockRegister, FirstRegistrationStaysAndNamesKeepTheirCase) {
  CDataBlock_Register(u"TestTwiceKind", &BuildFirst);
  CDataBlock_Register::RegisterDataBlock(u"TestTwiceKind", &BuildSecond);
  EXPECT_EQ(CDataBlock_Register::GetBuilder(u"TestTwiceKind"), &BuildFirst);
  EXPECT_EQ(CDataBlock_Register::GetBuilder(u"testtwicekind"), nullptr);
  EXPECT_EQ(CDataBlock_Register::GetBuilder(u"acisdatablock"), nullptr);
  EXPECT_EQ(CDataBlock_Register::GetBuilder(u"NoSuchKind"), nullptr);

  struct Handler : IRTDataBlockHandler {
    void* FillRuntimeData(CKorDocDataBlock*) override { return nullptr; }
    void FormatRuntimeData(CKorDocDataBlock*, void*) override {}
    bool IsRuntimeDataChanged(void*) override { return false; }
    void ReleaseRuntimeData(void*) override {}
  } first, second;
  CDataBlock_Register::RegisterHandler(u"TestHandler", &first);
  CDataBlock_Register::RegisterHandler(u"TestHandler", &second);
  EXPECT_EQ(CDataBlock_Register::GetInterface(u"TestHandler"), &first);
  EXPECT_EQ(CDataBlock_Register::GetInterface(u"testhandler"), nullptr);
}

TEST(NimboPass, ParsesTheVersionText) {
  const struct {
    const char16_t* text;
    int pass;
  } cases[] = {
      {u"9,0306,0651,973", 651},  // major above 5: third field from its second character
      {u"5,0203,x,1", 3},         // second field from its third character
      {u"5,0299,0412,1", 412},    // pass 99 in the second field
      {u"5,0210", 10},            // missing fields are empty
      {u"9,0306,0651,973,5,6", 651},
      {u"", 0},
      {u"5,02", 0},
      {u"6,0306", 0},  // the third field is empty where it is used
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNimboPass(c.text), c.pass) << win::ToUtf8(c.text);
}

// Data moves by versions: fill when the model is ahead (or level and changed), move when the
// block is ahead; the other way nothing happens.
TEST(DataBlockVersions, DataMovesByVersionNumbers) {
  enum Op { Fill, Move };
  const struct {
    const char* name;
    Op op;
    ULONG block, model;
    bool changed;
    bool moved;  // Inflate or Extract ran
    ULONG blockAfter, modelAfter;
  } cases[] = {
      {"FillModelAhead", Fill, 1, 3, false, true, 3, 3},
      {"FillLevelUnchanged", Fill, 2, 2, false, false, 2, 2},
      {"FillLevelChanged", Fill, 2, 2, true, true, 3, 3},
      {"FillBlockAhead", Fill, 3, 2, true, false, 3, 2},
      {"FillNothingYet", Fill, 0, 0, false, false, 0, 0},
      {"MoveBlockAhead", Move, 4, 1, false, true, 4, 4},
      {"MoveIntoEmptyModel", Move, 2, 0, false, true, 2, 2},
      {"MoveLevel", Move, 2, 2, false, false, 2, 2},
      {"MoveModelAhead", Move, 2, 3, false, false, 2, 3},
      {"MoveNothing", Move, 0, 0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSide side;
    side.changed = c.changed;
    RecordingBlock block(&side);
    NullDocument document;
    CDataBlkAccessor accessor(&block, static_cast<CKorAppModel*>(nullptr), false, false);
    block.SetVersion(c.block);
    block.SetModelVersion(&accessor, c.model);
    if (c.op == Fill)
      block.FillWithModelData(&document, &accessor, eDocOpSaveWhole);
    else
      block.MoveData2Model(&document, &accessor, eDocOpCreate);
    EXPECT_EQ((c.op == Fill ? side.inflates : side.extracts) > 0, c.moved);
    EXPECT_EQ(block.GetBlockDataVersion(), c.blockAfter);
    EXPECT_EQ(accessor.GetDataVersion(), c.modelAfter);
    EXPECT_EQ(block.IsDataBlockUpdated(&accessor), c.blockAfter != 0 && c.blockAfter >= c.modelAfter);
  }
}

std::string ReadLog(const std::filesystem::path& dataDir) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir)) {
    if (entry.path().extension() != ".Log") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

class DataBlockFailure : public blocktest::BlockEnv {};

TEST_F(DataBlockFailure, FailedExtractRaisesAndIsNotRepeated) {
  const struct {
    bool result;
    int thrown;
    int expected;
  } cases[] = {{false, 0, 173}, {true, 864, 864}};
  for (const auto& c : cases) {
    ModelSide side;
    side.extractResult = c.result;
    side.throwOnExtract = c.thrown;
    RecordingBlock block(&side);
    NullDocument document;
    CDataBlkAccessor accessor(&block, static_cast<CKorAppModel*>(nullptr), false, false);
    block.SetVersion(2);
    int raised = 0;
    try {
      block.MoveData2Model(&document, &accessor, eDocOpCreate);
    } catch (int status) {
      raised = status;
    }
    EXPECT_EQ(raised, c.expected);
    // The model took the block's version, so the same data is not extracted again.
    EXPECT_EQ(accessor.GetDataVersion(), 2u);
    block.MoveData2Model(&document, &accessor, eDocOpCreate);
    EXPECT_EQ(side.extracts, 1);
  }
  EXPECT_NE(ReadLog(root / "data").find("ERROR: MoveData2Model failed for DataBlock: Rec"), std::string::npos);
}

TEST_F(DataBlockFailure, FailedFillClearsTheBlockAndRaisesOne) {
  ModelSide side;
  side.failInflate = true;
  RecordingBlock block(&side);
  NullDocument document;
  CDataBlkAccessor accessor(&block, static_cast<CKorAppModel*>(nullptr), false, false);
  block.body = 5;
  block.SetVersion(1);
  block.SetModelVersion(&accessor, 2);
  eSaveStatus_ raised = eSaveSuccess;
  try {
    block.FillWithModelData(&document, &accessor, eDocOpSaveWhole);
  } catch (eSaveStatus_ status) {
    raised = status;
  }
  EXPECT_EQ(raised, eSaveRefused);
  EXPECT_EQ(block.body, 0);
  EXPECT_EQ(block.GetBlockDataVersion(), 0u);
  EXPECT_NE(ReadLog(root / "data").find("ERROR: FillWithModelData failed for DataBlock: Rec"), std::string::npos);
}

TEST(DataBlockVersions, BookkeepingEdges) {
  ModelSide side;
  RecordingBlock block(&side);
  NullDocument document;
  CDataBlkAccessor accessor(&block, static_cast<CKorAppModel*>(nullptr), false, false);

  // The model behind the block stays behind.
  block.SetVersion(4);
  block.SetModelVersion(&accessor, 2);
  block.SetModelDataChanged(&accessor);
  EXPECT_EQ(accessor.GetDataVersion(), 2u);
  block.SetModelVersion(&accessor, 4);
  block.SetModelDataChanged(&accessor);
  EXPECT_EQ(accessor.GetDataVersion(), 5u);

  // Copying onto itself or onto a deleted block does nothing.
  block.CopyData(&document, &accessor, &block);
  EXPECT_EQ(side.inflates, 0);
  ModelSide otherSide;
  RecordingBlock other(&otherSide, u"Other");
  CDataBlkAccessor otherAccessor(&other, static_cast<CKorAppModel*>(nullptr), false, false);
  other.DeleteDataBlock(&document, &otherAccessor);
  block.CopyData(&document, &accessor, &other);
  EXPECT_EQ(side.inflates, 0);

  // A copy takes the filled version and the header.
  RecordingBlock target(&otherSide, u"Target");
  ASSERT_TRUE(block.SetHeaderAttributes({{u"Color", CAnyAttribute(3)}}, u"System", 0));
  block.CopyData(&document, &accessor, &target);
  EXPECT_EQ(side.inflates, 1);
  EXPECT_EQ(target.GetBlockDataVersion(), 5u);
  EXPECT_EQ(target.GetHeader().count(u"Color"), 1u);

  // Deleting twice releases the model data once.
  block.DeleteDataBlock(&document, &accessor);
  block.DeleteDataBlock(&document, &accessor);
  EXPECT_EQ(side.releases, 1);
  EXPECT_TRUE(block.IsDeleted());
  EXPECT_EQ(accessor.GetDataVersion(), 0u);
  EXPECT_EQ(block.GetBlockDataVersion(), 0u);
}

TEST(DataBlockHeader, SetAndGetThroughTheAttributeCache) {
  ModelSide side;
  RecordingBlock block(&side);
  ASSERT_TRUE(block.SetHeaderAttributes({{u"Name", CAnyAttribute(u"part")}, {u"Count", CAnyAttribute(2)}},
                                        u"System", 0));
  CKorAttrList read;
  ASSERT_TRUE(block.GetHeaderAttributes(read, u"System"));
  ASSERT_EQ(read.size(), 2u);
  CKorAttrList one{{u"Name", CAnyAttribute()}};
  ASSERT_TRUE(block.GetHeaderAttributes(one, u"System"));
  EXPECT_EQ(one[0].second, CAnyAttribute(u"part"));

  // An empty value marks the entry removed: it stays in the map for the next store to delete.
  ASSERT_TRUE(block.SetHeaderAttributes({{u"Name", CAnyAttribute()}}, u"System", 0));
  const CKorCacheAttribute& removed = block.GetHeader().at(u"Name");
  EXPECT_EQ(removed.mState, CKorCacheAttribute::eRemoved);
  EXPECT_TRUE(removed.mValue.isEmpty());
  CKorAttrList again{{u"Name", CAnyAttribute()}};
  EXPECT_FALSE(block.GetHeaderAttributes(again, u"System"));
}

}  // namespace
