#include "vault/client/blocks/doc_factory.h"

#include "vault/client/blocks/document.h"
#include "vault/client/ids/run_time_doc_id.h"

CKorDocFactory* CKorDocFactory::m_instance = nullptr;

CKorDocFactory* CKorDocFactory::Instance() {
  if (!m_instance) m_instance = new CKorDocFactory();
  return m_instance;
}

void CKorDocFactory::RegisterDocument(const std::u16string& type, CKorDocument* prototype) {
  m_prototypes.emplace(type, prototype);
}

void CKorDocFactory::RelateDocuments(const std::u16string& type, const std::u16string& relatedType) {
  m_relations[type] = relatedType;
}

CKorDocument* CKorDocFactory::CreateDocument(const CKorRunTimeDocId& id, bool related) {
  std::u16string type = id.GetType();
  if (related) {
    auto relation = m_relations.find(type);
    if (relation == m_relations.end()) return nullptr;
    type = relation->second;
  }
  auto prototype = m_prototypes.find(type);
  if (prototype == m_prototypes.end() || !prototype->second) return nullptr;
  return prototype->second->Create();
}
