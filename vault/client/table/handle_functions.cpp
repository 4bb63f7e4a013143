#include "vault/client/table/handle_functions.h"

#include <memory>

#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/document.h"
#include "vault/client/model/app_model.h"
#include "vault/client/model/dtm.h"

int ReleaseHandle(int docRti, int item, bool flag) {
  CKorAppModel* model = CKorDTM::Instance()->Lookup(docRti);
  return model && model->RolloutData(item, flag) ? 0 : -1;
}

int32_t CopyHandle(CKorAppModel* model, int32_t item, void* target) {
  return model ? model->CopyDataBlock(item, target) : -1;
}

int LooseHandle(int docRti, int& item) {
  CKorAppModel* model = CKorDTM::Instance()->Lookup(docRti);
  if (!model) return -1;
  // A sub-application is described by its container's related type.
  CKorAppModel* container = model->SubAppParent();
  if (!container) container = model;
  std::unique_ptr<CKorDocument> description(
      CKorDocFactory::Instance()->CreateDocument(container->GetId(), container != model));
  if (!model->UnbindDataBlock(item, description.get())) return -1;
  item = -1;
  return 0;
}
