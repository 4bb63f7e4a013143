#pragma once
// CBaseAppModel: the host framework's application model. Every application's model derives from
// it, and the document model hands it around as the active and the main model.

#include "vault/client/model/app_model.h"

class CBaseAppModel : public CKorAppModel {
 public:
  CBaseAppModel(const CKorRunTimeDocId& id, int prefId) : CKorAppModel(id, prefId) {}

  // The framework's models are their own base model.
  virtual CBaseAppModel* GetBaseModel() { return this; }
};
