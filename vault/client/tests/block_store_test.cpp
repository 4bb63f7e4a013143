// Blocks stored into and loaded from a real document through the storage implementation: text
// bodies, header attributes and their versions, the store rule, and the load failure 173.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/storage/doc_storage.h"
#include "foundation/streams/memory_stream.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/client_layer/pdm_clnt_layer.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/tests/blocks_test_env.h"

namespace {

CKorStorageImpl* Impl() { return CKorPdmClntLayer::Instance()->GetStorageImpl(); }

// One storage context, released with the object.
class Context {
 public:
  Context(int32_t mode, const std::u16string& path) : m_context(Impl()->OpenContext(mode, path.c_str(), nullptr)) {}
  ~Context() {
    if (m_context) Impl()->ReleaseContext(m_context);
  }
  operator CKorStorageContext*() const { return m_context; }
  bool Commit() { return Impl()->CommitContext(m_context, {}, false, false, nullptr); }

 private:
  CKorStorageContext* m_context;
};

template <class T>
std::unique_ptr<T> Make(const std::u16string& subId, const std::u16string& ownId) {
  return std::unique_ptr<T>(static_cast<T*>(CKorDocDataBlock::BuildTyped<T>(subId, ownId)));
}

std::string FileBytes(const std::u16string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int LoadFailure(CKorDocDataBlock& block, CKorStorageContext* context) {
  try {
    block.LoadData(context);
  } catch (int status) {
    return status;
  }
  return 0;
}

// Fills text blocks with fixed lines.
class LinesDocument : public blocktest::NullDocument {
 public:
  std::vector<std::u16string> lines;
  void Format_SetDataBlock(CDataBlkAccessor* accessor, _DOCOPER) override {
    auto* block = static_cast<CKorTextDataBlock*>(accessor->GetDataBlk());
    for (const auto& line : lines) block->PutString(line);
  }
};

class BlockStore : public blocktest::BlockEnv {};

TEST_F(BlockStore, TextBodiesEndEveryLineWithCrLf) {
  const std::u16string path = DocPath("text.nbr");
  {
    Context write(CKorStorageImpl::eModeWrite, path);
    ASSERT_TRUE(write);
    // A body holding an empty line, as another writer may have left it.
    ASSERT_TRUE(Impl()->WriteBlock(write, u"", TDataBlkId(0, u"Raw", u"SetDataBlock"), u"a\r\n\r\nb"));
    auto empty = Make<CSetDataBlock>(u"", u"Empty");
    ASSERT_TRUE(Impl()->WriteBlock(write, u"", TDataBlkId(0, u"Empty", u"SetDataBlock"), u"old\r\n"));
    empty->Store(write);  // no lines: stored as absent
    ASSERT_TRUE(write.Commit());
  }
  Context read(CKorStorageImpl::eModeRead, path);
  ASSERT_TRUE(read);
  auto raw = Make<CSetDataBlock>(u"", u"Raw");
  raw->LoadData(read);
  EXPECT_EQ(raw->GetLines(), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(raw->GetStoredDataVersion(), 1u);  // no version stored reads as 1
  raw->PutString(u"c");
  raw->LoadData(read);  // loaded already: the storage is not read twice
  EXPECT_EQ(raw->GetLines().size(), 3u);
  std::u16string body;
  EXPECT_FALSE(Impl()->ReadBlock(read, u"", TDataBlkId(0, u"Empty", u"SetDataBlock"), body));

  Context write(CKorStorageImpl::eModeWrite, DocPath("copy.nbr"));
  raw->Store(write);
  ASSERT_TRUE(Impl()->ReadBlock(write, u"", TDataBlkId(0, u"Raw", u"SetDataBlock"), body));
  EXPECT_EQ(body, u"a\r\nb\r\nc\r\n");
}

TEST_F(BlockStore, StoredWhenAheadOrWhenTheFileIsNew) {
  const std::u16string path = DocPath("rule.nbr");
  LinesDocument document;
  document.lines = {u"first"};
  auto block = Make<CSetDataBlock>(u"", u"Sets");
  CDataBlkAccessor accessor(block.get(), static_cast<CKorAppModel*>(nullptr), false, false);
  {
    Context write(CKorStorageImpl::eModeWrite, path);
    ASSERT_FALSE(Impl()->IsDocFileExists(write));
    block->SetModelDataChanged(&accessor);
    block->PutData(write, &document, &accessor, eDocOpSaveWhole);
    EXPECT_EQ(block->GetStoredDataVersion(), 1u);
    ASSERT_TRUE(write.Commit());
  }
  // Level versions and an existing file: the changed lines are not written.
  block->PutString(u"unsaved");
  {
    Context write(CKorStorageImpl::eModeWrite, path);
    ASSERT_TRUE(Impl()->IsDocFileExists(write));
    block->StoreData(write);
    ASSERT_TRUE(write.Commit());
  }
  {
    Context read(CKorStorageImpl::eModeRead, path);
    std::u16string body;
    ASSERT_TRUE(Impl()->ReadBlock(read, u"", TDataBlkId(0, u"Sets"), body));
    EXPECT_EQ(body, u"first\r\n");
  }
  // A new file gets every block, whatever its versions.
  Context fresh(CKorStorageImpl::eModeWrite, DocPath("fresh.nbr"));
  block->StoreData(fresh);
  std::u16string body;
  ASSERT_TRUE(Impl()->ReadBlock(fresh, u"", TDataBlkId(0, u"Sets"), body));
  EXPECT_EQ(body, u"first\r\nunsaved\r\n");
}

TEST_F(BlockStore, HeaderVersionsAndPass) {
  const std::u16string path = DocPath("header.nbr");
  {
    Context write(CKorStorageImpl::eModeWrite, path);
    ASSERT_TRUE(Impl()->WriteBlock(write, u"", TDataBlkId(0, u"Sets", u"SetDataBlock"), u"x\r\n"));
    const auto header = Impl()->OpenHeaderSection(write, u"", u"Sets");
    ASSERT_NE(header, 0u);
    Impl()->PutAttr(header, u"Material", CAnyAttribute(u"steel"), u"System", 2);
    Impl()->CloseSection(header);
    const auto document = Impl()->OpenAttrSection(write, u"");
    Impl()->PutAttr(document, u"CN_NIMBO_PASS", CAnyAttribute(u"9,0306,0651,973"), u"System", 2);
    Impl()->CloseSection(document);
    ASSERT_TRUE(write.Commit());
  }
  auto block = Make<CSetDataBlock>(u"", u"Sets");
  {
    Context read(CKorStorageImpl::eModeRead, path);
    block->LoadData(read);
  }
  // Neither a schema version nor a db number: the document's pass number is the db number.
  EXPECT_EQ(block->GetDbNumber(), 651);
  EXPECT_EQ(block->GetBlockDataVersion(), 1u);
  ASSERT_EQ(block->GetHeader().count(u"CN_NIMBO_PASS"), 1u);
  EXPECT_EQ(block->GetHeader().at(u"Material").mState, CKorCacheAttribute::eLoaded);

  // Loaded attributes go back at every store; the pass never does.
  const std::u16string copy = DocPath("header-copy.nbr");
  {
    Context write(CKorStorageImpl::eModeWrite, copy);
    block->StoreData(write);
    ASSERT_TRUE(write.Commit());
  }
  Context read(CKorStorageImpl::eModeRead, copy);
  auto again = Make<CSetDataBlock>(u"", u"Sets");
  again->LoadData(read);
  EXPECT_EQ(again->GetHeader().at(u"Material").mValue, CAnyAttribute(u"steel"));
  EXPECT_EQ(again->GetHeader().at(u"DATABLOCK_SCHEMA_VERSION").mValue, CAnyAttribute(651));
  EXPECT_EQ(again->GetHeader().at(u"DATABLOCK_DATA_VERSION").mValue, CAnyAttribute(1));
  const auto header = Impl()->OpenHeaderSection(read, u"", u"Sets");
  std::u16string pass;
  EXPECT_FALSE(Impl()->ReadTextAttr(header, u"CN_NIMBO_PASS", pass));
  Impl()->CloseSection(header);
}

TEST_F(BlockStore, DefaultTemplateAndAnnotationStreams) {
  const std::u16string path = DocPath("kinds.nbr");
  {
    Context write(CKorStorageImpl::eModeWrite, path);
    const auto section = Impl()->OpenAttrSection(write, u"");
    Impl()->PutAttr(section, u"Kor_V_DEFAULT_TEMPLATE", CAnyAttribute(u"TRUE"), u"System", 2);
    Impl()->CloseSection(section);
    const auto sub = Impl()->OpenAttrSection(write, u"7");
    Impl()->PutAttr(sub, u"Kor_V_DEFAULT_TEMPLATE", CAnyAttribute(u"true"), u"System", 2);
    Impl()->CloseSection(sub);
    for (const char16_t* subId : {u"", u"7"})
      ASSERT_TRUE(Impl()->WriteBlock(write, subId, TDataBlkId(1, u"PrfDataBlock"), u"Kor_V_DEFAULT_TEMPLATE"));
    ASSERT_TRUE(Impl()->WriteBlock(write, u"7", TDataBlkId(0, u"LightsDataBlock"), u"sun\r\n"));
    // Bodies are kept in the stored form of the kind's run-time stream.
    std::unique_ptr<CDataStream> stream(CKorBinaryDataBlock::StCreateDataStream(0, false));
    stream->Write("notes", 5);
    ASSERT_TRUE(Impl()->GetContextStorage(write)->WriteStream(stream.get(), u".anno_old", false, true, true));
    ASSERT_TRUE(write.Commit());
  }
  Context read(CKorStorageImpl::eModeRead, path);
  ASSERT_TRUE(read);

  // Only the text "true" marks the default template.
  auto prf = Make<CPrfDataBlock>(u"", u"PrfDataBlock");
  auto subPrf = Make<CPrfDataBlock>(u"7", u"PrfDataBlock");
  auto lights = Make<CLightsDataBlock>(u"7", u"LightsDataBlock");
  prf->LoadData(read);
  subPrf->LoadData(read);
  lights->LoadData(read);
  EXPECT_FALSE(prf->IsDefaultTemplate());
  EXPECT_TRUE(subPrf->IsDefaultTemplate());
  EXPECT_TRUE(lights->IsDefaultTemplate());
  EXPECT_EQ(prf->AccessDataStream(), nullptr);

  // A top-level annotations block takes the stream whose name starts with its own.
  auto anno = Make<CAnnoDataBlock>(u"", u"AnnoDataBlock");
  anno->LoadData(read);
  std::u16string ref;
  anno->GetFileRef(ref);
  EXPECT_EQ(ref, u".anno_old");
  CDataStream* body = anno->AccessDataStream();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetLength(), 5u);
  // A sub-document's block never searches: no body is a failed load.
  auto subAnno = Make<CAnnoDataBlock>(u"7", u"AnnoDataBlock");
  EXPECT_EQ(LoadFailure(*subAnno, read), 173);
}

TEST_F(BlockStore, MissingStreamFailsTheLoadAndChangesNothing) {
  const std::u16string path = DocPath("missing.nbr");
  {
    Context write(CKorStorageImpl::eModeWrite, path);
    CDataMemStream stream;
    stream.Write("shape", 5);
    ASSERT_TRUE(Impl()->GetContextStorage(write)->WriteStream(&stream, u".sab", false, true, true));
    ASSERT_TRUE(Impl()->WriteBlock(write, u"", TDataBlkId(1, u"AcisDataBlock"), u".sab"));
    ASSERT_TRUE(Impl()->WriteBlock(write, u"", TDataBlkId(1, u"ExtGeomDataBlock"), u".extgeom"));
    ASSERT_TRUE(write.Commit());
  }
  std::filesystem::remove_all(std::filesystem::path(path + u"_BinStrms"));
  const std::string before = FileBytes(path);
  {
    Context read(CKorStorageImpl::eModeRead, path);
    ASSERT_TRUE(read);
    auto acis = Make<CAcisDataBlock>(u"", u"AcisDataBlock");
    EXPECT_EQ(LoadFailure(*acis, read), 0);
    auto geometry = Make<CExtGeomDataBlock>(u"", u"ExtGeomDataBlock");
    EXPECT_EQ(LoadFailure(*geometry, read), 173);
    EXPECT_EQ(geometry->GetStoredDataVersion(), 0u);
    EXPECT_EQ(geometry->GetDbNumber(), 0);
  }
  EXPECT_EQ(FileBytes(path), before);
}

}  // namespace
