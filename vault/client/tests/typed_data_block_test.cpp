// Typed data blocks: each kind's class, base, stream name, run-time stream and the document
// operation each of its model hooks reaches.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/streams/file_stream.h"
#include "foundation/streams/mem_file_paged.h"
#include "foundation/streams/zipped_page_stream.h"
#include "platform/win/text.h"
#include "vault/client/documents/root_document.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/tests/blocks_test_env.h"

namespace {

// Records the name of every block operation the blocks call.
class RecordingDocument : public CKorRootDocument {
 public:
  CKorDocument* Create() override { return new RecordingDocument; }
  std::string last;

#define KOR_FILL(name) \
  bool name(CDataBlkAccessor*, _DOCOPER) override { last = #name; return true; }
#define KOR_FORMAT(name) \
  void name(CDataBlkAccessor*, _DOCOPER) override { last = #name; }
#define KOR_QUERY(name) \
  bool name(CDataBlkAccessor*) override { last = #name; return true; }
  KOR_FILL(FillAcis) KOR_FORMAT(FormatAcis) KOR_QUERY(ReleaseAcis) KOR_QUERY(IsChanged_AcisDataBlock)
  KOR_FILL(FillPFM) KOR_FORMAT(FormatPFM) KOR_QUERY(CleanPFM) KOR_QUERY(IsPFMChanged)
  KOR_FILL(Fill_AnnoDataBlock) KOR_FORMAT(Format_AnnoDataBlock) KOR_QUERY(Clean_AnnoDataBlock)
  KOR_QUERY(IsChanged_AnnoDataBlock)
  KOR_FILL(Fill_MeshDataBlock) KOR_FORMAT(Format_MeshDataBlock) KOR_QUERY(Clean_MeshDataBlock)
  KOR_QUERY(IsChanged_MeshDataBlock)
  KOR_FILL(Fill_PrfDataBlock) KOR_QUERY(IsChanged_PrfDataBlock)
  KOR_FORMAT(Format_PrfDataBlock) KOR_QUERY(Clean_PrfDataBlock) KOR_FORMAT(FormatPreview)
  KOR_FILL(Fill_IconsDataBlock) KOR_FORMAT(Format_IconsDataBlock) KOR_QUERY(Clean_IconsDataBlock)
  KOR_FILL(Fill_ExtGeomDataBlock) KOR_FORMAT(Format_ExtGeomDataBlock) KOR_QUERY(Clean_ExtGeomDataBlock)
  KOR_QUERY(IsChanged_ExtGeomDataBlock)
  KOR_FILL(Fill_GenPictureDataBlock) KOR_FORMAT(Format_GenPictureDataBlock) KOR_QUERY(Clean_GenPictureDataBlock)
  KOR_FILL(Fill_CatBinDataBlock) KOR_FORMAT(Format_CatBinDataBlock) KOR_QUERY(Clean_CatBinDataBlock)
  KOR_FILL(Fill_SetDataBlock) KOR_FORMAT(Format_SetDataBlock) KOR_QUERY(Clean_SetDataBlock)
  KOR_QUERY(IsChanged_SetDataBlock)
  KOR_FILL(Fill_PicListDataBlock) KOR_FORMAT(Format_PicListDataBlock) KOR_QUERY(Clean_PicListDataBlock)
  KOR_FILL(Fill_AnnViewsDataBlock) KOR_FORMAT(Format_AnnViewsDataBlock) KOR_QUERY(Clean_AnnViewsDataBlock)
  KOR_FILL(Fill_BomDataBlock) KOR_FORMAT(Format_BomDataBlock) KOR_QUERY(Clean_BomDataBlock)
  KOR_QUERY(IsChanged_BomDataBlock)
  KOR_FILL(Fill_LightsDataBlock) KOR_FORMAT(Format_LightsDataBlock) KOR_QUERY(Clean_LightsDataBlock)
  KOR_QUERY(IsChanged_LightsDataBlock)
#undef KOR_FILL
#undef KOR_FORMAT
#undef KOR_QUERY
};

enum Base { Binary, Text };
enum Stream { Zipped, ZippedFile, PlainFile, NoStream };

struct KindCase {
  const char16_t* kind;
  Base base;
  const char16_t* streamName;  // null: the own id
  Stream stream;
  // Operation reached by Extract, Inflate, ReleaseData, IsDataChanged; "=true" / "=false" for a
  // hook that answers a constant without calling the document.
  const char* extract;
  const char* inflate;
  const char* release;
  const char* changed;
};

const KindCase kKinds[] = {
    {u"AcisDataBlock", Binary, u".sab", Zipped, "FillAcis", "FormatAcis", "ReleaseAcis", "IsChanged_AcisDataBlock"},
    {u"JpgDataBlock", Binary, u".jpg", PlainFile, "=true", "FormatPreview", "=true", "=false"},
    {u"PfmDataBlock", Binary, u".pfm", Zipped, "FillPFM", "FormatPFM", "CleanPFM", "IsPFMChanged"},
    {u"AnnoDataBlock", Binary, u".anno", Zipped, "Fill_AnnoDataBlock", "Format_AnnoDataBlock",
     "Clean_AnnoDataBlock", "IsChanged_AnnoDataBlock"},
    {u"MeshDataBlock", Binary, u".mesh", ZippedFile, "Fill_MeshDataBlock", "Format_MeshDataBlock",
     "Clean_MeshDataBlock", "IsChanged_MeshDataBlock"},
    {u"PrfDataBlock", Binary, u".prf", Zipped, "Fill_PrfDataBlock", "Format_PrfDataBlock", "Clean_PrfDataBlock",
     "IsChanged_PrfDataBlock"},
    {u"IconsDataBlock", Binary, u".ICon", ZippedFile, "Fill_IconsDataBlock", "Format_IconsDataBlock",
     "Clean_IconsDataBlock", "=true"},
    {u"ExtGeomDataBlock", Binary, u".extgeom", Zipped, "Fill_ExtGeomDataBlock", "Format_ExtGeomDataBlock",
     "Clean_ExtGeomDataBlock", "IsChanged_ExtGeomDataBlock"},
    {u"GenPictureDataBlock", Binary, nullptr, PlainFile, "Fill_GenPictureDataBlock", "Format_GenPictureDataBlock",
     "Clean_GenPictureDataBlock", "=false"},
    {u"CatBinDataBlock", Binary, nullptr, Zipped, "Fill_CatBinDataBlock", "Format_CatBinDataBlock",
     "Clean_CatBinDataBlock", "=true"},
    {u"SetDataBlock", Text, nullptr, NoStream, "Fill_SetDataBlock", "Format_SetDataBlock", "Clean_SetDataBlock",
     "IsChanged_SetDataBlock"},
    {u"PicListDataBlock", Text, nullptr, NoStream, "Fill_PicListDataBlock", "Format_PicListDataBlock",
     "Clean_PicListDataBlock", "=false"},
    {u"AnnViewsDataBlock", Text, nullptr, NoStream, "Fill_AnnViewsDataBlock", "Format_AnnViewsDataBlock",
     "Clean_AnnViewsDataBlock", "=false"},
    {u"BomDataBlock", Text, nullptr, NoStream, "Fill_BomDataBlock", "Format_BomDataBlock", "Clean_BomDataBlock",
     "IsChanged_BomDataBlock"},
    {u"LightsDataBlock", Text, nullptr, NoStream, "Fill_LightsDataBlock", "Format_LightsDataBlock",
     "Clean_LightsDataBlock", "IsChanged_LightsDataBlock"},
};

std::unique_ptr<CKorDocDataBlock> Build(const char16_t* kind, const std::u16string& subId, const std::u16string& ownId) {
  TDataBlockBuilder builder = CDataBlock_Register::GetBuilder(kind);
  return std::unique_ptr<CKorDocDataBlock>(builder ? builder(subId, ownId) : nullptr);
}

TEST(TypedDataBlocks, KindsStreamNamesAndHooks) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(win::ToUtf8(c.kind));
    std::unique_ptr<CKorDocDataBlock> block = Build(c.kind, u"", u"Own");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->BlkType(), c.kind);
    auto* binary = dynamic_cast<CKorBinaryDataBlock*>(block.get());
    EXPECT_EQ(binary != nullptr, c.base == Binary);
    EXPECT_EQ(dynamic_cast<CKorTextDataBlock*>(block.get()) != nullptr, c.base == Text);
    EXPECT_EQ(block->StreamName(), c.streamName ? c.streamName : u"Own");

    // Dump names: the stream name, with the sub id appended for a sub-document; text kinds none.
    std::unique_ptr<CKorDocDataBlock> sub = Build(c.kind, u"7", u"Own");
    if (binary) {
      std::u16string ref, subRef;
      binary->GetFileRef(ref);
      static_cast<CKorBinaryDataBlock*>(sub.get())->GetFileRef(subRef);
      EXPECT_EQ(ref, block->StreamName());
      EXPECT_EQ(subRef, block->StreamName() + u".7");
      std::unique_ptr<CDataStream> stream(binary->BuildRtStream());
      switch (c.stream) {
        case Zipped:
          EXPECT_NE(dynamic_cast<CDataMemZippedStream*>(stream.get()), nullptr);
          break;
        case ZippedFile:
        case PlainFile: {
          auto* file = dynamic_cast<CDataMemFileStream*>(stream.get());
          ASSERT_NE(file, nullptr);
          CDataStream* body = file->GetMemFile()->AccessMemStream();
          EXPECT_EQ(dynamic_cast<CDataMemZippedStream*>(body) != nullptr, c.stream == ZippedFile);
          EXPECT_EQ(dynamic_cast<CDataMemStream*>(body) != nullptr, c.stream == PlainFile);
          break;
        }
        case NoStream:
          break;
      }
    } else {
      EXPECT_FALSE(block->IsDumpingEnabled());
      EXPECT_FALSE(sub->IsDumpingEnabled());
    }

    RecordingDocument document;
    CDataBlkAccessor accessor(block.get(), static_cast<CKorAppModel*>(nullptr), false, false);
    const struct {
      const char* expected;
      std::function<bool()> call;
    } hooks[] = {
        {c.extract, [&] { return block->Extract(&document, &accessor, eDocOpOpen); }},
        {c.inflate, [&] { block->Inflate(&document, &accessor, eDocOpSave); return true; }},
        {c.release, [&] { return block->ReleaseData(&document, &accessor); }},
        {c.changed, [&] { return block->IsDataChanged(&document, &accessor); }},
    };
    for (const auto& hook : hooks) {
      document.last = "";
      const bool answer = hook.call();
      if (hook.expected[0] == '=') {
        EXPECT_EQ(document.last, "") << hook.expected;
        EXPECT_EQ(answer ? "=true" : "=false", std::string(hook.expected));
      } else {
        EXPECT_EQ(document.last, hook.expected);
      }
    }
  }
}

TEST(TypedDataBlocks, KindAdditions) {
  EXPECT_EQ(CMeshDataBlock(u"", u"MeshDataBlock").m_meshOptions, 15u);
  EXPECT_TRUE(CJpgDataBlock(u"", u"JpgDataBlock").SkipStreamLoad());
  EXPECT_FALSE(CAcisDataBlock(u"", u"AcisDataBlock").SkipStreamLoad());
  EXPECT_FALSE(CPrfDataBlock(u"", u"PrfDataBlock").IsDefaultTemplate());
  EXPECT_FALSE(CLightsDataBlock(u"", u"LightsDataBlock").IsDefaultTemplate());

  // The root document's operations are not reached through another description.
  blocktest::NullDocument plain;
  CPrfDataBlock prf(u"", u"PrfDataBlock");
  CDataBlkAccessor accessor(&prf, static_cast<CKorAppModel*>(nullptr), false, false);
  EXPECT_FALSE(prf.ReleaseData(&plain, &accessor));
}

}  // namespace
