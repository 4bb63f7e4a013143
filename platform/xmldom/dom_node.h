#pragma once
// The COM objects of the DOM. One class, CXmlNode, stands for every kind of node: it derives from
// all node interfaces and answers QueryInterface only for those of its kind. The document object
// owns the node store; every other node object holds a reference on its document.

#include <memory>
#include <string>
#include <vector>

#include "platform/com/atl_object.h"
#include "platform/xmldom/dom_store.h"
#include "platform/xmldom/dom_text.h"
#include "platform/xmldom/xmldom.h"

namespace kor::xmldom {

// The IDispatch members of an object without a type description: nothing is reachable by name.
#define KOR_XMLDOM_NO_DISPATCH()                                                                      \
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {                                \
    if (!pctinfo) return E_POINTER;                                                                   \
    *pctinfo = 0;                                                                                     \
    return S_OK;                                                                                      \
  }                                                                                                   \
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {                   \
    if (ppTInfo) *ppTInfo = nullptr;                                                                  \
    return DISP_E_BADINDEX;                                                                           \
  }                                                                                                   \
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {          \
    return DISP_E_UNKNOWNNAME;                                                                        \
  }                                                                                                   \
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,     \
                                   UINT*) override {                                                  \
    return DISP_E_MEMBERNOTFOUND;                                                                     \
  }

// Leaves a description for the calling thread's error object and returns hr.
HRESULT ReportError(HRESULT hr, const std::u16string& description);

// The settings of one document.
struct DocumentState {
  DomStore store;
  VARIANT_BOOL async = VARIANT_TRUE;
  VARIANT_BOOL validateOnParse = VARIANT_TRUE;
  VARIANT_BOOL resolveExternals = VARIANT_FALSE;  // kept and answered; nothing is ever fetched
  VARIANT_BOOL preserveWhiteSpace = VARIANT_FALSE;
  std::u16string selectionLanguage;
  std::vector<std::pair<std::u16string, _variant_t>> properties;  // others given to setProperty
  ParseOutcome lastError;
  std::u16string url;
};

// The document classes differ only in their defaults.
enum class DocumentFlavour { kFirst, kVersion6 };

class CXmlNode : public CComObjectRootEx<CComMultiThreadModel>,
                 public IXMLDOMDocument2,
                 public IXMLDOMElement,
                 public IXMLDOMAttribute,
                 public IXMLDOMCDATASection,
                 public IXMLDOMComment,
                 public IXMLDOMProcessingInstruction,
                 public IXMLDOMDocumentFragment,
                 public IXMLDOMDocumentType,
                 public ISupportErrorInfo {
 public:
  // A new, empty document asked for riid.
  static HRESULT CreateDocument(DocumentFlavour flavour, REFIID riid, void** ppv);
  // The object behind an interface pointer of this library, or null.
  static CXmlNode* From(IUnknown* p);

  HRESULT _InternalQueryInterface(REFIID iid, void** ppv);
  KOR_COM_MAP_TAIL()
  void FinalRelease();

  DOMNodeType Type() const;
  CXmlNode* Document() { return doc_; }
  DomStore& Store() { return doc_->state_->store; }
  DocumentState& State() { return *doc_->state_; }
  // The node (for an attribute: its element) and the attribute.
  pugi::xml_node Node() const { return state_ ? state_->store.Root() : handle_.node; }
  pugi::xml_attribute Attr() const { return handle_.attr; }
  // The node whose pugixml children are this node's DOM children (none for an attribute).
  pugi::xml_node Container() const { return handle_.attr ? pugi::xml_node() : Node(); }
  // The object for a node of this document (attr set: for that attribute), AddRef'd.
  CXmlNode* Wrap(pugi::xml_node n, pugi::xml_attribute a = pugi::xml_attribute());
  IXMLDOMNode* AsNode() { return static_cast<IXMLDOMElement*>(this); }

  KOR_XMLDOM_NO_DISPATCH()
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

  // IXMLDOMNode
  HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT value) override;
  HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override;
  HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) override;
  HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** childList) override;
  HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** firstChild) override;
  HRESULT STDMETHODCALLTYPE get_lastChild(IXMLDOMNode** lastChild) override;
  HRESULT STDMETHODCALLTYPE get_previousSibling(IXMLDOMNode** previousSibling) override;
  HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** nextSibling) override;
  HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributeMap) override;
  HRESULT STDMETHODCALLTYPE raw_insertBefore(IXMLDOMNode* newChild, VARIANT refChild,
                                             IXMLDOMNode** outNewChild) override;
  HRESULT STDMETHODCALLTYPE raw_replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                                             IXMLDOMNode** outOldChild) override;
  HRESULT STDMETHODCALLTYPE raw_removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) override;
  HRESULT STDMETHODCALLTYPE raw_appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override;
  HRESULT STDMETHODCALLTYPE raw_hasChildNodes(VARIANT_BOOL* hasChild) override;
  HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** XMLDOMDocument) override;
  HRESULT STDMETHODCALLTYPE raw_cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) override;
  HRESULT STDMETHODCALLTYPE get_nodeTypeString(BSTR* nodeType) override;
  HRESULT STDMETHODCALLTYPE get_text(BSTR* text) override;
  HRESULT STDMETHODCALLTYPE put_text(BSTR text) override;
  HRESULT STDMETHODCALLTYPE get_specified(VARIANT_BOOL* isSpecified) override;
  HRESULT STDMETHODCALLTYPE get_definition(IXMLDOMNode** definitionNode) override;
  HRESULT STDMETHODCALLTYPE get_nodeTypedValue(VARIANT* typedValue) override;
  HRESULT STDMETHODCALLTYPE put_nodeTypedValue(VARIANT typedValue) override;
  HRESULT STDMETHODCALLTYPE get_dataType(VARIANT* dataTypeName) override;
  HRESULT STDMETHODCALLTYPE put_dataType(BSTR dataTypeName) override;
  HRESULT STDMETHODCALLTYPE get_xml(BSTR* xmlString) override;
  HRESULT STDMETHODCALLTYPE raw_transformNode(IXMLDOMNode* stylesheet, BSTR* xmlString) override;
  HRESULT STDMETHODCALLTYPE raw_selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) override;
  HRESULT STDMETHODCALLTYPE raw_selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) override;
  HRESULT STDMETHODCALLTYPE get_parsed(VARIANT_BOOL* isParsed) override;
  HRESULT STDMETHODCALLTYPE get_namespaceURI(BSTR* namespaceURI) override;
  HRESULT STDMETHODCALLTYPE get_prefix(BSTR* prefixString) override;
  HRESULT STDMETHODCALLTYPE get_baseName(BSTR* nameString) override;
  HRESULT STDMETHODCALLTYPE raw_transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT outputObject) override;

  // IXMLDOMDocument
  HRESULT STDMETHODCALLTYPE get_doctype(IXMLDOMDocumentType** documentType) override;
  HRESULT STDMETHODCALLTYPE get_implementation(IXMLDOMImplementation** impl) override;
  HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** DOMElement) override;
  HRESULT STDMETHODCALLTYPE putref_documentElement(IXMLDOMElement* DOMElement) override;
  HRESULT STDMETHODCALLTYPE raw_createElement(BSTR tagName, IXMLDOMElement** element) override;
  HRESULT STDMETHODCALLTYPE raw_createDocumentFragment(IXMLDOMDocumentFragment** docFrag) override;
  HRESULT STDMETHODCALLTYPE raw_createTextNode(BSTR data, IXMLDOMText** text) override;
  HRESULT STDMETHODCALLTYPE raw_createComment(BSTR data, IXMLDOMComment** comment) override;
  HRESULT STDMETHODCALLTYPE raw_createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override;
  HRESULT STDMETHODCALLTYPE raw_createProcessingInstruction(BSTR target, BSTR data,
                                                            IXMLDOMProcessingInstruction** pi) override;
  HRESULT STDMETHODCALLTYPE raw_createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
  HRESULT STDMETHODCALLTYPE raw_createEntityReference(BSTR name, IXMLDOMEntityReference** entityRef) override;
  HRESULT STDMETHODCALLTYPE raw_getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) override;
  HRESULT STDMETHODCALLTYPE raw_createNode(VARIANT Type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
  HRESULT STDMETHODCALLTYPE raw_nodeFromID(BSTR idString, IXMLDOMNode** node) override;
  HRESULT STDMETHODCALLTYPE raw_load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override;
  HRESULT STDMETHODCALLTYPE get_readyState(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_parseError(IXMLDOMParseError** errorObj) override;
  HRESULT STDMETHODCALLTYPE get_url(BSTR* urlString) override;
  HRESULT STDMETHODCALLTYPE get_async(VARIANT_BOOL* isAsync) override;
  HRESULT STDMETHODCALLTYPE put_async(VARIANT_BOOL isAsync) override;
  HRESULT STDMETHODCALLTYPE raw_abort() override;
  HRESULT STDMETHODCALLTYPE raw_loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) override;
  HRESULT STDMETHODCALLTYPE raw_save(VARIANT destination) override;
  HRESULT STDMETHODCALLTYPE get_validateOnParse(VARIANT_BOOL* isValidating) override;
  HRESULT STDMETHODCALLTYPE put_validateOnParse(VARIANT_BOOL isValidating) override;
  HRESULT STDMETHODCALLTYPE get_resolveExternals(VARIANT_BOOL* isResolving) override;
  HRESULT STDMETHODCALLTYPE put_resolveExternals(VARIANT_BOOL isResolving) override;
  HRESULT STDMETHODCALLTYPE get_preserveWhiteSpace(VARIANT_BOOL* isPreserving) override;
  HRESULT STDMETHODCALLTYPE put_preserveWhiteSpace(VARIANT_BOOL isPreserving) override;
  HRESULT STDMETHODCALLTYPE put_onreadystatechange(VARIANT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_ondataavailable(VARIANT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_ontransformnode(VARIANT) override { return S_OK; }

  // IXMLDOMDocument2
  HRESULT STDMETHODCALLTYPE get_namespaces(IXMLDOMSchemaCollection** namespaceCollection) override;
  HRESULT STDMETHODCALLTYPE get_schemas(VARIANT* otherCollection) override;
  HRESULT STDMETHODCALLTYPE putref_schemas(VARIANT otherCollection) override;
  HRESULT STDMETHODCALLTYPE raw_validate(IXMLDOMParseError** errorObj) override;
  HRESULT STDMETHODCALLTYPE raw_setProperty(BSTR name, VARIANT value) override;
  HRESULT STDMETHODCALLTYPE raw_getProperty(BSTR name, VARIANT* value) override;

  // IXMLDOMElement
  HRESULT STDMETHODCALLTYPE get_tagName(BSTR* tagName) override;
  HRESULT STDMETHODCALLTYPE raw_getAttribute(BSTR name, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE raw_setAttribute(BSTR name, VARIANT value) override;
  HRESULT STDMETHODCALLTYPE raw_removeAttribute(BSTR name) override;
  HRESULT STDMETHODCALLTYPE raw_getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode) override;
  HRESULT STDMETHODCALLTYPE raw_setAttributeNode(IXMLDOMAttribute* DOMAttribute,
                                                 IXMLDOMAttribute** attributeNode) override;
  HRESULT STDMETHODCALLTYPE raw_removeAttributeNode(IXMLDOMAttribute* DOMAttribute,
                                                    IXMLDOMAttribute** attributeNode) override;
  HRESULT STDMETHODCALLTYPE raw_normalize() override { return E_NOTIMPL; }

  // IXMLDOMAttribute (get_name also serves IXMLDOMDocumentType)
  HRESULT STDMETHODCALLTYPE get_name(BSTR* name) override { return get_nodeName(name); }
  HRESULT STDMETHODCALLTYPE get_value(VARIANT* attributeValue) override;
  HRESULT STDMETHODCALLTYPE put_value(VARIANT attributeValue) override;

  // IXMLDOMCharacterData and IXMLDOMProcessingInstruction
  HRESULT STDMETHODCALLTYPE get_data(BSTR* data) override;
  HRESULT STDMETHODCALLTYPE put_data(BSTR data) override;
  HRESULT STDMETHODCALLTYPE get_length(LONG* dataLength) override;
  HRESULT STDMETHODCALLTYPE raw_substringData(LONG, LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE raw_appendData(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE raw_insertData(LONG, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE raw_deleteData(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE raw_replaceData(LONG, LONG, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE raw_splitText(LONG, IXMLDOMText**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_target(BSTR* name) override;

  // IXMLDOMDocumentType
  HRESULT STDMETHODCALLTYPE get_entities(IXMLDOMNamedNodeMap**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_notations(IXMLDOMNamedNodeMap**) override { return E_NOTIMPL; }

 private:
  bool IsContainer() const;
  HRESULT CheckChild(IXMLDOMNode* newChild, pugi::xml_node replacing, CXmlNode*& child);
  HRESULT ChildOfThis(IUnknown* p, CXmlNode*& child);
  void Insert(CXmlNode* child, pugi::xml_node before);
  void ReplaceChildrenWithText(const std::string& text);
  // Hands out object (AddRef'd, may be null for a failed allocation) as I, taking its reference.
  template <class I>
  static HRESULT Give(CXmlNode* object, I** out) {
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(KOR_UUIDOF(I), reinterpret_cast<void**>(out));
    object->Release();
    return hr;
  }
  HRESULT GiveNode(pugi::xml_node n, pugi::xml_attribute a, IXMLDOMNode** out);
  HRESULT Select(BSTR query, std::vector<CXmlNode*>& found, bool firstOnly);
  HRESULT Load(const std::string& bytes, const std::u16string& url, VARIANT_BOOL* isSuccessful);
  HRESULT Adopt(std::unique_ptr<pugi::xml_document> tree);
  std::string DataType() const;

  CXmlNode* doc_ = nullptr;  // this for the document; else AddRef'd
  NodeHandle handle_;
  std::unique_ptr<DocumentState> state_;  // the document's only
  DocumentFlavour flavour_ = DocumentFlavour::kVersion6;
};

// childNodes (live: the current children of a node) and the results of selectNodes and
// getElementsByTagName (fixed when made).
class CXmlNodeList : public CComObjectRootEx<CComMultiThreadModel>, public IXMLDOMNodeList, public ISupportErrorInfo {
 public:
  KOR_COM_INTERFACES(CXmlNodeList, IXMLDOMNodeList, IDispatch, ISupportErrorInfo)
  void FinalRelease();
  // Takes over the references of items.
  static HRESULT CreateFixed(std::vector<CXmlNode*> items, IXMLDOMNodeList** out);
  static HRESULT CreateLive(CXmlNode* parent, IXMLDOMNodeList** out);

  KOR_XMLDOM_NO_DISPATCH()
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) override;
  HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) override;
  HRESULT STDMETHODCALLTYPE raw_nextNode(IXMLDOMNode** nextItem) override;
  HRESULT STDMETHODCALLTYPE raw_reset() override;
  HRESULT STDMETHODCALLTYPE get__newEnum(IUnknown**) override { return E_NOTIMPL; }

 private:
  pugi::xml_node LiveChild(LONG index);

  std::vector<CXmlNode*> items_;
  CXmlNode* parent_ = nullptr;
  LONG next_ = 0;
  // The last child reached in the live list, valid while the store's version is unchanged.
  uint64_t version_ = 0;
  LONG cachedIndex_ = -1;
  pugi::xml_node cachedNode_;
};

// The attributes of an element, live.
class CXmlNamedNodeMap : public CComObjectRootEx<CComMultiThreadModel>,
                         public IXMLDOMNamedNodeMap,
                         public ISupportErrorInfo {
 public:
  KOR_COM_INTERFACES(CXmlNamedNodeMap, IXMLDOMNamedNodeMap, IDispatch, ISupportErrorInfo)
  void FinalRelease();
  static HRESULT Create(CXmlNode* element, IXMLDOMNamedNodeMap** out);

  KOR_XMLDOM_NO_DISPATCH()
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE raw_getNamedItem(BSTR name, IXMLDOMNode** namedItem) override;
  HRESULT STDMETHODCALLTYPE raw_setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) override;
  HRESULT STDMETHODCALLTYPE raw_removeNamedItem(BSTR name, IXMLDOMNode** namedItem) override;
  HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) override;
  HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) override;
  HRESULT STDMETHODCALLTYPE raw_getQualifiedItem(BSTR, BSTR, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE raw_removeQualifiedItem(BSTR, BSTR, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE raw_nextNode(IXMLDOMNode** nextItem) override;
  HRESULT STDMETHODCALLTYPE raw_reset() override;
  HRESULT STDMETHODCALLTYPE get__newEnum(IUnknown**) override { return E_NOTIMPL; }

 private:
  CXmlNode* element_ = nullptr;
  LONG next_ = 0;
};

// What the last load of a document reported.
class CXmlParseError : public CComObjectRootEx<CComMultiThreadModel>, public IXMLDOMParseError {
 public:
  KOR_COM_INTERFACES(CXmlParseError, IXMLDOMParseError, IDispatch)
  static HRESULT Create(const ParseOutcome& outcome, const std::u16string& url, IXMLDOMParseError** out);

  KOR_XMLDOM_NO_DISPATCH()
  HRESULT STDMETHODCALLTYPE get_errorCode(LONG* errorCode) override;
  HRESULT STDMETHODCALLTYPE get_url(BSTR* urlString) override;
  HRESULT STDMETHODCALLTYPE get_reason(BSTR* reasonString) override;
  HRESULT STDMETHODCALLTYPE get_srcText(BSTR* sourceString) override;
  HRESULT STDMETHODCALLTYPE get_line(LONG* lineNumber) override;
  HRESULT STDMETHODCALLTYPE get_linepos(LONG* linePosition) override;
  HRESULT STDMETHODCALLTYPE get_filepos(LONG* filePosition) override;

 private:
  ParseOutcome outcome_;
  std::u16string url_;
};

}  // namespace kor::xmldom
