#pragma once
// The XML DOM as COM objects: the document classes, the node interfaces with their ids, the
// smart pointers and, on every interface, the wrapper methods a type-library import gives:
//
//   raw_createElement(BSTR, IXMLDOMElement**) -> HRESULT      the vtable method
//   createElement(_bstr_t) -> IXMLDOMElementPtr                  throws _com_error on failure
//   get_documentElement / put_ / putref_                         raw property accessors
//   GetdocumentElement() / Put...() / PutRef...()                wrappers of the properties
//
// A document is created by class id (CLSID_DOMDocument, MSXML2::CLSID_DOMDocument,
// CLSID_DOMDocument60) or ProgID through CoCreateInstance. All loading is synchronous; DTDs and
// external entities are never fetched. A document and its nodes are used by one thread at a time.

#include "platform/com/com_ptr.h"
#include "platform/com/safe_array.h"

enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};
using tagDOMNodeType = DOMNodeType;

// An interface declared ahead of its body, with its id and smart pointer, so the bodies can name
// each other's smart pointers.
#define KOR_XMLDOM_INTERFACE(name, text)                               \
  struct name;                                                         \
  KOR_DECLARE_UUID(name, text)                                         \
  inline constexpr IID IID_##name = ::kor::detail::GuidLiteral(text);  \
  _COM_SMARTPTR_TYPEDEF(name, KOR_UUIDOF(name));

KOR_XMLDOM_INTERFACE(IXMLDOMNode, "2933BF80-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMDocument, "2933BF81-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMNodeList, "2933BF82-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMNamedNodeMap, "2933BF83-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMCharacterData, "2933BF84-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMAttribute, "2933BF85-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMElement, "2933BF86-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMText, "2933BF87-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMComment, "2933BF88-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMProcessingInstruction, "2933BF89-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMCDATASection, "2933BF8A-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMDocumentType, "2933BF8B-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMEntityReference, "2933BF8E-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMImplementation, "2933BF8F-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMDocument2, "2933BF95-7B36-11D2-B20E-00C04F983E60")
KOR_XMLDOM_INTERFACE(IXMLDOMDocumentFragment, "3EFAA413-272F-11D2-836F-0000F87A7782")
KOR_XMLDOM_INTERFACE(IXMLDOMParseError, "3EFAA426-272F-11D2-836F-0000F87A7782")
KOR_XMLDOM_INTERFACE(IXMLDOMSchemaCollection, "373984C8-B845-449B-91E7-45AC83036ADE")

// Document classes. DOMDocument here is the first DOM's class; MSXML2::DOMDocument (below) is the
// later version-independent one.
struct DOMDocument;
KOR_DECLARE_UUID(DOMDocument, "2933BF90-7B36-11D2-B20E-00C04F983E60")
inline constexpr CLSID CLSID_DOMDocument = ::kor::detail::GuidLiteral("2933BF90-7B36-11D2-B20E-00C04F983E60");
struct DOMDocument60;
KOR_DECLARE_UUID(DOMDocument60, "88D96A05-F192-11D4-A65F-0040963251E5")
inline constexpr CLSID CLSID_DOMDocument60 = ::kor::detail::GuidLiteral("88D96A05-F192-11D4-A65F-0040963251E5");

struct IXMLDOMNode : IDispatch {
  _bstr_t GetnodeName();
  _variant_t GetnodeValue();
  void PutnodeValue(const _variant_t& value);
  DOMNodeType GetnodeType();
  IXMLDOMNodePtr GetparentNode();
  IXMLDOMNodeListPtr GetchildNodes();
  IXMLDOMNodePtr GetfirstChild();
  IXMLDOMNodePtr GetlastChild();
  IXMLDOMNodePtr GetpreviousSibling();
  IXMLDOMNodePtr GetnextSibling();
  IXMLDOMNamedNodeMapPtr Getattributes();
  IXMLDOMNodePtr insertBefore(IXMLDOMNode* newChild, const _variant_t& refChild);
  IXMLDOMNodePtr replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild);
  IXMLDOMNodePtr removeChild(IXMLDOMNode* childNode);
  IXMLDOMNodePtr appendChild(IXMLDOMNode* newChild);
  VARIANT_BOOL hasChildNodes();
  IXMLDOMDocumentPtr GetownerDocument();
  IXMLDOMNodePtr cloneNode(VARIANT_BOOL deep);
  _bstr_t GetnodeTypeString();
  _bstr_t Gettext();
  void Puttext(_bstr_t text);
  VARIANT_BOOL Getspecified();
  IXMLDOMNodePtr Getdefinition();
  _variant_t GetnodeTypedValue();
  void PutnodeTypedValue(const _variant_t& typedValue);
  _variant_t GetdataType();
  void PutdataType(_bstr_t dataTypeName);
  _bstr_t Getxml();
  _bstr_t transformNode(IXMLDOMNode* stylesheet);
  IXMLDOMNodeListPtr selectNodes(_bstr_t queryString);
  IXMLDOMNodePtr selectSingleNode(_bstr_t queryString);
  VARIANT_BOOL Getparsed();
  _bstr_t GetnamespaceURI();
  _bstr_t Getprefix();
  _bstr_t GetbaseName();
  HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, const _variant_t& outputObject);

  STDMETHOD(get_nodeName)(BSTR* name) PURE;
  STDMETHOD(get_nodeValue)(VARIANT* value) PURE;
  STDMETHOD(put_nodeValue)(VARIANT value) PURE;
  STDMETHOD(get_nodeType)(DOMNodeType* type) PURE;
  STDMETHOD(get_parentNode)(IXMLDOMNode** parent) PURE;
  STDMETHOD(get_childNodes)(IXMLDOMNodeList** childList) PURE;
  STDMETHOD(get_firstChild)(IXMLDOMNode** firstChild) PURE;
  STDMETHOD(get_lastChild)(IXMLDOMNode** lastChild) PURE;
  STDMETHOD(get_previousSibling)(IXMLDOMNode** previousSibling) PURE;
  STDMETHOD(get_nextSibling)(IXMLDOMNode** nextSibling) PURE;
  STDMETHOD(get_attributes)(IXMLDOMNamedNodeMap** attributeMap) PURE;
  STDMETHOD(raw_insertBefore)(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) PURE;
  STDMETHOD(raw_replaceChild)(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) PURE;
  STDMETHOD(raw_removeChild)(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) PURE;
  STDMETHOD(raw_appendChild)(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) PURE;
  STDMETHOD(raw_hasChildNodes)(VARIANT_BOOL* hasChild) PURE;
  STDMETHOD(get_ownerDocument)(IXMLDOMDocument** XMLDOMDocument) PURE;
  STDMETHOD(raw_cloneNode)(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) PURE;
  STDMETHOD(get_nodeTypeString)(BSTR* nodeType) PURE;
  STDMETHOD(get_text)(BSTR* text) PURE;
  STDMETHOD(put_text)(BSTR text) PURE;
  STDMETHOD(get_specified)(VARIANT_BOOL* isSpecified) PURE;
  STDMETHOD(get_definition)(IXMLDOMNode** definitionNode) PURE;
  STDMETHOD(get_nodeTypedValue)(VARIANT* typedValue) PURE;
  STDMETHOD(put_nodeTypedValue)(VARIANT typedValue) PURE;
  STDMETHOD(get_dataType)(VARIANT* dataTypeName) PURE;
  STDMETHOD(put_dataType)(BSTR dataTypeName) PURE;
  STDMETHOD(get_xml)(BSTR* xmlString) PURE;
  STDMETHOD(raw_transformNode)(IXMLDOMNode* stylesheet, BSTR* xmlString) PURE;
  STDMETHOD(raw_selectNodes)(BSTR queryString, IXMLDOMNodeList** resultList) PURE;
  STDMETHOD(raw_selectSingleNode)(BSTR queryString, IXMLDOMNode** resultNode) PURE;
  STDMETHOD(get_parsed)(VARIANT_BOOL* isParsed) PURE;
  STDMETHOD(get_namespaceURI)(BSTR* namespaceURI) PURE;
  STDMETHOD(get_prefix)(BSTR* prefixString) PURE;
  STDMETHOD(get_baseName)(BSTR* nameString) PURE;
  STDMETHOD(raw_transformNodeToObject)(IXMLDOMNode* stylesheet, VARIANT outputObject) PURE;
};

struct IXMLDOMNodeList : IDispatch {
  IXMLDOMNodePtr Getitem(LONG index);
  LONG Getlength();
  IXMLDOMNodePtr nextNode();
  HRESULT reset();
  IUnknownPtr Get_newEnum();

  STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
  STDMETHOD(get_length)(LONG* listLength) PURE;
  STDMETHOD(raw_nextNode)(IXMLDOMNode** nextItem) PURE;
  STDMETHOD(raw_reset)() PURE;
  STDMETHOD(get__newEnum)(IUnknown** ppUnk) PURE;
};

struct IXMLDOMNamedNodeMap : IDispatch {
  IXMLDOMNodePtr getNamedItem(_bstr_t name);
  IXMLDOMNodePtr setNamedItem(IXMLDOMNode* newItem);
  IXMLDOMNodePtr removeNamedItem(_bstr_t name);
  IXMLDOMNodePtr Getitem(LONG index);
  LONG Getlength();
  IXMLDOMNodePtr getQualifiedItem(_bstr_t baseName, _bstr_t namespaceURI);
  IXMLDOMNodePtr removeQualifiedItem(_bstr_t baseName, _bstr_t namespaceURI);
  IXMLDOMNodePtr nextNode();
  HRESULT reset();
  IUnknownPtr Get_newEnum();

  STDMETHOD(raw_getNamedItem)(BSTR name, IXMLDOMNode** namedItem) PURE;
  STDMETHOD(raw_setNamedItem)(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) PURE;
  STDMETHOD(raw_removeNamedItem)(BSTR name, IXMLDOMNode** namedItem) PURE;
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
  STDMETHOD(get_length)(LONG* listLength) PURE;
  STDMETHOD(raw_getQualifiedItem)(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** qualifiedItem) PURE;
  STDMETHOD(raw_removeQualifiedItem)(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** qualifiedItem) PURE;
  STDMETHOD(raw_nextNode)(IXMLDOMNode** nextItem) PURE;
  STDMETHOD(raw_reset)() PURE;
  STDMETHOD(get__newEnum)(IUnknown** ppUnk) PURE;
};

struct IXMLDOMParseError : IDispatch {
  LONG GeterrorCode();
  _bstr_t Geturl();
  _bstr_t Getreason();
  _bstr_t GetsrcText();
  LONG Getline();
  LONG Getlinepos();
  LONG Getfilepos();

  STDMETHOD(get_errorCode)(LONG* errorCode) PURE;
  STDMETHOD(get_url)(BSTR* urlString) PURE;
  STDMETHOD(get_reason)(BSTR* reasonString) PURE;
  STDMETHOD(get_srcText)(BSTR* sourceString) PURE;
  STDMETHOD(get_line)(LONG* lineNumber) PURE;
  STDMETHOD(get_linepos)(LONG* linePosition) PURE;
  STDMETHOD(get_filepos)(LONG* filePosition) PURE;
};

struct IXMLDOMImplementation : IDispatch {
  VARIANT_BOOL hasFeature(_bstr_t feature, _bstr_t version);

  STDMETHOD(raw_hasFeature)(BSTR feature, BSTR version, VARIANT_BOOL* hasFeature) PURE;
};

// Declared for the document's namespaces property only; no object here implements it.
struct IXMLDOMSchemaCollection : IDispatch {};

struct IXMLDOMDocument : IXMLDOMNode {
  IXMLDOMDocumentTypePtr Getdoctype();
  IXMLDOMImplementationPtr Getimplementation();
  IXMLDOMElementPtr GetdocumentElement();
  void PutRefdocumentElement(IXMLDOMElement* DOMElement);
  IXMLDOMElementPtr createElement(_bstr_t tagName);
  IXMLDOMDocumentFragmentPtr createDocumentFragment();
  IXMLDOMTextPtr createTextNode(_bstr_t data);
  IXMLDOMCommentPtr createComment(_bstr_t data);
  IXMLDOMCDATASectionPtr createCDATASection(_bstr_t data);
  IXMLDOMProcessingInstructionPtr createProcessingInstruction(_bstr_t target, _bstr_t data);
  IXMLDOMAttributePtr createAttribute(_bstr_t name);
  IXMLDOMEntityReferencePtr createEntityReference(_bstr_t name);
  IXMLDOMNodeListPtr getElementsByTagName(_bstr_t tagName);
  IXMLDOMNodePtr createNode(const _variant_t& Type, _bstr_t name, _bstr_t namespaceURI);
  IXMLDOMNodePtr nodeFromID(_bstr_t idString);
  VARIANT_BOOL load(const _variant_t& xmlSource);
  LONG GetreadyState();
  IXMLDOMParseErrorPtr GetparseError();
  _bstr_t Geturl();
  VARIANT_BOOL Getasync();
  void Putasync(VARIANT_BOOL isAsync);
  HRESULT abort();
  VARIANT_BOOL loadXML(_bstr_t bstrXML);
  HRESULT save(const _variant_t& destination);
  VARIANT_BOOL GetvalidateOnParse();
  void PutvalidateOnParse(VARIANT_BOOL isValidating);
  VARIANT_BOOL GetresolveExternals();
  void PutresolveExternals(VARIANT_BOOL isResolving);
  VARIANT_BOOL GetpreserveWhiteSpace();
  void PutpreserveWhiteSpace(VARIANT_BOOL isPreserving);
  void Putonreadystatechange(const _variant_t& _arg1);
  void Putondataavailable(const _variant_t& _arg1);
  void Putontransformnode(const _variant_t& _arg1);

  STDMETHOD(get_doctype)(IXMLDOMDocumentType** documentType) PURE;
  STDMETHOD(get_implementation)(IXMLDOMImplementation** impl) PURE;
  STDMETHOD(get_documentElement)(IXMLDOMElement** DOMElement) PURE;
  STDMETHOD(putref_documentElement)(IXMLDOMElement* DOMElement) PURE;
  STDMETHOD(raw_createElement)(BSTR tagName, IXMLDOMElement** element) PURE;
  STDMETHOD(raw_createDocumentFragment)(IXMLDOMDocumentFragment** docFrag) PURE;
  STDMETHOD(raw_createTextNode)(BSTR data, IXMLDOMText** text) PURE;
  STDMETHOD(raw_createComment)(BSTR data, IXMLDOMComment** comment) PURE;
  STDMETHOD(raw_createCDATASection)(BSTR data, IXMLDOMCDATASection** cdata) PURE;
  STDMETHOD(raw_createProcessingInstruction)(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) PURE;
  STDMETHOD(raw_createAttribute)(BSTR name, IXMLDOMAttribute** attribute) PURE;
  STDMETHOD(raw_createEntityReference)(BSTR name, IXMLDOMEntityReference** entityRef) PURE;
  STDMETHOD(raw_getElementsByTagName)(BSTR tagName, IXMLDOMNodeList** resultList) PURE;
  STDMETHOD(raw_createNode)(VARIANT Type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) PURE;
  STDMETHOD(raw_nodeFromID)(BSTR idString, IXMLDOMNode** node) PURE;
  STDMETHOD(raw_load)(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) PURE;
  STDMETHOD(get_readyState)(LONG* value) PURE;
  STDMETHOD(get_parseError)(IXMLDOMParseError** errorObj) PURE;
  STDMETHOD(get_url)(BSTR* urlString) PURE;
  STDMETHOD(get_async)(VARIANT_BOOL* isAsync) PURE;
  STDMETHOD(put_async)(VARIANT_BOOL isAsync) PURE;
  STDMETHOD(raw_abort)() PURE;
  STDMETHOD(raw_loadXML)(BSTR bstrXML, VARIANT_BOOL* isSuccessful) PURE;
  STDMETHOD(raw_save)(VARIANT destination) PURE;
  STDMETHOD(get_validateOnParse)(VARIANT_BOOL* isValidating) PURE;
  STDMETHOD(put_validateOnParse)(VARIANT_BOOL isValidating) PURE;
  STDMETHOD(get_resolveExternals)(VARIANT_BOOL* isResolving) PURE;
  STDMETHOD(put_resolveExternals)(VARIANT_BOOL isResolving) PURE;
  STDMETHOD(get_preserveWhiteSpace)(VARIANT_BOOL* isPreserving) PURE;
  STDMETHOD(put_preserveWhiteSpace)(VARIANT_BOOL isPreserving) PURE;
  STDMETHOD(put_onreadystatechange)(VARIANT _arg1) PURE;
  STDMETHOD(put_ondataavailable)(VARIANT _arg1) PURE;
  STDMETHOD(put_ontransformnode)(VARIANT _arg1) PURE;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
  IXMLDOMSchemaCollectionPtr Getnamespaces();
  _variant_t Getschemas();
  void PutRefschemas(const _variant_t& otherCollection);
  IXMLDOMParseErrorPtr validate();
  HRESULT setProperty(_bstr_t name, const _variant_t& value);
  _variant_t getProperty(_bstr_t name);

  STDMETHOD(get_namespaces)(IXMLDOMSchemaCollection** namespaceCollection) PURE;
  STDMETHOD(get_schemas)(VARIANT* otherCollection) PURE;
  STDMETHOD(putref_schemas)(VARIANT otherCollection) PURE;
  STDMETHOD(raw_validate)(IXMLDOMParseError** errorObj) PURE;
  STDMETHOD(raw_setProperty)(BSTR name, VARIANT value) PURE;
  STDMETHOD(raw_getProperty)(BSTR name, VARIANT* value) PURE;
};

struct IXMLDOMDocumentFragment : IXMLDOMNode {};

struct IXMLDOMEntityReference : IXMLDOMNode {};

struct IXMLDOMDocumentType : IXMLDOMNode {
  _bstr_t Getname();
  IXMLDOMNamedNodeMapPtr Getentities();
  IXMLDOMNamedNodeMapPtr Getnotations();

  STDMETHOD(get_name)(BSTR* rootName) PURE;
  STDMETHOD(get_entities)(IXMLDOMNamedNodeMap** entityMap) PURE;
  STDMETHOD(get_notations)(IXMLDOMNamedNodeMap** notationMap) PURE;
};

struct IXMLDOMAttribute : IXMLDOMNode {
  _bstr_t Getname();
  _variant_t Getvalue();
  void Putvalue(const _variant_t& attributeValue);

  STDMETHOD(get_name)(BSTR* attributeName) PURE;
  STDMETHOD(get_value)(VARIANT* attributeValue) PURE;
  STDMETHOD(put_value)(VARIANT attributeValue) PURE;
};

struct IXMLDOMElement : IXMLDOMNode {
  _bstr_t GettagName();
  _variant_t getAttribute(_bstr_t name);
  HRESULT setAttribute(_bstr_t name, const _variant_t& value);
  HRESULT removeAttribute(_bstr_t name);
  IXMLDOMAttributePtr getAttributeNode(_bstr_t name);
  IXMLDOMAttributePtr setAttributeNode(IXMLDOMAttribute* DOMAttribute);
  IXMLDOMAttributePtr removeAttributeNode(IXMLDOMAttribute* DOMAttribute);
  IXMLDOMNodeListPtr getElementsByTagName(_bstr_t tagName);
  HRESULT normalize();

  STDMETHOD(get_tagName)(BSTR* tagName) PURE;
  STDMETHOD(raw_getAttribute)(BSTR name, VARIANT* value) PURE;
  STDMETHOD(raw_setAttribute)(BSTR name, VARIANT value) PURE;
  STDMETHOD(raw_removeAttribute)(BSTR name) PURE;
  STDMETHOD(raw_getAttributeNode)(BSTR name, IXMLDOMAttribute** attributeNode) PURE;
  STDMETHOD(raw_setAttributeNode)(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) PURE;
  STDMETHOD(raw_removeAttributeNode)(IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) PURE;
  STDMETHOD(raw_getElementsByTagName)(BSTR tagName, IXMLDOMNodeList** resultList) PURE;
  STDMETHOD(raw_normalize)() PURE;
};

struct IXMLDOMCharacterData : IXMLDOMNode {
  _bstr_t Getdata();
  void Putdata(_bstr_t data);
  LONG Getlength();
  _bstr_t substringData(LONG offset, LONG count);
  HRESULT appendData(_bstr_t data);
  HRESULT insertData(LONG offset, _bstr_t data);
  HRESULT deleteData(LONG offset, LONG count);
  HRESULT replaceData(LONG offset, LONG count, _bstr_t data);

  STDMETHOD(get_data)(BSTR* data) PURE;
  STDMETHOD(put_data)(BSTR data) PURE;
  STDMETHOD(get_length)(LONG* dataLength) PURE;
  STDMETHOD(raw_substringData)(LONG offset, LONG count, BSTR* data) PURE;
  STDMETHOD(raw_appendData)(BSTR data) PURE;
  STDMETHOD(raw_insertData)(LONG offset, BSTR data) PURE;
  STDMETHOD(raw_deleteData)(LONG offset, LONG count) PURE;
  STDMETHOD(raw_replaceData)(LONG offset, LONG count, BSTR data) PURE;
};

struct IXMLDOMText : IXMLDOMCharacterData {
  IXMLDOMTextPtr splitText(LONG offset);

  STDMETHOD(raw_splitText)(LONG offset, IXMLDOMText** rightHandTextNode) PURE;
};

struct IXMLDOMComment : IXMLDOMCharacterData {};

struct IXMLDOMCDATASection : IXMLDOMText {};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
  _bstr_t Gettarget();
  _bstr_t Getdata();
  void Putdata(_bstr_t value);

  STDMETHOD(get_target)(BSTR* name) PURE;
  STDMETHOD(get_data)(BSTR* value) PURE;
  STDMETHOD(put_data)(BSTR value) PURE;
};

namespace kor::xmldom {

// Registers the document classes in the process's class table (done when the library loads;
// repeating it is harmless). Referenced below so that every user of this header links the library.
bool RegisterDocumentClasses();
inline const bool kDocumentClassesRegistered = RegisterDocumentClasses();

inline void Check(HRESULT hr, IUnknown* self, REFIID iid) {
  if (FAILED(hr)) _com_issue_errorex(hr, self, iid);
}

// The [out, retval] slot of a wrapped call, and what the wrapper returns from it.
template <class T>
struct Out {
  T value{};
  operator T*() { return &value; }
  T Take() { return value; }
};
template <>
struct Out<_bstr_t> {
  BSTR value = nullptr;
  operator BSTR*() { return &value; }
  _bstr_t Take() { return _bstr_t(value, false); }
};
template <>
struct Out<_variant_t> {
  _variant_t value;
  operator VARIANT*() { return &value; }
  _variant_t Take() { return std::move(value); }
};
template <class IIID>
struct Out<_com_ptr_t<IIID>> {
  using Interface = typename IIID::Interface;
  Interface* value = nullptr;
  operator Interface**() { return &value; }
  _com_ptr_t<IIID> Take() { return _com_ptr_t<IIID>(value, false); }
};

}  // namespace kor::xmldom

// Wrapper bodies: call the raw method, throw on failure, hand back the [out, retval] value.
#define KOR_XMLDOM_RET(I, T, call)                            \
  {                                                          \
    ::kor::xmldom::Out<T> out;                               \
    ::kor::xmldom::Check(call, this, IID_##I);               \
    return out.Take();                                       \
  }
#define KOR_XMLDOM_HR(I, call)                                \
  {                                                          \
    HRESULT hr = call;                                       \
    ::kor::xmldom::Check(hr, this, IID_##I);                 \
    return hr;                                               \
  }
#define KOR_XMLDOM_PUT(I, call) \
  { ::kor::xmldom::Check(call, this, IID_##I); }

// IXMLDOMNode
inline _bstr_t IXMLDOMNode::GetnodeName() KOR_XMLDOM_RET(IXMLDOMNode, _bstr_t, get_nodeName(out))
inline _variant_t IXMLDOMNode::GetnodeValue() KOR_XMLDOM_RET(IXMLDOMNode, _variant_t, get_nodeValue(out))
inline void IXMLDOMNode::PutnodeValue(const _variant_t& value) KOR_XMLDOM_PUT(IXMLDOMNode, put_nodeValue(value))
inline DOMNodeType IXMLDOMNode::GetnodeType() KOR_XMLDOM_RET(IXMLDOMNode, DOMNodeType, get_nodeType(out))
inline IXMLDOMNodePtr IXMLDOMNode::GetparentNode() KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, get_parentNode(out))
inline IXMLDOMNodeListPtr IXMLDOMNode::GetchildNodes()
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodeListPtr, get_childNodes(out))
inline IXMLDOMNodePtr IXMLDOMNode::GetfirstChild() KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, get_firstChild(out))
inline IXMLDOMNodePtr IXMLDOMNode::GetlastChild() KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, get_lastChild(out))
inline IXMLDOMNodePtr IXMLDOMNode::GetpreviousSibling()
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, get_previousSibling(out))
inline IXMLDOMNodePtr IXMLDOMNode::GetnextSibling()
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, get_nextSibling(out))
inline IXMLDOMNamedNodeMapPtr IXMLDOMNode::Getattributes()
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNamedNodeMapPtr, get_attributes(out))
inline IXMLDOMNodePtr IXMLDOMNode::insertBefore(IXMLDOMNode* newChild, const _variant_t& refChild)
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, raw_insertBefore(newChild, refChild, out))
inline IXMLDOMNodePtr IXMLDOMNode::replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild)
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, raw_replaceChild(newChild, oldChild, out))
inline IXMLDOMNodePtr IXMLDOMNode::removeChild(IXMLDOMNode* childNode)
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, raw_removeChild(childNode, out))
inline IXMLDOMNodePtr IXMLDOMNode::appendChild(IXMLDOMNode* newChild)
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, raw_appendChild(newChild, out))
inline VARIANT_BOOL IXMLDOMNode::hasChildNodes() KOR_XMLDOM_RET(IXMLDOMNode, VARIANT_BOOL, raw_hasChildNodes(out))
inline IXMLDOMDocumentPtr IXMLDOMNode::GetownerDocument()
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMDocumentPtr, get_ownerDocument(out))
inline IXMLDOMNodePtr IXMLDOMNode::cloneNode(VARIANT_BOOL deep)
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, raw_cloneNode(deep, out))
inline _bstr_t IXMLDOMNode::GetnodeTypeString() KOR_XMLDOM_RET(IXMLDOMNode, _bstr_t, get_nodeTypeString(out))
inline _bstr_t IXMLDOMNode::Gettext() KOR_XMLDOM_RET(IXMLDOMNode, _bstr_t, get_text(out))
inline void IXMLDOMNode::Puttext(_bstr_t text) KOR_XMLDOM_PUT(IXMLDOMNode, put_text(text))
inline VARIANT_BOOL IXMLDOMNode::Getspecified() KOR_XMLDOM_RET(IXMLDOMNode, VARIANT_BOOL, get_specified(out))
inline IXMLDOMNodePtr IXMLDOMNode::Getdefinition() KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, get_definition(out))
inline _variant_t IXMLDOMNode::GetnodeTypedValue() KOR_XMLDOM_RET(IXMLDOMNode, _variant_t, get_nodeTypedValue(out))
inline void IXMLDOMNode::PutnodeTypedValue(const _variant_t& typedValue)
    KOR_XMLDOM_PUT(IXMLDOMNode, put_nodeTypedValue(typedValue))
inline _variant_t IXMLDOMNode::GetdataType() KOR_XMLDOM_RET(IXMLDOMNode, _variant_t, get_dataType(out))
inline void IXMLDOMNode::PutdataType(_bstr_t dataTypeName) KOR_XMLDOM_PUT(IXMLDOMNode, put_dataType(dataTypeName))
inline _bstr_t IXMLDOMNode::Getxml() KOR_XMLDOM_RET(IXMLDOMNode, _bstr_t, get_xml(out))
inline _bstr_t IXMLDOMNode::transformNode(IXMLDOMNode* stylesheet)
    KOR_XMLDOM_RET(IXMLDOMNode, _bstr_t, raw_transformNode(stylesheet, out))
inline IXMLDOMNodeListPtr IXMLDOMNode::selectNodes(_bstr_t queryString)
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodeListPtr, raw_selectNodes(queryString, out))
inline IXMLDOMNodePtr IXMLDOMNode::selectSingleNode(_bstr_t queryString)
    KOR_XMLDOM_RET(IXMLDOMNode, IXMLDOMNodePtr, raw_selectSingleNode(queryString, out))
inline VARIANT_BOOL IXMLDOMNode::Getparsed() KOR_XMLDOM_RET(IXMLDOMNode, VARIANT_BOOL, get_parsed(out))
inline _bstr_t IXMLDOMNode::GetnamespaceURI() KOR_XMLDOM_RET(IXMLDOMNode, _bstr_t, get_namespaceURI(out))
inline _bstr_t IXMLDOMNode::Getprefix() KOR_XMLDOM_RET(IXMLDOMNode, _bstr_t, get_prefix(out))
inline _bstr_t IXMLDOMNode::GetbaseName() KOR_XMLDOM_RET(IXMLDOMNode, _bstr_t, get_baseName(out))
inline HRESULT IXMLDOMNode::transformNodeToObject(IXMLDOMNode* stylesheet, const _variant_t& outputObject)
    KOR_XMLDOM_HR(IXMLDOMNode, raw_transformNodeToObject(stylesheet, outputObject))

// IXMLDOMNodeList
inline IXMLDOMNodePtr IXMLDOMNodeList::Getitem(LONG index)
    KOR_XMLDOM_RET(IXMLDOMNodeList, IXMLDOMNodePtr, get_item(index, out))
inline LONG IXMLDOMNodeList::Getlength() KOR_XMLDOM_RET(IXMLDOMNodeList, LONG, get_length(out))
inline IXMLDOMNodePtr IXMLDOMNodeList::nextNode() KOR_XMLDOM_RET(IXMLDOMNodeList, IXMLDOMNodePtr, raw_nextNode(out))
inline HRESULT IXMLDOMNodeList::reset() KOR_XMLDOM_HR(IXMLDOMNodeList, raw_reset())
inline IUnknownPtr IXMLDOMNodeList::Get_newEnum() KOR_XMLDOM_RET(IXMLDOMNodeList, IUnknownPtr, get__newEnum(out))

// IXMLDOMNamedNodeMap
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::getNamedItem(_bstr_t name)
    KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, raw_getNamedItem(name, out))
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::setNamedItem(IXMLDOMNode* newItem)
    KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, raw_setNamedItem(newItem, out))
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::removeNamedItem(_bstr_t name)
    KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, raw_removeNamedItem(name, out))
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::Getitem(LONG index)
    KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, get_item(index, out))
inline LONG IXMLDOMNamedNodeMap::Getlength() KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, LONG, get_length(out))
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::getQualifiedItem(_bstr_t baseName, _bstr_t namespaceURI)
    KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, raw_getQualifiedItem(baseName, namespaceURI, out))
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::removeQualifiedItem(_bstr_t baseName, _bstr_t namespaceURI)
    KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, raw_removeQualifiedItem(baseName, namespaceURI, out))
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::nextNode()
    KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, raw_nextNode(out))
inline HRESULT IXMLDOMNamedNodeMap::reset() KOR_XMLDOM_HR(IXMLDOMNamedNodeMap, raw_reset())
inline IUnknownPtr IXMLDOMNamedNodeMap::Get_newEnum()
    KOR_XMLDOM_RET(IXMLDOMNamedNodeMap, IUnknownPtr, get__newEnum(out))

// IXMLDOMParseError
inline LONG IXMLDOMParseError::GeterrorCode() KOR_XMLDOM_RET(IXMLDOMParseError, LONG, get_errorCode(out))
inline _bstr_t IXMLDOMParseError::Geturl() KOR_XMLDOM_RET(IXMLDOMParseError, _bstr_t, get_url(out))
inline _bstr_t IXMLDOMParseError::Getreason() KOR_XMLDOM_RET(IXMLDOMParseError, _bstr_t, get_reason(out))
inline _bstr_t IXMLDOMParseError::GetsrcText() KOR_XMLDOM_RET(IXMLDOMParseError, _bstr_t, get_srcText(out))
inline LONG IXMLDOMParseError::Getline() KOR_XMLDOM_RET(IXMLDOMParseError, LONG, get_line(out))
inline LONG IXMLDOMParseError::Getlinepos() KOR_XMLDOM_RET(IXMLDOMParseError, LONG, get_linepos(out))
inline LONG IXMLDOMParseError::Getfilepos() KOR_XMLDOM_RET(IXMLDOMParseError, LONG, get_filepos(out))

// IXMLDOMImplementation
inline VARIANT_BOOL IXMLDOMImplementation::hasFeature(_bstr_t feature, _bstr_t version)
    KOR_XMLDOM_RET(IXMLDOMImplementation, VARIANT_BOOL, raw_hasFeature(feature, version, out))

// IXMLDOMDocument
inline IXMLDOMDocumentTypePtr IXMLDOMDocument::Getdoctype()
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMDocumentTypePtr, get_doctype(out))
inline IXMLDOMImplementationPtr IXMLDOMDocument::Getimplementation()
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMImplementationPtr, get_implementation(out))
inline IXMLDOMElementPtr IXMLDOMDocument::GetdocumentElement()
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMElementPtr, get_documentElement(out))
inline void IXMLDOMDocument::PutRefdocumentElement(IXMLDOMElement* DOMElement)
    KOR_XMLDOM_PUT(IXMLDOMDocument, putref_documentElement(DOMElement))
inline IXMLDOMElementPtr IXMLDOMDocument::createElement(_bstr_t tagName)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMElementPtr, raw_createElement(tagName, out))
inline IXMLDOMDocumentFragmentPtr IXMLDOMDocument::createDocumentFragment()
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMDocumentFragmentPtr, raw_createDocumentFragment(out))
inline IXMLDOMTextPtr IXMLDOMDocument::createTextNode(_bstr_t data)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMTextPtr, raw_createTextNode(data, out))
inline IXMLDOMCommentPtr IXMLDOMDocument::createComment(_bstr_t data)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMCommentPtr, raw_createComment(data, out))
inline IXMLDOMCDATASectionPtr IXMLDOMDocument::createCDATASection(_bstr_t data)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMCDATASectionPtr, raw_createCDATASection(data, out))
inline IXMLDOMProcessingInstructionPtr IXMLDOMDocument::createProcessingInstruction(_bstr_t target, _bstr_t data)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMProcessingInstructionPtr, raw_createProcessingInstruction(target, data, out))
inline IXMLDOMAttributePtr IXMLDOMDocument::createAttribute(_bstr_t name)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMAttributePtr, raw_createAttribute(name, out))
inline IXMLDOMEntityReferencePtr IXMLDOMDocument::createEntityReference(_bstr_t name)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMEntityReferencePtr, raw_createEntityReference(name, out))
inline IXMLDOMNodeListPtr IXMLDOMDocument::getElementsByTagName(_bstr_t tagName)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMNodeListPtr, raw_getElementsByTagName(tagName, out))
inline IXMLDOMNodePtr IXMLDOMDocument::createNode(const _variant_t& Type, _bstr_t name, _bstr_t namespaceURI)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMNodePtr, raw_createNode(Type, name, namespaceURI, out))
inline IXMLDOMNodePtr IXMLDOMDocument::nodeFromID(_bstr_t idString)
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMNodePtr, raw_nodeFromID(idString, out))
inline VARIANT_BOOL IXMLDOMDocument::load(const _variant_t& xmlSource)
    KOR_XMLDOM_RET(IXMLDOMDocument, VARIANT_BOOL, raw_load(xmlSource, out))
inline LONG IXMLDOMDocument::GetreadyState() KOR_XMLDOM_RET(IXMLDOMDocument, LONG, get_readyState(out))
inline IXMLDOMParseErrorPtr IXMLDOMDocument::GetparseError()
    KOR_XMLDOM_RET(IXMLDOMDocument, IXMLDOMParseErrorPtr, get_parseError(out))
inline _bstr_t IXMLDOMDocument::Geturl() KOR_XMLDOM_RET(IXMLDOMDocument, _bstr_t, get_url(out))
inline VARIANT_BOOL IXMLDOMDocument::Getasync() KOR_XMLDOM_RET(IXMLDOMDocument, VARIANT_BOOL, get_async(out))
inline void IXMLDOMDocument::Putasync(VARIANT_BOOL isAsync) KOR_XMLDOM_PUT(IXMLDOMDocument, put_async(isAsync))
inline HRESULT IXMLDOMDocument::abort() KOR_XMLDOM_HR(IXMLDOMDocument, raw_abort())
inline VARIANT_BOOL IXMLDOMDocument::loadXML(_bstr_t bstrXML)
    KOR_XMLDOM_RET(IXMLDOMDocument, VARIANT_BOOL, raw_loadXML(bstrXML, out))
inline HRESULT IXMLDOMDocument::save(const _variant_t& destination)
    KOR_XMLDOM_HR(IXMLDOMDocument, raw_save(destination))
inline VARIANT_BOOL IXMLDOMDocument::GetvalidateOnParse()
    KOR_XMLDOM_RET(IXMLDOMDocument, VARIANT_BOOL, get_validateOnParse(out))
inline void IXMLDOMDocument::PutvalidateOnParse(VARIANT_BOOL isValidating)
    KOR_XMLDOM_PUT(IXMLDOMDocument, put_validateOnParse(isValidating))
inline VARIANT_BOOL IXMLDOMDocument::GetresolveExternals()
    KOR_XMLDOM_RET(IXMLDOMDocument, VARIANT_BOOL, get_resolveExternals(out))
inline void IXMLDOMDocument::PutresolveExternals(VARIANT_BOOL isResolving)
    KOR_XMLDOM_PUT(IXMLDOMDocument, put_resolveExternals(isResolving))
inline VARIANT_BOOL IXMLDOMDocument::GetpreserveWhiteSpace()
    KOR_XMLDOM_RET(IXMLDOMDocument, VARIANT_BOOL, get_preserveWhiteSpace(out))
inline void IXMLDOMDocument::PutpreserveWhiteSpace(VARIANT_BOOL isPreserving)
    KOR_XMLDOM_PUT(IXMLDOMDocument, put_preserveWhiteSpace(isPreserving))
inline void IXMLDOMDocument::Putonreadystatechange(const _variant_t& _arg1)
    KOR_XMLDOM_PUT(IXMLDOMDocument, put_onreadystatechange(_arg1))
inline void IXMLDOMDocument::Putondataavailable(const _variant_t& _arg1)
    KOR_XMLDOM_PUT(IXMLDOMDocument, put_ondataavailable(_arg1))
inline void IXMLDOMDocument::Putontransformnode(const _variant_t& _arg1)
    KOR_XMLDOM_PUT(IXMLDOMDocument, put_ontransformnode(_arg1))

// IXMLDOMDocument2
inline IXMLDOMSchemaCollectionPtr IXMLDOMDocument2::Getnamespaces()
    KOR_XMLDOM_RET(IXMLDOMDocument2, IXMLDOMSchemaCollectionPtr, get_namespaces(out))
inline _variant_t IXMLDOMDocument2::Getschemas() KOR_XMLDOM_RET(IXMLDOMDocument2, _variant_t, get_schemas(out))
inline void IXMLDOMDocument2::PutRefschemas(const _variant_t& otherCollection)
    KOR_XMLDOM_PUT(IXMLDOMDocument2, putref_schemas(otherCollection))
inline IXMLDOMParseErrorPtr IXMLDOMDocument2::validate()
    KOR_XMLDOM_RET(IXMLDOMDocument2, IXMLDOMParseErrorPtr, raw_validate(out))
inline HRESULT IXMLDOMDocument2::setProperty(_bstr_t name, const _variant_t& value)
    KOR_XMLDOM_HR(IXMLDOMDocument2, raw_setProperty(name, value))
inline _variant_t IXMLDOMDocument2::getProperty(_bstr_t name)
    KOR_XMLDOM_RET(IXMLDOMDocument2, _variant_t, raw_getProperty(name, out))

// IXMLDOMDocumentType
inline _bstr_t IXMLDOMDocumentType::Getname() KOR_XMLDOM_RET(IXMLDOMDocumentType, _bstr_t, get_name(out))
inline IXMLDOMNamedNodeMapPtr IXMLDOMDocumentType::Getentities()
    KOR_XMLDOM_RET(IXMLDOMDocumentType, IXMLDOMNamedNodeMapPtr, get_entities(out))
inline IXMLDOMNamedNodeMapPtr IXMLDOMDocumentType::Getnotations()
    KOR_XMLDOM_RET(IXMLDOMDocumentType, IXMLDOMNamedNodeMapPtr, get_notations(out))

// IXMLDOMAttribute
inline _bstr_t IXMLDOMAttribute::Getname() KOR_XMLDOM_RET(IXMLDOMAttribute, _bstr_t, get_name(out))
inline _variant_t IXMLDOMAttribute::Getvalue() KOR_XMLDOM_RET(IXMLDOMAttribute, _variant_t, get_value(out))
inline void IXMLDOMAttribute::Putvalue(const _variant_t& attributeValue)
    KOR_XMLDOM_PUT(IXMLDOMAttribute, put_value(attributeValue))

// IXMLDOMElement
inline _bstr_t IXMLDOMElement::GettagName() KOR_XMLDOM_RET(IXMLDOMElement, _bstr_t, get_tagName(out))
inline _variant_t IXMLDOMElement::getAttribute(_bstr_t name)
    KOR_XMLDOM_RET(IXMLDOMElement, _variant_t, raw_getAttribute(name, out))
inline HRESULT IXMLDOMElement::setAttribute(_bstr_t name, const _variant_t& value)
    KOR_XMLDOM_HR(IXMLDOMElement, raw_setAttribute(name, value))
inline HRESULT IXMLDOMElement::removeAttribute(_bstr_t name) KOR_XMLDOM_HR(IXMLDOMElement, raw_removeAttribute(name))
inline IXMLDOMAttributePtr IXMLDOMElement::getAttributeNode(_bstr_t name)
    KOR_XMLDOM_RET(IXMLDOMElement, IXMLDOMAttributePtr, raw_getAttributeNode(name, out))
inline IXMLDOMAttributePtr IXMLDOMElement::setAttributeNode(IXMLDOMAttribute* DOMAttribute)
    KOR_XMLDOM_RET(IXMLDOMElement, IXMLDOMAttributePtr, raw_setAttributeNode(DOMAttribute, out))
inline IXMLDOMAttributePtr IXMLDOMElement::removeAttributeNode(IXMLDOMAttribute* DOMAttribute)
    KOR_XMLDOM_RET(IXMLDOMElement, IXMLDOMAttributePtr, raw_removeAttributeNode(DOMAttribute, out))
inline IXMLDOMNodeListPtr IXMLDOMElement::getElementsByTagName(_bstr_t tagName)
    KOR_XMLDOM_RET(IXMLDOMElement, IXMLDOMNodeListPtr, raw_getElementsByTagName(tagName, out))
inline HRESULT IXMLDOMElement::normalize() KOR_XMLDOM_HR(IXMLDOMElement, raw_normalize())

// IXMLDOMCharacterData
inline _bstr_t IXMLDOMCharacterData::Getdata() KOR_XMLDOM_RET(IXMLDOMCharacterData, _bstr_t, get_data(out))
inline void IXMLDOMCharacterData::Putdata(_bstr_t data) KOR_XMLDOM_PUT(IXMLDOMCharacterData, put_data(data))
inline LONG IXMLDOMCharacterData::Getlength() KOR_XMLDOM_RET(IXMLDOMCharacterData, LONG, get_length(out))
inline _bstr_t IXMLDOMCharacterData::substringData(LONG offset, LONG count)
    KOR_XMLDOM_RET(IXMLDOMCharacterData, _bstr_t, raw_substringData(offset, count, out))
inline HRESULT IXMLDOMCharacterData::appendData(_bstr_t data)
    KOR_XMLDOM_HR(IXMLDOMCharacterData, raw_appendData(data))
inline HRESULT IXMLDOMCharacterData::insertData(LONG offset, _bstr_t data)
    KOR_XMLDOM_HR(IXMLDOMCharacterData, raw_insertData(offset, data))
inline HRESULT IXMLDOMCharacterData::deleteData(LONG offset, LONG count)
    KOR_XMLDOM_HR(IXMLDOMCharacterData, raw_deleteData(offset, count))
inline HRESULT IXMLDOMCharacterData::replaceData(LONG offset, LONG count, _bstr_t data)
    KOR_XMLDOM_HR(IXMLDOMCharacterData, raw_replaceData(offset, count, data))

// IXMLDOMText
inline IXMLDOMTextPtr IXMLDOMText::splitText(LONG offset)
    KOR_XMLDOM_RET(IXMLDOMText, IXMLDOMTextPtr, raw_splitText(offset, out))

// IXMLDOMProcessingInstruction
inline _bstr_t IXMLDOMProcessingInstruction::Gettarget()
    KOR_XMLDOM_RET(IXMLDOMProcessingInstruction, _bstr_t, get_target(out))
inline _bstr_t IXMLDOMProcessingInstruction::Getdata()
    KOR_XMLDOM_RET(IXMLDOMProcessingInstruction, _bstr_t, get_data(out))
inline void IXMLDOMProcessingInstruction::Putdata(_bstr_t value)
    KOR_XMLDOM_PUT(IXMLDOMProcessingInstruction, put_data(value))

#undef KOR_XMLDOM_RET
#undef KOR_XMLDOM_HR
#undef KOR_XMLDOM_PUT

// The names as a type-library import of the later DOM puts them: MSXML2::IXMLDOMDocumentPtr ...
namespace MSXML2 {
struct DOMDocument;
KOR_DECLARE_UUID(DOMDocument, "F6D90F11-9C73-11D3-B32E-00C04F990BB4")
inline constexpr CLSID CLSID_DOMDocument = ::kor::detail::GuidLiteral("F6D90F11-9C73-11D3-B32E-00C04F990BB4");
using ::CLSID_DOMDocument60;
using ::DOMDocument60;
using ::DOMNodeType;
using ::IXMLDOMAttribute;
using ::IXMLDOMAttributePtr;
using ::IXMLDOMCDATASection;
using ::IXMLDOMCDATASectionPtr;
using ::IXMLDOMCharacterData;
using ::IXMLDOMCharacterDataPtr;
using ::IXMLDOMComment;
using ::IXMLDOMCommentPtr;
using ::IXMLDOMDocument;
using ::IXMLDOMDocument2;
using ::IXMLDOMDocument2Ptr;
using ::IXMLDOMDocumentFragment;
using ::IXMLDOMDocumentFragmentPtr;
using ::IXMLDOMDocumentPtr;
using ::IXMLDOMDocumentType;
using ::IXMLDOMDocumentTypePtr;
using ::IXMLDOMElement;
using ::IXMLDOMElementPtr;
using ::IXMLDOMEntityReference;
using ::IXMLDOMEntityReferencePtr;
using ::IXMLDOMImplementation;
using ::IXMLDOMImplementationPtr;
using ::IXMLDOMNamedNodeMap;
using ::IXMLDOMNamedNodeMapPtr;
using ::IXMLDOMNode;
using ::IXMLDOMNodeList;
using ::IXMLDOMNodeListPtr;
using ::IXMLDOMNodePtr;
using ::IXMLDOMParseError;
using ::IXMLDOMParseErrorPtr;
using ::IXMLDOMProcessingInstruction;
using ::IXMLDOMProcessingInstructionPtr;
using ::IXMLDOMSchemaCollection;
using ::IXMLDOMSchemaCollectionPtr;
using ::IXMLDOMText;
using ::IXMLDOMTextPtr;
}  // namespace MSXML2
