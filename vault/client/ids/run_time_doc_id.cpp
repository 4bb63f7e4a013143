#include "vault/client/ids/run_time_doc_id.h"

#include "vault/client/ids/persistent_doc_id.h"
#include "vault/server/pdm_server.h"

namespace {
CKorPdmServer* Server() { return CKorPdmServer::StInstance(); }
}  // namespace

bool CKorRunTimeDocId::IsValid() const { return mRti >= 0 && Server()->IsValidRti(mRti); }

bool CKorRunTimeDocId::IsInternalDoc() const { return Server()->IsNestedDoc(mRti); }

std::u16string CKorRunTimeDocId::GetGenName() const { return Server()->GetFullPath(mRti); }

std::u16string CKorRunTimeDocId::GetUniqueName() const { return Server()->GetFullPath(mRti); }

std::u16string CKorRunTimeDocId::GetTitle() const { return Server()->GetFileName(mRti); }

std::u16string CKorRunTimeDocId::GetFileName() const { return Server()->GetFileName(mRti); }

std::u16string CKorRunTimeDocId::GetType() const { return Server()->GetType(mRti); }

std::u16string CKorRunTimeDocId::GetPlacement() const { return Server()->GetPath(mRti); }

std::u16string CKorRunTimeDocId::GetNimboPass() const { return Server()->GetPass(mRti); }

UNITS CKorRunTimeDocId::GetDocumentUnits() const { return Server()->GetUnits(mRti); }

std::u16string CKorRunTimeDocId::GetWorkingFilePath() const { return Server()->GetWorkingFileName(mRti); }

bool CKorRunTimeDocId::Rename(const std::u16string& name) const { return Server()->Rename(mRti, name); }

int CKorRunTimeDocId::GetGenerationNumber(const std::u16string& name) const {
  return Server()->DobGetGenerationNumber(mRti, name);
}

CKorPersistentDocId CKorRunTimeDocId::GetInternalRootId() const {
  return CKorPersistentDocId(Server()->GetInternalRootId(mRti));
}

CKorRunTimeDocId CKorRunTimeDocId::GetChildRtiByPersistent(const CKorPersistentDocId& persistent,
                                                           const CKorRunTimeDocId& parent) {
  if (!persistent.isValid()) return CKorRunTimeDocId();
  return CKorRunTimeDocId(Server()->DobGetRelation(parent.GetRti(), persistent.GetGenName()));
}
