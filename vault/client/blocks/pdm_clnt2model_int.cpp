#include "vault/client/blocks/pdm_clnt2model_int.h"

CKorPdmClnt2ModelInt::TMaker& CKorPdmClnt2ModelInt::Maker() {
  static TMaker maker = nullptr;
  return maker;
}

CKorPdmClnt2ModelInt* CKorPdmClnt2ModelInt::Instance() {
  const TMaker maker = Maker();
  return maker ? maker() : nullptr;
}
