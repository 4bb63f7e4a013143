// Dumps of binary blocks: a filled body goes to the dump beside the document's working file and
// leaves memory, comes back on demand, is copied between blocks, and is not written again while
// it has not changed.

#include <gtest/gtest.h>

#include <string>

#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/data_carrier.h"
#include "vault/client/client_layer/pdm_clnt_layer.h"
#include "vault/client/documents/root_document.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/tests/blocks_test_env.h"
#include "vault/server/pdm_server.h"

namespace {

class TestCarrier : public CKorDataCarrier {
 public:
  std::u16string GetCarrierType() override { return u"TestCarrier"; }
};

// Pictures whose model side is a fixed text.
class PictureDocument : public CKorRootDocument {
 public:
  CKorDocument* Create() override { return new PictureDocument; }
  std::string picture = "picture bytes";

  void Format_GenPictureDataBlock(CDataBlkAccessor* accessor, _DOCOPER) override { Write(accessor); }
  void FormatPreview(CDataBlkAccessor* accessor, _DOCOPER) override { Write(accessor); }

 private:
  void Write(CDataBlkAccessor* accessor) {
    auto* block = static_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk());
    std::u16string ownId;
    block->GetOwnID(ownId);
    block->PutFileRef(ownId);
    CDataStream* stream = block->BuildRtStream();
    stream->Write(picture.data(), static_cast<UINT>(picture.size()));
    block->AttachDataStream(stream);
  }
};

std::string Body(CKorBinaryDataBlock& block) {
  CDataStream* stream = block.AccessDataStream();
  if (!stream) return "<none>";
  std::string bytes(stream->GetLength(), '\0');
  stream->Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

class BlockDump : public blocktest::BlockEnv {};

TEST_F(BlockDump, BodiesLeaveMemoryAndComeBack) {
  TestCarrier carrier;
  ASSERT_TRUE(carrier.Initialize(u"Part", UNITS_MM, u"dumps"));
  const std::filesystem::path folder(CKorPdmServer::StInstance()->GetWorkingFileName(carrier.GetRti()) +
                                     u"_BinStrms");
  PictureDocument document;
  auto* a = static_cast<CKorBinaryDataBlock*>(carrier.AddDataBlock(u"PicA", u"GenPictureDataBlock"));
  auto* b = static_cast<CKorBinaryDataBlock*>(carrier.AddDataBlock(u"PicB", u"GenPictureDataBlock"));
  ASSERT_TRUE(a && b);
  CDataBlkAccessor accessorA(a, &carrier, false), accessorB(b, &carrier, false);

  a->SetModelDataChanged(&accessorA);
  carrier.PopulateDataBlock(&document, &accessorA);
  ASSERT_TRUE(std::filesystem::exists(folder / "PicA"));
  EXPECT_TRUE(a->IsDataDumped());
  a->ReleaseBlockDataIfDumped();
  EXPECT_EQ(a->GetBlockDataVersion(), 0u);  // the body left memory
  EXPECT_EQ(a->RealBlockDataVersion(), 1u);
  EXPECT_EQ(Body(*a), document.picture);
  EXPECT_EQ(a->GetBlockDataVersion(), 1u);

  // A copy goes through the dumps: the target's own dump holds it.
  b->Bind2Storage(&accessorB);
  a->CopyData(&document, &accessorA, b);
  EXPECT_TRUE(std::filesystem::exists(folder / "PicB"));
  EXPECT_EQ(b->GetBlockDataVersion(), 0u);
  EXPECT_EQ(Body(*b), document.picture);

  // An unchanged body is not dumped again; a dump that is gone gives no body.
  std::filesystem::remove(folder / "PicA");
  carrier.PopulateDataBlock(&document, &accessorA);
  EXPECT_FALSE(std::filesystem::exists(folder / "PicA"));
  a->ReleaseBlockDataIfDumped();
  EXPECT_EQ(Body(*a), "<none>");
  EXPECT_EQ(a->GetBlockDataVersion(), 0u);
}

TEST_F(BlockDump, PreviewMovesIntoTheModelByVersionsOnly) {
  TestCarrier carrier;
  ASSERT_TRUE(carrier.Initialize(u"Part", UNITS_MM, u"preview"));
  const std::filesystem::path folder(CKorPdmServer::StInstance()->GetWorkingFileName(carrier.GetRti()) +
                                     u"_BinStrms");
  PictureDocument document;
  auto* jpg = static_cast<CKorBinaryDataBlock*>(carrier.AddDataBlock(u"JpgDataBlock", u"JpgDataBlock"));
  CDataBlkAccessor accessor(jpg, &carrier, false);
  jpg->SetModelDataChanged(&accessor);
  carrier.PopulateDataBlock(&document, &accessor);
  jpg->ReleaseModelData(&document, &accessor);
  jpg->ReleaseBlockDataIfDumped();
  ASSERT_EQ(accessor.GetDataVersion(), 0u);
  // The picture is not read: without its dump the move still succeeds on the versions.
  std::filesystem::remove(folder / ".jpg");
  carrier.ExtractBlockData(&document, &accessor);
  EXPECT_EQ(accessor.GetDataVersion(), 1u);
}

TEST_F(BlockDump, ImportTakesTheBodyFromAnotherDocument) {
  const std::u16string source = DocPath("source.nbr");
  PictureDocument document;
  {
    TestCarrier carrier;
    ASSERT_TRUE(carrier.Initialize(u"Part", UNITS_MM, u"source"));
    auto* pic = carrier.AddDataBlock(u"Pic", u"GenPictureDataBlock");
    CDataBlkAccessor accessor(pic, &carrier, false);
    pic->SetModelDataChanged(&accessor);
    carrier.PopulateDataBlock(&document, &accessor);
    ASSERT_TRUE(carrier.StoreCarrier(source));
  }
  TestCarrier target;
  ASSERT_TRUE(target.Initialize(u"Part", UNITS_MM, u"target"));
  const std::filesystem::path folder(CKorPdmServer::StInstance()->GetWorkingFileName(target.GetRti()) +
                                     u"_BinStrms");
  auto* pic = static_cast<CKorBinaryDataBlock*>(target.AddDataBlock(u"Pic", u"GenPictureDataBlock"));
  CDataBlkAccessor accessor(pic, &target, false);
  CKorStorageImpl* storage = CKorPdmClntLayer::Instance()->GetStorageImpl();
  CKorStorageContext* context = storage->OpenContext(CKorStorageImpl::eModeRead, source.c_str(), nullptr);
  ASSERT_NE(context, nullptr);
  pic->ImportData(&accessor, context, true);
  storage->ReleaseContext(context);
  // The body now lives in the target's own dump and is written at the target's next save.
  EXPECT_TRUE(std::filesystem::exists(folder / "Pic"));
  EXPECT_EQ(pic->GetBlockDataVersion(), 0u);
  EXPECT_EQ(pic->GetStoredDataVersion(), 0u);
  EXPECT_EQ(Body(*pic), document.picture);
}

}  // namespace
