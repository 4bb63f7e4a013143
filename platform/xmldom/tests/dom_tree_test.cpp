// Nodes: moving them in and out of the tree, attributes, lists, clones.

#include <gtest/gtest.h>

#include <functional>

#include "platform/xmldom/tests/dom_test_util.h"

namespace kor::xmldom::test {
namespace {

std::string Names(IXMLDOMNodeList* list) {
  std::string out;
  for (LONG i = 0; i < list->Getlength(); ++i) out += Utf8(list->Getitem(i)->GetnodeName()) + " ";
  return out;
}

TEST(DomTreeTest, InsertReplaceRemoveKeepOrderAndIdentity) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><a/><b/><c/></r>");
  IXMLDOMElementPtr r = doc->GetdocumentElement();
  IXMLDOMNodePtr a = r->GetfirstChild(), b = a->GetnextSibling(), c = r->GetlastChild();

  IXMLDOMNodePtr d = doc->createElement(u"d");
  EXPECT_TRUE(r->insertBefore(d, _variant_t(static_cast<IDispatch*>(b))) == d);
  EXPECT_EQ(Xml(r), "<r><a/><d/><b/><c/></r>");

  IXMLDOMNodePtr old = r->replaceChild(doc->createElement(u"e"), a);
  EXPECT_TRUE(old == a);
  EXPECT_EQ(a->GetparentNode(), nullptr);
  EXPECT_EQ(a->GetnextSibling(), nullptr) << "a detached node has no siblings";
  EXPECT_EQ(Xml(r), "<r><e/><d/><b/><c/></r>");

  EXPECT_TRUE(r->removeChild(c) == c);
  r->insertBefore(c, _variant_t());  // no reference: at the end
  r->insertBefore(a, _variant_t(static_cast<IDispatch*>(r->GetfirstChild())));
  EXPECT_EQ(Xml(r), "<r><a/><e/><d/><b/><c/></r>");

  // Moving within the tree keeps the object: the same node is found at its new place.
  r->appendChild(a);
  EXPECT_TRUE(r->GetlastChild() == a);
  EXPECT_TRUE(a->GetparentNode() == r);
  EXPECT_TRUE(b->GetownerDocument() == doc);
  EXPECT_TRUE(a->GetpreviousSibling() == c);
  // Inserting a node before itself or replacing it by itself changes nothing.
  r->insertBefore(a, _variant_t(static_cast<IDispatch*>(a)));
  r->replaceChild(a, a);
  EXPECT_EQ(Xml(r), "<r><e/><d/><b/><c/><a/></r>");
}

struct Fixture {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><a><deep/></a><b/></r>");
  IXMLDOMDocument2Ptr other = NewDocument(u"<x/>");
  IXMLDOMElementPtr r = doc->GetdocumentElement();
  IXMLDOMNodePtr a = r->GetfirstChild();
  IXMLDOMNodePtr b = r->GetlastChild();
  IXMLDOMNodePtr deep = a->GetfirstChild();
};

TEST(DomTreeTest, RefusedChangesLeaveTheTreeAsItWas) {
  struct Case {
    const char* name;
    std::function<HRESULT(Fixture&)> change;
  } cases[] = {
      {"node of another document",
       [](Fixture& f) { return f.r->raw_appendChild(f.other->createElement(u"n"), nullptr); }},
      {"element of another tree",
       [](Fixture& f) { return f.r->raw_appendChild(f.other->GetdocumentElement(), nullptr); }},
      {"replace by a foreign node",
       [](Fixture& f) { return f.r->raw_replaceChild(f.other->createElement(u"n"), f.a, nullptr); }},
      {"node under itself", [](Fixture& f) { return f.a->raw_appendChild(f.a, nullptr); }},
      {"ancestor under its descendant", [](Fixture& f) { return f.deep->raw_appendChild(f.r, nullptr); }},
      {"remove a grandchild", [](Fixture& f) { return f.r->raw_removeChild(f.deep, nullptr); }},
      {"remove a detached node",
       [](Fixture& f) { return f.r->raw_removeChild(f.doc->createElement(u"n"), nullptr); }},
      {"replace a non-child",
       [](Fixture& f) { return f.a->raw_replaceChild(f.doc->createElement(u"n"), f.b, nullptr); }},
      {"insert before a non-child",
       [](Fixture& f) {
         return f.a->raw_insertBefore(f.doc->createElement(u"n"), _variant_t(static_cast<IDispatch*>(f.b)), nullptr);
       }},
      {"second document element",
       [](Fixture& f) { return f.doc->raw_appendChild(f.doc->createElement(u"n"), nullptr); }},
      {"text in the document",
       [](Fixture& f) { return f.doc->raw_appendChild(f.doc->createTextNode(u"t"), nullptr); }},
      {"child of a text node",
       [](Fixture& f) {
         IXMLDOMNodePtr text = f.b->appendChild(f.doc->createTextNode(u"t"));
         f.b->removeChild(text);
         return text->raw_appendChild(f.doc->createElement(u"n"), nullptr);
       }},
      {"attribute as a child",
       [](Fixture& f) { return f.r->raw_appendChild(f.doc->createAttribute(u"n"), nullptr); }},
      {"document as a child", [](Fixture& f) { return f.r->raw_appendChild(f.other, nullptr); }},
      {"null child", [](Fixture& f) { return f.r->raw_appendChild(nullptr, nullptr); }},
      {"bad element name",
       [](Fixture& f) {
         IXMLDOMElementPtr e;
         return f.doc->raw_createElement(_bstr_t(u"1x"), &e);
       }},
      {"bad attribute name", [](Fixture& f) { return f.r->raw_setAttribute(_bstr_t(u"a b"), _variant_t(u"v")); }},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::string before = Xml(f.doc);
    EXPECT_TRUE(FAILED(c.change(f))) << c.name;
    EXPECT_EQ(Xml(f.doc), before) << c.name;
    EXPECT_EQ(Xml(f.other), "<x/>\r\n") << c.name;
  }
}

TEST(DomTreeTest, RefusedCallsThrowThroughTheWrappers) {
  Fixture f;
  try {
    f.r->appendChild(f.other->createElement(u"n"));
    FAIL() << "no error";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    EXPECT_FALSE(Utf8(e.Description()).empty());
  }
  EXPECT_THROW(f.doc->createElement(u""), _com_error);
}

TEST(DomTreeTest, DetachedSubtreesLiveAsLongAsTheyAreHeld) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><a><b><c/></b></a></r>");
  IXMLDOMNodePtr c = doc->selectSingleNode(u"//c");
  doc->GetdocumentElement()->removeChild(doc->selectSingleNode(u"/r/a"));
  EXPECT_EQ(Xml(doc), "<r/>\r\n");
  // Only c is held, yet its detached ancestors remain.
  EXPECT_EQ(Utf8(c->GetparentNode()->GetparentNode()->GetnodeName()), "a");
  EXPECT_EQ(c->GetparentNode()->GetparentNode()->GetparentNode(), nullptr);

  // Built apart, then attached in one go.
  IXMLDOMElementPtr group = doc->createElement(u"group");
  for (const char16_t* name : {u"one", u"two"}) {
    IXMLDOMElementPtr e = doc->createElement(name);
    e->setAttribute(u"n", name);
    group->appendChild(e);
  }
  doc->GetdocumentElement()->appendChild(group);
  EXPECT_EQ(Xml(doc), "<r><group><one n=\"one\"/><two n=\"two\"/></group></r>\r\n");
  EXPECT_TRUE(group->GetparentNode() == doc->GetdocumentElement());
}

TEST(DomTreeTest, FragmentsHandOverTheirChildren) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><z/></r>");
  IXMLDOMDocumentFragmentPtr fragment = doc->createDocumentFragment();
  fragment->appendChild(doc->createElement(u"x"));
  fragment->appendChild(doc->createTextNode(u"t"));
  EXPECT_EQ(Xml(fragment), "<x/>t");
  EXPECT_EQ(fragment->GetnodeType(), NODE_DOCUMENT_FRAGMENT);
  IXMLDOMElementPtr r = doc->GetdocumentElement();
  r->insertBefore(fragment, _variant_t(static_cast<IDispatch*>(r->GetfirstChild())));
  EXPECT_EQ(Xml(r), "<r><x/>t<z/></r>");
  EXPECT_EQ(fragment->hasChildNodes(), VARIANT_FALSE);
  EXPECT_EQ(r->GetfirstChild()->GetparentNode(), r);
}

TEST(DomTreeTest, DocumentElementIsReplaced) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<?xml version='1.0'?><!--c--><old><inner/></old>");
  IXMLDOMElementPtr old = doc->GetdocumentElement();
  IXMLDOMElementPtr inner = doc->selectSingleNode(u"//inner");
  doc->PutRefdocumentElement(inner);  // from inside the element it replaces
  EXPECT_EQ(Xml(doc), "<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<inner/>\r\n");
  EXPECT_EQ(Xml(old), "<old/>");
  doc->PutRefdocumentElement(doc->createElement(u"fresh"));
  EXPECT_EQ(Utf8(doc->GetdocumentElement()->GettagName()), "fresh");
  doc->removeChild(doc->GetdocumentElement());
  doc->appendChild(old);
  EXPECT_TRUE(doc->GetdocumentElement() == old);
}

TEST(DomTreeTest, AttributesByNameNodeAndMap) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><e a='1' b='2'/><f/></r>");
  IXMLDOMElementPtr e = doc->selectSingleNode(u"//e");
  IXMLDOMElementPtr f = doc->selectSingleNode(u"//f");
  EXPECT_EQ(Utf8(_bstr_t(e->getAttribute(u"a"))), "1");
  EXPECT_EQ(e->getAttribute(u"missing").vt, VT_NULL);
  e->setAttribute(u"a", int32_t{10});
  e->setAttribute(u"c", 2.5);
  EXPECT_EQ(Xml(e), "<e a=\"10\" b=\"2\" c=\"2.5\"/>");

  IXMLDOMNamedNodeMapPtr map = e->Getattributes();
  EXPECT_EQ(map->Getlength(), 3);
  EXPECT_EQ(Utf8(map->Getitem(1)->GetnodeName()), "b");
  EXPECT_EQ(map->Getitem(3), nullptr);
  EXPECT_EQ(map->getNamedItem(u"zz"), nullptr);
  std::string walked;
  for (IXMLDOMNodePtr n = map->nextNode(); n; n = map->nextNode()) walked += Utf8(n->Gettext());
  EXPECT_EQ(walked, "1022.5");
  map->reset();
  EXPECT_EQ(Utf8(map->nextNode()->GetnodeName()), "a");

  // A removed attribute node keeps its value and can go onto another element.
  IXMLDOMAttributePtr b = e->getAttributeNode(u"b");
  EXPECT_EQ(b->GetnodeType(), NODE_ATTRIBUTE);
  EXPECT_EQ(b->GetparentNode(), nullptr);
  e->removeAttribute(u"b");
  EXPECT_EQ(map->Getlength(), 2);
  EXPECT_EQ(Utf8(_bstr_t(b->Getvalue())), "2");
  EXPECT_EQ(f->setAttributeNode(b), nullptr);
  EXPECT_EQ(Xml(f), "<f b=\"2\"/>");
  b->Putvalue(u"3");
  EXPECT_EQ(Xml(f), "<f b=\"3\"/>");
  // Still in use by f.
  EXPECT_TRUE(FAILED(e->raw_setAttributeNode(b, nullptr)));

  // Replacing by name hands back the old node; removal by map too.
  IXMLDOMAttributePtr fresh = doc->createAttribute(u"b");
  fresh->Puttext(u"new");
  IXMLDOMAttributePtr replaced = f->setAttributeNode(fresh);
  EXPECT_TRUE(replaced == b);
  EXPECT_EQ(Xml(f), "<f b=\"new\"/>");
  IXMLDOMNodePtr removed = f->Getattributes()->removeNamedItem(u"b");
  EXPECT_TRUE(removed == fresh);
  EXPECT_EQ(Xml(f), "<f/>");
  EXPECT_EQ(f->Getattributes()->Getlength(), 0);
  EXPECT_EQ(doc->GetdocumentElement()->GetfirstChild()->GetnodeName(), _bstr_t(u"e"));
  EXPECT_EQ(doc->createTextNode(u"t")->Getattributes(), nullptr);
}

TEST(DomTreeTest, ChildListsAreLive) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><a/><b/></r>");
  IXMLDOMElementPtr r = doc->GetdocumentElement();
  IXMLDOMNodeListPtr children = r->GetchildNodes();
  EXPECT_EQ(Names(children), "a b ");
  EXPECT_EQ(Utf8(children->nextNode()->GetnodeName()), "a");
  r->insertBefore(doc->createElement(u"first"), _variant_t(static_cast<IDispatch*>(r->GetfirstChild())));
  r->appendChild(doc->createElement(u"c"));
  EXPECT_EQ(children->Getlength(), 4);
  EXPECT_EQ(Names(children), "first a b c ");
  EXPECT_EQ(Utf8(children->nextNode()->GetnodeName()), "a") << "the position counts from the start";
  r->removeChild(r->GetfirstChild());
  EXPECT_EQ(Names(children), "a b c ");
  EXPECT_EQ(children->Getitem(-1), nullptr);
  EXPECT_EQ(children->Getitem(3), nullptr);
  children->reset();
  EXPECT_EQ(Utf8(children->nextNode()->GetnodeName()), "a");
  EXPECT_EQ(r->GetchildNodes()->Getitem(0), r->GetfirstChild());
}

TEST(DomTreeTest, NodeKindsNamesAndValues) {
  IXMLDOMDocument2Ptr doc = NewDocument(
      u"<?app run?><!DOCTYPE p:r><p:r xmlns:p='urn:p' p:x='1'>t<![CDATA[c]]><!--m--><i xmlns='urn:d'/></p:r>");
  struct Case {
    const char16_t* query;
    DOMNodeType type;
    const char* name;
    const char* typeString;
    const char* text;
    const char* namespaceURI;
  } cases[] = {
      {u"/p:r", NODE_ELEMENT, "p:r", "element", "tc", "urn:p"},
      {u"/p:r/@p:x", NODE_ATTRIBUTE, "p:x", "attribute", "1", "urn:p"},
      {u"/p:r/text()", NODE_TEXT, "#text", "text", "t", ""},
      {u"/p:r/comment()", NODE_COMMENT, "#comment", "comment", "m", ""},
      {u"/processing-instruction()", NODE_PROCESSING_INSTRUCTION, "app", "processinginstruction", "run", ""},
      {u"/p:r/i", NODE_ELEMENT, "i", "element", "", "urn:d"},
      {u"/", NODE_DOCUMENT, "#document", "document", "tc", ""},
  };
  for (const Case& c : cases) {
    IXMLDOMNodePtr n = doc->selectSingleNode(c.query);
    ASSERT_NE(n, nullptr) << win::ToUtf8(c.query);
    EXPECT_EQ(n->GetnodeType(), c.type) << c.name;
    EXPECT_EQ(Utf8(n->GetnodeName()), c.name);
    EXPECT_EQ(Utf8(n->GetnodeTypeString()), c.typeString);
    EXPECT_EQ(Utf8(n->Gettext()), c.text) << c.name;
    EXPECT_EQ(Utf8(n->GetnamespaceURI()), c.namespaceURI) << c.name;
  }
  IXMLDOMNodePtr cdata = doc->GetdocumentElement()->GetchildNodes()->Getitem(1);
  EXPECT_EQ(cdata->GetnodeType(), NODE_CDATA_SECTION);
  EXPECT_EQ(Utf8(IXMLDOMCharacterDataPtr(cdata)->Getdata()), "c");
  EXPECT_EQ(Utf8(doc->GetdocumentElement()->Getprefix()), "p");
  EXPECT_EQ(Utf8(doc->GetdocumentElement()->GetbaseName()), "r");
  EXPECT_EQ(doc->GetdocumentElement()->GetnodeValue().vt, VT_NULL);
  EXPECT_EQ(Utf8(doc->Getdoctype()->GetnodeName()), "p:r");
  // Each kind answers its own interfaces only.
  EXPECT_NE(IXMLDOMTextPtr(cdata), nullptr);
  EXPECT_EQ(IXMLDOMCommentPtr(cdata), nullptr);
  EXPECT_EQ(IXMLDOMElementPtr(cdata), nullptr);
  EXPECT_NE(IXMLDOMCommentPtr(doc->selectSingleNode(u"//comment()")), nullptr);
}

TEST(DomTreeTest, TextReplacesTheChildren) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><a>x<b>y</b>z</a></r>");
  IXMLDOMNodePtr a = doc->selectSingleNode(u"//a");
  IXMLDOMNodePtr b = doc->selectSingleNode(u"//b");
  EXPECT_EQ(Utf8(a->Gettext()), "xyz");
  a->Puttext(u"plain & simple");
  EXPECT_EQ(Xml(a), "<a>plain &amp; simple</a>");
  EXPECT_EQ(Xml(b), "<b>y</b>") << "a held child survives";
  a->Puttext(u"");
  EXPECT_EQ(a->hasChildNodes(), VARIANT_FALSE);
  EXPECT_THROW(doc->Puttext(u"x"), _com_error);
}

TEST(DomTreeTest, ClonesAreDetachedCopies) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><a k='v'><b/>t</a></r>");
  IXMLDOMNodePtr a = doc->selectSingleNode(u"//a");
  IXMLDOMNodePtr deep = a->cloneNode(VARIANT_TRUE);
  IXMLDOMNodePtr shallow = a->cloneNode(VARIANT_FALSE);
  EXPECT_EQ(Xml(deep), "<a k=\"v\"><b/>t</a>");
  EXPECT_EQ(Xml(shallow), "<a k=\"v\"/>");
  EXPECT_EQ(deep->GetparentNode(), nullptr);
  IXMLDOMAttributePtr k = doc->selectSingleNode(u"//@k")->cloneNode(VARIANT_TRUE);
  EXPECT_EQ(Utf8(k->Gettext()), "v");
  doc->GetdocumentElement()->appendChild(deep);
  EXPECT_EQ(Xml(doc), "<r><a k=\"v\"><b/>t</a><a k=\"v\"><b/>t</a></r>\r\n");

  IXMLDOMDocumentPtr copy = doc->cloneNode(VARIANT_TRUE);
  EXPECT_EQ(Xml(copy), Xml(doc));
  doc->GetdocumentElement()->removeChild(deep);
  EXPECT_NE(Xml(copy), Xml(doc));
  EXPECT_EQ(Xml(IXMLDOMDocumentPtr(doc->cloneNode(VARIANT_FALSE))), "");
}

TEST(DomTreeTest, CreateNodeByKind) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  struct Case {
    _variant_t type;
    const char16_t* name;
    const char16_t* uri;
    DOMNodeType made;
    const char* xml;
  } cases[] = {
      {_variant_t(int32_t{NODE_ELEMENT}), u"p:e", u"urn:p", NODE_ELEMENT, "<p:e xmlns:p=\"urn:p\"/>"},
      {_variant_t(u"element"), u"e", u"urn:d", NODE_ELEMENT, "<e xmlns=\"urn:d\"/>"},
      {_variant_t(int32_t{NODE_ATTRIBUTE}), u"a", u"", NODE_ATTRIBUTE, "a=\"\""},
      {_variant_t(int32_t{NODE_COMMENT}), u"", u"", NODE_COMMENT, "<!---->"},
      {_variant_t(u"processinginstruction"), u"go", u"", NODE_PROCESSING_INSTRUCTION, "<?go?>"},
      {_variant_t(int32_t{NODE_DOCUMENT_FRAGMENT}), u"", u"", NODE_DOCUMENT_FRAGMENT, ""},
  };
  for (const Case& c : cases) {
    IXMLDOMNodePtr n = doc->createNode(c.type, c.name, c.uri);
    EXPECT_EQ(n->GetnodeType(), c.made);
    EXPECT_EQ(Xml(n), c.xml);
  }
  for (int32_t type : {int32_t{NODE_DOCUMENT}, int32_t{NODE_ENTITY}, int32_t{99}}) {
    IXMLDOMNodePtr n;
    EXPECT_TRUE(FAILED(doc->raw_createNode(_variant_t(type), _bstr_t(u"x"), _bstr_t(u""), &n))) << type;
  }
}

TEST(DomTreeTest, ElementsByTagName) {
  IXMLDOMDocument2Ptr doc = NewDocument(u"<r><a><a/><b/></a><c><a/></c></r>");
  EXPECT_EQ(doc->getElementsByTagName(u"a")->Getlength(), 3);
  EXPECT_EQ(doc->getElementsByTagName(u"*")->Getlength(), 6);
  EXPECT_EQ(IXMLDOMElementPtr(doc->selectSingleNode(u"/r/a"))->getElementsByTagName(u"a")->Getlength(), 1);
  EXPECT_EQ(doc->getElementsByTagName(u"none")->Getlength(), 0);
}

}  // namespace
}  // namespace kor::xmldom::test
