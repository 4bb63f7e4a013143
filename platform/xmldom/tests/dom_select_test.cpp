// XPath selections.

#include <gtest/gtest.h>

#include "platform/xmldom/tests/dom_test_util.h"

namespace kor::xmldom::test {
namespace {

constexpr const char16_t* kKeys =
    u"<Pref_Keys><Keys>"
    u"<Display><Color Value='red'/><Size Value='10'/></Display>"
    u"<Units><Length Value='mm'/><Angle/><Length Value='in'/></Units>"
    u"</Keys></Pref_Keys>";

TEST(DomSelectTest, QueriesFromTheDocument) {
  IXMLDOMDocument2Ptr doc = NewDocument(kKeys);
  doc->setProperty(u"SelectionLanguage", u"XPath");
  struct Case {
    const char16_t* query;
    LONG count;
    const char* first;  // xml of the first hit
  } cases[] = {
      {u"Pref_Keys/Keys/Display", 1, "<Display><Color Value=\"red\"/><Size Value=\"10\"/></Display>"},
      {u"/Pref_Keys/Keys/*", 2, nullptr},
      {u"Pref_Keys/Keys/Units/*", 3, "<Length Value=\"mm\"/>"},
      {u"//Length", 2, "<Length Value=\"mm\"/>"},
      {u"//*[@Value]", 4, "<Color Value=\"red\"/>"},
      {u"//Length[@Value='in']", 1, "<Length Value=\"in\"/>"},
      {u"//Units/*[2]", 1, "<Angle/>"},
      {u"//Units/*[last()]", 1, "<Length Value=\"in\"/>"},
      {u"//@Value", 4, "Value=\"red\""},
      {u"//Display/following-sibling::*", 1, nullptr},
      {u"//Size/..", 1, nullptr},
      {u"Pref_Keys/Keys/Missing", 0, nullptr},
      {u"Keys", 0, nullptr},
  };
  for (const Case& c : cases) {
    IXMLDOMNodeListPtr hits = doc->selectNodes(c.query);
    EXPECT_EQ(hits->Getlength(), c.count) << win::ToUtf8(c.query);
    IXMLDOMNodePtr single = doc->selectSingleNode(c.query);
    EXPECT_EQ(single == nullptr, c.count == 0) << win::ToUtf8(c.query);
    if (c.first) {
      EXPECT_EQ(Xml(single), c.first) << win::ToUtf8(c.query);
    }
    if (c.count) {
      EXPECT_TRUE(single == hits->Getitem(0)) << "the same object for the same node";
    }
  }
}

TEST(DomSelectTest, QueriesFromANode) {
  IXMLDOMDocument2Ptr doc = NewDocument(kKeys);
  IXMLDOMNodePtr keys = doc->selectSingleNode(u"Pref_Keys/Keys");
  EXPECT_EQ(keys->selectNodes(u"Units/Length")->Getlength(), 2);
  EXPECT_EQ(keys->selectNodes(u"//Color")->Getlength(), 1) << "// starts at the document";
  EXPECT_EQ(Utf8(keys->selectSingleNode(u"..")->GetnodeName()), "Pref_Keys");
  IXMLDOMNodePtr value = doc->selectSingleNode(u"//Size/@Value");
  EXPECT_EQ(Utf8(value->selectSingleNode(u"..")->GetnodeName()), "Size");

  // The reading of a group's keys: child nodes in order, each with its Value attribute if any.
  std::string keysRead;
  IXMLDOMNodeListPtr children = doc->selectSingleNode(u"Pref_Keys/Keys/Units")->GetchildNodes();
  for (IXMLDOMNodePtr node = children->nextNode(); node; node = children->nextNode()) {
    IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
    IXMLDOMNodePtr v = attributes ? attributes->getNamedItem(u"Value") : nullptr;
    keysRead += Utf8(node->GetnodeName()) + "=" + (v ? Utf8(v->Gettext()) : std::string("-")) + ";";
  }
  EXPECT_EQ(keysRead, "Length=mm;Angle=-;Length=in;");
}

TEST(DomSelectTest, SelectionsFollowChanges) {
  IXMLDOMDocument2Ptr doc = NewDocument(kKeys);
  IXMLDOMNodeListPtr before = doc->selectNodes(u"//Length");
  doc->selectSingleNode(u"//Units")->appendChild(doc->createElement(u"Length"));
  EXPECT_EQ(doc->selectNodes(u"//Length")->Getlength(), 3);
  EXPECT_EQ(before->Getlength(), 2) << "a selection is fixed when made";
  IXMLDOMNodePtr detached = doc->createElement(u"Length");
  EXPECT_EQ(doc->selectNodes(u"//Length")->Getlength(), 3) << "detached nodes are not in the document";
}

TEST(DomSelectTest, BadQueriesFail) {
  IXMLDOMDocument2Ptr doc = NewDocument(kKeys);
  for (const char16_t* query : {u"//[", u"count(//*)", u"", u"Keys/@"}) {
    IXMLDOMNodeListPtr list;
    EXPECT_EQ(doc->raw_selectNodes(_bstr_t(query), &list), E_FAIL) << win::ToUtf8(query);
    EXPECT_EQ(list, nullptr);
    EXPECT_THROW(doc->selectSingleNode(query), _com_error);
  }
  IXMLDOMNodePtr none;
  EXPECT_EQ(doc->raw_selectSingleNode(_bstr_t(u"//Nothing"), &none), S_FALSE);
}

}  // namespace
}  // namespace kor::xmldom::test
