#pragma once
// The process-wide registry of document descriptions: one prototype per document type, cloned
// whenever the document model needs the description of an open document. A sub-document is
// described by the type its container's type is related to.

#include <map>
#include <string>

class CKorDocument;
class CKorRunTimeDocId;

class CKorDocFactory {
 public:
  CKorDocFactory(const CKorDocFactory&) = default;
  CKorDocFactory& operator=(const CKorDocFactory&) = default;
  virtual ~CKorDocFactory() = default;

  // The factory, made empty on the first call and never destroyed.
  static CKorDocFactory* Instance();

  // The first registration of a type stays; the prototype is not owned and must outlive the use.
  void RegisterDocument(const std::u16string& type, CKorDocument* prototype);
  // Sets or replaces the related type.
  void RelateDocuments(const std::u16string& type, const std::u16string& relatedType);
  // A new description (the caller deletes it) of the id's document type, or of its related type
  // when related is set; null when there is no prototype or no relation.
  CKorDocument* CreateDocument(const CKorRunTimeDocId& id, bool related);

 private:
  CKorDocFactory() = default;

  std::map<std::u16string, CKorDocument*> m_prototypes;
  std::map<std::u16string, std::u16string> m_relations;

  static CKorDocFactory* m_instance;
};
