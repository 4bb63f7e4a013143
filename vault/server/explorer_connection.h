#pragma once
// The server layer's ways into the document explorer (a program of its own): its tree service,
// through which paths are found in the vault tree and change events arrive; its GUI object, which
// shows the folder and document dialogs; and the host's main window, to which job changes are
// posted. The tree service's events are subscribed by a thread of the layer, which waits a minute
// after start-up, then wakes every 30 seconds and subscribes again whenever the facade had to
// make its own tree service anew (the explorer had gone).

#include <atomic>

#include "platform/com/atl_ptr.h"
#include "platform/mfc/ole_message_filter.h"
#include "vault/interfaces/tree_service_interfaces.h"

class CKorPdmClnt2SrvrInt;

// Creates the explorer's remote object and asks it for its tree service. Failures raise
// _com_error; an explorer without the remote interface raises E_POINTER.
CComPtr<KORDM::ITreeService> ObtainExplorerTreeService();

// The event sink of the tree service: job-status changes reach the host's main window as the
// posted registered message "KOR_MSG_NOTIFY_JOB_UPDATE", whose wParam is a message text
// (win::AllocMessageText; the window's handler frees it with win::FreeMessageText) holding the
// object's document path, or its display name when it has no document, and whose lParam is 1
// when the display name was used, else 0. Its counts are fixed: it lives as long as the process.
class CTreeServiceSink : public KORDM::_ITreeServiceEvents {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // S_FALSE for no object, a mask of -1 or no main window; S_OK otherwise (posting only when the
  // mask has the job-status bit).
  STDMETHODIMP ObjectChanged(KORDM::IObjectID* object, int changeMask) override;
  STDMETHODIMP ObjectDeleted(KORDM::IObjectID*) override { return S_OK; }
  STDMETHODIMP ObjectAdded(KORDM::IObjectID*) override { return S_OK; }
  STDMETHODIMP ObjectMoved(KORDM::IObjectID*) override { return S_OK; }
};

namespace KorTreeSubscription {

// The re-subscribe flag, shared by the facade (which sets it when it makes a new tree service)
// and the subscription thread (which clears it once subscribed); set at start.
bool IsRequested();
void Request();
// Starts the subscription thread on the stop event with the waits in force now; its handle (null
// when it could not start).
HANDLE Start(HANDLE stopEvent);
// Signals the stop event and waits up to timeoutMs for the thread; a thread still running then
// is left to end by itself and logged. Closes the handle either way.
void Stop(HANDLE stopEvent, HANDLE thread, DWORD timeoutMs);

}  // namespace KorTreeSubscription

// The OLE message filter of the explorer's modal dialogs: window maximise and restore commands
// and the message 0x4A9 are handled at once while the dialog holds the thread.
class KorVMessageFilter : public COleMessageFilter {
 public:
  BOOL OnMessagePending(const MSG* msg) override;
};

// Scope of an operation that shows an explorer dialog: mouse input queued before it is dropped,
// everything else waiting is pumped, and the filter above is registered (without the
// not-responding dialog) until the scope ends.
class CMessageFilterScope {
 public:
  CMessageFilterScope();
  ~CMessageFilterScope();
  CMessageFilterScope(const CMessageFilterScope&) = delete;
  CMessageFilterScope& operator=(const CMessageFilterScope&) = delete;

 private:
  KorVMessageFilter mFilter;
};

// Scope of a call into the server layer: the client layer's current environment (its current
// document and models) is noted on entry and put back on every exit.
class CKorEnvironmentGuard {
 public:
  explicit CKorEnvironmentGuard(CKorPdmClnt2SrvrInt* client);
  ~CKorEnvironmentGuard();
  CKorEnvironmentGuard(const CKorEnvironmentGuard&) = delete;
  CKorEnvironmentGuard& operator=(const CKorEnvironmentGuard&) = delete;

 private:
  CKorPdmClnt2SrvrInt* mClient;
  void* mEnvironment = nullptr;
};
