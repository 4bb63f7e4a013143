// The data carrier: a document with a binary and a text block and header attributes is stored
// through the storage implementation and loads back equal; carriers refuse what they cannot do.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/com/atl_ptr.h"
#include "suitelibs/vaultobjects/vaultobjects.h"
#include "platform/win/text.h"
#include "vault/client/blocks/catalog_service.h"
#include "vault/client/blocks/data_carrier.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/tests/blocks_test_env.h"

namespace {

class TestCarrier : public CKorDataCarrier {
 public:
  std::u16string GetCarrierType() override { return u"TestCarrier"; }
  using CKorDataCarrier::FindDataBlock;
};

// The model side of the carrier's blocks: a shape as bytes and sets as lines.
class CarrierDocument : public blocktest::NullDocument {
 public:
  std::string shape;
  std::vector<std::u16string> sets;

  void FormatAcis(CDataBlkAccessor* accessor, _DOCOPER) override {
    auto* block = static_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk());
    block->PutFileRef(u".sab");
    CDataStream* stream = block->BuildRtStream();
    stream->Write(shape.data(), static_cast<UINT>(shape.size()));
    block->AttachDataStream(stream);
  }
  bool FillAcis(CDataBlkAccessor* accessor, _DOCOPER) override {
    CDataStream* stream = static_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk())->AccessDataStream();
    if (!stream) return false;
    shape.assign(stream->GetLength(), '\0');
    stream->Read(shape.data(), static_cast<UINT>(shape.size()));
    return true;
  }
  void Format_SetDataBlock(CDataBlkAccessor* accessor, _DOCOPER) override {
    for (const auto& line : sets) static_cast<CKorTextDataBlock*>(accessor->GetDataBlk())->PutString(line);
  }
  bool Fill_SetDataBlock(CDataBlkAccessor* accessor, _DOCOPER) override {
    sets = static_cast<CKorTextDataBlock*>(accessor->GetDataBlk())->GetLines();
    return true;
  }
};

std::string FileBytes(const std::u16string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataCarrier : public blocktest::BlockEnv {};

// Carriers of document type "Part" described by the catalog operations of the description.
class CatalogCarrier : public DataCarrier {
 protected:
  void SetUp() override {
    DataCarrier::SetUp();
    static blocktest::NullDocument description;
    CKorDocFactory::Instance()->RegisterDocument(u"Part", &description);
    kor::vaultobjects::ResetBuilder();
  }
  // A new template of text with one reference, ours.
  static CComPtr<KORDM::ICatalogTemplate> Template(const std::u16string& text) {
    return BuildCatalogTemplate(text, -1);
  }
  static std::u16string TextOf(KORDM::ICatalogTemplate* made) {
    CComBSTR text;
    EXPECT_TRUE(GetCatalogTemplateText(made, text));
    return std::u16string(text.m_str, text.Length());
  }
  static ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
  }
};

TEST_F(DataCarrier, StoresAndLoadsADocument) {
  const std::u16string path = DocPath("carried.nbr");
  CarrierDocument written;
  written.shape = std::string(70000, 's') + "end";  // more than one page of the zipped stream
  written.sets = {u"set one", u"set two"};
  {
    TestCarrier carrier;
    ASSERT_TRUE(carrier.Initialize(u"Part", UNITS_MM, u"carried"));
    CKorDocDataBlock* acis = carrier.AddDataBlock(u"AcisDataBlock", u"AcisDataBlock");
    CKorDocDataBlock* sets = carrier.AddDataBlock(u"SetDataBlock", u"SetDataBlock");
    ASSERT_TRUE(acis && sets);
    ASSERT_TRUE(acis->SetHeaderAttributes({{u"Material", CAnyAttribute(u"steel")}}, u"System", 0));
    for (CKorDocDataBlock* block : {acis, sets}) {
      CDataBlkAccessor accessor(block, &carrier, false);
      block->SetModelDataChanged(&accessor);
      carrier.PopulateDataBlock(&written, &accessor);
      EXPECT_EQ(block->RealBlockDataVersion(), 1u);
    }
    ASSERT_TRUE(carrier.StoreCarrier(path));
  }
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(path)));
  EXPECT_EQ(blocktest::RunProgram({u"/usr/bin/python3", u"-c",
                                    u"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                    u"assert z.testzip() is None; assert {'.exl', '.sab'} <= set(z.namelist())",
                                    path}),
            0);

  TestCarrier loaded;
  ASSERT_TRUE(loaded.LoadCarrier(path));
  EXPECT_FALSE(loaded.LoadCarrier(path));  // a carrier loads once
  CKorDocDataBlock* acis = loaded.FindDataBlock(u"AcisDataBlock");
  CKorDocDataBlock* sets = loaded.FindDataBlock(u"SetDataBlock");
  ASSERT_TRUE(acis && sets);
  CarrierDocument read;
  for (CKorDocDataBlock* block : {acis, sets}) {
    EXPECT_EQ(block->GetStoredDataVersion(), 1u);
    CDataBlkAccessor accessor(block, &loaded, false);
    loaded.ExtractBlockData(&read, &accessor);
    EXPECT_EQ(accessor.GetDataVersion(), 1u);
  }
  EXPECT_EQ(read.shape, written.shape);
  EXPECT_EQ(read.sets, written.sets);
  CKorAttrList header{{u"Material", CAnyAttribute()}};
  ASSERT_TRUE(acis->GetHeaderAttributes(header, u"System"));
  EXPECT_EQ(header[0].second, CAnyAttribute(u"steel"));
  CKorAttrList type{{u"APP::UserInterfaceId", CAnyAttribute()}};
  ASSERT_TRUE(loaded.GetAttributes(type, u"System"));
  EXPECT_EQ(type[0].second, CAnyAttribute(u"TestCarrier"));
}

TEST_F(DataCarrier, DamagedDescriptionFailsTheLoadAndChangesNothing) {
  const std::u16string path = DocPath("damaged.nbr");
  {
    TestCarrier carrier;
    ASSERT_TRUE(carrier.Initialize(u"Part", UNITS_MM, u"damaged"));
    ASSERT_TRUE(carrier.StoreCarrier(path));
  }
  // The description loses its end, so it is no longer well-formed.
  ASSERT_EQ(blocktest::RunProgram({u"/usr/bin/python3", u"-c",
                                   u"import sys, zipfile; p = sys.argv[1]; "
                                   u"e = dict((n, zipfile.ZipFile(p).read(n)) for n in zipfile.ZipFile(p).namelist()); "
                                   u"e['.exl'] = e['.exl'][:-20]; z = zipfile.ZipFile(p, 'w'); "
                                   u"[z.writestr(n, d) for n, d in e.items()]; z.close()",
                                   path}),
            0);
  const std::string before = FileBytes(path);
  TestCarrier loaded;
  EXPECT_FALSE(loaded.LoadCarrier(path));
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(DataCarrier, RefusesWhatItCannotDo) {
  TestCarrier carrier;
  EXPECT_EQ(carrier.AddDataBlock(u"A", u"AcisDataBlock"), nullptr);  // not initialized
  EXPECT_FALSE(carrier.StoreCarrier(DocPath("none.nbr")));
  for (const char16_t* type : {u"Sheet", u"NC-Setup", u""}) EXPECT_FALSE(carrier.Initialize(type, UNITS_MM, u"n"));
  EXPECT_FALSE(carrier.Initialize(u"Part", UNITS_MM, u""));
  EXPECT_FALSE(carrier.IsInitialized());
  ASSERT_TRUE(carrier.Initialize(u"Part", UNITS_MM, u"n"));
  EXPECT_FALSE(carrier.Initialize(u"Part", UNITS_MM, u"m"));
  EXPECT_FALSE(carrier.LoadCarrier(DocPath("none.nbr")));
  EXPECT_NE(carrier.AddDataBlock(u"A", u"AcisDataBlock"), nullptr);
  EXPECT_EQ(carrier.AddDataBlock(u"A", u"SetDataBlock"), nullptr);  // own id taken
  EXPECT_EQ(carrier.AddDataBlock(u"B", u"NoSuchKind"), nullptr);
}

TEST_F(CatalogCarrier, KeepsATemplateAsItsTextAndMakesItAgain) {
  const std::u16string path = DocPath("catalog.nbr");
  const std::u16string text = u"<CatalogTemplate name=\"Screws \u00C4\"/>";
  {
    TestCarrier carrier;
    ASSERT_TRUE(carrier.Initialize(u"Part", UNITS_MM, u"catalog"));
    CComPtr<KORDM::ICatalogTemplate> made = Template(text);
    ASSERT_TRUE(made);
    made.p->AddRef();  // the carrier's
    ASSERT_TRUE(carrier.PutCatalogTemplate(made, u"Screws"));
    EXPECT_EQ(References(made), 1u);
    CComPtr<KORDM::ICatalogTemplate> again;
    again.Attach(carrier.GetCatalogTemplate(u"Screws"));
    ASSERT_TRUE(again);
    EXPECT_NE(again.p, made.p);
    EXPECT_EQ(References(again), 1u);
    EXPECT_EQ(TextOf(again), text);
    ASSERT_TRUE(carrier.StoreCarrier(path));
  }
  TestCarrier loaded;
  ASSERT_TRUE(loaded.LoadCarrier(path));
  CComPtr<KORDM::ICatalogTemplate> back;
  back.Attach(loaded.GetCatalogTemplate(u"Screws"));
  ASSERT_TRUE(back);
  EXPECT_EQ(TextOf(back), text);
  EXPECT_EQ(kor::vaultobjects::BuilderCalls().back().text, text);
  EXPECT_TRUE(kor::vaultobjects::BuilderCalls().back().withLocator) << "built against the document's locator";

  // A template the service refuses to make raises the block's load error; the block stays
  // readable.
  kor::vaultobjects::FailNextBuild(E_ACCESSDENIED);
  EXPECT_THROW(loaded.GetCatalogTemplate(u"Screws"), int);
  back.Attach(loaded.GetCatalogTemplate(u"Screws"));
  EXPECT_TRUE(back);
}

TEST_F(CatalogCarrier, RefusesWithoutDocumentOrCatalogBlock) {
  TestCarrier empty;
  TestCarrier carrier;
  ASSERT_TRUE(carrier.Initialize(u"Part", UNITS_MM, u"catalog"));
  ASSERT_NE(carrier.AddDataBlock(u"Shape", u"AcisDataBlock"), nullptr);
  ASSERT_TRUE(carrier.PutCatalogTemplate(Template(u"<CatalogTemplate/>").Detach(), u"Screws"));

  struct Refused {
    TestCarrier* carrier;
    const char16_t* ownId;
  };
  // A refused template is released all the same.
  for (const Refused& put : {Refused{&empty, u"New"}, Refused{&carrier, u"Screws"}, Refused{&carrier, u"Shape"}}) {
    CComPtr<KORDM::ICatalogTemplate> made = Template(u"<CatalogTemplate/>");
    made.p->AddRef();
    EXPECT_FALSE(put.carrier->PutCatalogTemplate(made, put.ownId)) << win::ToUtf8(put.ownId);
    EXPECT_EQ(References(made), 1u);
  }
  for (const Refused& get : {Refused{&empty, u"Screws"}, Refused{&carrier, u"Missing"}, Refused{&carrier, u"Shape"}})
    EXPECT_EQ(get.carrier->GetCatalogTemplate(get.ownId), nullptr) << win::ToUtf8(get.ownId);
}

}  // namespace
