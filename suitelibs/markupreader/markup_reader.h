#pragma once
// CMarkupReader: reads the description of a document for the tree and the data providers: its
// attributes, the documents it references (its servers) and its sub-documents. Each call reads
// the document's description afresh (ReadDocumentDescription) and changes no file; server
// reference paths come back as they are stored, neither resolved nor opened.
//
// A call that cannot read the description returns false and leaves the reason in GetLastError:
//   STG_E_FILENOTFOUND      no such file, or a file (or archive folder) without a description
//   STG_E_FILEALREADYEXISTS a file that is no archive, legacy document or template (foreign)
//   STG_E_DOCFILECORRUPT    an archive whose description cannot be read
//   1                       a description that breaks the rules of the format
// The last three are the unreadable-file errors.

#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "suitelibs/markupreader/cache_attribute.h"
#include "suitelibs/markupreader/exl_description.h"

class CMarkupReader {
 public:
  // The error of a description that breaks the rules of the format.
  static constexpr HRESULT kDamagedDescription = 1;

  // A document that the document references.
  struct TServerEntry {
    std::u16string m_owner;  // the sub id of the (sub-)document that uses it; empty: the document
    std::u16string m_path;   // absolute, or relative to the document's folder, as stored
    CKorAttrCache m_attrs;
  };
  // A sub-document.
  struct TSubDocEntry {
    std::u16string m_id;
    CKorAttrCache m_attrs;
  };

  // In every call, path is the document file (or an attribute template ".exl") and internal,
  // when not null or empty, the folder of path's archive that holds the document.

  // Inserts the document's attributes (owner, access, loaded, internal); names already in attrs
  // keep their entries. hasChildren, when given, tells whether the document has sub-documents or
  // servers.
  bool ObtainAttributes(CKorAttrCache& attrs, const char16_t* path, const char16_t* internal,
                        bool* hasChildren = nullptr);
  // Appends the servers of the document and of its sub-documents, those of the document first.
  // Their attribute caches are filled when withAttributes is set.
  bool GetServers(std::vector<TServerEntry>& servers, const char16_t* path, const char16_t* internal,
                  bool withAttributes);
  // Appends the sub-documents with their attributes (such as "CN_TITLE" and "NIMBO_DOC_TYPE")
  // when withAttributes is set.
  bool GetSubdocuments(std::vector<TSubDocEntry>& subDocuments, const char16_t* path, bool withAttributes);
  // Whether the document (subId empty or null) has sub-documents or servers, or the
  // sub-document subId has servers; false also when the description cannot be read.
  bool IsExpandable(const char16_t* path, const char16_t* subId);

  // The error of the last call, 0 when it read the description.
  HRESULT GetLastError() const { return m_lastError; }

 private:
  bool Read(const char16_t* path, const char16_t* internal, CExlDescription& desc);

  HRESULT m_lastError = 0;
};
