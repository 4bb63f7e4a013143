#include "platform/mfc/ole_message_filter.h"

#include <mutex>

#include "platform/win/handle.h"

IMPLEMENT_DYNAMIC(COleMessageFilter, CCmdTarget)

namespace {

thread_local COleMessageFilter* tFilter = nullptr;

std::mutex& CallsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Calls() {
  static auto* calls = new std::vector<std::string>;
  return *calls;
}

void Note(std::string call) {
  std::lock_guard<std::mutex> hold(CallsLock());
  Calls().push_back(std::move(call));
}

}  // namespace

COleMessageFilter::~COleMessageFilter() { Revoke(); }

BOOL COleMessageFilter::Register() {
  if (m_registered) return FALSE;
  m_registered = true;
  m_threadId = GetCurrentThreadId();
  m_previous = tFilter;
  tFilter = this;
  Note("Register");
  return TRUE;
}

void COleMessageFilter::Revoke() {
  if (!m_registered) return;
  m_registered = false;
  // Only the registering thread's own slot is restored; a revoke from elsewhere just ends it.
  if (GetCurrentThreadId() == m_threadId && tFilter == this) tFilter = m_previous;
  m_previous = nullptr;
  Note("Revoke");
}

void COleMessageFilter::EnableBusyDialog(BOOL enable) {
  m_busyDialog = enable;
  Note(enable ? "BusyDialog on" : "BusyDialog off");
}

void COleMessageFilter::EnableNotRespondingDialog(BOOL enable) {
  m_notRespondingDialog = enable;
  Note(enable ? "NotRespondingDialog on" : "NotRespondingDialog off");
}

BOOL COleMessageFilter::OnMessagePending(const MSG*) { return FALSE; }

COleMessageFilter* AfxOleGetMessageFilter() { return tFilter; }

int AfxOleDrainPendingMessages() {
  COleMessageFilter* filter = tFilter;
  if (!filter) return 0;
  std::vector<MSG> kept;
  bool quit = false;
  int quitCode = 0;
  int offered = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    ++offered;
    if (!filter->OnMessagePending(&msg)) kept.push_back(msg);
  }
  for (const MSG& again : kept) PostMessageW(again.hwnd, again.message, again.wParam, again.lParam);
  if (quit) PostQuitMessage(quitCode);
  return offered;
}

namespace mfc {

std::vector<std::string> MessageFilterCalls() {
  std::lock_guard<std::mutex> hold(CallsLock());
  return Calls();
}

void ResetMessageFilterCalls() {
  std::lock_guard<std::mutex> hold(CallsLock());
  Calls().clear();
}

}  // namespace mfc
