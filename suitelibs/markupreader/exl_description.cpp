#include "suitelibs/markupreader/exl_description.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "platform/win/text.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = i + 1 < size ? data[i + 1] : 0;
    const uint32_t b2 = i + 2 < size ? data[i + 2] : 0;
    const uint32_t n = (b0 << 16) | (b1 << 8) | b2;
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < size ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < size ? kBase64[n & 63] : '=';
  }
  return out;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool Base64Decode(const char* text, std::vector<uint8_t>& out) {
  out.clear();
  std::string clean;
  for (const char* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') clean += *p;
  if (clean.size() % 4 != 0) return false;
  for (size_t i = 0; i < clean.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = clean[i + k];
      if (c == '=') {
        // Padding only at the end of the last quad, in its last one or two places.
        if (i + 4 != clean.size() || k < 2) return false;
        v[k] = 0;
        ++pad;
      } else {
        if (pad) return false;
        v[k] = Base64Value(c);
        if (v[k] < 0) return false;
      }
    }
    const uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n));
  }
  return true;
}

// Text that an XML attribute carries unchanged: valid UTF-16 of characters XML allows, without
// the control characters that attribute values fold.
bool IsPlain(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

void PutText(pugi::xml_node node, const char* name, const std::u16string& text) {
  if (IsPlain(text)) {
    node.append_attribute(name).set_value(win::ToUtf8(text).c_str());
    return;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  node.append_attribute((std::string(name) + "64").c_str()).set_value(Base64Encode(bytes.data(), bytes.size()).c_str());
}

// False when neither form is there, or the encoded form is damaged.
bool GetText(pugi::xml_node node, const char* name, std::u16string& text) {
  if (pugi::xml_attribute plain = node.attribute(name)) {
    text = win::ToUtf16(plain.value());
    return true;
  }
  pugi::xml_attribute encoded = node.attribute((std::string(name) + "64").c_str());
  if (!encoded) return false;
  std::vector<uint8_t> bytes;
  if (!Base64Decode(encoded.value(), bytes) || bytes.size() % 2 != 0) return false;
  text.clear();
  for (size_t i = 0; i < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return true;
}

bool HasText(pugi::xml_node node, const char* name) {
  return node.attribute(name) || node.attribute((std::string(name) + "64").c_str());
}

bool ParseInt(const char* text, int32_t& value) {
  const char* end = text + std::char_traits<char>::length(text);
  auto res = std::from_chars(text, end, value);
  return res.ec == std::errc() && res.ptr == end && res.ptr != text;
}

bool GetInt(pugi::xml_node node, const char* name, int32_t& value, bool required) {
  pugi::xml_attribute attr = node.attribute(name);
  if (!attr) return !required;
  return ParseInt(attr.value(), value);
}

void PutAttrs(pugi::xml_node parent, const char* element, const CExlAttrList& attrs) {
  if (attrs.Items().empty()) return;
  pugi::xml_node list = parent.append_child(element);
  for (const TExlAttr& attr : attrs.Items()) {
    pugi::xml_node node = list.append_child("Attr");
    PutText(node, "name", attr.m_name);
    node.append_attribute("type").set_value(attr.m_value.Type());
    node.append_attribute("data").set_value(Base64Encode(attr.m_value.Data(), attr.m_value.ByteSize()).c_str());
    PutText(node, "section", attr.m_section);
    node.append_attribute("access").set_value(attr.m_access);
  }
}

bool GetAttrs(pugi::xml_node list, CExlAttrList& attrs) {
  for (pugi::xml_node node : list.children("Attr")) {
    TExlAttr attr;
    int32_t type = 0;
    std::vector<uint8_t> data;
    if (!GetText(node, "name", attr.m_name) || !GetInt(node, "type", type, true) ||
        !Base64Decode(node.attribute("data").value(), data) || !GetInt(node, "access", attr.m_access, false))
      return false;
    if (!attr.m_value.SetRawData(data.data(), type, static_cast<uint32_t>(data.size()))) return false;
    if (HasText(node, "section") && !GetText(node, "section", attr.m_section)) return false;
    attrs.AddLoaded(attr);
  }
  return true;
}

std::string JoinValues(const std::vector<int32_t>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

bool SplitValues(const char* text, std::vector<int32_t>& values) {
  values.clear();
  std::string all(text);
  if (all.empty()) return true;
  std::stringstream in(all);
  std::string item;
  while (std::getline(in, item, ',')) {
    int32_t value = 0;
    if (!ParseInt(item.c_str(), value)) return false;
    values.push_back(value);
  }
  return true;
}

bool ParseBlock(pugi::xml_node node, TExlBlock& block) {
  if (!GetText(node, "id", block.m_id.m_ownId) || !GetInt(node, "kind", block.m_id.m_storageKind, true)) return false;
  if (block.m_id.m_storageKind < 0 || block.m_id.m_storageKind > 2) return false;
  if (HasText(node, "type") && !GetText(node, "type", block.m_id.m_blkType)) return false;
  if (HasText(node, "body")) {
    if (!GetText(node, "body", block.m_body)) return false;
    block.m_hasBody = true;
  }
  if (pugi::xml_node header = node.child("Header")) return GetAttrs(header, block.m_header);
  return true;
}

bool ParseServer(pugi::xml_node node, TExlServer& server) {
  if (!GetText(node, "name", server.m_name)) return false;
  const std::string listed = node.attribute("listed").value();
  if (listed != "true" && listed != "false" && !listed.empty()) return false;
  server.m_listed = listed == "true";
  if (pugi::xml_node entry = node.child("Entry")) {
    server.m_hasEntry = true;
    if (HasText(entry, "path") && !GetText(entry, "path", server.m_fileRef.m_path)) return false;
    if (HasText(entry, "extra") && !GetText(entry, "extra", server.m_fileRef.m_extra)) return false;
    if (!SplitValues(entry.attribute("values").value(), server.m_fileRef.m_values)) return false;
    if (!GetInt(entry, "flags", server.m_flags, false)) return false;
  }
  if (pugi::xml_node attrs = node.child("Attributes")) return GetAttrs(attrs, server.m_attrs);
  return true;
}

bool ParseTrnTable(pugi::xml_node node, TExlTrnTable& table) {
  if (!GetText(node, "id", table.m_id)) return false;
  std::set<std::u16string> keys;
  for (pugi::xml_node child : node.children("Entry")) {
    TExlTrnEntry entry;
    if (!GetText(child, "key", entry.m_key) || !GetText(child, "value", entry.m_value)) return false;
    const std::string isId = child.attribute("isId").value();
    if (isId != "true" && isId != "false" && !isId.empty()) return false;
    entry.m_isId = isId == "true";
    if (!keys.insert(entry.m_key).second) return false;
    table.m_entries.push_back(std::move(entry));
  }
  return true;
}

bool ParseDocument(pugi::xml_node node, TExlDocument& doc) {
  if (!GetText(node, "sub", doc.m_subId)) return false;
  std::set<std::u16string> blocks, servers, refs, tables;
  for (pugi::xml_node child : node.children()) {
    const std::string name = child.name();
    if (name == "Attributes") {
      if (!GetAttrs(child, doc.m_attrs)) return false;
    } else if (name == "Block") {
      TExlBlock block;
      if (!ParseBlock(child, block) || !blocks.insert(block.m_id.m_ownId).second) return false;
      doc.m_blocks.push_back(std::move(block));
    } else if (name == "Ref") {
      SDataBlkRef ref;
      if (!GetText(child, "name", ref.m_name) || !GetInt(child, "handle", ref.m_handle, true) ||
          !GetText(child, "ref", ref.m_ref) || !refs.insert(ref.m_name).second)
        return false;
      doc.m_refs.push_back(std::move(ref));
    } else if (name == "Server") {
      TExlServer server;
      if (!ParseServer(child, server) || !servers.insert(server.m_name).second) return false;
      doc.m_servers.push_back(std::move(server));
    } else if (name == "TrnTable") {
      TExlTrnTable table;
      if (!ParseTrnTable(child, table) || !tables.insert(table.m_id).second) return false;
      doc.m_trnTables.push_back(std::move(table));
    }
  }
  return true;
}

}  // namespace

// --- Attribute lists ---------------------------------------------------------------------------

const TExlAttr* CExlAttrList::Find(const std::u16string& name) const {
  for (const TExlAttr& attr : m_items)
    if (attr.m_name == name) return &attr;
  return nullptr;
}

void CExlAttrList::Put(const TExlAttr& attr) {
  for (TExlAttr& item : m_items)
    if (item.m_name == attr.m_name) {
      item = attr;
      return;
    }
  m_items.push_back(attr);
}

bool CExlAttrList::Remove(const std::u16string& name) {
  auto it = std::find_if(m_items.begin(), m_items.end(), [&](const TExlAttr& a) { return a.m_name == name; });
  if (it == m_items.end()) return false;
  m_items.erase(it);
  return true;
}

void CExlAttrList::AddLoaded(const TExlAttr& attr) {
  if (!Find(attr.m_name)) m_items.push_back(attr);
}

bool CExlAttrList::operator==(const CExlAttrList& other) const {
  return std::equal(m_items.begin(), m_items.end(), other.m_items.begin(), other.m_items.end(),
                    [](const TExlAttr& a, const TExlAttr& b) {
                      return a.m_name == b.m_name && a.m_value == b.m_value && a.m_section == b.m_section &&
                             a.m_access == b.m_access;
                    });
}

// --- Groups --------------------------------------------------------------------------------------

TExlBlock* TExlDocument::FindBlock(const std::u16string& ownId) {
  for (TExlBlock& block : m_blocks)
    if (block.m_id.m_ownId == ownId) return &block;
  return nullptr;
}

TExlServer* TExlDocument::FindServer(const std::u16string& name) {
  for (TExlServer& server : m_servers)
    if (server.m_name == name) return &server;
  return nullptr;
}

TExlTrnTable* TExlDocument::FindTrnTable(const std::u16string& id) {
  for (TExlTrnTable& table : m_trnTables)
    if (table.m_id == id) return &table;
  return nullptr;
}

// --- Translation tables --------------------------------------------------------------------------

const TExlTrnEntry* TExlTrnTable::Find(const std::u16string& key) const {
  for (const TExlTrnEntry& entry : m_entries)
    if (entry.m_key == key) return &entry;
  return nullptr;
}

void TExlTrnTable::Put(const TExlTrnEntry& entry) {
  for (TExlTrnEntry& item : m_entries)
    if (item.m_key == entry.m_key) {
      item = entry;
      return;
    }
  m_entries.push_back(entry);
}

bool TExlTrnTable::Remove(const std::u16string& key) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const TExlTrnEntry& e) { return e.m_key == key; });
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  return true;
}

TExlDocument* CExlDescription::Find(const std::u16string& subId) {
  for (TExlDocument& doc : m_docs)
    if (doc.m_subId == subId) return &doc;
  return nullptr;
}

TExlDocument& CExlDescription::Get(const std::u16string& subId) {
  if (TExlDocument* doc = Find(subId)) return *doc;
  m_docs.emplace_back();
  m_docs.back().m_subId = subId;
  return m_docs.back();
}

bool CExlDescription::Erase(const std::u16string& subId) {
  auto it = std::find_if(m_docs.begin(), m_docs.end(), [&](const TExlDocument& d) { return d.m_subId == subId; });
  if (it == m_docs.end()) return false;
  m_docs.erase(it);
  return true;
}

// --- XML -----------------------------------------------------------------------------------------

bool CExlDescription::Parse(const std::string& xml) { return Parse(std::string(xml)); }

bool CExlDescription::Parse(std::string&& xml) {
  m_docs.clear();
  pugi::xml_document dom;
  if (!dom.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto)) return false;
  pugi::xml_node root = dom.document_element();
  int32_t version = 0;
  if (std::string(root.name()) != "KorDescription" || !GetInt(root, "version", version, true) ||
      version != kVersion)
    return false;
  std::vector<TExlDocument> docs;
  std::set<std::u16string> subs;
  for (pugi::xml_node node : root.children("Document")) {
    TExlDocument doc;
    if (!ParseDocument(node, doc) || !subs.insert(doc.m_subId).second) return false;
    docs.push_back(std::move(doc));
  }
  m_docs = std::move(docs);
  return true;
}

std::string CExlDescription::Write() const {
  pugi::xml_document dom;
  pugi::xml_node decl = dom.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = dom.append_child("KorDescription");
  root.append_attribute("version").set_value(kVersion);

  // The document itself first, then its sub-documents in the order they came.
  std::vector<const TExlDocument*> order;
  for (const TExlDocument& doc : m_docs)
    if (doc.m_subId.empty()) order.push_back(&doc);
  if (order.empty()) {
    static const TExlDocument top;
    order.push_back(&top);
  }
  for (const TExlDocument& doc : m_docs)
    if (!doc.m_subId.empty()) order.push_back(&doc);

  for (const TExlDocument* doc : order) {
    pugi::xml_node node = root.append_child("Document");
    PutText(node, "sub", doc->m_subId);
    PutAttrs(node, "Attributes", doc->m_attrs);
    for (const TExlBlock& block : doc->m_blocks) {
      pugi::xml_node b = node.append_child("Block");
      PutText(b, "id", block.m_id.m_ownId);
      b.append_attribute("kind").set_value(block.m_id.m_storageKind);
      if (!block.m_id.m_blkType.empty()) PutText(b, "type", block.m_id.m_blkType);
      if (block.m_hasBody) PutText(b, "body", block.m_body);
      PutAttrs(b, "Header", block.m_header);
    }
    for (const SDataBlkRef& ref : doc->m_refs) {
      pugi::xml_node r = node.append_child("Ref");
      PutText(r, "name", ref.m_name);
      r.append_attribute("handle").set_value(ref.m_handle);
      PutText(r, "ref", ref.m_ref);
    }
    for (const TExlServer& server : doc->m_servers) {
      pugi::xml_node s = node.append_child("Server");
      PutText(s, "name", server.m_name);
      s.append_attribute("listed").set_value(server.m_listed ? "true" : "false");
      if (server.m_hasEntry) {
        pugi::xml_node e = s.append_child("Entry");
        PutText(e, "path", server.m_fileRef.m_path);
        if (!server.m_fileRef.m_extra.empty()) PutText(e, "extra", server.m_fileRef.m_extra);
        if (!server.m_fileRef.m_values.empty())
          e.append_attribute("values").set_value(JoinValues(server.m_fileRef.m_values).c_str());
        e.append_attribute("flags").set_value(server.m_flags);
      }
      PutAttrs(s, "Attributes", server.m_attrs);
    }
    for (const TExlTrnTable& table : doc->m_trnTables) {
      pugi::xml_node t = node.append_child("TrnTable");
      PutText(t, "id", table.m_id);
      for (const TExlTrnEntry& entry : table.m_entries) {
        pugi::xml_node e = t.append_child("Entry");
        PutText(e, "key", entry.m_key);
        PutText(e, "value", entry.m_value);
        e.append_attribute("isId").set_value(entry.m_isId ? "true" : "false");
      }
    }
  }
  std::ostringstream out;
  dom.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// --- Stream names --------------------------------------------------------------------------------

bool SanitizeStreamName(std::u16string& name) {
  if (name.empty() || name == u"." || name == u".." || name.find(u'\0') != std::u16string::npos) return false;
  for (char16_t& c : name)
    if (c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|')
      c = u'_';
  return true;
}
