#pragma once
// The XML description of a document (the stream ".exl", or an attribute template file of its
// own): its sub-documents, and per sub id the document attributes, blocks with their body texts
// and headers, block references, servers and translation tables. Every reader and writer of
// descriptions goes through this one model and parser; the XML form is described in
// docs/markupstore-format.md.

#include <cstdint>
#include <string>
#include <vector>

#include "suitelibs/markupreader/any_attribute.h"
#include "suitelibs/markupreader/data_blk_id.h"

struct TExlAttr {
  std::u16string m_name;
  CAnyAttribute m_value;
  std::u16string m_section;
  int32_t m_access = 0;
};

// Attributes in the order they were first put; names are unique.
class CExlAttrList {
 public:
  const TExlAttr* Find(const std::u16string& name) const;
  // Replaces the value of an attribute of that name in its place, or appends.
  void Put(const TExlAttr& attr);
  bool Remove(const std::u16string& name);
  // Appends unless the name is present (the first entry of a name wins).
  void AddLoaded(const TExlAttr& attr);
  const std::vector<TExlAttr>& Items() const { return m_items; }
  bool operator==(const CExlAttrList& other) const;

 private:
  std::vector<TExlAttr> m_items;
};

struct TExlBlock {
  TDataBlkId m_id;
  bool m_hasBody = false;  // a block without body is a header kept for a block not stored
  std::u16string m_body;
  CExlAttrList m_header;
};

struct TExlServer {
  std::u16string m_name;
  bool m_listed = false;
  bool m_hasEntry = false;
  TStgFileRef m_fileRef;
  int32_t m_flags = 0;
  CExlAttrList m_attrs;
};

// One entry of a translation table: a persistent key and what it stands for, an identifier
// (isId) or a document path, kept exactly as written.
struct TExlTrnEntry {
  std::u16string m_key;
  std::u16string m_value;
  bool m_isId = false;
  bool operator==(const TExlTrnEntry&) const = default;
};

// A translation table of a document: its entries in the order they were first put, keys unique.
struct TExlTrnTable {
  std::u16string m_id;
  std::vector<TExlTrnEntry> m_entries;

  const TExlTrnEntry* Find(const std::u16string& key) const;
  // Replaces the entry of that key in its place, or appends.
  void Put(const TExlTrnEntry& entry);
  bool Remove(const std::u16string& key);
  bool operator==(const TExlTrnTable&) const = default;
};

struct TExlDocument {
  std::u16string m_subId;  // empty: the document itself
  CExlAttrList m_attrs;
  std::vector<TExlBlock> m_blocks;
  std::vector<SDataBlkRef> m_refs;
  std::vector<TExlServer> m_servers;
  std::vector<TExlTrnTable> m_trnTables;

  TExlBlock* FindBlock(const std::u16string& ownId);
  TExlServer* FindServer(const std::u16string& name);
  TExlTrnTable* FindTrnTable(const std::u16string& id);
};

class CExlDescription {
 public:
  static constexpr int32_t kVersion = 1;

  // Reads the XML text. False for text that is not well-formed or lacks what the form requires
  // (the description is then left empty).
  bool Parse(const std::string& xml);
  // The same, parsing in the buffer it is given (which it changes) without a copy of the text.
  bool Parse(std::string&& xml);
  // The XML text, UTF-8 with a declaration.
  std::string Write() const;

  TExlDocument* Find(const std::u16string& subId);
  // The group of subId, made when missing.
  TExlDocument& Get(const std::u16string& subId);
  bool Erase(const std::u16string& subId);
  std::vector<TExlDocument>& Documents() { return m_docs; }
  const std::vector<TExlDocument>& Documents() const { return m_docs; }

 private:
  std::vector<TExlDocument> m_docs;
};

// A stream name as code sets it: each of \ / : * ? " < > | becomes "_". False for a name that
// cannot name a stream (empty, "." or "..", or holding a zero character).
bool SanitizeStreamName(std::u16string& name);
