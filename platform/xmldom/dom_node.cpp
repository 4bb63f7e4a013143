#include "platform/xmldom/dom_node.h"

#include <cstring>
#include <new>

#include "platform/win/text.h"
#include "platform/xmldom/dom_strings.h"
#include "platform/xmldom/typed_value.h"

namespace kor::xmldom {

namespace {

constexpr const char* kDataTypeAttribute = "dt:dt";
constexpr const char* kDataTypeNamespaceAttribute = "xmlns:dt";
constexpr const char* kDataTypeNamespace = "urn:schemas-microsoft-com:datatypes";

std::string_view DoctypeName(const char* value) {
  std::string_view v(value);
  size_t end = v.find_first_of(" \t\r\n[");
  return end == std::string_view::npos ? v : v.substr(0, end);
}

}  // namespace

HRESULT ReportError(HRESULT hr, const std::u16string& description) {
  return AtlReportError(CLSID_NULL, description.c_str(), GUID_NULL, hr);
}

CXmlNode* CXmlNode::From(IUnknown* p) { return p ? dynamic_cast<CXmlNode*>(p) : nullptr; }

HRESULT CXmlNode::_InternalQueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown* found = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IXMLDOMNode) {
    found = AsNode();
  } else if (iid == IID_ISupportErrorInfo) {
    found = static_cast<ISupportErrorInfo*>(this);
  } else {
    IXMLDOMText* text = static_cast<IXMLDOMCDATASection*>(this);
    switch (Type()) {
      case NODE_DOCUMENT:
        if (iid == IID_IXMLDOMDocument || iid == IID_IXMLDOMDocument2) found = static_cast<IXMLDOMDocument2*>(this);
        break;
      case NODE_ELEMENT:
        if (iid == IID_IXMLDOMElement) found = static_cast<IXMLDOMElement*>(this);
        break;
      case NODE_ATTRIBUTE:
        if (iid == IID_IXMLDOMAttribute) found = static_cast<IXMLDOMAttribute*>(this);
        break;
      case NODE_CDATA_SECTION:
        if (iid == IID_IXMLDOMCDATASection) found = static_cast<IXMLDOMCDATASection*>(this);
        [[fallthrough]];
      case NODE_TEXT:
        if (iid == IID_IXMLDOMText) found = text;
        if (iid == IID_IXMLDOMCharacterData) found = static_cast<IXMLDOMCharacterData*>(text);
        break;
      case NODE_COMMENT:
        if (iid == IID_IXMLDOMComment) found = static_cast<IXMLDOMComment*>(this);
        if (iid == IID_IXMLDOMCharacterData)
          found = static_cast<IXMLDOMCharacterData*>(static_cast<IXMLDOMComment*>(this));
        break;
      case NODE_PROCESSING_INSTRUCTION:
        if (iid == IID_IXMLDOMProcessingInstruction) found = static_cast<IXMLDOMProcessingInstruction*>(this);
        break;
      case NODE_DOCUMENT_FRAGMENT:
        if (iid == IID_IXMLDOMDocumentFragment) found = static_cast<IXMLDOMDocumentFragment*>(this);
        break;
      case NODE_DOCUMENT_TYPE:
        if (iid == IID_IXMLDOMDocumentType) found = static_cast<IXMLDOMDocumentType*>(this);
        break;
      default:
        break;
    }
  }
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  *ppv = found;
  return S_OK;
}

void CXmlNode::FinalRelease() {
  if (state_) {
    state_.reset();
    return;
  }
  if (doc_) {
    DomStore& store = Store();
    store.Unregister(&handle_);
    store.CollectUnreached(handle_.node);
    std::exchange(doc_, nullptr)->Release();
  }
}

DOMNodeType CXmlNode::Type() const {
  if (state_) return NODE_DOCUMENT;
  if (handle_.attr) return NODE_ATTRIBUTE;
  switch (handle_.node.type()) {
    case pugi::node_element:
      return doc_->state_->store.IsFragment(handle_.node) ? NODE_DOCUMENT_FRAGMENT : NODE_ELEMENT;
    case pugi::node_pcdata: return NODE_TEXT;
    case pugi::node_cdata: return NODE_CDATA_SECTION;
    case pugi::node_comment: return NODE_COMMENT;
    case pugi::node_pi:
    case pugi::node_declaration: return NODE_PROCESSING_INSTRUCTION;
    case pugi::node_doctype: return NODE_DOCUMENT_TYPE;
    default: return NODE_INVALID;
  }
}

bool CXmlNode::IsContainer() const {
  DOMNodeType t = Type();
  return t == NODE_DOCUMENT || t == NODE_ELEMENT || t == NODE_DOCUMENT_FRAGMENT;
}

CXmlNode* CXmlNode::Wrap(pugi::xml_node n, pugi::xml_attribute a) {
  DomStore& store = Store();
  if (!a && n == store.Root()) {
    doc_->AddRef();
    return doc_;
  }
  if (NodeHandle* h = a ? store.Find(a) : store.Find(n)) {
    h->owner->AddRef();
    return h->owner;
  }
  CComObject<CXmlNode>* object = nullptr;
  if (FAILED(CComObject<CXmlNode>::CreateInstance(&object))) return nullptr;
  object->doc_ = doc_;
  doc_->AddRef();
  object->handle_ = NodeHandle{n, a, object};
  store.Register(&object->handle_);
  object->AddRef();
  return object;
}

HRESULT CXmlNode::GiveNode(pugi::xml_node n, pugi::xml_attribute a, IXMLDOMNode** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!n && !a) return S_FALSE;
  return Give(Wrap(n, a), out);
}

// ---- names, values, text ----

HRESULT CXmlNode::get_nodeName(BSTR* name) {
  switch (Type()) {
    case NODE_DOCUMENT: return GiveText("#document", name);
    case NODE_DOCUMENT_FRAGMENT: return GiveText("#document-fragment", name);
    case NODE_TEXT: return GiveText("#text", name);
    case NODE_CDATA_SECTION: return GiveText("#cdata-section", name);
    case NODE_COMMENT: return GiveText("#comment", name);
    case NODE_ATTRIBUTE: return GiveText(handle_.attr.name(), name);
    case NODE_DOCUMENT_TYPE: return GiveText(DoctypeName(handle_.node.value()), name);
    default: return GiveText(handle_.node.name(), name);
  }
}

HRESULT CXmlNode::get_nodeValue(VARIANT* value) {
  if (!value) return E_POINTER;
  switch (Type()) {
    case NODE_ATTRIBUTE: return GiveVariantText(handle_.attr.value(), value);
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION: return GiveVariantText(handle_.node.value(), value);
    default: return GiveNull(value);
  }
}

HRESULT CXmlNode::put_nodeValue(VARIANT value) {
  std::string text;
  HRESULT hr = TextOfVariant(value, text);
  if (FAILED(hr)) return hr;
  switch (Type()) {
    case NODE_ATTRIBUTE: handle_.attr.set_value(text.c_str()); return S_OK;
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION: handle_.node.set_value(text.c_str()); return S_OK;
    default: return ReportError(E_FAIL, u"This node has no value to set.");
  }
}

HRESULT CXmlNode::get_nodeType(DOMNodeType* type) {
  if (!type) return E_POINTER;
  *type = Type();
  return S_OK;
}

HRESULT CXmlNode::get_nodeTypeString(BSTR* nodeType) {
  static constexpr const char* kNames[] = {"",
                                           "element",
                                           "attribute",
                                           "text",
                                           "cdatasection",
                                           "entityreference",
                                           "entity",
                                           "processinginstruction",
                                           "comment",
                                           "document",
                                           "documenttype",
                                           "documentfragment",
                                           "notation"};
  return GiveText(kNames[Type()], nodeType);
}

HRESULT CXmlNode::get_text(BSTR* text) {
  if (handle_.attr) return GiveText(handle_.attr.value(), text);
  return GiveText(NodeText(Node()), text);
}

void CXmlNode::ReplaceChildrenWithText(const std::string& text) {
  DomStore& store = Store();
  pugi::xml_node node = Node();
  for (pugi::xml_node child = node.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    store.Detach(child);
    child = next;
  }
  if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(text.c_str());
  store.Touch();
}

HRESULT CXmlNode::put_text(BSTR text) {
  std::string value = Utf8(text);
  switch (Type()) {
    case NODE_ELEMENT:
    case NODE_DOCUMENT_FRAGMENT: ReplaceChildrenWithText(value); return S_OK;
    case NODE_ATTRIBUTE: handle_.attr.set_value(value.c_str()); return S_OK;
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION: handle_.node.set_value(value.c_str()); return S_OK;
    default: return ReportError(E_FAIL, u"The text of this node cannot be set.");
  }
}

HRESULT CXmlNode::get_xml(BSTR* xmlString) {
  if (Type() == NODE_DOCUMENT_FRAGMENT) {
    std::string out;
    for (pugi::xml_node child : handle_.node.children()) out += NodeXml(child, pugi::xml_attribute());
    return GiveText(out, xmlString);
  }
  return GiveText(NodeXml(Node(), handle_.attr), xmlString);
}

HRESULT CXmlNode::get_specified(VARIANT_BOOL* isSpecified) {
  if (!isSpecified) return E_POINTER;
  *isSpecified = VARIANT_TRUE;
  return S_OK;
}

HRESULT CXmlNode::get_definition(IXMLDOMNode** definitionNode) {
  if (!definitionNode) return E_POINTER;
  *definitionNode = nullptr;
  return S_FALSE;
}

HRESULT CXmlNode::get_parsed(VARIANT_BOOL* isParsed) {
  if (!isParsed) return E_POINTER;
  *isParsed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CXmlNode::get_namespaceURI(BSTR* namespaceURI) {
  DOMNodeType t = Type();
  if (t != NODE_ELEMENT && t != NODE_ATTRIBUTE) return GiveText("", namespaceURI);
  const char* name = handle_.attr ? handle_.attr.name() : handle_.node.name();
  return GiveText(NamespaceOf(handle_.node, name, t == NODE_ATTRIBUTE), namespaceURI);
}

HRESULT CXmlNode::get_prefix(BSTR* prefixString) {
  DOMNodeType t = Type();
  if (t != NODE_ELEMENT && t != NODE_ATTRIBUTE) return GiveText("", prefixString);
  return GiveText(PrefixOf(handle_.attr ? handle_.attr.name() : handle_.node.name()), prefixString);
}

HRESULT CXmlNode::get_baseName(BSTR* nameString) {
  switch (Type()) {
    case NODE_ELEMENT: return GiveText(LocalNameOf(handle_.node.name()), nameString);
    case NODE_ATTRIBUTE: return GiveText(LocalNameOf(handle_.attr.name()), nameString);
    case NODE_PROCESSING_INSTRUCTION: return GiveText(handle_.node.name(), nameString);
    default: return GiveText("", nameString);
  }
}

HRESULT CXmlNode::raw_transformNode(IXMLDOMNode*, BSTR* xmlString) {
  if (xmlString) *xmlString = nullptr;
  return E_NOTIMPL;
}

HRESULT CXmlNode::raw_transformNodeToObject(IXMLDOMNode*, VARIANT) { return E_NOTIMPL; }

// ---- typed values ----

std::string CXmlNode::DataType() const {
  if (Type() != NODE_ELEMENT) return std::string();
  return handle_.node.attribute(kDataTypeAttribute).value();
}

HRESULT CXmlNode::get_dataType(VARIANT* dataTypeName) {
  if (!dataTypeName) return E_POINTER;
  std::string type = DataType();
  if (type.empty()) return GiveNull(dataTypeName);
  return GiveVariantText(type, dataTypeName);
}

HRESULT CXmlNode::put_dataType(BSTR dataTypeName) {
  std::string type = Utf8(dataTypeName);
  if (Type() != NODE_ELEMENT) return ReportError(E_FAIL, u"Only an element has a data type.");
  if (!IsKnownDataType(type)) return ReportError(E_FAIL, win::ToUtf16("Unknown data type '" + type + "'."));
  std::string text = NodeText(handle_.node);
  if (!text.empty()) {
    VARIANT probe;
    if (FAILED(TypedFromText(type, text, &probe)))
      return ReportError(E_FAIL, win::ToUtf16("The text is not of data type '" + type + "'."));
    VariantClear(&probe);
  }
  pugi::xml_node element = handle_.node;
  if (!element.attribute(kDataTypeNamespaceAttribute))
    element.append_attribute(kDataTypeNamespaceAttribute).set_value(kDataTypeNamespace);
  pugi::xml_attribute attr = element.attribute(kDataTypeAttribute);
  if (!attr) attr = element.append_attribute(kDataTypeAttribute);
  attr.set_value(type.c_str());
  Store().Touch();
  return S_OK;
}

HRESULT CXmlNode::get_nodeTypedValue(VARIANT* typedValue) {
  if (!typedValue) return E_POINTER;
  std::string type = DataType();
  if (type.empty()) {
    switch (Type()) {
      case NODE_ELEMENT:
      case NODE_DOCUMENT:
      case NODE_DOCUMENT_FRAGMENT:
      case NODE_ATTRIBUTE: {
        BSTR text = nullptr;
        HRESULT hr = get_text(&text);
        if (FAILED(hr)) return hr;
        VariantInit(typedValue);
        typedValue->vt = VT_BSTR;
        typedValue->bstrVal = text;
        return S_OK;
      }
      default: return get_nodeValue(typedValue);
    }
  }
  HRESULT hr = TypedFromText(type, NodeText(handle_.node), typedValue);
  if (FAILED(hr)) return ReportError(hr, win::ToUtf16("The text is not of data type '" + type + "'."));
  return S_OK;
}

HRESULT CXmlNode::put_nodeTypedValue(VARIANT typedValue) {
  std::string type = DataType();
  if (type.empty()) {
    std::string text;
    HRESULT hr = TextOfVariant(typedValue, text);
    if (FAILED(hr)) return hr;
    _bstr_t wide(win::ToUtf16(text).c_str());
    return put_text(wide);
  }
  std::string text;
  HRESULT hr = TextFromTyped(type, typedValue, text);
  if (FAILED(hr)) return ReportError(hr, win::ToUtf16("The value does not convert to data type '" + type + "'."));
  ReplaceChildrenWithText(text);
  return S_OK;
}

// ---- attributes, character data ----

HRESULT CXmlNode::get_value(VARIANT* attributeValue) { return get_nodeValue(attributeValue); }

HRESULT CXmlNode::put_value(VARIANT attributeValue) { return put_nodeValue(attributeValue); }

HRESULT CXmlNode::get_data(BSTR* data) { return GiveText(handle_.node.value(), data); }

HRESULT CXmlNode::put_data(BSTR data) {
  handle_.node.set_value(Utf8(data).c_str());
  return S_OK;
}

HRESULT CXmlNode::get_length(LONG* dataLength) {
  if (!dataLength) return E_POINTER;
  *dataLength = static_cast<LONG>(win::ToUtf16(handle_.node.value()).size());
  return S_OK;
}

HRESULT CXmlNode::get_target(BSTR* name) { return GiveText(handle_.node.name(), name); }

HRESULT CXmlNode::get_tagName(BSTR* tagName) { return GiveText(handle_.node.name(), tagName); }

HRESULT CXmlNode::raw_getAttribute(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  pugi::xml_attribute a = handle_.node.attribute(Utf8(name).c_str());
  if (!a) return GiveNull(value);
  return GiveVariantText(a.value(), value);
}

HRESULT CXmlNode::raw_setAttribute(BSTR name, VARIANT value) {
  std::string key = Utf8(name);
  if (!IsXmlName(key)) return ReportError(E_FAIL, win::ToUtf16("'" + key + "' is not a valid attribute name."));
  std::string text;
  HRESULT hr = TextOfVariant(value, text);
  if (FAILED(hr)) return hr;
  pugi::xml_attribute a = handle_.node.attribute(key.c_str());
  if (!a) a = handle_.node.append_attribute(key.c_str());
  a.set_value(text.c_str());
  Store().Touch();
  return S_OK;
}

HRESULT CXmlNode::raw_removeAttribute(BSTR name) {
  pugi::xml_attribute a = handle_.node.attribute(Utf8(name).c_str());
  if (a) Store().DetachAttribute(handle_.node, a);
  return S_OK;
}

HRESULT CXmlNode::raw_getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode) {
  if (!attributeNode) return E_POINTER;
  *attributeNode = nullptr;
  pugi::xml_attribute a = handle_.node.attribute(Utf8(name).c_str());
  if (!a) return S_FALSE;
  return Give(Wrap(handle_.node, a), attributeNode);
}

HRESULT CXmlNode::raw_setAttributeNode(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) {
  if (attributeNode) *attributeNode = nullptr;
  CXmlNode* attr = From(DOMAttribute);
  if (!attr || attr->Type() != NODE_ATTRIBUTE) return E_INVALIDARG;
  if (attr->doc_ != doc_) return ReportError(E_INVALIDARG, u"The attribute belongs to another document.");
  DomStore& store = Store();
  if (attr->handle_.node == handle_.node) return S_OK;
  if (!store.IsHolder(attr->handle_.node))
    return ReportError(E_FAIL, u"The attribute is in use by another element.");
  CXmlNode* replaced = nullptr;
  if (pugi::xml_attribute old = handle_.node.attribute(attr->handle_.attr.name())) {
    replaced = Wrap(handle_.node, old);
    if (!replaced) return E_OUTOFMEMORY;
    store.DetachAttribute(handle_.node, old);
  }
  store.MoveAttribute(attr->handle_.node, attr->handle_.attr, handle_.node);
  if (!replaced) return S_OK;
  if (!attributeNode) {
    replaced->Release();
    return S_OK;
  }
  return Give(replaced, attributeNode);
}

HRESULT CXmlNode::raw_removeAttributeNode(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) {
  if (attributeNode) *attributeNode = nullptr;
  CXmlNode* attr = From(DOMAttribute);
  if (!attr || attr->Type() != NODE_ATTRIBUTE || attr->doc_ != doc_ || attr->handle_.node != handle_.node)
    return ReportError(E_INVALIDARG, u"The attribute is not an attribute of this element.");
  Store().DetachAttribute(handle_.node, attr->handle_.attr);
  if (!attributeNode) return S_OK;
  attr->AddRef();
  return Give(attr, attributeNode);
}

HRESULT CXmlNode::get_attributes(IXMLDOMNamedNodeMap** attributeMap) {
  if (!attributeMap) return E_POINTER;
  *attributeMap = nullptr;
  if (Type() != NODE_ELEMENT) return S_FALSE;
  return CXmlNamedNodeMap::Create(this, attributeMap);
}

// ---- tree ----

HRESULT CXmlNode::get_parentNode(IXMLDOMNode** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  if (state_ || handle_.attr) return S_FALSE;
  return GiveNode(Store().ParentOf(handle_.node), pugi::xml_attribute(), parent);
}

HRESULT CXmlNode::get_childNodes(IXMLDOMNodeList** childList) {
  if (!childList) return E_POINTER;
  *childList = nullptr;
  if (handle_.attr) return CXmlNodeList::CreateFixed({}, childList);
  return CXmlNodeList::CreateLive(this, childList);
}

HRESULT CXmlNode::get_firstChild(IXMLDOMNode** firstChild) {
  return GiveNode(Container().first_child(), pugi::xml_attribute(), firstChild);
}

HRESULT CXmlNode::get_lastChild(IXMLDOMNode** lastChild) {
  return GiveNode(Container().last_child(), pugi::xml_attribute(), lastChild);
}

HRESULT CXmlNode::get_previousSibling(IXMLDOMNode** previousSibling) {
  bool none = state_ || handle_.attr || Store().IsDetachedTop(handle_.node);
  return GiveNode(none ? pugi::xml_node() : handle_.node.previous_sibling(), pugi::xml_attribute(), previousSibling);
}

HRESULT CXmlNode::get_nextSibling(IXMLDOMNode** nextSibling) {
  bool none = state_ || handle_.attr || Store().IsDetachedTop(handle_.node);
  return GiveNode(none ? pugi::xml_node() : handle_.node.next_sibling(), pugi::xml_attribute(), nextSibling);
}

HRESULT CXmlNode::raw_hasChildNodes(VARIANT_BOOL* hasChild) {
  if (!hasChild) return E_POINTER;
  *hasChild = Container().first_child() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CXmlNode::get_ownerDocument(IXMLDOMDocument** XMLDOMDocument) {
  if (!XMLDOMDocument) return E_POINTER;
  *XMLDOMDocument = nullptr;
  if (state_) return S_FALSE;
  doc_->AddRef();
  return Give(doc_, XMLDOMDocument);
}

HRESULT CXmlNode::CheckChild(IXMLDOMNode* newChild, pugi::xml_node replacing, CXmlNode*& child) {
  child = From(newChild);
  if (!child) return E_INVALIDARG;
  if (child->doc_ != doc_) return ReportError(E_INVALIDARG, u"The node belongs to another document.");
  if (!IsContainer()) return ReportError(E_FAIL, u"This node cannot have children.");
  DOMNodeType type = child->Type();
  if (type == NODE_DOCUMENT || type == NODE_ATTRIBUTE || type == NODE_DOCUMENT_TYPE)
    return ReportError(E_FAIL, u"A node of this type cannot be inserted.");
  pugi::xml_node target = Container();
  pugi::xml_node moved = child->handle_.node;
  // Only a node of the same tree can be an ancestor of the target.
  if (type != NODE_DOCUMENT_FRAGMENT && moved.root() == target.root())
    for (pugi::xml_node p = target; p; p = p.parent())
      if (p == moved) return ReportError(E_FAIL, u"A node cannot be inserted under itself.");
  if (Type() != NODE_DOCUMENT) return S_OK;
  // The document holds one element and no text.
  int elements = 0;
  auto check = [&](pugi::xml_node n) -> HRESULT {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
      return ReportError(E_FAIL, u"Text cannot be a child of the document.");
    if (n.type() == pugi::node_element) ++elements;
    return S_OK;
  };
  if (type == NODE_DOCUMENT_FRAGMENT) {
    for (pugi::xml_node n : moved.children())
      if (FAILED(check(n))) return E_FAIL;
  } else if (FAILED(check(moved))) {
    return E_FAIL;
  }
  if (elements > 0) {
    pugi::xml_node current = DocumentElement(target);
    if (elements > 1 || (current && current != moved && current != replacing))
      return ReportError(E_FAIL, u"Only one top level element is allowed.");
  }
  return S_OK;
}

void CXmlNode::Insert(CXmlNode* child, pugi::xml_node before) {
  DomStore& store = Store();
  pugi::xml_node target = Container();
  pugi::xml_node moved = child->handle_.node;
  if (child->Type() == NODE_DOCUMENT_FRAGMENT) {
    for (pugi::xml_node n = moved.first_child(); n;) {
      pugi::xml_node next = n.next_sibling();
      store.Move(n, target, before);
      n = next;
    }
  } else if (moved != before) {
    store.Move(moved, target, before);
  }
}

HRESULT CXmlNode::ChildOfThis(IUnknown* p, CXmlNode*& child) {
  child = From(p);
  if (!child || child->doc_ != doc_ || child->state_ || child->handle_.attr ||
      Store().ParentOf(child->handle_.node) != Container() || !Container())
    return ReportError(E_INVALIDARG, u"The node is not a child of this node.");
  return S_OK;
}

HRESULT CXmlNode::raw_appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) {
  if (outNewChild) *outNewChild = nullptr;
  CXmlNode* child = nullptr;
  HRESULT hr = CheckChild(newChild, pugi::xml_node(), child);
  if (FAILED(hr)) return hr;
  Insert(child, pugi::xml_node());
  if (outNewChild) {
    child->AddRef();
    *outNewChild = child->AsNode();
  }
  return S_OK;
}

HRESULT CXmlNode::raw_insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) {
  if (outNewChild) *outNewChild = nullptr;
  pugi::xml_node before;
  switch (refChild.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR: break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (refChild.punkVal) {
        CXmlNode* ref = nullptr;
        HRESULT hr = ChildOfThis(refChild.punkVal, ref);
        if (FAILED(hr)) return hr;
        before = ref->handle_.node;
      }
      break;
    default: return E_INVALIDARG;
  }
  CXmlNode* child = nullptr;
  HRESULT hr = CheckChild(newChild, pugi::xml_node(), child);
  if (FAILED(hr)) return hr;
  Insert(child, before);
  if (outNewChild) {
    child->AddRef();
    *outNewChild = child->AsNode();
  }
  return S_OK;
}

HRESULT CXmlNode::raw_replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) {
  if (outOldChild) *outOldChild = nullptr;
  CXmlNode* old = nullptr;
  HRESULT hr = ChildOfThis(oldChild, old);
  if (FAILED(hr)) return hr;
  CXmlNode* child = nullptr;
  hr = CheckChild(newChild, old->handle_.node, child);
  if (FAILED(hr)) return hr;
  if (child != old) {
    Insert(child, old->handle_.node);
    Store().Detach(old->handle_.node);
  }
  if (outOldChild) {
    old->AddRef();
    *outOldChild = old->AsNode();
  }
  return S_OK;
}

HRESULT CXmlNode::raw_removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) {
  if (oldChild) *oldChild = nullptr;
  CXmlNode* child = nullptr;
  HRESULT hr = ChildOfThis(childNode, child);
  if (FAILED(hr)) return hr;
  Store().Detach(child->handle_.node);
  if (oldChild) {
    child->AddRef();
    *oldChild = child->AsNode();
  }
  return S_OK;
}

HRESULT CXmlNode::raw_cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) {
  if (!cloneRoot) return E_POINTER;
  *cloneRoot = nullptr;
  if (state_) {
    IXMLDOMNode* copy = nullptr;
    HRESULT hr = CreateDocument(flavour_, IID_IXMLDOMNode, reinterpret_cast<void**>(&copy));
    if (FAILED(hr)) return hr;
    CXmlNode* target = From(copy);
    DocumentState& mine = *state_;
    DocumentState& theirs = *target->state_;
    theirs.async = mine.async;
    theirs.validateOnParse = mine.validateOnParse;
    theirs.resolveExternals = mine.resolveExternals;
    theirs.preserveWhiteSpace = mine.preserveWhiteSpace;
    theirs.selectionLanguage = mine.selectionLanguage;
    theirs.properties = mine.properties;
    if (deep) {
      auto tree = std::make_unique<pugi::xml_document>();
      for (pugi::xml_node child : mine.store.Root().children()) tree->append_copy(child);
      theirs.store.ReplaceTree(std::move(tree));
    }
    *cloneRoot = copy;
    return S_OK;
  }
  NodeHandle copy = Store().Clone(handle_.node, handle_.attr, deep != VARIANT_FALSE);
  return GiveNode(copy.node, copy.attr, cloneRoot);
}

// ---- selections ----

HRESULT CXmlNode::Select(BSTR query, std::vector<CXmlNode*>& found, bool firstOnly) {
  DomStore& store = Store();
  try {
    pugi::xpath_query compiled(Utf8(query).c_str());
    pugi::xpath_node context = handle_.attr ? pugi::xpath_node(handle_.attr, handle_.node) : pugi::xpath_node(Node());
    pugi::xpath_node_set set = compiled.evaluate_node_set(context);
    set.sort();
    for (const pugi::xpath_node& hit : set) {
      // The holding tree's own parts are no DOM nodes.
      pugi::xml_node n = hit.attribute() ? hit.parent() : hit.node();
      if (store.IsHolder(n) && !hit.attribute()) continue;
      if (n.type() == pugi::node_document && n != store.Root()) continue;
      CXmlNode* object = Wrap(n, hit.attribute());
      if (!object) return E_OUTOFMEMORY;
      found.push_back(object);
      if (firstOnly) break;
    }
  } catch (const pugi::xpath_exception& e) {
    return ReportError(E_FAIL, win::ToUtf16(std::string("Bad query: ") + e.what()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CXmlNode::raw_selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) {
  if (!resultList) return E_POINTER;
  *resultList = nullptr;
  std::vector<CXmlNode*> found;
  HRESULT hr = Select(queryString, found, false);
  if (FAILED(hr)) {
    for (CXmlNode* n : found) n->Release();
    return hr;
  }
  return CXmlNodeList::CreateFixed(std::move(found), resultList);
}

HRESULT CXmlNode::raw_selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) {
  if (!resultNode) return E_POINTER;
  *resultNode = nullptr;
  std::vector<CXmlNode*> found;
  HRESULT hr = Select(queryString, found, true);
  if (FAILED(hr)) {
    for (CXmlNode* n : found) n->Release();
    return hr;
  }
  if (found.empty()) return S_FALSE;
  *resultNode = found.front()->AsNode();
  return S_OK;
}

HRESULT CXmlNode::raw_getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) {
  if (!resultList) return E_POINTER;
  *resultList = nullptr;
  std::string name = Utf8(tagName);
  bool any = name == "*";
  std::vector<CXmlNode*> found;
  pugi::xml_node top = Container();
  bool failed = false;
  if (top) {
    ForEachInSubtree(top, [&](pugi::xml_node n) {
      if (failed || n == top || n.type() != pugi::node_element || (!any && name != n.name())) return;
      CXmlNode* object = Wrap(n);
      if (object)
        found.push_back(object);
      else
        failed = true;
    });
  }
  if (failed) {
    for (CXmlNode* n : found) n->Release();
    return E_OUTOFMEMORY;
  }
  return CXmlNodeList::CreateFixed(std::move(found), resultList);
}

}  // namespace kor::xmldom
