#pragma once
// XML text in and out of the node trees: parsing with the document checks pugixml leaves out,
// serialising, names and namespaces.

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace kor::xmldom {

// errorCode values of a failed load.
constexpr LONG kParseErrorSyntax = static_cast<LONG>(0x80004005u);         // not well-formed
constexpr LONG kParseErrorNoRoot = static_cast<LONG>(0xC00CE558u);         // no top-level element
constexpr LONG kParseErrorNotFound = static_cast<LONG>(0x800C0006u);       // file or stream missing

struct ParseOutcome {
  LONG errorCode = 0;
  std::u16string reason;
  std::u16string srcText;  // the line the error is on
  LONG line = 0;           // 1-based
  LONG linepos = 0;        // 1-based, in characters
  LONG filepos = 0;        // characters from the start
};

// Parses a document given as bytes: UTF-8 (with or without BOM) or UTF-16 (with BOM, or
// recognised from "<?" / "<"). Null with outcome filled when it is not well-formed. DTDs are kept
// as text and never read; no entity beyond the predefined and character ones is expanded.
std::unique_ptr<pugi::xml_document> ParseDocument(std::string_view bytes, bool preserveWhiteSpace,
                                                  ParseOutcome& outcome);

// The `xml` text of a node (an attribute when attr is set): no declaration's encoding, top-level
// nodes of a document each followed by CR LF.
std::string NodeXml(pugi::xml_node node, pugi::xml_attribute attr);
// A document as a file holds it: UTF-8 and always an XML declaration saying so.
std::string DocumentFileText(pugi::xml_node document);

// The concatenated text and CDATA below (or of) a node.
std::string NodeText(pugi::xml_node node);

// An XML Name (letters, '_' or ':' first, then also digits, '.', '-' ...).
bool IsXmlName(std::string_view utf8);

// The prefix ("" when none) and local name of a qualified name.
std::string_view PrefixOf(std::string_view qname);
std::string_view LocalNameOf(std::string_view qname);
// The namespace URI in scope for the element or attribute name at `element`, or "".
std::string NamespaceOf(pugi::xml_node element, std::string_view qname, bool isAttribute);

}  // namespace kor::xmldom
