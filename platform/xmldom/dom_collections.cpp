// Node lists, attribute maps and parse errors.

#include <new>

#include "platform/xmldom/dom_node.h"
#include "platform/xmldom/dom_strings.h"
#include "platform/win/text.h"

namespace kor::xmldom {

namespace {

template <class T, class I>
HRESULT Make(I** out, T*& object) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComObject<T>* made = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  *out = made;
  object = made;
  return S_OK;
}

HRESULT GiveLong(LONG value, LONG* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

// ---- node lists ----

HRESULT CXmlNodeList::CreateFixed(std::vector<CXmlNode*> items, IXMLDOMNodeList** out) {
  CXmlNodeList* list = nullptr;
  HRESULT hr = Make(out, list);
  if (FAILED(hr)) {
    for (CXmlNode* n : items) n->Release();
    return hr;
  }
  list->items_ = std::move(items);
  return S_OK;
}

HRESULT CXmlNodeList::CreateLive(CXmlNode* parent, IXMLDOMNodeList** out) {
  CXmlNodeList* list = nullptr;
  HRESULT hr = Make(out, list);
  if (FAILED(hr)) return hr;
  parent->AddRef();
  list->parent_ = parent;
  return S_OK;
}

void CXmlNodeList::FinalRelease() {
  for (CXmlNode* n : items_) n->Release();
  items_.clear();
  if (parent_) std::exchange(parent_, nullptr)->Release();
}

pugi::xml_node CXmlNodeList::LiveChild(LONG index) {
  if (index < 0) return pugi::xml_node();
  DomStore& store = parent_->Store();
  LONG at = 0;
  pugi::xml_node n = parent_->Container().first_child();
  // Walking on from the last child reached makes a pass over the list linear.
  if (version_ == store.Version() && cachedNode_ && cachedIndex_ <= index) {
    at = cachedIndex_;
    n = cachedNode_;
  }
  for (; n && at < index; ++at) n = n.next_sibling();
  version_ = store.Version();
  cachedIndex_ = n ? at : -1;
  cachedNode_ = n;
  return n;
}

HRESULT CXmlNodeList::get_item(LONG index, IXMLDOMNode** listItem) {
  if (!listItem) return E_POINTER;
  *listItem = nullptr;
  if (!parent_) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return S_FALSE;
    items_[static_cast<size_t>(index)]->AddRef();
    *listItem = items_[static_cast<size_t>(index)]->AsNode();
    return S_OK;
  }
  pugi::xml_node n = LiveChild(index);
  if (!n) return S_FALSE;
  CXmlNode* object = parent_->Wrap(n);
  if (!object) return E_OUTOFMEMORY;
  *listItem = object->AsNode();
  return S_OK;
}

HRESULT CXmlNodeList::get_length(LONG* listLength) {
  if (!parent_) return GiveLong(static_cast<LONG>(items_.size()), listLength);
  LONG count = 0;
  for (pugi::xml_node n = parent_->Container().first_child(); n; n = n.next_sibling()) ++count;
  return GiveLong(count, listLength);
}

HRESULT CXmlNodeList::raw_nextNode(IXMLDOMNode** nextItem) {
  HRESULT hr = get_item(next_, nextItem);
  if (hr == S_OK) ++next_;
  return hr;
}

HRESULT CXmlNodeList::raw_reset() {
  next_ = 0;
  return S_OK;
}

// ---- attribute maps ----

HRESULT CXmlNamedNodeMap::Create(CXmlNode* element, IXMLDOMNamedNodeMap** out) {
  CXmlNamedNodeMap* map = nullptr;
  HRESULT hr = Make(out, map);
  if (FAILED(hr)) return hr;
  element->AddRef();
  map->element_ = element;
  return S_OK;
}

void CXmlNamedNodeMap::FinalRelease() {
  if (element_) std::exchange(element_, nullptr)->Release();
}

HRESULT CXmlNamedNodeMap::raw_getNamedItem(BSTR name, IXMLDOMNode** namedItem) {
  if (!namedItem) return E_POINTER;
  *namedItem = nullptr;
  pugi::xml_attribute a = element_->Node().attribute(Utf8(name).c_str());
  if (!a) return S_FALSE;
  CXmlNode* object = element_->Wrap(element_->Node(), a);
  if (!object) return E_OUTOFMEMORY;
  *namedItem = object->AsNode();
  return S_OK;
}

HRESULT CXmlNamedNodeMap::raw_setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) {
  if (nameItem) *nameItem = nullptr;
  CXmlNode* attr = CXmlNode::From(newItem);
  if (!attr || attr->Type() != NODE_ATTRIBUTE) return E_INVALIDARG;
  IXMLDOMAttribute* replaced = nullptr;
  HRESULT hr = element_->raw_setAttributeNode(static_cast<IXMLDOMAttribute*>(attr), &replaced);
  if (FAILED(hr)) return hr;
  if (replaced) replaced->Release();
  if (nameItem) {
    attr->AddRef();
    *nameItem = attr->AsNode();
  }
  return S_OK;
}

HRESULT CXmlNamedNodeMap::raw_removeNamedItem(BSTR name, IXMLDOMNode** namedItem) {
  if (namedItem) *namedItem = nullptr;
  pugi::xml_node element = element_->Node();
  pugi::xml_attribute a = element.attribute(Utf8(name).c_str());
  if (!a) return S_FALSE;
  CXmlNode* object = nullptr;
  if (namedItem) {
    object = element_->Wrap(element, a);
    if (!object) return E_OUTOFMEMORY;
  }
  element_->Store().DetachAttribute(element, a);
  if (object) *namedItem = object->AsNode();
  return S_OK;
}

HRESULT CXmlNamedNodeMap::get_item(LONG index, IXMLDOMNode** listItem) {
  if (!listItem) return E_POINTER;
  *listItem = nullptr;
  if (index < 0) return S_FALSE;
  pugi::xml_attribute a = element_->Node().first_attribute();
  for (LONG i = 0; a && i < index; ++i) a = a.next_attribute();
  if (!a) return S_FALSE;
  CXmlNode* object = element_->Wrap(element_->Node(), a);
  if (!object) return E_OUTOFMEMORY;
  *listItem = object->AsNode();
  return S_OK;
}

HRESULT CXmlNamedNodeMap::get_length(LONG* listLength) {
  LONG count = 0;
  for (pugi::xml_attribute a = element_->Node().first_attribute(); a; a = a.next_attribute()) ++count;
  return GiveLong(count, listLength);
}

HRESULT CXmlNamedNodeMap::raw_nextNode(IXMLDOMNode** nextItem) {
  HRESULT hr = get_item(next_, nextItem);
  if (hr == S_OK) ++next_;
  return hr;
}

HRESULT CXmlNamedNodeMap::raw_reset() {
  next_ = 0;
  return S_OK;
}

// ---- parse errors ----

HRESULT CXmlParseError::Create(const ParseOutcome& outcome, const std::u16string& url, IXMLDOMParseError** out) {
  CXmlParseError* error = nullptr;
  HRESULT hr = Make(out, error);
  if (FAILED(hr)) return hr;
  error->outcome_ = outcome;
  error->url_ = url;
  return S_OK;
}

HRESULT CXmlParseError::get_errorCode(LONG* errorCode) { return GiveLong(outcome_.errorCode, errorCode); }
HRESULT CXmlParseError::get_url(BSTR* urlString) { return GiveText(win::ToUtf8(url_), urlString); }
HRESULT CXmlParseError::get_reason(BSTR* reasonString) { return GiveText(win::ToUtf8(outcome_.reason), reasonString); }
HRESULT CXmlParseError::get_srcText(BSTR* sourceString) {
  return GiveText(win::ToUtf8(outcome_.srcText), sourceString);
}
HRESULT CXmlParseError::get_line(LONG* lineNumber) { return GiveLong(outcome_.line, lineNumber); }
HRESULT CXmlParseError::get_linepos(LONG* linePosition) { return GiveLong(outcome_.linepos, linePosition); }
HRESULT CXmlParseError::get_filepos(LONG* filePosition) { return GiveLong(outcome_.filepos, filePosition); }

}  // namespace kor::xmldom
