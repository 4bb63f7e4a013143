// Last-used parameters: the container, its XML form, files and the data block.

#include "vault/client/blocks/last_params.h"

#include <new>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/log_file.h"
#include "foundation/streams/data_istream.h"
#include "platform/com/class_table.h"
#include "platform/com/com_error.h"
#include "platform/win/dialogs.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "platform/win/windows.h"
#include "platform/xmldom/xmldom.h"
#include "vault/client/blocks/document.h"

namespace {

using TParamsMap = CKorLastParam::TParamsMap;

const CDataBlock_Register s_lastParamRegistrar(u"LastParamDataBlock", &CLastParamDataBlock::BuildOne);

// Locale of the decimal point in "Val" texts (English, United States).
constexpr LCID kValueLocale = 1033;

void LogError(const std::u16string& text, const char* file, int line) {
  CKorLogFile().Update(CKorLogFile::eError, text.c_str(), 3, file, line);
}

// A writer's problem: logged, and shown when the switch "Diagnostic" is on.
void ReportStoreProblem(const std::u16string& text, const char16_t* caption, int line) {
  CKorLogFile().Update(CKorLogFile::eError, text.c_str(), 3, __FILE__, line);
  if (CKorCommandLineParser::GetInstance().GetParamExists(u"Diagnostic"))
    MessageBoxW(win::GetThreadMainWindow(), text.c_str(), caption, MB_OK);
}

std::u16string Text(const _bstr_t& text) {
  const char16_t* p = text;
  return p ? std::u16string(p, text.length()) : std::u16string();
}

std::u16string ComErrorText(const _com_error& error) {
  std::u16string text = Text(error.Description());
  if (text.empty()) text = error.ErrorMessage();
  return text;
}

// --- Element names ---

bool IsNameStart(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

int HexValue(char16_t c) {
  if (c <= u'9') return c - u'0';
  if (c <= u'F') return c - u'A' + 10;
  return c - u'a' + 10;
}

// "_xHHHH_" at position i of s.
bool IsEscapeAt(const std::u16string& s, size_t i) {
  return i + 7 <= s.size() && s[i] == u'_' && s[i + 1] == u'x' && IsHex(s[i + 2]) && IsHex(s[i + 3]) &&
         IsHex(s[i + 4]) && IsHex(s[i + 5]) && s[i + 6] == u'_';
}

void AppendEscape(std::u16string& out, char16_t unit) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  out += u"_x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
  out += u'_';
}

// --- Values ---

const char16_t* TypeName(int32_t type) {
  switch (type) {
    case CAnyAttribute::eString: return u"string";
    case CAnyAttribute::eShort:
    case CAnyAttribute::eInt: return u"int";
    case CAnyAttribute::eDouble: return u"float";
    case CAnyAttribute::eFloat: return u"units_undep_float";
    default: return u"";  // the name of an empty variant
  }
}

// The number in text as VarR8FromStr / VarR4FromStr read it with the locale; 0 when it is none.
template <class T>
T NumberFromText(const std::u16string& text, VARTYPE type) {
  _variant_t source(text.c_str());
  VARIANT result;
  VariantInit(&result);
  if (FAILED(VariantChangeTypeEx(&result, &source, kValueLocale, 0, type))) return T(0);
  return type == VT_R8 ? static_cast<T>(result.dblVal) : static_cast<T>(result.fltVal);
}

CAnyAttribute ValueFromText(const std::u16string& type, const std::u16string& text) {
  if (type == u"string") return CAnyAttribute(text);
  if (type == u"int") return CAnyAttribute(static_cast<int32_t>(_wtol(text.c_str())));
  if (type == u"float") return CAnyAttribute(NumberFromText<double>(text, VT_R8));
  if (type == u"units_undep_float") return CAnyAttribute(NumberFromText<float>(text, VT_R4));
  return CAnyAttribute();
}

// --- The XML document ---

constexpr CLSID kDomDocumentClass = ::kor::detail::GuidLiteral("F6D90F11-9C73-11D3-B32E-00C04F990BB4");

// A new DOM document; failures to create it are thrown. A document without IXMLDOMDocument
// gives a null pointer, which throws at its first use.
IXMLDOMDocumentPtr NewDocument() {
  IUnknownPtr unknown;
  HRESULT hr = CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(&unknown));
  if (FAILED(hr)) _com_issue_error(hr);
  hr = OleRun(unknown);
  if (FAILED(hr)) _com_issue_error(hr);
  return IXMLDOMDocumentPtr(unknown);
}

// application and group of a key: before and after its first "::".
void SplitKey(const std::u16string& key, std::u16string& application, std::u16string& group) {
  const size_t at = key.find(u"::");
  application = key.substr(0, at);
  group = at == std::u16string::npos ? std::u16string() : key.substr(at + 2);
}

void WriteParams(const TParamsMap& params, IXMLDOMDocument* doc) {
  IXMLDOMElementPtr root = doc->createElement(u"LastParams");
  IXMLDOMElementPtr appElement, groupElement;
  std::u16string lastApplication, lastGroup;
  bool first = true;
  for (const auto& [key, values] : params) {
    std::u16string application, group;
    SplitKey(key, application, group);
    try {
      if (first || application != lastApplication) {
        first = true;  // stays so until the application element is complete
        appElement = doc->createElement(EncodeLastParamName(application).c_str());
        root->appendChild(appElement);
        groupElement = doc->createElement(EncodeLastParamName(group).c_str());
        appElement->appendChild(groupElement);
      } else if (group != lastGroup) {
        groupElement = doc->createElement(EncodeLastParamName(group).c_str());
        appElement->appendChild(groupElement);
      }
      first = false;
      lastApplication = application;
      lastGroup = group;
    } catch (const _com_error&) {
      ReportStoreProblem(win::Format(u"!!! Problem in storing LAST PARAM App: %s, Group: %s", application.c_str(),
                                     group.c_str()),
                         u"LAST PARAMS 2", __LINE__);
      continue;
    }
    for (const auto& [name, value] : values) {
      const char16_t* type = TypeName(value.Type());
      std::u16string text;
      value.Extract(text);
      try {
        IXMLDOMElementPtr element = doc->createElement(EncodeLastParamName(name).c_str());
        element->setAttribute(u"Type", type);
        element->setAttribute(u"Val", text.c_str());
        groupElement->appendChild(element);
      } catch (const _com_error&) {
        ReportStoreProblem(win::Format(u"!!! Problem in storing LAST PARAM key: %s, Type: %s, Value: %s",
                                       name.c_str(), type, text.c_str()),
                           u"LAST PARAMS", __LINE__);
      }
    }
  }
  doc->appendChild(root);
}

std::u16string AttributeText(IXMLDOMNamedNodeMap* attributes, const char16_t* name) {
  IXMLDOMNodePtr node = attributes->getNamedItem(name);
  if (!node) _com_issue_error(E_FAIL);
  return Text(_bstr_t(node->GetnodeValue()));
}

// The document's lists into target, each replacing the list of its key. Throws _com_error for a
// document not of the container's form.
void ReadParams(IXMLDOMDocument* doc, TParamsMap& target) {
  IXMLDOMElementPtr root = doc->GetdocumentElement();
  if (!root) return;
  IXMLDOMNodeListPtr applications = root->GetchildNodes();
  for (LONG a = 0, na = applications->Getlength(); a < na; ++a) {
    IXMLDOMNodePtr appNode = applications->Getitem(a);
    const std::u16string application = DecodeLastParamName(Text(appNode->GetnodeName()));
    IXMLDOMNodeListPtr groups = appNode->GetchildNodes();
    for (LONG g = 0, ng = groups->Getlength(); g < ng; ++g) {
      IXMLDOMNodePtr groupNode = groups->Getitem(g);
      const std::u16string key =
          CKorLastParam::MakeKey(application, DecodeLastParamName(Text(groupNode->GetnodeName())));
      TLastParamList list;
      IXMLDOMNodeListPtr values = groupNode->GetchildNodes();
      for (LONG v = 0, nv = values->Getlength(); v < nv; ++v) {
        IXMLDOMElementPtr element = values->Getitem(v);
        if (!element) _com_issue_error(E_NOINTERFACE);
        IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
        const std::u16string type = AttributeText(attributes, u"Type");
        const std::u16string text = AttributeText(attributes, u"Val");
        list.emplace_back(DecodeLastParamName(Text(element->GetnodeName())), ValueFromText(type, text));
      }
      target[key] = std::move(list);
    }
  }
}

// Reads the document into target; a document not of the container's form is reported (what) and
// leaves target as it was.
bool ReadParamsReported(IXMLDOMDocument* doc, TParamsMap& target, const std::u16string& what) {
  TParamsMap read;
  try {
    ReadParams(doc, read);
  } catch (const _com_error& error) {
    LogError(u"ERROR: last-used parameters of " + what + u" are damaged and ignored: " + ComErrorText(error),
             __FILE__, __LINE__);
    return false;
  }
  for (auto& [key, list] : read) target[key] = std::move(list);
  return true;
}

// Loads the file into doc; a file that exists and does not load is reported.
bool LoadFile(IXMLDOMDocument* doc, const std::u16string& fileName) {
  if (doc->load(fileName.c_str()) == VARIANT_TRUE) return true;
  if (GetFileAttributesW(fileName.c_str()) != INVALID_FILE_ATTRIBUTES) {
    std::u16string reason;
    if (IXMLDOMParseErrorPtr error = doc->GetparseError()) reason = Text(error->Getreason());
    LogError(u"ERROR: last-used parameter file " + fileName + u" is damaged and ignored: " + reason, __FILE__,
             __LINE__);
  }
  return false;
}

void Merge(const TParamsMap& source, TParamsMap& target, bool overwrite) {
  for (const auto& [key, list] : source) {
    auto it = target.find(key);
    if (it == target.end())
      target.emplace(key, list);
    else if (overwrite)
      it->second = list;
  }
}

// The process runs with last-used values switched off.
bool LastParamsOff() {
  const LPWSTR commandLine = GetCommandLineW();
  return commandLine && win::ToUpper(commandLine).find(u"-NO_LP") != std::u16string::npos;
}

}  // namespace

// --- Element names ---

std::u16string EncodeLastParamName(const std::u16string& name) {
  if (name.empty()) return u"_x_";
  const size_t n = name.size();
  // Which code units are written as escapes for standing where they stand.
  std::vector<bool> escaped(n, false);
  for (size_t i = 0; i < n;) {
    uint32_t c = name[i];
    size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      units = 2;
    }
    const bool valid = i == 0 ? IsNameStart(c) : IsNameChar(c);
    for (size_t k = 0; k < units; ++k) escaped[i + k] = !valid;
    i += units;
  }
  std::u16string out;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = name[i];
    bool escape = escaped[i];
    if (!escape && c == u'_') {
      // A '_' that reads back as the start of "_xHHHH_" or as the whole of "_x_".
      escape = (i == 0 && name == u"_x_") || (i + 6 < n && name[i + 1] == u'x' && IsHex(name[i + 2]) && IsHex(name[i + 3]) &&
                                  IsHex(name[i + 4]) && IsHex(name[i + 5]) && (name[i + 6] == u'_' || escaped[i + 6]));
    }
    if (escape)
      AppendEscape(out, c);
    else
      out += c;
  }
  return out;
}

std::u16string DecodeLastParamName(const std::u16string& element) {
  if (element == u"_x_") return std::u16string();
  std::u16string out;
  for (size_t i = 0; i < element.size();) {
    if (IsEscapeAt(element, i)) {
      out += static_cast<char16_t>((HexValue(element[i + 2]) << 12) | (HexValue(element[i + 3]) << 8) |
                                   (HexValue(element[i + 4]) << 4) | HexValue(element[i + 5]));
      i += 7;
    } else {
      out += element[i++];
    }
  }
  return out;
}

// --- CKorLastParam ---

CKorLastParam& CKorLastParam::operator=(const CKorLastParam& other) {
  if (this != &other) mParams = other.mParams;
  return *this;
}

CKorLastParam::~CKorLastParam() = default;

std::u16string CKorLastParam::MakeKey(const std::u16string& application, const std::u16string& group) {
  std::u16string key = (application.empty() ? u"NoName" : application) + u"::" + (group.empty() ? u"NoName" : group);
  for (char16_t& c : key)
    if (!iswalpha(c) && !iswdigit(c) && c != u':') c = u'_';
  return key;
}

bool CKorLastParam::ParametersUpdate(const std::u16string& application, const std::u16string& group,
                                     const TLastParamList& values) {
  const std::u16string key = MakeKey(application, group);
  auto it = mParams.find(key);
  if (it == mParams.end()) {
    mParams.emplace(key, values);
    return true;
  }
  TLastParamList& stored = it->second;
  for (const TLastParamPair& value : values)
    std::erase_if(stored, [&](const TLastParamPair& held) { return held.first == value.first; });
  stored.insert(stored.end(), values.begin(), values.end());
  return true;
}

bool CKorLastParam::ParametersRetrieve(const std::u16string& application, const std::u16string& group,
                                       TLastParamList& values) const {
  if (LastParamsOff()) return false;
  const auto it = mParams.find(MakeKey(application, group));
  if (it == mParams.end()) return false;
  if (values.empty()) {
    values = it->second;
    return true;
  }
  TLastParamList collected;
  for (const TLastParamPair& wanted : values) {
    for (const TLastParamPair& held : it->second) {
      if (held.first == wanted.first) {
        collected.push_back(held);
        break;
      }
    }
  }
  if (!collected.empty()) values = std::move(collected);
  return true;
}

bool CKorLastParam::ParametersClean(const std::u16string& application, const std::u16string& group) {
  if (application.empty() && group.empty())
    mParams.clear();
  else
    mParams.erase(MakeKey(application, group));
  return true;
}

void CKorLastParam::RemoveGarbage() {
  const std::set<std::u16string>& known = CLastParamGroups_Register::GetRegMap();
  std::erase_if(mParams, [&](const auto& entry) { return known.count(entry.first) == 0; });
}

bool CKorLastParam::Serialize(CDataStream* stream, bool load) {
  IXMLDOMDocumentPtr doc = NewDocument();
  auto* comStream = dynamic_cast<CDataIStream*>(stream);
  if (!comStream) return false;
  IStreamPtr istream = comStream->GetIStream();
  if (!istream) return false;
  const _variant_t source(static_cast<IUnknown*>(istream.GetInterfacePtr()));
  if (load) {
    if (doc->load(source) != VARIANT_TRUE) {
      std::u16string reason;
      if (IXMLDOMParseErrorPtr error = doc->GetparseError()) reason = Text(error->Getreason());
      LogError(u"ERROR: last-used parameters of the document are damaged and ignored: " + reason, __FILE__,
               __LINE__);
      return false;
    }
    return ReadParamsReported(doc, mParams, u"the document");
  }
  WriteParams(mParams, doc);
  doc->save(source);
  return true;
}

bool CKorLastParam::Save2File(const std::u16string& fileName, bool overwrite) const {
  TParamsMap merged;
  IXMLDOMDocumentPtr doc = NewDocument();
  // A file whose groups cannot all be read is left as it is: rewriting it would drop its readable
  // groups with the damaged one. The reader's COM error reaches the caller.
  if (LoadFile(doc, fileName)) {
    try {
      ReadParams(doc, merged);
    } catch (const _com_error& error) {
      LogError(u"ERROR: last-used parameters of " + fileName + u" are damaged; the file is not rewritten: " +
                   ComErrorText(error),
               __FILE__, __LINE__);
      throw;
    }
  }
  if (IXMLDOMElementPtr root = doc->GetdocumentElement()) doc->removeChild(root);
  Merge(mParams, merged, overwrite);
  WriteParams(merged, doc);
  doc->save(fileName.c_str());
  return true;
}

bool CKorLastParam::LoadFromFile(const std::u16string& fileName, bool overwrite) {
  TParamsMap read;
  IXMLDOMDocumentPtr doc = NewDocument();
  if (!LoadFile(doc, fileName)) return false;
  if (!ReadParamsReported(doc, read, fileName)) return false;
  Merge(read, mParams, overwrite);
  return true;
}

// --- CLastParamGroups_Register ---

CLastParamGroups_Register::CLastParamGroups_Register(const std::u16string& key) { Register(key); }

std::set<std::u16string>& CLastParamGroups_Register::GetRegMap() {
  static auto* keys = new std::set<std::u16string>;
  return *keys;
}

void CLastParamGroups_Register::Register(const std::u16string& key) { GetRegMap().insert(key); }

// --- CLastParamDataBlock ---

CLastParamDataBlock::CLastParamDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"LastParamDataBlock") {}

CKorDocDataBlock* CLastParamDataBlock::BuildOne(const std::u16string& subId, const std::u16string& ownId) {
  auto* block = new (std::nothrow) CLastParamDataBlock(subId, ownId);
  if (block) block->InitDumpName();
  return block;
}

bool CLastParamDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_LastParamDataBlock(accessor, operation);
}

void CLastParamDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_LastParamDataBlock(accessor, operation);
}

bool CLastParamDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_LastParamDataBlock(accessor);
}

bool CLastParamDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_LastParamDataBlock(accessor);
}
