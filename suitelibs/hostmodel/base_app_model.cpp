#include "suitelibs/hostmodel/base_app_model.h"

CBaseAppModel::CBaseAppModel(const CKorRunTimeDocId& id, int prefId) : CKorAppModel(id, prefId) {
  // The document model reaches this model from the framework's pointer through this entry.
  SetBaseModel(this);
}

CBaseAppModel* CBaseAppModel::GetBaseModel() { return this; }
