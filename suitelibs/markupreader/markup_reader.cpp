#include "suitelibs/markupreader/markup_reader.h"

#include "suitelibs/markupreader/description_reading.h"

namespace {

void Insert(CKorAttrCache& cache, const CExlAttrList& attrs) {
  for (const TExlAttr& attr : attrs.Items())
    cache.emplace(attr.m_name,
                  CKorCacheAttribute(attr.m_value, attr.m_section, attr.m_access, CKorCacheAttribute::eLoaded, true));
}

bool HasServers(const TExlDocument& doc) {
  for (const TExlServer& server : doc.m_servers)
    if (server.m_hasEntry) return true;
  return false;
}

}  // namespace

bool CMarkupReader::Read(const char16_t* path, const char16_t* internal, CExlDescription& desc) {
  switch (ReadDocumentDescription(path ? path : u"", internal ? internal : u"", desc)) {
    case eExlRead:
      m_lastError = 0;
      return true;
    case eExlNoFile:
    case eExlNoDescription:
      m_lastError = STG_E_FILENOTFOUND;
      return false;
    case eExlNotArchive:
      m_lastError = STG_E_FILEALREADYEXISTS;
      return false;
    case eExlDamagedArchive:
      m_lastError = STG_E_DOCFILECORRUPT;
      return false;
    case eExlDamagedDescription:
      m_lastError = kDamagedDescription;
      return false;
  }
  return false;
}

bool CMarkupReader::ObtainAttributes(CKorAttrCache& attrs, const char16_t* path, const char16_t* internal,
                                     bool* hasChildren) {
  CExlDescription desc;
  if (!Read(path, internal, desc)) return false;
  bool children = false;
  for (const TExlDocument& doc : desc.Documents()) {
    if (doc.m_subId.empty()) {
      Insert(attrs, doc.m_attrs);
      children = children || HasServers(doc);
    } else {
      children = true;
    }
  }
  if (hasChildren) *hasChildren = children;
  return true;
}

bool CMarkupReader::GetServers(std::vector<TServerEntry>& servers, const char16_t* path, const char16_t* internal,
                               bool withAttributes) {
  CExlDescription desc;
  if (!Read(path, internal, desc)) return false;
  // The description writes the document first; a description read from elsewhere may not.
  for (bool ofDocument : {true, false})
    for (const TExlDocument& doc : desc.Documents()) {
      if (doc.m_subId.empty() != ofDocument) continue;
      for (const TExlServer& server : doc.m_servers) {
        if (!server.m_hasEntry) continue;
        TServerEntry entry;
        entry.m_owner = doc.m_subId;
        entry.m_path = server.m_fileRef.m_path;
        if (withAttributes) Insert(entry.m_attrs, server.m_attrs);
        servers.push_back(std::move(entry));
      }
    }
  return true;
}

bool CMarkupReader::GetSubdocuments(std::vector<TSubDocEntry>& subDocuments, const char16_t* path,
                                    bool withAttributes) {
  CExlDescription desc;
  if (!Read(path, nullptr, desc)) return false;
  for (const TExlDocument& doc : desc.Documents()) {
    if (doc.m_subId.empty()) continue;
    TSubDocEntry entry;
    entry.m_id = doc.m_subId;
    if (withAttributes) Insert(entry.m_attrs, doc.m_attrs);
    subDocuments.push_back(std::move(entry));
  }
  return true;
}

bool CMarkupReader::IsExpandable(const char16_t* path, const char16_t* subId) {
  CExlDescription desc;
  if (!Read(path, nullptr, desc)) return false;
  const std::u16string sub = subId ? subId : u"";
  if (sub.empty()) {
    for (const TExlDocument& doc : desc.Documents())
      if (!doc.m_subId.empty() || HasServers(doc)) return true;
    return false;
  }
  const TExlDocument* doc = desc.Find(sub);
  return doc && HasServers(*doc);
}
