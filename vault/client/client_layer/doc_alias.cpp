// A document's alias is its text attribute "Kor_V_ALIAS", which the client layer reads and
// writes; the run-time id (ids/run_time_doc_id.h) offers it, and the client layer answers it here.

#include "vault/client/client_layer/pdm_clnt_layer.h"
#include "vault/client/ids/run_time_doc_id.h"

std::u16string CKorRunTimeDocId::GetAlias() const {
  std::u16string alias;
  CKorPdmClntLayer::Instance()->DobStringAttributeRetrieve(*this, u"Kor_V_ALIAS", alias, u"Guest");
  return alias.empty() ? GetTitle() : alias;
}

void CKorRunTimeDocId::SetAlias(const std::u16string& alias) const {
  CKorPdmClntLayer::Instance()->DobStringAttributeUpdate(*this, u"Kor_V_ALIAS", alias, u"noOwner", 1);
}
