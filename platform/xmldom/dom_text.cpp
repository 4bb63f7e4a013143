#include "platform/xmldom/dom_text.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/win/text.h"
#include "platform/xmldom/dom_store.h"

namespace kor::xmldom {

namespace {

// The document as UTF-8 without a byte-order mark.
std::string DocumentUtf8(std::string_view b) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return std::string(b.substr(3));
  bool little = false, big = false;
  size_t skip = 0;
  if (b.size() >= 2) {
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
      little = true;
      skip = 2;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
      big = true;
      skip = 2;
    } else if (byte(0) == '<' && byte(1) == 0) {
      little = true;
    } else if (byte(0) == 0 && byte(1) == '<') {
      big = true;
    }
  }
  if (!little && !big) return std::string(b);
  std::u16string units;
  units.reserve((b.size() - skip) / 2);
  for (size_t i = skip; i + 1 < b.size(); i += 2)
    units.push_back(static_cast<char16_t>(little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1)));
  return win::ToUtf8(units);
}

// Where the first byte lies that is not part of well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF), or npos.
size_t FirstInvalidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    char32_t cp, minimum;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1Fu, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0Fu, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07u, minimum = 0x10000;
    } else {
      return i;
    }
    if (s.size() - i <= extra) return i;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return i;
      cp = cp << 6 | (cc & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += extra + 1;
  }
  return std::string_view::npos;
}

size_t CodePoints(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool Fail(ParseOutcome& out, std::string_view text, ptrdiff_t offset, LONG code, std::u16string reason) {
  size_t at = offset < 0 ? text.size() : std::min(static_cast<size_t>(offset), text.size());
  size_t lineStart = 0;
  if (at > 0) {
    size_t newline = text.rfind('\n', at - 1);
    if (newline != std::string_view::npos) lineStart = newline + 1;
  }
  size_t lineEnd = text.find_first_of("\r\n", lineStart);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  out.errorCode = code;
  out.reason = std::move(reason);
  out.line = static_cast<LONG>(1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\n'));
  out.linepos = static_cast<LONG>(1 + CodePoints(text.substr(lineStart, at - lineStart)));
  out.filepos = static_cast<LONG>(CodePoints(text.substr(0, at)));
  out.srcText = win::ToUtf16(text.substr(lineStart, lineEnd - lineStart));
  return false;
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

bool HasDuplicateAttribute(pugi::xml_node element) {
  pugi::xml_attribute first = element.first_attribute();
  if (!first || !first.next_attribute()) return false;
  std::unordered_set<std::string_view> seen;
  for (pugi::xml_attribute a : element.attributes())
    if (!seen.insert(a.name()).second) return true;
  return false;
}

// What pugixml lets through: text or a second element at the top, a misplaced declaration,
// repeated attributes, no element at all.
bool CheckDocument(pugi::xml_document& doc, std::string_view text, ParseOutcome& out) {
  bool sawElement = false;
  bool first = true;
  for (pugi::xml_node n = doc.first_child(); n;) {
    pugi::xml_node next = n.next_sibling();
    switch (n.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
        if (n.type() == pugi::node_cdata || !IsBlank(n.value()))
          return Fail(out, text, n.offset_debug(), kParseErrorSyntax, u"Invalid at the top level of the document.");
        doc.remove_child(n);
        n = next;
        continue;
      case pugi::node_declaration:
        if (!first) return Fail(out, text, n.offset_debug(), kParseErrorSyntax, u"Invalid xml declaration.");
        break;
      case pugi::node_element:
        if (sawElement)
          return Fail(out, text, n.offset_debug(), kParseErrorSyntax, u"Only one top level element is allowed.");
        sawElement = true;
        break;
      default:
        break;
    }
    first = false;
    n = next;
  }
  if (!sawElement) return Fail(out, text, -1, kParseErrorNoRoot, u"XML document must have a top level element.");
  bool duplicate = false;
  ptrdiff_t where = 0;
  ForEachInSubtree(doc.document_element(), [&](pugi::xml_node n) {
    if (!duplicate && n.type() == pugi::node_element && HasDuplicateAttribute(n)) {
      duplicate = true;
      where = n.offset_debug();
    }
  });
  if (duplicate) return Fail(out, text, where, kParseErrorSyntax, u"Duplicate attribute.");
  return true;
}

// The parsed declaration becomes the processing instruction "xml" that the DOM shows.
void DeclarationToInstruction(pugi::xml_document& doc) {
  pugi::xml_node decl = doc.first_child();
  if (decl.type() != pugi::node_declaration) return;
  std::string data;
  for (pugi::xml_attribute a : decl.attributes()) {
    if (!data.empty()) data += ' ';
    data += a.name();
    data += "=\"";
    data += a.value();
    data += '"';
  }
  pugi::xml_node pi = doc.insert_child_before(pugi::node_pi, decl);
  pi.set_name("xml");
  pi.set_value(data.c_str());
  doc.remove_child(decl);
}

// The pseudo-attributes of an XML declaration's data, in order.
std::vector<std::pair<std::string, std::string>> PseudoAttributes(std::string_view data) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < data.size() && std::strchr(" \t\r\n", data[i])) ++i;
  };
  while (true) {
    skipBlanks();
    size_t nameStart = i;
    while (i < data.size() && data[i] != '=' && !std::strchr(" \t\r\n", data[i])) ++i;
    std::string name(data.substr(nameStart, i - nameStart));
    skipBlanks();
    if (name.empty() || i >= data.size() || data[i] != '=') break;
    ++i;
    skipBlanks();
    if (i >= data.size() || (data[i] != '"' && data[i] != '\'')) break;
    char quote = data[i++];
    size_t end = data.find(quote, i);
    if (end == std::string_view::npos) break;
    out.emplace_back(std::move(name), std::string(data.substr(i, end - i)));
    i = end + 1;
  }
  return out;
}

// `<?xml ...?>` with the version and standalone of data, and the encoding when one is given.
std::string Declaration(std::string_view data, const char* encoding) {
  std::string version = "1.0";
  std::string standalone;
  for (auto& [name, value] : PseudoAttributes(data)) {
    if (name == "version") version = value;
    if (name == "standalone") standalone = value;
  }
  std::string out = "<?xml version=\"" + version + '"';
  if (encoding) out += std::string(" encoding=\"") + encoding + '"';
  if (!standalone.empty()) out += " standalone=\"" + standalone + '"';
  return out + "?>";
}

bool IsDeclaration(pugi::xml_node n) {
  return n.type() == pugi::node_pi && std::strcmp(n.name(), "xml") == 0;
}

void AppendEscaped(std::string& out, std::string_view s, bool attribute) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      case '"':
        if (attribute) out += "&quot;"; else out += c;
        break;
      case '\n':
        if (attribute) out += "&#10;"; else out += c;
        break;
      case '\t':
        if (attribute) out += "&#9;"; else out += c;
        break;
      default: out += c;
    }
  }
}

void AppendAttribute(std::string& out, pugi::xml_attribute a) {
  out += a.name();
  out += "=\"";
  AppendEscaped(out, a.value(), true);
  out += '"';
}

void AppendCData(std::string& out, std::string_view s) {
  out += "<![CDATA[";
  size_t at = 0;
  for (size_t end; (end = s.find("]]>", at)) != std::string_view::npos; at = end + 2) {
    out.append(s.substr(at, end + 2 - at));
    out += "]]><![CDATA[";
  }
  out.append(s.substr(at));
  out += "]]>";
}

// A node that is not an element, or an element's start tag ("/>" closed when it has no children).
void AppendOpen(std::string& out, pugi::xml_node n) {
  switch (n.type()) {
    case pugi::node_element:
      out += '<';
      out += n.name();
      for (pugi::xml_attribute a : n.attributes()) {
        out += ' ';
        AppendAttribute(out, a);
      }
      out += n.first_child() ? ">" : "/>";
      break;
    case pugi::node_pcdata: AppendEscaped(out, n.value(), false); break;
    case pugi::node_cdata: AppendCData(out, n.value()); break;
    case pugi::node_comment:
      out += "<!--";
      out += n.value();
      out += "-->";
      break;
    case pugi::node_pi:
      if (IsDeclaration(n)) {
        out += Declaration(n.value(), nullptr);
      } else {
        out += "<?";
        out += n.name();
        if (*n.value()) {
          out += ' ';
          out += n.value();
        }
        out += "?>";
      }
      break;
    case pugi::node_doctype:
      out += "<!DOCTYPE ";
      out += n.value();
      out += '>';
      break;
    default: break;
  }
}

void AppendSubtree(std::string& out, pugi::xml_node top) {
  pugi::xml_node cur = top;
  while (cur) {
    AppendOpen(out, cur);
    if (pugi::xml_node child = cur.first_child(); child && cur.type() == pugi::node_element) {
      cur = child;
      continue;
    }
    while (cur != top && !cur.next_sibling()) {
      cur = cur.parent();
      out += "</";
      out += cur.name();
      out += '>';
    }
    if (cur == top) break;
    cur = cur.next_sibling();
  }
}

// Decodes one code point of UTF-8 at s[i], advancing i; 0xFFFFFFFF when malformed.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  uint32_t c = b(i);
  int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFFFFFFu;
  }
  if (extra > 0) c &= 0x3Fu >> extra;
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFFFFFFu;
    }
    c = c << 6 | (b(i + static_cast<size_t>(k)) & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return c;
}

bool IsNameStart(uint32_t c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

std::unique_ptr<pugi::xml_document> ParseDocument(std::string_view bytes, bool preserveWhiteSpace,
                                                  ParseOutcome& outcome) {
  outcome = ParseOutcome{};
  std::string text = DocumentUtf8(bytes);
  // Text that is not UTF-8 is not well-formed. Let through, it would change on its way to UTF-16
  // (two names could become one) and the document would save what it cannot load.
  if (size_t bad = FirstInvalidUtf8(text); bad != std::string::npos) {
    Fail(outcome, text, static_cast<ptrdiff_t>(bad), kParseErrorSyntax, u"An invalid character was found in text content.");
    return nullptr;
  }
  auto doc = std::make_unique<pugi::xml_document>();
  unsigned flags = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                   pugi::parse_doctype | pugi::parse_fragment;
  if (preserveWhiteSpace) flags |= pugi::parse_ws_pcdata;
  pugi::xml_parse_result result = doc->load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
  if (!result) {
    Fail(outcome, text, result.offset, kParseErrorSyntax, win::ToUtf16(result.description()));
    return nullptr;
  }
  if (!CheckDocument(*doc, text, outcome)) return nullptr;
  DeclarationToInstruction(*doc);
  return doc;
}

std::string NodeXml(pugi::xml_node node, pugi::xml_attribute attr) {
  std::string out;
  if (attr) {
    AppendAttribute(out, attr);
  } else if (node.type() == pugi::node_document) {
    for (pugi::xml_node child : node.children()) {
      AppendSubtree(out, child);
      out += "\r\n";
    }
  } else {
    AppendSubtree(out, node);
  }
  return out;
}

std::string DocumentFileText(pugi::xml_node document) {
  pugi::xml_node first = document.first_child();
  std::string out = Declaration(IsDeclaration(first) ? first.value() : "", "UTF-8");
  out += "\r\n";
  for (pugi::xml_node child : document.children()) {
    if (child == first && IsDeclaration(child)) continue;
    AppendSubtree(out, child);
    out += "\r\n";
  }
  return out;
}

std::string NodeText(pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_element:
    case pugi::node_document: {
      std::string out;
      ForEachInSubtree(node, [&](pugi::xml_node n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
      });
      return out;
    }
    default: return node.value();
  }
}

bool IsXmlName(std::string_view utf8) {
  if (utf8.empty()) return false;
  size_t i = 0;
  if (!IsNameStart(NextCodePoint(utf8, i))) return false;
  while (i < utf8.size())
    if (!IsNameChar(NextCodePoint(utf8, i))) return false;
  return true;
}

std::string_view PrefixOf(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalNameOf(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string NamespaceOf(pugi::xml_node element, std::string_view qname, bool isAttribute) {
  std::string_view prefix = PrefixOf(qname);
  if (qname == "xmlns" || prefix == "xmlns") return "http://www.w3.org/2000/xmlns/";
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  if (prefix.empty() && isAttribute) return "";
  std::string declaration = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
    if (pugi::xml_attribute a = n.attribute(declaration.c_str())) return a.value();
  return "";
}

}  // namespace kor::xmldom
