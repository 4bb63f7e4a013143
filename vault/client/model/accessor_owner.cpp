// The run-time id of an accessor is its owner's: the data carrier's or the application model's.
// The accessor is declared with the blocks (blocks/data_accessor.h); this one operation asks the
// model, which sits above them, and so is answered here.

#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/data_carrier.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/client/model/app_model.h"

CKorRunTimeDocId CDataBlkAccessor::GetRuntimeID() const {
  if (m_carrier) return m_carrier->GetRti();
  if (m_model) return m_model->GetId();
  return CKorRunTimeDocId();
}
