// The document members of CXmlNode: creating nodes, loading and saving, settings.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

#include "platform/com/stream.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"
#include "platform/xmldom/dom_node.h"
#include "platform/xmldom/dom_strings.h"

namespace kor::xmldom {

namespace {

HRESULT ErrorOfPath(int err, const std::string& native) {
  return HRESULT_FROM_WIN32(win::Win32ErrorForPath(err, native));
}

HRESULT ReadWholeFile(const std::u16string& path, std::string& out) {
  std::string native = win::NativePath(path);
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorOfPath(errno, native);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return E_ACCESSDENIED;
  }
  out.clear();
  char buffer[65536];
  while (true) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int err = errno;
      close(fd);
      return ErrorOfPath(err, native);
    }
    if (got == 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return S_OK;
}

// Written to a new file beside the target and renamed over it, so a failed save leaves the old
// file whole. An existing file keeps its permissions.
HRESULT WriteFileReplacing(const std::u16string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  std::string native = win::NativePath(path);
  struct stat existing {};
  bool exists = stat(native.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return E_ACCESSDENIED;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = native + ".~" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return ErrorOfPath(errno, native);
  }
  if (fd < 0) return E_FAIL;
  int err = 0;
  for (size_t done = 0; done < bytes.size() && !err;) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0)
      err = errno;
    else
      done += static_cast<size_t>(put);
  }
  if (!err && exists && fchmod(fd, existing.st_mode & 07777) != 0) err = errno;
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(temp.c_str(), native.c_str()) != 0) err = errno;
  if (err) {
    unlink(temp.c_str());
    return ErrorOfPath(err, native);
  }
  return S_OK;
}

HRESULT ReadWholeStream(ISequentialStream* stream, std::string& out) {
  out.clear();
  char buffer[65536];
  while (true) {
    ULONG got = 0;
    HRESULT hr = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(hr)) return hr;
    out.append(buffer, got);
    if (got == 0 || hr != S_OK) return S_OK;
  }
}

HRESULT WriteWholeStream(ISequentialStream* stream, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes.data() + done, chunk, &written);
    if (FAILED(hr)) return hr;
    if (written == 0) return STG_E_MEDIUMFULL;
    done += written;
  }
  return S_OK;
}

// The stream interface of an object given as a load source or save target, or null.
ISequentialStream* StreamOf(IUnknown* p) {
  ISequentialStream* stream = nullptr;
  if (p && FAILED(p->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) &&
      FAILED(p->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream))))
    stream = nullptr;
  return stream;
}

std::unique_ptr<pugi::xml_document> CopyTree(pugi::xml_node root) {
  auto tree = std::make_unique<pugi::xml_document>();
  for (pugi::xml_node child : root.children()) tree->append_copy(child);
  return tree;
}

bool PropertyNameIs(const std::u16string& a, const char16_t* b) { return win::EqualsNoCase(a, b); }

}  // namespace

HRESULT CXmlNode::CreateDocument(DocumentFlavour flavour, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CComObject<CXmlNode>* object = nullptr;
  HRESULT hr = CComObject<CXmlNode>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  try {
    object->state_ = std::make_unique<DocumentState>();
  } catch (const std::bad_alloc&) {
    delete object;
    return E_OUTOFMEMORY;
  }
  object->doc_ = object;
  object->flavour_ = flavour;
  DocumentState& state = *object->state_;
  state.selectionLanguage = flavour == DocumentFlavour::kVersion6 ? u"XPath" : u"XSLPattern";
  state.resolveExternals = flavour == DocumentFlavour::kVersion6 ? VARIANT_FALSE : VARIANT_TRUE;
  object->AddRef();
  hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// ---- nodes ----

HRESULT CXmlNode::get_doctype(IXMLDOMDocumentType** documentType) {
  if (!documentType) return E_POINTER;
  *documentType = nullptr;
  for (pugi::xml_node n : Node().children())
    if (n.type() == pugi::node_doctype) return Give(Wrap(n), documentType);
  return S_FALSE;
}

HRESULT CXmlNode::get_implementation(IXMLDOMImplementation** impl) {
  if (impl) *impl = nullptr;
  return E_NOTIMPL;
}

HRESULT CXmlNode::get_documentElement(IXMLDOMElement** DOMElement) {
  if (!DOMElement) return E_POINTER;
  *DOMElement = nullptr;
  pugi::xml_node element = DocumentElement(Node());
  if (!element) return S_FALSE;
  return Give(Wrap(element), DOMElement);
}

HRESULT CXmlNode::putref_documentElement(IXMLDOMElement* DOMElement) {
  DomStore& store = Store();
  pugi::xml_node current = DocumentElement(Node());
  if (!DOMElement) {
    if (current) store.Detach(current);
    return S_OK;
  }
  CXmlNode* element = From(DOMElement);
  if (!element || element->Type() != NODE_ELEMENT) return E_INVALIDARG;
  if (element->doc_ != doc_) return ReportError(E_INVALIDARG, u"The node belongs to another document.");
  if (element->handle_.node == current) return S_OK;
  // The new element may lie inside the old one: move it out first.
  store.Move(element->handle_.node, Node(), current);
  if (current) store.Detach(current);
  return S_OK;
}

HRESULT CXmlNode::raw_createElement(BSTR tagName, IXMLDOMElement** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  std::string name = Utf8(tagName);
  if (!IsXmlName(name)) return ReportError(E_FAIL, win::ToUtf16("'" + name + "' is not a valid element name."));
  pugi::xml_node n = Store().NewNode(pugi::node_element);
  n.set_name(name.c_str());
  return Give(Wrap(n), element);
}

HRESULT CXmlNode::raw_createDocumentFragment(IXMLDOMDocumentFragment** docFrag) {
  if (!docFrag) return E_POINTER;
  *docFrag = nullptr;
  return Give(Wrap(Store().NewFragment()), docFrag);
}

HRESULT CXmlNode::raw_createTextNode(BSTR data, IXMLDOMText** text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  pugi::xml_node n = Store().NewNode(pugi::node_pcdata);
  n.set_value(Utf8(data).c_str());
  return Give(Wrap(n), text);
}

HRESULT CXmlNode::raw_createComment(BSTR data, IXMLDOMComment** comment) {
  if (!comment) return E_POINTER;
  *comment = nullptr;
  pugi::xml_node n = Store().NewNode(pugi::node_comment);
  n.set_value(Utf8(data).c_str());
  return Give(Wrap(n), comment);
}

HRESULT CXmlNode::raw_createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) {
  if (!cdata) return E_POINTER;
  *cdata = nullptr;
  pugi::xml_node n = Store().NewNode(pugi::node_cdata);
  n.set_value(Utf8(data).c_str());
  return Give(Wrap(n), cdata);
}

HRESULT CXmlNode::raw_createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) {
  if (!pi) return E_POINTER;
  *pi = nullptr;
  std::string name = Utf8(target);
  if (!IsXmlName(name)) return ReportError(E_FAIL, win::ToUtf16("'" + name + "' is not a valid target."));
  pugi::xml_node n = Store().NewNode(pugi::node_pi);
  n.set_name(name.c_str());
  n.set_value(Utf8(data).c_str());
  return Give(Wrap(n), pi);
}

HRESULT CXmlNode::raw_createAttribute(BSTR name, IXMLDOMAttribute** attribute) {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  std::string key = Utf8(name);
  if (!IsXmlName(key)) return ReportError(E_FAIL, win::ToUtf16("'" + key + "' is not a valid attribute name."));
  NodeHandle h = Store().NewAttribute(key.c_str());
  return Give(Wrap(h.node, h.attr), attribute);
}

HRESULT CXmlNode::raw_createEntityReference(BSTR, IXMLDOMEntityReference** entityRef) {
  if (entityRef) *entityRef = nullptr;
  return E_NOTIMPL;
}

HRESULT CXmlNode::raw_createNode(VARIANT Type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  LONG type = NODE_INVALID;
  if (Type.vt == VT_BSTR) {
    static constexpr std::pair<const char16_t*, DOMNodeType> kNames[] = {
        {u"element", NODE_ELEMENT},       {u"attribute", NODE_ATTRIBUTE},
        {u"text", NODE_TEXT},             {u"cdatasection", NODE_CDATA_SECTION},
        {u"comment", NODE_COMMENT},       {u"processinginstruction", NODE_PROCESSING_INSTRUCTION},
        {u"documentfragment", NODE_DOCUMENT_FRAGMENT}};
    for (auto [text, value] : kNames)
      if (Type.bstrVal && win::EqualsNoCase(Type.bstrVal, text)) type = value;
  } else {
    _variant_t number;
    if (FAILED(VariantChangeType(&number, &Type, 0, VT_I4))) return E_INVALIDARG;
    type = number.lVal;
  }
  // Each kind through its own create call, kept as the node it is.
  IXMLDOMNodePtr made;
  auto create = [&made](auto call, auto typed) {
    HRESULT hr = call(&typed);
    if (SUCCEEDED(hr)) made = typed;
    return hr;
  };
  HRESULT hr = E_INVALIDARG;
  switch (type) {
    case NODE_ELEMENT:
      hr = create([&](IXMLDOMElement** out) { return raw_createElement(name, out); }, IXMLDOMElementPtr());
      if (std::string uri = Utf8(namespaceURI); SUCCEEDED(hr) && !uri.empty()) {
        pugi::xml_node element = From(made)->handle_.node;
        std::string_view prefix = PrefixOf(element.name());
        if (prefix != "xml") {
          std::string declaration = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
          element.append_attribute(declaration.c_str()).set_value(uri.c_str());
        }
      }
      break;
    case NODE_ATTRIBUTE:
      hr = create([&](IXMLDOMAttribute** out) { return raw_createAttribute(name, out); }, IXMLDOMAttributePtr());
      break;
    case NODE_TEXT:
      hr = create([&](IXMLDOMText** out) { return raw_createTextNode(nullptr, out); }, IXMLDOMTextPtr());
      break;
    case NODE_CDATA_SECTION:
      hr = create([&](IXMLDOMCDATASection** out) { return raw_createCDATASection(nullptr, out); },
                  IXMLDOMCDATASectionPtr());
      break;
    case NODE_COMMENT:
      hr = create([&](IXMLDOMComment** out) { return raw_createComment(nullptr, out); }, IXMLDOMCommentPtr());
      break;
    case NODE_PROCESSING_INSTRUCTION:
      hr = create(
          [&](IXMLDOMProcessingInstruction** out) { return raw_createProcessingInstruction(name, nullptr, out); },
          IXMLDOMProcessingInstructionPtr());
      break;
    case NODE_DOCUMENT_FRAGMENT:
      hr = create([&](IXMLDOMDocumentFragment** out) { return raw_createDocumentFragment(out); },
                  IXMLDOMDocumentFragmentPtr());
      break;
    default: return ReportError(E_INVALIDARG, u"Nodes of this type cannot be created.");
  }
  if (FAILED(hr)) return hr;
  *node = made.Detach();
  return S_OK;
}

HRESULT CXmlNode::raw_nodeFromID(BSTR, IXMLDOMNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return S_FALSE;  // ids come from a DTD, which is never read
}

// ---- loading and saving ----

HRESULT CXmlNode::Adopt(std::unique_ptr<pugi::xml_document> tree) {
  state_->store.ReplaceTree(std::move(tree));
  state_->lastError = ParseOutcome{};
  return S_OK;
}

HRESULT CXmlNode::Load(const std::string& bytes, const std::u16string& url, VARIANT_BOOL* isSuccessful) {
  DocumentState& state = *state_;
  try {
    ParseOutcome outcome;
    bool keepBlanks = state.preserveWhiteSpace != VARIANT_FALSE;
    std::unique_ptr<pugi::xml_document> tree = ParseDocument(bytes, keepBlanks, outcome);
    bool ok = tree != nullptr;
    state.store.ReplaceTree(ok ? std::move(tree) : std::make_unique<pugi::xml_document>());
    state.lastError = outcome;
    state.url = url;
    if (isSuccessful) *isSuccessful = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return ok ? S_OK : S_FALSE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CXmlNode::raw_load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful) *isSuccessful = VARIANT_FALSE;
  if (!state_) return E_UNEXPECTED;
  _variant_t source;
  HRESULT hr = VariantCopyInd(&source, &xmlSource);
  if (FAILED(hr)) return hr;
  std::string bytes;
  if (source.vt == VT_BSTR) {
    std::u16string path = source.bstrVal ? source.bstrVal : u"";
    if (FAILED(ReadWholeFile(path, bytes))) {
      state_->store.ReplaceTree(std::make_unique<pugi::xml_document>());
      state_->lastError = ParseOutcome{};
      state_->lastError.errorCode = kParseErrorNotFound;
      state_->lastError.reason = u"The system cannot locate the object specified.";
      state_->url = path;
      return S_FALSE;
    }
    return Load(bytes, path, isSuccessful);
  }
  if (source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH) return E_INVALIDARG;
  CXmlNode* other = From(source.punkVal);
  if (other && other->state_) {
    if (other != this) Adopt(CopyTree(other->Node()));
    if (isSuccessful) *isSuccessful = VARIANT_TRUE;
    return S_OK;
  }
  ISequentialStream* stream = StreamOf(source.punkVal);
  if (!stream) return E_INVALIDARG;
  hr = ReadWholeStream(stream, bytes);
  stream->Release();
  if (FAILED(hr)) {
    state_->store.ReplaceTree(std::make_unique<pugi::xml_document>());
    state_->lastError = ParseOutcome{};
    state_->lastError.errorCode = hr;
    state_->lastError.reason = u"The stream could not be read.";
    state_->url.clear();
    return S_FALSE;
  }
  return Load(bytes, u"", isSuccessful);
}

HRESULT CXmlNode::raw_loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful) *isSuccessful = VARIANT_FALSE;
  if (!state_) return E_UNEXPECTED;
  return Load(Utf8(bstrXML), u"", isSuccessful);
}

HRESULT CXmlNode::raw_save(VARIANT destination) {
  if (!state_) return E_UNEXPECTED;
  _variant_t target;
  HRESULT hr = VariantCopyInd(&target, &destination);
  if (FAILED(hr)) return hr;
  try {
    if (target.vt == VT_BSTR) {
      if (!target.bstrVal || !*target.bstrVal) return E_INVALIDARG;
      return WriteFileReplacing(target.bstrVal, DocumentFileText(Node()));
    }
    if (target.vt != VT_UNKNOWN && target.vt != VT_DISPATCH) return E_INVALIDARG;
    CXmlNode* other = From(target.punkVal);
    if (other && other->state_) return other == this ? S_OK : other->Adopt(CopyTree(Node()));
    ISequentialStream* stream = StreamOf(target.punkVal);
    if (!stream) return E_INVALIDARG;
    hr = WriteWholeStream(stream, DocumentFileText(Node()));
    stream->Release();
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CXmlNode::get_readyState(LONG* value) {
  if (!value) return E_POINTER;
  *value = 4;  // loading is synchronous: always complete
  return S_OK;
}

HRESULT CXmlNode::get_parseError(IXMLDOMParseError** errorObj) {
  if (!errorObj) return E_POINTER;
  *errorObj = nullptr;
  return CXmlParseError::Create(State().lastError, State().url, errorObj);
}

HRESULT CXmlNode::get_url(BSTR* urlString) {
  if (!urlString) return E_POINTER;
  *urlString = nullptr;
  if (State().url.empty()) return S_FALSE;
  *urlString = SysAllocString(State().url.c_str());
  return S_OK;
}

HRESULT CXmlNode::raw_abort() { return S_OK; }

// ---- settings ----

namespace {

HRESULT GetFlag(VARIANT_BOOL value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT SetFlag(VARIANT_BOOL value, VARIANT_BOOL& field) {
  field = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

HRESULT CXmlNode::get_async(VARIANT_BOOL* isAsync) { return GetFlag(State().async, isAsync); }
HRESULT CXmlNode::put_async(VARIANT_BOOL isAsync) { return SetFlag(isAsync, State().async); }
HRESULT CXmlNode::get_validateOnParse(VARIANT_BOOL* isValidating) {
  return GetFlag(State().validateOnParse, isValidating);
}
HRESULT CXmlNode::put_validateOnParse(VARIANT_BOOL isValidating) {
  return SetFlag(isValidating, State().validateOnParse);
}
HRESULT CXmlNode::get_resolveExternals(VARIANT_BOOL* isResolving) {
  return GetFlag(State().resolveExternals, isResolving);
}
HRESULT CXmlNode::put_resolveExternals(VARIANT_BOOL isResolving) {
  return SetFlag(isResolving, State().resolveExternals);
}
HRESULT CXmlNode::get_preserveWhiteSpace(VARIANT_BOOL* isPreserving) {
  return GetFlag(State().preserveWhiteSpace, isPreserving);
}
HRESULT CXmlNode::put_preserveWhiteSpace(VARIANT_BOOL isPreserving) {
  return SetFlag(isPreserving, State().preserveWhiteSpace);
}

HRESULT CXmlNode::get_namespaces(IXMLDOMSchemaCollection** namespaceCollection) {
  if (namespaceCollection) *namespaceCollection = nullptr;
  return E_NOTIMPL;
}

HRESULT CXmlNode::get_schemas(VARIANT* otherCollection) {
  if (otherCollection) VariantInit(otherCollection);
  return E_NOTIMPL;
}

HRESULT CXmlNode::putref_schemas(VARIANT) { return E_NOTIMPL; }

HRESULT CXmlNode::raw_validate(IXMLDOMParseError** errorObj) {
  if (errorObj) *errorObj = nullptr;
  return E_NOTIMPL;
}

HRESULT CXmlNode::raw_setProperty(BSTR name, VARIANT value) {
  std::u16string key = name ? name : u"";
  if (key.empty()) return E_INVALIDARG;
  DocumentState& state = State();
  if (PropertyNameIs(key, u"SelectionLanguage")) {
    std::string language;
    if (FAILED(TextOfVariant(value, language)) || (language != "XPath" && language != "XSLPattern"))
      return ReportError(E_FAIL, u"The selection language must be XPath or XSLPattern.");
    state.selectionLanguage = win::ToUtf16(language);
    return S_OK;
  }
  _variant_t copy;
  HRESULT hr = VariantCopyInd(&copy, &value);
  if (FAILED(hr)) return hr;
  for (auto& [existing, stored] : state.properties) {
    if (PropertyNameIs(existing, key.c_str())) {
      stored = copy;
      return S_OK;
    }
  }
  state.properties.emplace_back(key, copy);
  return S_OK;
}

HRESULT CXmlNode::raw_getProperty(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  std::u16string key = name ? name : u"";
  DocumentState& state = State();
  if (PropertyNameIs(key, u"SelectionLanguage"))
    return GiveVariantText(win::ToUtf8(state.selectionLanguage), value);
  for (auto& [existing, stored] : state.properties)
    if (PropertyNameIs(existing, key.c_str())) return VariantCopy(value, &stored);
  if (PropertyNameIs(key, u"SelectionNamespaces")) return GiveVariantText("", value);
  return ReportError(E_INVALIDARG, u"Unknown property: " + key);
}

}  // namespace kor::xmldom
