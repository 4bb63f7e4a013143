// The description object in one process: what it reads of the storage implementation's document,
// what its sections do with good and bad arguments, what it answers for files it cannot describe,
// attribute texts and rights, nested documents, templates, copies and catalog templates.

#include <clocale>
#include <cstring>

#include "foundation/storage/doc_storage.h"
#include "platform/win/system_info.h"
#include "suitelibs/markupreader/description_reading.h"
#include "suitelibs/vaultobjects/tests/korddl_test_env.h"

using namespace korddl_test;

namespace {

std::u16string Text(const CComBSTR& text) { return text.m_str ? std::u16string(text.m_str, text.Length()) : u""; }

LONG Count(auto* section) {
  LONG number = -1;
  EXPECT_EQ(section->GetNumber(&number), S_OK);
  return number;
}

// The raw description of a document, as the one reader reads it.
CExlDescription Raw(const fs::path& path) {
  CExlDescription desc;
  EXPECT_EQ(ReadDocumentDescription(W(path), u"", desc), eExlRead);
  return desc;
}

}  // namespace

TEST_F(KorDdlTest, SectionsListWhatTheStorageImplementationWrote) {
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);

  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  ASSERT_EQ(Count(attrs.p), 3);
  CComPtr<IAttributeObj> first;
  ASSERT_EQ(attrs->GetElemByIndx(0, &first), S_OK);
  CComBSTR id;
  ASSERT_EQ(first->GetId(&id), S_OK);
  EXPECT_EQ(Text(id), u"CN_NIMBO_PASS");
  const TData mass = DataOf(attrs, u"MASS");
  EXPECT_EQ(mass.result, RESULT_SUCCEEDED);
  EXPECT_EQ(mass.type, ATTR_TYPE_DOUBLE);
  EXPECT_EQ(mass.owner, u"System");
  EXPECT_EQ(mass.access, ACCESS_MODE_READ);

  CComPtr<IDataBlockSection> blocks;
  ASSERT_EQ(ddl->ObtainDataBlockSection(&blocks), S_OK);
  ASSERT_EQ(Count(blocks.p), 2);
  struct Block {
    std::u16string id, subType, data;
    _DATA_BLOCK_TYPE type;
  };
  const Block expected[] = {{u"Sets", u"SetDataBlock", kor::fixture::kSetsBody, DATA_BLOCK_TYPE_TEXT},
                            {u"AcisDataBlock", u"AcisDataBlock", u".sab", DATA_BLOCK_TYPE_BINARY}};
  for (LONG i = 0; i < 2; ++i) {
    CComPtr<IDataBlock> block;
    ASSERT_EQ(blocks->GetElemByIndx(i, &block), S_OK);
    CComQIPtr<IDataBlockEx> ex(block);
    ASSERT_TRUE(ex);
    CComBSTR blockId, subType, data;
    _DATA_BLOCK_TYPE type{};
    _RESULT result = RESULT_FAILED;
    EXPECT_EQ(block->GetId(&blockId), S_OK);
    EXPECT_EQ(ex->GetSubType(&subType), S_OK);
    EXPECT_EQ(block->GetData(&data, &result), S_OK);
    EXPECT_EQ(ex->GetType(&type), S_OK);
    EXPECT_EQ(result, RESULT_SUCCEEDED);
    EXPECT_EQ(Text(blockId), expected[i].id);
    EXPECT_EQ(Text(subType), expected[i].subType);
    EXPECT_EQ(Text(data), expected[i].data);
    EXPECT_EQ(type, expected[i].type);
  }

  CComPtr<IServerSection> servers;
  ASSERT_EQ(ddl->ObtainServerSection(&servers), S_OK);
  ASSERT_EQ(Count(servers.p), 1);
  CComPtr<IServer> bolt;
  ASSERT_EQ(servers->GetElemById(CComBSTR(u"bolt"), &bolt), S_OK);
  CComPtr<IAttributeSection> boltAttrs;
  ASSERT_EQ(bolt->ObtainAttributeSection(&boltAttrs), S_OK);
  EXPECT_EQ(DataOf(boltAttrs, u"QUANTITY_ATTR").value, u"2");
  EXPECT_EQ(DataOf(boltAttrs, u"NIMBO_DOC_TYPE").value, u"Modeler");

  CComPtr<ISubDocSection> subs;
  ASSERT_EQ(ddl->ObtainSubDocSection(&subs), S_OK);
  ASSERT_EQ(Count(subs.p), 1);
  CComPtr<ISubDoc> sheet;
  ASSERT_EQ(subs->GetElemByIndx(0, &sheet), S_OK);
  CComBSTR sheetId;
  EXPECT_EQ(sheet->GetId(&sheetId), S_OK);
  EXPECT_EQ(Text(sheetId), u"R1");
  CComPtr<IAttributeSection> sheetAttrs;
  ASSERT_EQ(sheet->ObtainAttributeSection(&sheetAttrs), S_OK);
  EXPECT_EQ(DataOf(sheetAttrs, u"CN_TITLE").value, u"Sheet 1");
  CComPtr<IServerSection> sheetServers;
  ASSERT_EQ(sheet->ObtainServerSection(&sheetServers), S_OK);
  CComPtr<IServer> frame;
  ASSERT_EQ(sheetServers->GetElemByIndx(0, &frame), S_OK);
  EXPECT_EQ(IdOf(frame), u"frame");

  CComPtr<ITrnTableSection> tables;
  ASSERT_EQ(ddl->ObtainTrnTableSection(&tables), S_OK);
  EXPECT_EQ(Count(tables.p), 0);

  CComQIPtr<IKorDdl1> ddl1(ddl);
  CComBSTR full;
  ASSERT_EQ(ddl1->GetFullPath(&full), S_OK);
  EXPECT_EQ(Text(full), W(doc));
  int size = 0;
  BSTR* files = nullptr;
  ASSERT_EQ(ddl->EnumFiles(&size, &files), S_OK);
  ASSERT_EQ(size, 1);
  EXPECT_EQ(std::u16string(files[0]), u".sab");
  SysFreeString(files[0]);
  CoTaskMemFree(files);

  // Closing ends every section handed out.
  EXPECT_EQ(Close(ddl), RESULT_SUCCEEDED);
  LONG number = 0;
  EXPECT_EQ(attrs->GetNumber(&number), E_UNEXPECTED);
  CComBSTR value, owner;
  _ATTR_TYPES type;
  _DM_ACCESS_MODE access;
  _RESULT result = RESULT_SUCCEEDED;
  EXPECT_EQ(first->GetData(CComBSTR(u"System"), &value, &type, &owner, &access, &result), E_UNEXPECTED);
  EXPECT_EQ(result, RESULT_FAILED);
}

// Load of what it cannot describe: a result other than success, an object good only for Close,
// and the file as it was.
TEST_F(KorDdlTest, FilesItCannotDescribeLeaveAnObjectGoodOnlyForClose) {
  const std::string whole = ReadBytes(doc);
  WriteBytes(root / "cut.nbr", whole.substr(0, whole.size() / 2));
  WriteBytes(root / "foreign.nbr", "no archive at all");
  WriteBytes(root / "empty.nbr", "");
  {
    CDataMemStream body;
    body.Write("x", 1);
    ASSERT_TRUE(CKorDocStorage(W(root / "nodesc.nbr").c_str(), nullptr).WriteStream(&body, u".sab", false, true, false));
    CDataMemStream bad;
    bad.Write("<KorDescription version=\"1\"><Document sub=\"\"><Block id=\"a\" kind=\"7\"/></Document></KorDescription>", 93);
    ASSERT_TRUE(CKorDocStorage(W(root / "badrule.nbr").c_str(), nullptr).WriteStream(&bad, u".exl", false, true, false));
  }
  struct Case {
    const char* file;
    _RESULT result;
  };
  for (const Case& c : {Case{"missing.nbr", RESULT_NOT_FOUND}, Case{"empty.nbr", RESULT_NO_DESCRIPTIVE_FILE},
                        Case{"nodesc.nbr", RESULT_NO_DESCRIPTIVE_FILE}, Case{"foreign.nbr", RESULT_FAILED},
                        Case{"cut.nbr", RESULT_FAILED}, Case{"badrule.nbr", RESULT_FAILED}}) {
    SCOPED_TRACE(c.file);
    const fs::path file = root / c.file;
    const bool existed = fs::exists(file);
    const std::string before = existed ? ReadBytes(file) : "";
    CComPtr<IKorDdl> ddl = NewDdl();
    EXPECT_EQ(Load(ddl, file), c.result);
    CComPtr<IAttributeSection> section;
    EXPECT_EQ(ddl->ObtainAttributeSection(&section), E_UNEXPECTED);
    EXPECT_FALSE(section);
    EXPECT_EQ(Save(ddl), RESULT_FAILED);
    EXPECT_EQ(Load(ddl, doc), RESULT_ALREADY_LOADED) << "good only for Close";
    EXPECT_EQ(Close(ddl), RESULT_SUCCEEDED);
    EXPECT_EQ(fs::exists(file), existed);
    if (existed) {
      EXPECT_EQ(ReadBytes(file), before);
    }
    EXPECT_EQ(Load(ddl, doc), RESULT_SUCCEEDED) << "a closed object starts again";
  }
  CComPtr<IKorDdl> ddl = NewDdl();
  _RESULT result = RESULT_FAILED;
  EXPECT_EQ(ddl->Load(nullptr, &result), S_OK);
  EXPECT_EQ(result, RESULT_INVALIDARG);
  EXPECT_EQ(ddl->Load(nullptr, nullptr), E_POINTER);
}

// Indexes below 0 or at the count and above give no element and E_INVALIDARG, a null out pointer
// E_POINTER; nothing crashes.
TEST_F(KorDdlTest, SectionsRefuseBadIndexesAndNullPointers) {
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  CComPtr<IDataBlockSection> blocks;
  CComPtr<IServerSection> servers;
  CComPtr<ISubDocSection> subs;
  CComPtr<ITrnTableSection> tables;
  ASSERT_EQ(ddl->ObtainDataBlockSection(&blocks), S_OK);
  ASSERT_EQ(ddl->ObtainServerSection(&servers), S_OK);
  ASSERT_EQ(ddl->ObtainSubDocSection(&subs), S_OK);
  ASSERT_EQ(ddl->ObtainTrnTableSection(&tables), S_OK);
  CComPtr<ITrnTable> table;
  ASSERT_EQ(tables->AddElem(CComBSTR(u"Root"), &table), S_OK);
  ASSERT_EQ(table->AddElem(CComBSTR(u"1"), CComBSTR(u"{0}")), S_OK);

  for (LONG index : {-1L, 3L, 1000L, -2147483647L - 1}) {
    SCOPED_TRACE(index);
    IAttributeObj* attr = reinterpret_cast<IAttributeObj*>(1);
    EXPECT_EQ(attrs->GetElemByIndx(index, &attr), E_INVALIDARG);
    EXPECT_EQ(attr, nullptr);
    IDataBlock* block = reinterpret_cast<IDataBlock*>(1);
    EXPECT_EQ(blocks->GetElemByIndx(index == 3 ? 2 : index, &block), E_INVALIDARG);
    EXPECT_EQ(block, nullptr);
    IServer* server = reinterpret_cast<IServer*>(1);
    EXPECT_EQ(servers->GetElemByIndx(index == 3 ? 1 : index, &server), E_INVALIDARG);
    EXPECT_EQ(server, nullptr);
    ISubDoc* sub = reinterpret_cast<ISubDoc*>(1);
    EXPECT_EQ(subs->GetElemByIndx(index == 3 ? 1 : index, &sub), E_INVALIDARG);
    EXPECT_EQ(sub, nullptr);
    ITrnTable* found = reinterpret_cast<ITrnTable*>(1);
    EXPECT_EQ(tables->GetElemByIndx(index == 3 ? 1 : index, &found), E_INVALIDARG);
    EXPECT_EQ(found, nullptr);
    BSTR key = reinterpret_cast<BSTR>(1), value = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(table->GetElemByIndx(index == 3 ? 1 : index, &key, &value), E_INVALIDARG);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
  }

  EXPECT_EQ(attrs->GetElemByIndx(0, nullptr), E_POINTER);
  EXPECT_EQ(attrs->GetNumber(nullptr), E_POINTER);
  EXPECT_EQ(blocks->GetElemById(CComBSTR(u"Sets"), nullptr), E_POINTER);
  EXPECT_EQ(servers->AddElem(CComBSTR(u"x"), nullptr), E_POINTER);
  EXPECT_EQ(subs->GetNumber(nullptr), E_POINTER);
  EXPECT_EQ(tables->GetElemById(CComBSTR(u"Root"), nullptr), E_POINTER);
  EXPECT_EQ(table->GetElemByIndx(0, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(ddl->ObtainAttributeSection(nullptr), E_POINTER);
  EXPECT_EQ(ddl->EnumFiles(nullptr, nullptr), E_POINTER);
  CComPtr<IAttributeObj> mass;
  ASSERT_EQ(attrs->GetElemById(CComBSTR(u"MASS"), &mass), S_OK);
  _RESULT result;
  EXPECT_EQ(mass->GetData(CComBSTR(u"System"), nullptr, nullptr, nullptr, nullptr, &result), E_POINTER);
  EXPECT_EQ(attrs->AddElem(CComBSTR(u"A"), CComBSTR(u"1"), ATTR_TYPE_LONG, CComBSTR(u"System"), ACCESS_MODE_READ, nullptr),
            E_POINTER);
  EXPECT_EQ(Count(attrs.p), 3) << "nothing was added without a place for the element";

  // Unknown ids give no element; bad ids are refused.
  CComPtr<IAttributeObj> none;
  EXPECT_EQ(attrs->GetElemById(CComBSTR(u"NOPE"), &none), S_FALSE);
  EXPECT_FALSE(none);
  EXPECT_EQ(attrs->AddElem(CComBSTR(u""), CComBSTR(u"1"), ATTR_TYPE_LONG, CComBSTR(u"System"), ACCESS_MODE_READ, &none),
            E_INVALIDARG);
  EXPECT_EQ(attrs->AddElem(CComBSTR(u"B"), CComBSTR(u"1"), ATTR_TYPE_NOT_CORRECT, CComBSTR(u"System"),
                           ACCESS_MODE_READ, &none),
            E_INVALIDARG);
  EXPECT_EQ(attrs->AddElem(CComBSTR(u"B"), CComBSTR(u"1"), ATTR_TYPE_LONG, CComBSTR(u"System"),
                           static_cast<_DM_ACCESS_MODE>(7), &none),
            E_INVALIDARG);
  CComPtr<IDataBlock> badBlock;
  EXPECT_EQ(blocks->AddElem(CComBSTR(u".."), DATA_BLOCK_TYPE_TEXT, CComBSTR(u"K"), CComBSTR(u"t"), &badBlock), E_INVALIDARG);
  EXPECT_EQ(blocks->AddElem(CComBSTR(u"Pic"), DATA_BLOCK_TYPE_BINARY, CComBSTR(u"K"), CComBSTR(u".."), &badBlock),
            E_INVALIDARG);
  EXPECT_EQ(subs->AddElem(CComBSTR(u""), nullptr), E_POINTER);
  CComPtr<ISubDoc> noSub;
  EXPECT_EQ(subs->AddElem(CComBSTR(u""), &noSub), E_INVALIDARG);
}

// Sections change the description in place: attributes replaced by id, elements removed, blocks
// added with their kind; elements handed out see the changes.
TEST_F(KorDdlTest, SectionsAddReplaceAndRemove) {
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  CComPtr<IAttributeObj> mass;
  ASSERT_EQ(attrs->GetElemById(CComBSTR(u"MASS"), &mass), S_OK);
  AddAttr(attrs, u"MASS", u"2.25", ATTR_TYPE_DOUBLE, u"bob", ACCESS_MODE_WRITE);
  const TData replaced = GetData(mass);
  EXPECT_EQ(replaced.value, u"2.25");
  EXPECT_EQ(replaced.owner, u"bob");
  EXPECT_EQ(replaced.access, ACCESS_MODE_WRITE);
  EXPECT_EQ(Count(attrs.p), 3) << "replaced in its place";
  EXPECT_EQ(attrs->RemoveElemById(CComBSTR(u"MASS")), S_OK);
  EXPECT_EQ(attrs->RemoveElemById(CComBSTR(u"MASS")), S_FALSE);
  EXPECT_EQ(GetData(mass).result, RESULT_NOT_FOUND);

  CComPtr<IDataBlockSection> blocks;
  ASSERT_EQ(ddl->ObtainDataBlockSection(&blocks), S_OK);
  CComPtr<IDataBlock> pic;
  ASSERT_EQ(blocks->AddElem(CComBSTR(u"Pic"), DATA_BLOCK_TYPE_BINARY, CComBSTR(u"JpgDataBlock"), CComBSTR(u"a/b.jpg"), &pic),
            S_OK);
  CComQIPtr<IDataBlockEx> picEx(pic);
  CComBSTR data;
  ASSERT_EQ(picEx->GetData(&data), S_OK);
  EXPECT_EQ(Text(data), u"a_b.jpg") << "a stream name is taken as code sets it";
  EXPECT_EQ(picEx->ReplaceData(CComBSTR(u"c.jpg")), S_OK);
  EXPECT_EQ(Count(blocks.p), 3);
  EXPECT_EQ(blocks->RemoveElemById(CComBSTR(u"Sets")), S_OK);
  EXPECT_EQ(Count(blocks.p), 2);

  CComPtr<IServerSection> servers;
  ASSERT_EQ(ddl->ObtainServerSection(&servers), S_OK);
  CComPtr<IServer> nut;
  ASSERT_EQ(servers->AddElem(CComBSTR(u"nut"), &nut), S_OK);
  EXPECT_EQ(Count(servers.p), 2);
  EXPECT_EQ(servers->RemoveElemById(CComBSTR(u"bolt")), S_OK);
  EXPECT_EQ(Count(servers.p), 1);

  CComPtr<ISubDocSection> subs;
  ASSERT_EQ(ddl->ObtainSubDocSection(&subs), S_OK);
  CComPtr<ISubDoc> r2;
  ASSERT_EQ(subs->AddElem(CComBSTR(u"R2"), &r2), S_OK);
  EXPECT_EQ(subs->RemoveElemById(CComBSTR(u"R1")), S_OK);
  EXPECT_EQ(Count(subs.p), 1);
  ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);

  CExlDescription raw = Raw(doc);
  TExlDocument* top = raw.Find(u"");
  ASSERT_TRUE(top);
  EXPECT_FALSE(top->m_attrs.Find(u"MASS"));
  ASSERT_TRUE(top->FindBlock(u"Pic"));
  EXPECT_EQ(top->FindBlock(u"Pic")->m_body, u"c.jpg");
  EXPECT_EQ(top->FindBlock(u"Pic")->m_id, TDataBlkId(1, u"Pic", u"JpgDataBlock"));
  EXPECT_FALSE(top->FindBlock(u"Sets"));
  EXPECT_TRUE(top->FindServer(u"nut"));
  EXPECT_FALSE(top->FindServer(u"bolt"));
  EXPECT_TRUE(raw.Find(u"R2"));
  EXPECT_FALSE(raw.Find(u"R1"));
}

// Block ids and stream names read from a description are taken as names set by code, so no block
// of a loaded description names a file outside its document; what the object does not touch is
// written back as it was.
TEST_F(KorDdlTest, BlockNamesReadFromADescriptionStayInsideTheDocument) {
  const fs::path forged = root / "forged.nbr";
  const std::string text =
      "<?xml version=\"1.0\"?><KorDescription version=\"1\"><Document sub=\"\">"
      "<Block id=\"../evil\" kind=\"1\" body=\"../../outside.bin\"/>"
      "<Block id=\"..\" kind=\"0\" body=\"hidden\"/>"
      "<Block id=\"ok\" kind=\"1\" body=\"a\\b:c\"/>"
      "<Block id=\"bad\" kind=\"1\" body=\"..\"/>"
      "</Document></KorDescription>";
  CDataMemStream stream;
  stream.Write(text.data(), static_cast<UINT>(text.size()));
  ASSERT_TRUE(CKorDocStorage(W(forged).c_str(), nullptr).WriteStream(&stream, u".exl", false, true, false));

  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, forged), RESULT_SUCCEEDED);
  CComPtr<IDataBlockSection> blocks;
  ASSERT_EQ(ddl->ObtainDataBlockSection(&blocks), S_OK);
  ASSERT_EQ(Count(blocks.p), 2);
  const std::pair<std::u16string, std::u16string> expected[] = {{u".._evil", u".._.._outside.bin"}, {u"ok", u"a_b_c"}};
  for (LONG i = 0; i < 2; ++i) {
    CComPtr<IDataBlock> block;
    ASSERT_EQ(blocks->GetElemByIndx(i, &block), S_OK);
    CComBSTR id, data;
    _RESULT result;
    EXPECT_EQ(block->GetId(&id), S_OK);
    EXPECT_EQ(block->GetData(&data, &result), S_OK);
    EXPECT_EQ(Text(id), expected[i].first);
    EXPECT_EQ(Text(data), expected[i].second);
  }
  CComPtr<IDataBlock> byRawId;
  EXPECT_EQ(blocks->GetElemById(CComBSTR(u"../evil"), &byRawId), S_FALSE);

  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  AddAttr(attrs, u"TOUCHED", u"1", ATTR_TYPE_LONG);
  ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);
  CExlDescription raw = Raw(forged);
  ASSERT_TRUE(raw.Find(u""));
  EXPECT_EQ(raw.Find(u"")->m_blocks.size(), 4u) << "blocks the object does not show are kept";
}

// GetData's rule of rights: the owner and the service identity read everything, other users what
// the access lets them; an empty setting names nobody and no name comes from the environment.
TEST_F(KorDdlTest, GetDataFollowsOwnerAccessAndServiceIdentity) {
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  AddAttr(attrs, u"READABLE", u"r", ATTR_TYPE_STRING, u"alice", ACCESS_MODE_READ);
  AddAttr(attrs, u"WRITABLE", u"w", ATTR_TYPE_STRING, u"alice", ACCESS_MODE_WRITE);
  AddAttr(attrs, u"PRIVATE", u"p", ATTR_TYPE_STRING, u"alice", ACCESS_MODE_NO);
  setenv("USER", "alice", 1);
  setenv("USERNAME", "alice", 1);
  struct Case {
    const char16_t* user;
    const char16_t* attr;
    const char16_t* identity;  // the setting; null when absent
    _RESULT result;
  };
  const Case cases[] = {
      {u"alice", u"PRIVATE", nullptr, RESULT_SUCCEEDED},  // the owner
      {u"bob", u"READABLE", nullptr, RESULT_SUCCEEDED},   // others with READ
      {u"bob", u"WRITABLE", nullptr, RESULT_SUCCEEDED},   // others with WRITE
      {u"bob", u"PRIVATE", nullptr, RESULT_NO_ACCESS},    // others with NO
      {u"svc", u"PRIVATE", u"svc", RESULT_SUCCEEDED},     // the service identity
      {u"svc", u"PRIVATE", nullptr, RESULT_NO_ACCESS},    // without the setting it is anybody
      {u"", u"PRIVATE", u"", RESULT_NO_ACCESS},           // an empty setting names nobody
      {u"", u"PRIVATE", nullptr, RESULT_NO_ACCESS},       // the environment's user counts for nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U(std::u16string(c.user)) + " " + U(c.attr) + (c.identity ? " setting " + U(c.identity) : ""));
    SetServiceIdentity(c.identity);
    const TData data = DataOf(attrs, c.attr, c.user);
    EXPECT_EQ(data.result, c.result);
    if (c.result == RESULT_SUCCEEDED) {
      EXPECT_EQ(data.owner, u"alice");
      EXPECT_FALSE(data.value.empty());
    } else {
      EXPECT_TRUE(data.value.empty()) << "nothing of a refused attribute is given";
    }
  }
  SetServiceIdentity(nullptr);
}

// Values round-trip through AddElem and GetData in a locale whose decimal symbol is a comma.
TEST_F(KorDdlTest, ValuesRoundTripInACommaDecimalLocale) {
  win::SetLocaleInfoForTest(LOCALE_SDECIMAL, u",");
  // The C library's own locale, where one is installed, must not matter either.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
    if (std::setlocale(LC_ALL, name)) break;
  const double third = 0.1 + 0.2;
  {
    CComPtr<IKorDdl> ddl = NewDdl();
    ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
    CComPtr<IAttributeSection> attrs = Attributes(ddl);
    EXPECT_EQ(GetData(AddAttr(attrs, u"D", u"1,5", ATTR_TYPE_DOUBLE)).value, u"1,5");
    const TData sum = GetData(AddAttr(attrs, u"SUM", u"0,30000000000000004", ATTR_TYPE_DOUBLE));
    EXPECT_EQ(sum.value, u"0,30000000000000004");
    EXPECT_EQ(sum.type, ATTR_TYPE_DOUBLE);
    const TData count = GetData(AddAttr(attrs, u"N", u"-42 pieces", ATTR_TYPE_LONG));
    EXPECT_EQ(count.value, u"-42");
    EXPECT_EQ(count.type, ATTR_TYPE_LONG);
    const TData free = GetData(AddAttr(attrs, u"U", u"2,75", ATTR_TYPE_UNTS_UNDEP_DOUBLE));
    EXPECT_EQ(free.value, u"2,75");
    EXPECT_EQ(free.type, ATTR_TYPE_UNTS_UNDEP_DOUBLE);
    const TData date = GetData(AddAttr(attrs, u"Kor_V_CREATION_DATE", u"2024-03-05 10:20:30", ATTR_TYPE_STRING));
    EXPECT_EQ(date.value, u"2024-03-05 10:20:30");
    EXPECT_EQ(date.type, ATTR_TYPE_STRING);
    // A text of the point form is no number where the comma is the decimal symbol.
    EXPECT_EQ(GetData(AddAttr(attrs, u"P", u"1.5", ATTR_TYPE_DOUBLE)).value, u"0");
    // GetData's text, given back to AddElem, makes the same value.
    const TData mass = DataOf(attrs, u"MASS");
    EXPECT_EQ(mass.value, u"1,5");
    AddAttr(attrs, u"MASS2", mass.value, mass.type);
    ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);
  }
  CExlDescription raw = Raw(doc);
  const CExlAttrList& attrs = raw.Find(u"")->m_attrs;
  double stored = 0;
  ASSERT_TRUE(attrs.Find(u"SUM"));
  ASSERT_TRUE(attrs.Find(u"SUM")->m_value.Extract(stored));
  EXPECT_EQ(std::memcmp(&stored, &third, sizeof stored), 0) << "bit for bit";
  EXPECT_EQ(attrs.Find(u"D")->m_value, CAnyAttribute(1.5));
  EXPECT_EQ(attrs.Find(u"N")->m_value, CAnyAttribute(-42));
  EXPECT_EQ(attrs.Find(u"U")->m_value, CAnyAttribute(2.75f));
  EXPECT_EQ(attrs.Find(u"MASS2")->m_value, CAnyAttribute(kor::fixture::kMass));
  CAnyAttribute date;
  date.SetDate(45356.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0);
  EXPECT_EQ(attrs.Find(u"Kor_V_CREATION_DATE")->m_value.Type(), CAnyAttribute::eDate);
  double day = 0, expectedDay = 0;
  attrs.Find(u"Kor_V_CREATION_DATE")->m_value.Extract(day);
  date.Extract(expectedDay);
  EXPECT_DOUBLE_EQ(day, expectedDay);
  std::setlocale(LC_ALL, "C");
  win::SetLocaleInfoForTest(LOCALE_SDECIMAL, u"");
}

// IKorDdlVariant loads a document kept in a folder of its root's archive by its storage
// reference, and saves it there.
TEST_F(KorDdlTest, ANestedDocumentLoadsByItsStorageReference) {
  std::unique_ptr<CKorStorageImpl> impl(CreateStorageImplementation());
  CKorStorageContext* c = impl->OpenContext(CKorStorageImpl::eModeWrite, W(doc).c_str(), u"R7");
  ASSERT_NE(c, nullptr);
  CKorStorageImpl::HSECTION s = impl->OpenAttrSection(c, u"");
  ASSERT_TRUE(impl->PutAttr(s, u"INNER", CAnyAttribute(u"yes"), u"System", 0));
  impl->CloseSection(s);
  ASSERT_TRUE(impl->CommitContext(c, {}, false, false, nullptr));
  _variant_t ref = impl->GetStorageRef(c);
  impl->ReleaseContext(c);

  CComPtr<IKorDdl> ddl = NewDdl();
  CComQIPtr<IKorDdlVariant> variant(ddl);
  ASSERT_TRUE(variant);
  _RESULT result = RESULT_FAILED;
  ASSERT_EQ(variant->Load(ref, &result), S_OK);
  ASSERT_EQ(result, RESULT_SUCCEEDED);
  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  EXPECT_EQ(DataOf(attrs, u"INNER").value, u"yes");
  EXPECT_EQ(DataOf(attrs, u"MASS").result, RESULT_NOT_FOUND) << "the root's attributes are not the nested ones";
  AddAttr(attrs, u"ADDED", u"7", ATTR_TYPE_LONG);
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(variant->Save(0, empty, nullptr, &result), S_OK);
  ASSERT_EQ(result, RESULT_SUCCEEDED);

  c = impl->OpenContext(CKorStorageImpl::eModeRead, W(doc).c_str(), u"R7");
  ASSERT_NE(c, nullptr);
  s = impl->OpenAttrSection(c, u"");
  std::u16string text;
  EXPECT_TRUE(impl->ReadTextAttr(s, u"ADDED", text));
  EXPECT_EQ(text, u"7");
  impl->CloseSection(s);
  impl->ReleaseContext(c);
  EXPECT_TRUE(Raw(doc).Find(u"")->m_attrs.Find(u"MASS")) << "the root's own description stays";
}

// Attribute templates are descriptions on their own; new documents start from them or from other
// documents, copies go to other files, and Create never replaces a file.
TEST_F(KorDdlTest, TemplatesNewDocumentsAndCopies) {
  const fs::path tmpl = root / "Modeler.exl";
  {
    CComPtr<IKorDdl> ddl = NewDdl();
    EXPECT_EQ(Load(ddl, tmpl), RESULT_NOT_FOUND) << "a path that holds no document yet";
    ASSERT_EQ(Close(ddl), RESULT_SUCCEEDED);
    _RESULT result = RESULT_FAILED;
    ASSERT_EQ(ddl->Create(CComBSTR(W(tmpl).c_str()), &result), S_OK);
    ASSERT_EQ(result, RESULT_SUCCEEDED);
    AddAttr(Attributes(ddl), u"COLOR", u"7", ATTR_TYPE_LONG);
    ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);
  }
  EXPECT_EQ(ReadBytes(tmpl).substr(0, 5), "<?xml") << "a template is the description alone";
  EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--noout", tmpl.string()}).status, 0);

  const fs::path fromTemplate = root / "new.nbr", fromDocument = root / "copy.nbr", copy = root / "saved_as.nbr";
  for (const auto& [target, source] : {std::pair{fromTemplate, tmpl}, std::pair{fromDocument, doc}}) {
    SCOPED_TRACE(target.string());
    CComPtr<IKorDdl> ddl = NewDdl();
    CComQIPtr<IKorDdl2> ddl2(ddl);
    _RESULT result = RESULT_FAILED;
    ASSERT_EQ(ddl2->CreateFromTemplate(CComBSTR(W(target).c_str()), CComBSTR(W(source).c_str()), &result), S_OK);
    ASSERT_EQ(result, RESULT_SUCCEEDED);
    EXPECT_FALSE(fs::exists(target)) << "nothing is written before the save";
    ASSERT_EQ(ddl2->Save(3, &result), S_OK);
    ASSERT_EQ(result, RESULT_SUCCEEDED);
    EXPECT_EQ(Python({"check", target.string()}).out, "ok\n");
  }
  EXPECT_TRUE(Raw(fromTemplate).Find(u"")->m_attrs.Find(u"COLOR"));
  EXPECT_EQ(CKorDocStorage(W(fromTemplate).c_str(), nullptr).IsXMLTextFile(), false);
  CKorDocStorage copied(W(fromDocument).c_str(), nullptr);
  bool exists = false;
  EXPECT_TRUE(copied.StreamExists(exists, u".sab") && exists) << "a document's copy keeps its streams";

  const std::string before = ReadBytes(doc);
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  AddAttr(Attributes(ddl), u"ONLY_IN_COPY", u"1", ATTR_TYPE_LONG);
  CComQIPtr<IKorDdl1> ddl1(ddl);
  _RESULT result = RESULT_FAILED;
  ASSERT_EQ(ddl1->SaveAs(CComBSTR(W(copy).c_str()), &result), S_OK);
  ASSERT_EQ(result, RESULT_SUCCEEDED);
  EXPECT_EQ(ReadBytes(doc), before);
  EXPECT_TRUE(Raw(copy).Find(u"")->m_attrs.Find(u"ONLY_IN_COPY"));
  CComBSTR full;
  ASSERT_EQ(ddl1->GetFullPath(&full), S_OK);
  EXPECT_EQ(Text(full), W(doc)) << "the object goes on describing its document";

  CComPtr<IKorDdl> creator = NewDdl();
  ASSERT_EQ(creator->Create(CComBSTR(W(doc).c_str()), &result), S_OK);
  EXPECT_EQ(result, RESULT_FAILED) << "Create never replaces a document";
  EXPECT_EQ(ReadBytes(doc), before);
}

// The catalog template kept in the catalog block, built through the template builder.
TEST_F(KorDdlTest, CatalogTemplatesLiveInTheCatalogBlock) {
  kor::vaultobjects::ResetBuilder();
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  CComQIPtr<IKorDdl1> ddl1(ddl);
  CComQIPtr<IKorDdlCatExt> ext(ddl);
  CComPtr<ICatalogTemplate> none;
  EXPECT_EQ(ddl1->ObtainCatalogTemplate(&none), S_FALSE);
  EXPECT_FALSE(none);

  CComPtr<IDataBlockSection> blocks;
  ASSERT_EQ(ddl->ObtainDataBlockSection(&blocks), S_OK);
  CComPtr<IDataBlock> block;
  ASSERT_EQ(blocks->AddElem(CComBSTR(u"CatalogDataBlock"), DATA_BLOCK_TYPE_TEXT, CComBSTR(u"CatalogDataBlock"),
                            CComBSTR(u"<Table cols=\"D;L\"/>"), &block),
            S_OK);
  CComPtr<ICatalogTemplate> built;
  ASSERT_EQ(ddl1->ObtainCatalogTemplate(&built), S_OK);
  ASSERT_TRUE(built);
  CComQIPtr<ICatalogTemplateExt> builtText(built);
  CComBSTR text;
  ASSERT_EQ(builtText->GetAsString(&text), S_OK);
  EXPECT_EQ(Text(text), u"<Table cols=\"D;L\"/>");
  ASSERT_FALSE(kor::vaultobjects::BuilderCalls().empty());
  EXPECT_EQ(kor::vaultobjects::BuilderCalls().back().method, u"BuildCatTmpl");

  // A template made from another one replaces it at the next save.
  CComPtr<ICatalogTemplate> fresh, copied;
  ASSERT_EQ(ddl1->CreateCatalogTemplate(&fresh), S_OK);
  ASSERT_EQ(ext->CreateCatalogTemplate(fresh, &copied), S_OK);
  ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);
  ASSERT_EQ(Close(ddl), RESULT_SUCCEEDED);
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  CComPtr<ICatalogTemplate> reloaded;
  ASSERT_EQ(ddl1->ObtainCatalogTemplate(&reloaded), S_OK);
  CComBSTR reloadedText;
  ASSERT_EQ(CComQIPtr<ICatalogTemplateExt>(reloaded)->GetAsString(&reloadedText), S_OK);
  EXPECT_EQ(Text(reloadedText), kor::vaultobjects::kNewTemplateText);

  ASSERT_EQ(ext->DeleteCatalogTemplate(), S_OK);
  ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);
  ASSERT_EQ(Close(ddl), RESULT_SUCCEEDED);
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  CComPtr<ICatalogTemplate> gone;
  EXPECT_EQ(ddl1->ObtainCatalogTemplate(&gone), S_FALSE);

  kor::vaultobjects::FailNextBuild(E_ACCESSDENIED);
  CComPtr<ICatalogTemplate> failed;
  EXPECT_EQ(ddl1->CreateCatalogTemplate(&failed), E_ACCESSDENIED);
  EXPECT_FALSE(failed);
}

// Every class of the store is in the class table; a section made by class id works on a
// description of its own.
TEST(KorDdlClasses, AreMadeByClassId) {
  const CLSID classes[] = {CLSID_KorDdl,         CLSID_AttributeSection, CLSID_SubDocSection, CLSID_ServerSection,
                           CLSID_TrnTableSection, CLSID_DataBlockSection, CLSID_AttributeObj, CLSID_DataBlock,
                           CLSID_TrnTable,       CLSID_SubDoc,           CLSID_Server,        CLSID_CatTmplBuilder};
  for (const CLSID& clsid : classes) {
    CComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_TRUE(object);
  }
  CComPtr<IAttributeSection> section;
  ASSERT_EQ(CoCreateInstance(CLSID_AttributeSection, nullptr, CLSCTX_ALL, IID_IAttributeSection,
                             reinterpret_cast<void**>(&section)),
            S_OK);
  AddAttr(section, u"A", u"1", ATTR_TYPE_LONG);
  EXPECT_EQ(DataOf(section, u"A").value, u"1");
  CComPtr<ITrnTable> table;
  ASSERT_EQ(CoCreateInstance(CLSID_TrnTable, nullptr, CLSCTX_ALL, IID_ITrnTable, reinterpret_cast<void**>(&table)), S_OK);
  ASSERT_EQ(CComQIPtr<ITrnTable1>(table)->AddElemWithType(CComBSTR(u"k"), CComBSTR(u"v"), 0), S_OK);
  LONG entries = 0;
  EXPECT_EQ(table->GetNumber(&entries), S_OK);
  EXPECT_EQ(entries, 1);
}
