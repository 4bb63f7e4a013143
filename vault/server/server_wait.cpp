#include "vault/server/server_wait.h"

#include <atomic>

#include "platform/win/sync.h"

namespace {

class CRealWait : public CKorServerWait {
 public:
  DWORD WaitForEvent(HANDLE event, DWORD ms) override { return WaitForSingleObject(event, ms); }
  void Sleep(DWORD ms) override { ::Sleep(ms); }
};

CRealWait gRealWait;
std::atomic<CKorServerWait*> gWait{nullptr};

}  // namespace

CKorServerWait& CKorServerWait::Instance() {
  CKorServerWait* wait = gWait.load();
  return wait ? *wait : gRealWait;
}

void CKorServerWait::Set(CKorServerWait* wait) { gWait.store(wait); }
