// Documents: creation by class, loading and saving through files, streams and other documents,
// parse errors.

#include <gtest/gtest.h>

#include "platform/com/memory_stream.h"
#include "platform/xmldom/tests/dom_test_util.h"

namespace kor::xmldom::test {
namespace {

TEST(DomDocumentTest, CreatedByClassIdAndProgId) {
  const CLSID ids[] = {CLSID_DOMDocument, MSXML2::CLSID_DOMDocument, CLSID_DOMDocument60};
  for (const CLSID& id : ids) {
    IXMLDOMDocumentPtr doc;
    ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument, reinterpret_cast<void**>(&doc)), S_OK);
    EXPECT_EQ(doc->loadXML(u"<a/>"), VARIANT_TRUE);
    EXPECT_NE(IXMLDOMDocument2Ptr(doc), nullptr);
  }
  for (const char16_t* progId : {u"Microsoft.XMLDOM", u"Msxml2.DOMDocument", u"Msxml2.DOMDocument.6.0"}) {
    IXMLDOMDocumentPtr doc(progId);
    ASSERT_NE(doc, nullptr) << win::ToUtf8(progId);
    EXPECT_EQ(doc->loadXML(u"<a/>"), VARIANT_TRUE);
  }
  // A document is neither an element nor text.
  IXMLDOMDocumentPtr doc(CLSID_DOMDocument60);
  EXPECT_EQ(IXMLDOMElementPtr(doc), nullptr);
  EXPECT_EQ(IXMLDOMTextPtr(doc), nullptr);
}

// A document built node by node, with everything the writer has to escape.
IXMLDOMDocument2Ptr BuiltDocument() {
  IXMLDOMDocument2Ptr doc = NewDocument();
  doc->appendChild(doc->createProcessingInstruction(u"xml", u"version='1.0' encoding='UTF-8'"));
  IXMLDOMElementPtr root = doc->createElement(u"LastParams");
  doc->appendChild(root);
  IXMLDOMElementPtr value = doc->createElement(u"Tolerance");
  value->setAttribute(u"Type", u"float");
  value->setAttribute(u"Val", u"a<b & \"c\"\n\tline");
  root->appendChild(value);
  root->appendChild(doc->createTextNode(u"x < y & z > w\r"));
  root->appendChild(doc->createComment(u" note "));
  root->appendChild(doc->createCDATASection(u"raw <data> ]]> end"));
  root->appendChild(doc->createProcessingInstruction(u"app", u"go=1"));
  root->appendChild(doc->createElement(u"Empty"));
  return doc;
}

TEST(DomDocumentTest, StreamRoundTripKeepsTheText) {
  IXMLDOMDocument2Ptr doc = BuiltDocument();
  IStreamPtr stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ASSERT_EQ(doc->save(_variant_t(static_cast<IUnknown*>(stream))), S_OK);

  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char head[64] = {};
  ULONG got = 0;
  stream->Read(head, 38, &got);
  EXPECT_EQ(std::string(head, got), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  IXMLDOMDocument2Ptr copy = NewDocument();
  ASSERT_EQ(copy->load(_variant_t(static_cast<IUnknown*>(stream))), VARIANT_TRUE);
  EXPECT_EQ(Xml(copy), Xml(doc));
  IXMLDOMElementPtr value = copy->GetdocumentElement()->GetfirstChild();
  EXPECT_EQ(Utf8(_bstr_t(value->getAttribute(u"Val"))), "a<b & \"c\"\n\tline");
}

TEST(DomDocumentTest, FileRoundTripWithNonAsciiText) {
  TempFolder dir;
  const char16_t* text = u"Größe 日本 \U0001F600";
  IXMLDOMDocument2Ptr doc = NewDocument();
  IXMLDOMElementPtr root = doc->createElement(u"Maße");
  root->setAttribute(u"Wert", text);
  root->Puttext(text);
  doc->appendChild(root);
  std::u16string path = Wide(dir / "out.xml");
  ASSERT_EQ(doc->save(path.c_str()), S_OK);

  std::string bytes = ReadFile(dir / "out.xml");
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_NE(bytes.find(win::ToUtf8(text)), std::string::npos) << "stored as UTF-8";

  IXMLDOMDocument2Ptr copy = NewDocument();
  ASSERT_EQ(copy->load(path.c_str()), VARIANT_TRUE);
  EXPECT_EQ(Xml(copy), "<?xml version=\"1.0\"?>\r\n" + Xml(doc)) << "the declaration written comes back as a node";
  ASSERT_EQ(copy->save(Wide(dir / "again.xml").c_str()), S_OK);
  EXPECT_EQ(ReadFile(dir / "again.xml"), bytes);
  IXMLDOMElementPtr loaded = copy->GetdocumentElement();
  EXPECT_EQ(Utf8(loaded->GettagName()), win::ToUtf8(u"Maße"));
  EXPECT_EQ(Utf8(loaded->getAttribute(u"Wert")), win::ToUtf8(text));
  EXPECT_EQ(Utf8(loaded->Gettext()), win::ToUtf8(text));
  EXPECT_EQ(Utf8(copy->Geturl()), (dir / "out.xml").string());
}

TEST(DomDocumentTest, LoadsTheUnicodeEncodings) {
  std::u16string body = u"<?xml version=\"1.0\"?>\n<a x=\"é\">ü€</a>";
  std::string utf8 = win::ToUtf8(body);
  std::string le = "\xFF\xFE", be = "\xFE\xFF", bareLe;
  for (char16_t c : body) {
    le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    bareLe += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  }
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"utf8", utf8}, {"utf8 bom", "\xEF\xBB\xBF" + utf8}, {"utf16le bom", le},
               {"utf16be bom", be}, {"utf16le bare", bareLe}};
  TempFolder dir;
  for (const Case& c : cases) {
    WriteFile(dir / "in.xml", c.bytes);
    IXMLDOMDocument2Ptr doc = NewDocument();
    ASSERT_EQ(doc->load(Wide(dir / "in.xml").c_str()), VARIANT_TRUE) << c.name;
    IXMLDOMElementPtr root = doc->GetdocumentElement();
    EXPECT_EQ(Utf8(root->Gettext()), "ü€") << c.name;
    EXPECT_EQ(Utf8(root->getAttribute(u"x")), "é") << c.name;
  }
}

TEST(DomDocumentTest, DeclarationShownOnlyWhenPresent) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><a/>");
  EXPECT_EQ(Xml(doc), "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<a/>\r\n");
  EXPECT_EQ(doc->GetfirstChild()->GetnodeType(), NODE_PROCESSING_INSTRUCTION);

  TempFolder dir;
  ASSERT_EQ(doc->save(Wide(dir / "d.xml").c_str()), S_OK);
  EXPECT_EQ(ReadFile(dir / "d.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a/>\r\n");

  EXPECT_EQ(Xml(NewDocument(u"<a><b/></a>")), "<a><b/></a>\r\n");
}

TEST(DomDocumentTest, NotWellFormedGivesAParseError) {
  struct Case {
    const char16_t* text;
    LONG line;
    LONG linepos;  // 0: not checked
    const char* srcText;
  } cases[] = {
      {u"<a>\n  <b>\n</a>", 3, 0, "</a>"},
      {u"<a/>\n  <b/>", 2, 4, "  <b/>"},
      {u"<a x='1'\n x='2'/>", 1, 2, "<a x='1'"},
      {u"junk<a/>", 1, 1, "junk<a/>"},
      {u"<a/><?xml version='1.0'?>", 1, 0, nullptr},
      {u"<a><1/></a>", 1, 0, nullptr},
      {u"", 1, 1, ""},
      {u"  \n ", 2, 0, nullptr},
  };
  for (const Case& c : cases) {
    IXMLDOMDocument2Ptr doc = NewDocument(u"<old/>");
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc->raw_loadXML(_bstr_t(c.text), &ok), S_FALSE) << win::ToUtf8(c.text);
    EXPECT_EQ(ok, VARIANT_FALSE);
    IXMLDOMParseErrorPtr error = doc->GetparseError();
    EXPECT_NE(error->GeterrorCode(), 0);
    EXPECT_FALSE(Utf8(error->Getreason()).empty());
    EXPECT_EQ(error->Getline(), c.line) << win::ToUtf8(c.text);
    if (c.linepos) {
      EXPECT_EQ(error->Getlinepos(), c.linepos) << win::ToUtf8(c.text);
    }
    if (c.srcText) {
      EXPECT_EQ(Utf8(error->GetsrcText()), c.srcText) << win::ToUtf8(c.text);
    }
    EXPECT_EQ(doc->GetdocumentElement(), nullptr) << "a failed load leaves the document empty";
  }
  IXMLDOMDocument2Ptr doc = NewDocument(u"<fine/>");
  EXPECT_EQ(doc->GetparseError()->GeterrorCode(), 0);
}

TEST(DomDocumentTest, BytesThatAreNotUtf8AreAParseError) {
  // Two attribute names that are no UTF-8: turned into text they were one name, so the document
  // saved a text it could not load.
  std::ifstream in(std::string(KOR_TEST_SOURCE_DIR) + "/../fuzz/xml_dom/attribute_names_not_utf8.xml", std::ios::binary);
  const std::string names((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(names.empty());
  struct Case {
    const char* what;
    std::string bytes;
    LONG line, linepos;
  } cases[] = {
      {"attribute names", names, 1, 4},
      {"text", "<a>\n caf\xE9</a>", 2, 5},
      {"an overlong form", "<a>\xC0\xAF</a>", 1, 4},
      {"an encoded surrogate", "<a>\xED\xA0\x80</a>", 1, 4},
      {"a cut sequence at the end", "<a/>\xE2\x82", 1, 5},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    WriteFile(dir / "in.xml", c.bytes);
    IXMLDOMDocument2Ptr doc = NewDocument(u"<old/>");
    EXPECT_EQ(doc->load(Wide(dir / "in.xml").c_str()), VARIANT_FALSE) << c.what;
    IXMLDOMParseErrorPtr error = doc->GetparseError();
    EXPECT_EQ(Utf8(error->Getreason()), "An invalid character was found in text content.") << c.what;
    EXPECT_EQ(error->Getline(), c.line) << c.what;
    EXPECT_EQ(error->Getlinepos(), c.linepos) << c.what;
  }
  // Four-byte forms are fine, and what loads saves to a text that loads the same.
  WriteFile(dir / "in.xml", "<a \xF0\x9F\x98\x80=\"1\" b=\"\xE2\x82\xAC\"/>");
  IXMLDOMDocument2Ptr doc = NewDocument();
  ASSERT_EQ(doc->load(Wide(dir / "in.xml").c_str()), VARIANT_TRUE);
  IXMLDOMDocument2Ptr again = NewDocument();
  EXPECT_EQ(again->loadXML(doc->Getxml()), VARIANT_TRUE);
  EXPECT_EQ(Xml(again), Xml(doc));
}

TEST(DomDocumentTest, BadOrMissingFileGivesFalseAndAnError) {
  TempFolder dir;
  WriteFile(dir / "bad.xml", "<?xml version=\"1.0\"?>\n<root>\n  <open>\n</root>\n");
  IXMLDOMDocument2Ptr doc = NewDocument();
  EXPECT_EQ(doc->load(Wide(dir / "bad.xml").c_str()), VARIANT_FALSE);
  IXMLDOMParseErrorPtr error = doc->GetparseError();
  EXPECT_EQ(error->Getline(), 4);
  EXPECT_EQ(Utf8(error->Geturl()), (dir / "bad.xml").string());

  for (const char* name : {"missing.xml", ""}) {
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc->raw_load(_variant_t(Wide(dir / name).c_str()), &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_NE(doc->GetparseError()->GeterrorCode(), 0);
  }
  // Not a path, a stream or a document.
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(doc->raw_load(_variant_t(int32_t{5}), &ok), E_INVALIDARG);
  EXPECT_EQ(doc->raw_save(_variant_t(int32_t{5})), E_INVALIDARG);
  // A save into a missing folder fails and writes nothing.
  EXPECT_TRUE(FAILED(NewDocument(u"<a/>")->raw_save(_variant_t(Wide(dir / "no" / "x.xml").c_str()))));
}

TEST(DomDocumentTest, SaveReplacesTheFileWhole) {
  TempFolder dir;
  std::u16string path = Wide(dir / "f.xml");
  ASSERT_EQ(NewDocument(u"<first><with><many/><children/></with></first>")->save(path.c_str()), S_OK);
  ASSERT_EQ(NewDocument(u"<second/>")->save(path.c_str()), S_OK);
  EXPECT_EQ(ReadFile(dir / "f.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<second/>\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "."), {}), 1) << "no temporary left";
}

TEST(DomDocumentTest, SavesIntoAndLoadsFromAnotherDocument) {
  IXMLDOMDocument2Ptr source = BuiltDocument();
  IXMLDOMDocument2Ptr target = NewDocument(u"<old/>");
  ASSERT_EQ(source->save(_variant_t(static_cast<IDispatch*>(target))), S_OK);
  EXPECT_EQ(Xml(target), Xml(source));

  IXMLDOMDocument2Ptr third = NewDocument();
  ASSERT_EQ(third->load(_variant_t(static_cast<IDispatch*>(source))), VARIANT_TRUE);
  EXPECT_EQ(Xml(third), Xml(source));
  // Copies, not shared nodes.
  source->GetdocumentElement()->setAttribute(u"changed", u"1");
  EXPECT_NE(Xml(third), Xml(source));
}

TEST(DomDocumentTest, NodesHeldAcrossALoadStayUsable) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<a><b x='1'><c/></b></a>");
  IXMLDOMNodePtr b = doc->selectSingleNode(u"//b");
  IXMLDOMNodePtr x = doc->selectSingleNode(u"//@x");
  ASSERT_EQ(doc->loadXML(u"<other/>"), VARIANT_TRUE);
  // b keeps its detached parent a.
  EXPECT_EQ(Utf8(b->GetparentNode()->GetnodeName()), "a");
  EXPECT_EQ(b->GetparentNode()->GetparentNode(), nullptr);
  EXPECT_EQ(Xml(b), "<b x=\"1\"><c/></b>");
  EXPECT_EQ(Utf8(x->Gettext()), "1");
  EXPECT_EQ(Xml(doc), "<other/>\r\n");
  // A held node can go back in.
  doc->GetdocumentElement()->appendChild(b);
  EXPECT_EQ(Xml(b->GetparentNode()), "<other><b x=\"1\"><c/></b></other>");
  EXPECT_EQ(Xml(doc), "<other><b x=\"1\"><c/></b></other>\r\n");
}

TEST(DomDocumentTest, PropertiesAreKept) {
  IXMLDOMDocument2Ptr doc(CLSID_DOMDocument);
  EXPECT_EQ(Utf8(_bstr_t(doc->getProperty(u"SelectionLanguage"))), "XSLPattern");
  EXPECT_EQ(doc->setProperty(u"SelectionLanguage", u"XPath"), S_OK);
  EXPECT_EQ(Utf8(_bstr_t(doc->getProperty(u"SelectionLanguage"))), "XPath");
  EXPECT_EQ(doc->raw_setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"Lisp")), E_FAIL);
  EXPECT_EQ(doc->setProperty(u"SelectionNamespaces", u"xmlns:a='urn:a'"), S_OK);
  EXPECT_EQ(Utf8(_bstr_t(doc->getProperty(u"SelectionNamespaces"))), "xmlns:a='urn:a'");
  EXPECT_EQ(Utf8(_bstr_t(NewDocument()->getProperty(u"SelectionLanguage"))), "XPath");

  doc->PutpreserveWhiteSpace(VARIANT_TRUE);
  doc->PutresolveExternals(VARIANT_FALSE);
  doc->Putasync(VARIANT_FALSE);
  EXPECT_EQ(doc->GetpreserveWhiteSpace(), VARIANT_TRUE);
  EXPECT_EQ(doc->GetresolveExternals(), VARIANT_FALSE);
  EXPECT_EQ(doc->Getasync(), VARIANT_FALSE);
  EXPECT_EQ(doc->GetreadyState(), 4);
}

TEST(DomDocumentTest, WhiteSpaceKeptOnlyWhenAsked) {
  const char16_t* text = u"<a>\n  <b> x </b>\n</a>";
  EXPECT_EQ(Xml(NewDocument(text)), "<a><b> x </b></a>\r\n");
  IXMLDOMDocument2Ptr doc = NewDocument();
  doc->PutpreserveWhiteSpace(VARIANT_TRUE);
  ASSERT_EQ(doc->loadXML(text), VARIANT_TRUE);
  EXPECT_EQ(Xml(doc), "<a>\n  <b> x </b>\n</a>\r\n");
}

TEST(DomDocumentTest, DtdIsNeverFollowed) {
  // An external DTD and entity: kept as text, nothing read, no entity expanded.
  TempFolder dir;
  WriteFile(dir / "secret.txt", "SECRET");
  std::u16string xml = u"<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + Wide(dir / "secret.txt") +
                       u"\">]><a>&e;</a>";
  IXMLDOMDocument2Ptr doc = NewDocument();
  doc->PutresolveExternals(VARIANT_TRUE);
  doc->PutvalidateOnParse(VARIANT_TRUE);
  ASSERT_EQ(doc->loadXML(xml.c_str()), VARIANT_TRUE);
  EXPECT_EQ(Xml(doc).find("SECRET"), std::string::npos);
  EXPECT_EQ(Utf8(doc->Getdoctype()->Getname()), "a");
}

TEST(DomDocumentTest, DeepAndLargeDocuments) {
  constexpr int kDepth = 100000;
  std::u16string deep;
  for (int i = 0; i < kDepth; ++i) deep += u"<d>";
  deep += u"<leaf/>";
  for (int i = 0; i < kDepth; ++i) deep += u"</d>";
  IXMLDOMDocument2Ptr doc = NewDocument(deep.c_str());
  EXPECT_EQ(doc->selectNodes(u"//d")->Getlength(), kDepth);
  EXPECT_EQ(Xml(doc).size(), deep.size() + 2);
  IXMLDOMNodePtr leaf = doc->selectSingleNode(u"//leaf");
  IXMLDOMNodePtr top = doc->GetdocumentElement();
  doc->removeChild(top);  // the whole chain is held through the leaf
  EXPECT_EQ(Xml(leaf), "<leaf/>");
  EXPECT_EQ(Xml(top).size(), deep.size());

  std::u16string wide = u"<r>";
  for (int i = 0; i < kDepth; ++i) wide += u"<i n='" + win::ToUtf16(std::to_string(i)) + u"'/>";
  wide += u"</r>";
  doc = NewDocument(wide.c_str());
  IXMLDOMNodeListPtr items = doc->GetdocumentElement()->GetchildNodes();
  LONG count = 0;
  for (IXMLDOMNodePtr n = items->nextNode(); n; n = items->nextNode()) ++count;
  EXPECT_EQ(count, kDepth);
}

}  // namespace
}  // namespace kor::xmldom::test
