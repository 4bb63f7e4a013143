// The client layer's side of closing documents: the last load-level handle on a document ends its
// model here.

#include <memory>
#include <vector>

#include "suitelibs/docsignals/doc_notification_manager.h"
#include "suitelibs/hostkernel/mfc_document.h"
#include "platform/mfc/doc_template.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/document.h"
#include "vault/client/client_layer/pdm_clnt_layer.h"
#include "vault/client/model/app_model.h"
#include "vault/client/model/dtm.h"
#include "vault/client/model/load_level.h"

namespace {

void TellClosed(const CKorRunTimeDocId& id) {
  if (IKorDocNotificationManager* notify = CKorDTM::Instance()->NotificationManager()) notify->NotifyDocClosed(id);
}

}  // namespace

bool CKorPdmClntLayer::CloseAppModel(CKorLoadLevelHandle& handle) {
  CKorAppModel* model = handle.GetAppModel();
  if (!model) return false;
  const CKorRunTimeDocId id = model->GetId();
  std::unique_ptr<CKorDocument> description(CKorDocFactory::Instance()->CreateDocument(id, false));
  if (description) description->CloseDoc(model);
  // The models of sub-applications are described by the related type.
  std::unique_ptr<CKorDocument> related(CKorDocFactory::Instance()->CreateDocument(id, true));
  for (auto it = model->SubAppsBegin(); it != model->SubAppsEnd(); ++it)
    if (CKorAppModel* subModel = it->GetAppModel()) subModel->ReleaseRuntimeData(related.get());
  model->ReleaseRuntimeData(description.get());
  CKorDTM::Instance()->Delete(model);
  delete model;
  TellClosed(id);
  return true;
}

bool CKorPdmClntLayer::FinalRemoveSubApp(const CKorAppModel* model) {
  if (!model) return false;
  const CKorRunTimeDocId id = model->GetId();
  CKorDTM::Instance()->Delete(id);
  TellClosed(id);
  delete model;
  return true;
}

bool CKorPdmClntLayer::CheckPreview(CKorAppModel* model) {
  if (!model) return false;
  CDocTemplate* docTemplate = GetTemplateByType(model->GetAppType());
  if (!docTemplate) return false;
  CKorMFCDocument* shown = CKorDTM::Instance()->GetMFCDoc(model->GetId());
  if (!shown) return false;
  for (POSITION position = docTemplate->GetFirstDocPosition(); position;)
    if (docTemplate->GetNextDoc(position) == shown) return true;
  return false;
}
