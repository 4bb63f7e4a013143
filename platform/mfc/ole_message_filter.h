#pragma once
// COleMessageFilter: the class library's OLE message filter, headless. While a thread waits in a
// call to another process (an explorer dialog shown modally), the messages that reach it are
// offered to the filter the thread registered; here the waiting is AfxOleDrainPendingMessages,
// which hands every waiting message of the calling thread to OnMessagePending. Registering,
// revoking and the dialog switches are recorded for tests (mfc::MessageFilterCalls).

#include <string>
#include <vector>

#include "platform/mfc/object.h"
#include "platform/win/windows.h"

class COleMessageFilter : public CCmdTarget {
  DECLARE_DYNAMIC(COleMessageFilter)
 public:
  COleMessageFilter() = default;
  // Revokes the filter when it is still registered.
  ~COleMessageFilter() override;
  COleMessageFilter(const COleMessageFilter&) = delete;
  COleMessageFilter& operator=(const COleMessageFilter&) = delete;

  // Becomes the calling thread's filter (the one before comes back at Revoke); FALSE when this
  // filter is registered already.
  BOOL Register();
  void Revoke();
  void EnableBusyDialog(BOOL enable = TRUE);
  void EnableNotRespondingDialog(BOOL enable = TRUE);
  BOOL IsBusyDialogEnabled() const { return m_busyDialog; }
  BOOL IsNotRespondingDialogEnabled() const { return m_notRespondingDialog; }

  // A message arrived while the thread waits in a call; TRUE when the filter dealt with it. The
  // base class leaves every message to the thread's loop.
  virtual BOOL OnMessagePending(const MSG* msg);

 private:
  bool m_registered = false;
  BOOL m_busyDialog = TRUE;
  BOOL m_notRespondingDialog = TRUE;
  COleMessageFilter* m_previous = nullptr;
  DWORD m_threadId = 0;
};

// The filter the calling thread registered; null when none.
COleMessageFilter* AfxOleGetMessageFilter();
// The wait of a call to another process: every message waiting for the calling thread is taken
// and offered to the thread's registered filter; those it does not deal with are queued again in
// their order (a WM_QUIT stays last). Without a registered filter nothing is taken. Returns the
// number of messages offered.
int AfxOleDrainPendingMessages();

namespace mfc {
// "Register", "Revoke", "BusyDialog on|off", "NotRespondingDialog on|off", oldest first, of every
// filter of the process.
std::vector<std::string> MessageFilterCalls();
void ResetMessageFilterCalls();
}  // namespace mfc
