#pragma once
// CBaseAppModel: the host framework's application model. Every application's model derives from
// it, and the document model hands it around as the active and the main model. It stands on
// vaultclient's model, so it lives above vaultclient; vaultclient knows it only by pointer.

#include "vault/client/model/app_model.h"

class CBaseAppModel : public CKorAppModel {
 public:
  CBaseAppModel(const CKorRunTimeDocId& id, int prefId);

  // The framework's models are their own base model.
  CBaseAppModel* GetBaseModel() override;
};
