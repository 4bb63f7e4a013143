#include "vault/server/explorer_connection.h"

#include "foundation/config/log_file.h"
#include "platform/com/com_error.h"
#include "platform/com/connection_point.h"
#include "platform/mfc/win_thread.h"
#include "platform/win/messages.h"
#include "platform/win/sync.h"
#include "platform/win/threads.h"
#include "platform/win/windows.h"
#include "vault/interfaces/dmgui.h"
#include "vault/interfaces/object_interfaces.h"
#include "vault/server/object_store.h"
#include "vault/server/pdm_clnt2srvr_int.h"
#include "vault/server/pdm_server.h"
#include "vault/server/server_wait.h"

namespace {

using namespace KORDM;

constexpr DWORD kStartDelayMs = 60000;
constexpr DWORD kWakeUpMs = 30000;
constexpr UINT kDialogCommandMessage = 0x4A9;

std::atomic<bool> gResubscribe{true};

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// The connection point of the tree service's events; raises when there is none.
CComPtr<IConnectionPoint> EventsPoint(ITreeService* service) {
  if (!service) _com_issue_error(E_POINTER);
  CComQIPtr<IConnectionPointContainer> container(service);
  if (!container) _com_issue_error(E_NOINTERFACE);
  CComPtr<IConnectionPoint> point;
  Check(container->FindConnectionPoint(IID__ITreeServiceEvents, &point));
  if (!point) _com_issue_error(E_POINTER);
  return point;
}

// The sink lives as long as the process.
CTreeServiceSink& Sink() {
  static auto* sink = new CTreeServiceSink;
  return *sink;
}

// What the thread is started with: its stop event and the waits in force when it was started.
struct SSubscriptionStart {
  HANDLE stop;
  CKorServerWait* wait;
};

DWORD SubscriptionMain(LPVOID parameter) {
  const SSubscriptionStart start = *static_cast<SSubscriptionStart*>(parameter);
  delete static_cast<SSubscriptionStart*>(parameter);
  HANDLE stop = start.stop;
  CKorServerWait& wait = *start.wait;
  // The first minute belongs to the host's start-up; a stop meanwhile ends the thread at once.
  if (wait.WaitForEvent(stop, kStartDelayMs) == WAIT_OBJECT_0) return 0;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD cookie = 0;
  CComPtr<ITreeService> service;
  for (;;) {
    if (wait.WaitForEvent(stop, kWakeUpMs) == WAIT_OBJECT_0) {
      try {
        if (cookie) EventsPoint(service)->Unadvise(cookie);
      } catch (...) {
        // The explorer may have gone; there is nothing to unsubscribe from then.
      }
      service.Release();
      CoUninitialize();
      return 0;
    }
    if (!KorTreeSubscription::IsRequested()) continue;
    try {
      service.Release();
      service = ObtainExplorerTreeService();
      CComPtr<IConnectionPoint> point = EventsPoint(service);
      if (cookie) point->Unadvise(cookie);
      cookie = 0;
      Check(point->Advise(static_cast<_ITreeServiceEvents*>(&Sink()), &cookie));
      gResubscribe.store(false);
    } catch (...) {
      // Tried again at the next wake-up: the flag stays set.
    }
  }
}

}  // namespace

CComPtr<ITreeService> ObtainExplorerTreeService() {
  CComPtr<DMGUI::IKorDmRemote> remote = CKorObjectStore::Create<DMGUI::IKorDmRemote>(DMGUI::CLSID_KorDmRemote);
  if (!remote) _com_issue_error(E_POINTER);
  CComPtr<IUnknown> unknown;
  Check(remote->GetTreeService(IID_ITreeService, &unknown));
  CComQIPtr<ITreeService> service(unknown);
  if (!service) _com_issue_error(E_NOINTERFACE);
  return CComPtr<ITreeService>(service);
}

STDMETHODIMP CTreeServiceSink::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__ITreeServiceEvents)) {
    *object = static_cast<_ITreeServiceEvents*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CTreeServiceSink::ObjectChanged(IObjectID* object, int changeMask) {
  if (!object || changeMask == -1) return S_FALSE;
  if (!(changeMask & CM_JOB_STATUS)) return S_OK;
  const HWND main = CKorPdmServer::StInstance()->GetMainFrame();
  if (!main) return S_FALSE;
  CComBSTR file;
  _RESULT result = RESULT_FAILED;
  object->GetDescriptiveFile(&file, &result);
  std::u16string text = Text(file);
  const bool displayName = text.empty();
  if (displayName) {
    CComQIPtr<IDisplayName> named(object);
    CComBSTR name;
    if (named && SUCCEEDED(named->GetDisplayName(&name))) text = Text(name);
  }
  static const UINT message = RegisterWindowMessageW(u"KOR_MSG_NOTIFY_JOB_UPDATE");
  const LPARAM posted = win::AllocMessageText(text);
  // The window owns the text once the message is queued; one that is not queued frees it here.
  if (!PostMessageW(main, message, static_cast<WPARAM>(posted), displayName ? 1 : 0)) win::FreeMessageText(posted);
  return S_OK;
}

namespace KorTreeSubscription {

bool IsRequested() { return gResubscribe.load(); }

void Request() { gResubscribe.store(true); }

HANDLE Start(HANDLE stopEvent) {
  if (!stopEvent) return nullptr;
  auto* start = new SSubscriptionStart{stopEvent, &CKorServerWait::Instance()};
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, SubscriptionMain, start, 0, &id);
  if (!thread) delete start;
  return thread;
}

void Stop(HANDLE stopEvent, HANDLE thread, DWORD timeoutMs) {
  if (stopEvent) SetEvent(stopEvent);
  if (!thread) return;
  if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0)
    CKorLogFile().Update(CKorLogFile::eWarning, u"The explorer's subscription thread did not end in time; left to end",
                         3, __FILE__, __LINE__);
  CloseHandle(thread);
}

}  // namespace KorTreeSubscription

BOOL KorVMessageFilter::OnMessagePending(const MSG* msg) {
  const bool window = msg->message == WM_SYSCOMMAND &&
                      ((msg->wParam & 0xFFF0) == SC_MAXIMIZE || (msg->wParam & 0xFFF0) == SC_RESTORE);
  if (window || msg->message == kDialogCommandMessage) {
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
  }
  return COleMessageFilter::OnMessagePending(msg);
}

CMessageFilterScope::CMessageFilterScope() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message >= WM_MOUSEMOVE && msg.message <= 0x020A) {
      PeekMessageW(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);
      continue;
    }
    CWinThread* thread = AfxGetThread();
    if (thread) {
      if (!thread->PumpMessage()) {
        AfxPostQuitMessage(0);
        break;
      }
      continue;
    }
    // Without a thread object the waiting message is dispatched as its pump would.
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    if (msg.message == WM_QUIT) {
      AfxPostQuitMessage(0);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  mFilter.Register();
  mFilter.EnableNotRespondingDialog(FALSE);
}

CMessageFilterScope::~CMessageFilterScope() { mFilter.Revoke(); }

CKorEnvironmentGuard::CKorEnvironmentGuard(CKorPdmClnt2SrvrInt* client) : mClient(client) {
  if (mClient) mEnvironment = mClient->GetCurEnvironment();
}

CKorEnvironmentGuard::~CKorEnvironmentGuard() {
  if (mClient) mClient->SetEnvironment(mEnvironment);
}

// --- The facade's members of the explorer connection ---------------------------------------

void CKorPdmServer::CloseComConnection() {
  KorTreeSubscription::Stop(mStopEvent, mSubscriptionThread, 5000);
  mSubscriptionThread = nullptr;
}

CComPtr<ITreeService> CKorPdmServer::GetTreeService() {
  if (mTreeService) {
    bool alive = false;
    try {
      CComPtr<IObjectsCollection> root;
      alive = SUCCEEDED(mTreeService->GetRoot(&root));
    } catch (...) {
      alive = false;
    }
    if (alive) return mTreeService;
  }
  KorTreeSubscription::Request();
  mTreeService.Release();
  mTreeService = ObtainExplorerTreeService();
  return mTreeService;
}

namespace {

HRESULT CreateExplorerGui(CComPtr<DMGUI::IKorDmGui>& gui) {
  gui.Release();
  return CoCreateInstance(DMGUI::CLSID_KorDmGui, nullptr, CLSCTX_ALL, DMGUI::IID_IKorDmGui,
                          reinterpret_cast<void**>(&gui));
}

}  // namespace

CComPtr<DMGUI::IKorDmGui> CKorPdmServer::ObtaindocnavigatorObject() {
  CKorEnvironmentGuard guard(mClient);
  HRESULT code = E_FAIL;
  if (!mExplorerGui) code = CreateExplorerGui(mExplorerGui);
  if (mExplorerGui) {
    try {
      CComBSTR folder;
      code = mExplorerGui->GetLastFolder(CComBSTR(u"qq"), &folder);
    } catch (...) {
      // The probe's code stays as it was.
    }
  }
  if (FAILED(code)) {
    try {
      mExplorerGui.Release();
    } catch (...) {
    }
    CreateExplorerGui(mExplorerGui);
  }
  return mExplorerGui;
}

CComPtr<DMGUI::IKorDmMainFrame> CKorPdmServer::ObtainMainFramePtr() {
  CKorEnvironmentGuard guard(mClient);
  CComPtr<DMGUI::IKorDmGui> gui = ObtaindocnavigatorObject();
  if (!gui) _com_issue_error(E_POINTER);
  CComPtr<DMGUI::IKorDmMainFrame> frame;
  Check(gui->GetMainFrame(&frame));
  return frame;
}

void CKorPdmServer::UpdateMainFrame() {
  if (!mMainFrame.load()) mMainFrame.store(AfxGetMainWndHandle());
}
