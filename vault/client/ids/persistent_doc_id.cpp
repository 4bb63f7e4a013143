#include "vault/client/ids/persistent_doc_id.h"

#include "platform/kernel/file_interface.h"
#include "platform/win/text.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/server/pdm_server.h"

namespace {
// How the empty id is kept in a kernel save file.
constexpr char kNoId[] = "NOP";
}  // namespace

CKorPersistentDocId::CKorPersistentDocId(int& length) {
  const std::string text = read_string(length);
  if (text != kNoId) mName = win::ToUtf16(text);
}

void CKorPersistentDocId::AcisSave() const {
  if (mName.empty()) {
    write_string(kNoId);
    return;
  }
  // The ANSI code page is UTF-8 here.
  write_string(win::ToUtf8(mName));
}

CKorPersistentDocId CKorPersistentDocId::GetUuidByRti(const CKorRunTimeDocId& rti) {
  return CKorPersistentDocId(rti.GetGenName());
}

CKorPersistentDocId CKorPersistentDocId::GetServerPersistentId(const CKorRunTimeDocId& rti,
                                                               const CKorRunTimeDocId& container) {
  if (rti == container) return GetUuidByRti(container);
  return CKorPersistentDocId(CKorPdmServer::StInstance()->DobFindLink(container.GetRti(), rti.GetRti()));
}
