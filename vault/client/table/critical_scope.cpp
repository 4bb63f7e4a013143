#include "vault/client/table/critical_scope.h"

#include "platform/win/messages.h"
#include "platform/win/windows.h"
#include "vault/client/model/dtm.h"

CKorCriticalScope::CKorCriticalScope() { ++CKorDTM::Instance()->mCriticalDepth; }

CKorCriticalScope::~CKorCriticalScope() {
  if (--CKorDTM::Instance()->mCriticalDepth != 0) return;
  static const UINT message = RegisterWindowMessageW(u"WM_UPDATE_SUBDOC_TOOL_CONTEXT");
  if (HWND main = win::GetThreadMainWindow()) SendMessageW(main, message, 0, 0);
}
