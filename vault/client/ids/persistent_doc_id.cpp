#include "vault/client/ids/persistent_doc_id.h"

#include "vault/client/ids/run_time_doc_id.h"
#include "vault/server/pdm_server.h"

CKorPersistentDocId CKorPersistentDocId::GetUuidByRti(const CKorRunTimeDocId& rti) {
  return CKorPersistentDocId(rti.GetGenName());
}

CKorPersistentDocId CKorPersistentDocId::GetServerPersistentId(const CKorRunTimeDocId& rti,
                                                               const CKorRunTimeDocId& container) {
  if (rti == container) return GetUuidByRti(container);
  return CKorPersistentDocId(CKorPdmServer::StInstance()->DobFindLink(container.GetRti(), rti.GetRti()));
}
