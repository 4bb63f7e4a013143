#include "vault/client/model/app_register.h"

#include "vault/client/model/dtm.h"

// Addresses no object has.
CKorMFCDocument* const CKorAppRegister::ECurrentDocument = reinterpret_cast<CKorMFCDocument*>(1);
CBaseAppModel* const CKorAppRegister::ECurrentModel = reinterpret_cast<CBaseAppModel*>(1);

namespace {

struct SSelections {
  CKorMFCDocument* document;
  CBaseAppModel* activeModel;
  CBaseAppModel* mainModel;
};

SSelections Current() {
  CKorDTM::Instance();
  SSelections selections;
  selections.document = CKorDTM::GetCurDoc();
  selections.activeModel = CKorDTM::GetActiveModel();
  selections.mainModel = CKorDTM::GetMainModel();
  return selections;
}

void Select(CKorMFCDocument* document, CBaseAppModel* activeModel, CBaseAppModel* mainModel) {
  CKorDTM::Instance();
  CKorDTM::SetCurDoc(document);
  CKorDTM::SetActiveModel(activeModel);
  CKorDTM::SetMainModel(mainModel);
}

}  // namespace

CKorAppRegister::CKorAppRegister(CKorMFCDocument* document, CBaseAppModel* activeModel, CBaseAppModel* mainModel) {
  const SSelections saved = Current();
  m_savedDocument = saved.document;
  m_savedActiveModel = saved.activeModel;
  m_savedMainModel = saved.mainModel;
  if (document != ECurrentDocument) CKorDTM::SetCurDoc(document);
  if (activeModel != ECurrentModel) CKorDTM::SetActiveModel(activeModel);
  if (mainModel != ECurrentModel) CKorDTM::SetMainModel(mainModel);
}

CKorAppRegister::~CKorAppRegister() { Select(m_savedDocument, m_savedActiveModel, m_savedMainModel); }

CKorAppUnRegister::CKorAppUnRegister(CKorAppRegister& outer) {
  const SSelections saved = Current();
  m_savedDocument = saved.document;
  m_savedActiveModel = saved.activeModel;
  m_savedMainModel = saved.mainModel;
  Select(outer.m_savedDocument, outer.m_savedActiveModel, outer.m_savedMainModel);
}

CKorAppUnRegister::~CKorAppUnRegister() { Select(m_savedDocument, m_savedActiveModel, m_savedMainModel); }
