#include "vault/client/blocks/dump_object.h"

#include "foundation/storage/doc_storage.h"
#include "foundation/storage/file_operations.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/ids/run_time_doc_id.h"

CDumpObject::~CDumpObject() { delete m_storage; }

CDumpObject& CDumpObject::operator=(CDumpObject& other) {
  if (this == &other) return *this;
  delete m_storage;
  m_storage = other.m_storage;
  other.m_storage = nullptr;
  m_dumpName = other.m_dumpName;
  m_dataVersion = other.m_dataVersion;
  m_schemaVersion = other.m_schemaVersion;
  return *this;
}

void CDumpObject::ResetStorage() {
  delete m_storage;
  m_storage = nullptr;
}

void CDumpObject::ValidateStorage(CKorStorageContext* context) {
  if (m_storage || !context) return;
  if (CKorDocStorage* storage = CKorPdmClnt2ModelInt::Instance()->GetStorageImpl()->GetContextStorage(context))
    m_storage = new CKorDocStorage(*storage);
}

void CDumpObject::ValidateStorage(CDataBlkAccessor* accessor) {
  if (m_storage || !accessor) return;
  const CKorRunTimeDocId id = accessor->GetRuntimeID();
  const std::u16string path = id.GetWorkingFilePath();
  // Without a working file there is no folder of the document to dump into: the body stays in
  // memory rather than going to a folder beside the current directory.
  if (path.empty()) return;
  const std::u16string name = id.IsInternalDoc() ? id.GetUniqueName() : std::u16string();
  KorFileOperations::VerifyDir(path.c_str(), false);
  m_storage = new CKorDocStorage(path.c_str(), name.c_str());
}
