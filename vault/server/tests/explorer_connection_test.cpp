// The connection to the document explorer: the subscription thread on a clock of the test's, the
// job-status notices it brings to the main window, the tree service and GUI object made again when
// the explorer went, and the message filter around the explorer's dialogs.

#include "vault/server/explorer_connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/mfc/ole_message_filter.h"
#include "platform/mfc/win_thread.h"
#include "platform/win/messages.h"
#include "platform/win/windows.h"
#include "vault/server/pdm_server.h"
#include "vault/server/tests/explorer_double.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

using explorertest::ExplorerDouble;
using explorertest::ManualWait;

// A main window that records the job notices it gets and frees their texts.
struct NoticeWindow {
  struct Notice {
    std::u16string text;
    LPARAM displayName;
  };

  NoticeWindow() {
    message = RegisterWindowMessageW(u"KOR_MSG_NOTIFY_JOB_UPDATE");
    window = win::CreateMessageWindow([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == message) {
        notices.push_back({win::FreeMessageText(static_cast<LPARAM>(w)), l});
        return 0;
      }
      return DefWindowProcW(h, m, w, l);
    });
  }
  ~NoticeWindow() { DestroyWindow(window); }
  // Handles what is queued for the test's thread.
  std::vector<Notice> Take() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return std::exchange(notices, {});
  }

  UINT message = 0;
  HWND window = nullptr;
  std::vector<Notice> notices;
};

class ExplorerConnection : public vaulttest::VaultEnv {
 protected:
  void SetUp() override {
    VaultEnv::SetUp();
    ExplorerDouble::Instance().Register();
    CKorServerWait::Set(&clock);
    server = CKorPdmServer::StInstance();  // starts the subscription thread on the clock
    server->SetClientPointer(&client);
    window = std::make_unique<NoticeWindow>();  // the message is registered in the test's session
    thread.m_hMainWnd = window->window;
    server->UpdateMainFrame();
    std::filesystem::create_directories(root / "docs" / "job");
    std::ofstream(root / "docs" / "job" / "a.nbr") << "x";
  }
  void TearDown() override {
    server->CloseComConnection();
    server->SetClientPointer(nullptr);
    CKorServerWait::Set(nullptr);
    VaultEnv::TearDown();
  }
  // The clock's calls are waits of these lengths, in this order.
  std::vector<DWORD> Waits() {
    std::vector<DWORD> waits;
    for (const ManualWait::Call& call : clock.Calls()) waits.push_back(call.ms);
    return waits;
  }

  ManualWait clock;
  CWinThread thread;
  std::unique_ptr<NoticeWindow> window;
  CKorPdmServer* server = nullptr;
  vaulttest::OpenDocsClient client;
};

TEST_F(ExplorerConnection, SubscribesAfterTheStartDelayAndAgainAfterTheExplorerWent) {
  ExplorerDouble& explorer = ExplorerDouble::Instance();
  ASSERT_TRUE(clock.WaitingInCall(1));
  EXPECT_EQ(Waits(), std::vector<DWORD>{60000});
  clock.Advance(59999);
  ASSERT_TRUE(clock.WaitingInCall(1));
  EXPECT_EQ(explorer.Starts(), 0) << "nothing is subscribed in the first minute";

  clock.Advance(1);
  ASSERT_TRUE(clock.WaitingInCall(2));
  EXPECT_EQ(Waits(), (std::vector<DWORD>{60000, 30000}));
  EXPECT_EQ(explorer.Starts(), 0) << "the first subscription waits for the first wake-up";
  clock.Advance(30000);
  ASSERT_TRUE(clock.WaitingInCall(3));
  CComPtr<explorertest::TreeServiceDouble> first = explorer.Service();
  EXPECT_EQ(first->Subscribers(), 1u);
  EXPECT_FALSE(KorTreeSubscription::IsRequested());

  // Job-status changes reach the main window; other changes do not.
  const std::u16string document = Path("docs/job/a.nbr"), folder = Path("docs/job");
  CComPtr<KORDM::IObjectID> documentObject = first->Find(document), folderObject = first->Find(folder);
  ASSERT_TRUE(documentObject && folderObject);
  for (int mask : {1, 2, 4}) first->FireChanged(documentObject, mask);
  EXPECT_TRUE(window->Take().empty());
  for (int mask : {8, 9, 15}) first->FireChanged(documentObject, mask);
  first->FireChanged(folderObject, 8);
  const std::vector<NoticeWindow::Notice> notices = window->Take();
  ASSERT_EQ(notices.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(notices[i].text, document);
    EXPECT_EQ(notices[i].displayName, 0);
  }
  EXPECT_EQ(notices[3].text, folder) << "a folder has no document: its display name is sent";
  EXPECT_EQ(notices[3].displayName, 1);

  // The explorer goes; the facade's tree service is made anew and the events are subscribed again
  // at the next wake-up.
  CComPtr<KORDM::ITreeService> before = server->GetTreeService();
  EXPECT_EQ(before.p, static_cast<KORDM::ITreeService*>(first.p));
  EXPECT_EQ(server->GetTreeService().p, before.p) << "a live service is kept";
  explorer.Kill();
  CComPtr<KORDM::ITreeService> after = server->GetTreeService();
  CComPtr<explorertest::TreeServiceDouble> second = explorer.Service();
  EXPECT_EQ(after.p, static_cast<KORDM::ITreeService*>(second.p));
  EXPECT_TRUE(KorTreeSubscription::IsRequested());
  EXPECT_EQ(second->Subscribers(), 0u);
  clock.Advance(30000);
  ASSERT_TRUE(clock.WaitingInCall(4));
  EXPECT_EQ(second->Subscribers(), 1u);
  second->FireChanged(second->Find(document), 8);
  EXPECT_EQ(window->Take().size(), 1u);

  // Shutdown unsubscribes and ends the thread.
  server->CloseComConnection();
  EXPECT_EQ(second->Subscribers(), 0u);
}

TEST_F(ExplorerConnection, AStopBeforeTheFirstSubscriptionEndsTheThreadCleanly) {
  for (const DWORD advanced : {0u, 60000u}) {
    SCOPED_TRACE(advanced);
    // Each round a fresh thread on the layer's stop event.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ManualWait own;
    CKorServerWait::Set(&own);
    HANDLE subscriber = KorTreeSubscription::Start(stop);
    ASSERT_TRUE(own.WaitingInCall(1));
    own.Advance(advanced);
    ASSERT_TRUE(own.WaitingInCall(advanced ? 2 : 1));
    KorTreeSubscription::Stop(stop, subscriber, 10000);
    EXPECT_EQ(ExplorerDouble::Instance().Starts(), 0);
    CloseHandle(stop);
    CKorServerWait::Set(&clock);
  }
}

TEST_F(ExplorerConnection, AnExplorerThatCannotStartIsTriedAgainAtEveryWakeUp) {
  ExplorerDouble& explorer = ExplorerDouble::Instance();
  explorer.RefuseStarts(true);
  ASSERT_TRUE(clock.WaitingInCall(1));
  clock.Advance(60000);
  ASSERT_TRUE(clock.WaitingInCall(2));
  clock.Advance(30000);
  ASSERT_TRUE(clock.WaitingInCall(3));
  EXPECT_TRUE(KorTreeSubscription::IsRequested());
  try {
    server->GetTreeService();
    ADD_FAILURE() << "no COM error for an explorer that cannot start";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), CO_E_SERVER_EXEC_FAILURE);
  }
  explorer.RefuseStarts(false);
  clock.Advance(30000);
  ASSERT_TRUE(clock.WaitingInCall(4));
  EXPECT_EQ(explorer.Service()->Subscribers(), 1u);
  EXPECT_FALSE(KorTreeSubscription::IsRequested());
}

TEST_F(ExplorerConnection, TheSinkAnswersOnlyForItsEventsAndWithoutAWindowPostsNothing) {
  CTreeServiceSink sink;
  void* object = nullptr;
  EXPECT_EQ(sink.QueryInterface(KORDM::IID__ITreeServiceEvents, &object), S_OK);
  EXPECT_EQ(sink.QueryInterface(IID_IUnknown, &object), S_OK);
  EXPECT_EQ(sink.QueryInterface(KORDM::IID_ITreeService, &object), E_NOINTERFACE);
  EXPECT_EQ(sink.Release(), 1u);
  CComPtr<KORDM::IObjectID> document = ExplorerDouble::Instance().Service()->Find(Path("docs/job/a.nbr"));
  EXPECT_EQ(sink.ObjectChanged(nullptr, 8), S_FALSE);
  EXPECT_EQ(sink.ObjectChanged(document, -1), S_FALSE);
  EXPECT_EQ(sink.ObjectChanged(document, 2), S_OK);
  EXPECT_EQ(sink.ObjectDeleted(document), S_OK);
  EXPECT_TRUE(window->Take().empty());
}

TEST_F(ExplorerConnection, TheGuiObjectIsProbedAndMadeAgainWhenTheExplorerWent) {
  ExplorerDouble& explorer = ExplorerDouble::Instance();
  const int saves = client.environmentSaves;
  CComPtr<DMGUI::IKorDmGui> gui = server->ObtaindocnavigatorObject();
  ASSERT_TRUE(gui);
  EXPECT_EQ(server->ObtaindocnavigatorObject().p, gui.p) << "a live object is kept";
  EXPECT_GT(client.environmentSaves, saves);
  EXPECT_EQ(client.environmentRestores, client.environmentSaves);

  CComPtr<DMGUI::IKorDmMainFrame> frame = server->ObtainMainFramePtr();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Show(), S_OK);

  explorer.Kill();
  CComPtr<DMGUI::IKorDmGui> again = server->ObtaindocnavigatorObject();
  ASSERT_TRUE(again);
  EXPECT_NE(again.p, gui.p);
  CComBSTR folder;
  EXPECT_EQ(again->GetLastFolder(CComBSTR(u"qq"), &folder), S_OK);
  server->ReleaseInterfaces();
  EXPECT_NE(server->ObtaindocnavigatorObject().p, again.p);
}

TEST_F(ExplorerConnection, TheDialogScopeDropsQueuedMouseInputAndPumpsTheRest) {
  std::vector<UINT> seen;
  HWND target = win::CreateMessageWindow([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    seen.push_back(m);
    return DefWindowProcW(h, m, w, l);
  });
  seen.clear();  // its creation
  PostMessageW(target, WM_LBUTTONDOWN, 0, 0);
  PostMessageW(target, WM_USER + 1, 0, 0);
  PostMessageW(target, 0x020A, 0, 0);  // the wheel, the last mouse message
  PostMessageW(target, WM_USER + 2, 0, 0);
  mfc::ResetMessageFilterCalls();
  {
    CMessageFilterScope scope;
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    ASSERT_NE(AfxOleGetMessageFilter(), nullptr);
    EXPECT_FALSE(AfxOleGetMessageFilter()->IsNotRespondingDialogEnabled());

    // While the dialog holds the thread, window commands and 0x4A9 are handled at once; the rest
    // waits for the thread's loop.
    seen.clear();
    PostMessageW(target, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PostMessageW(target, WM_USER + 3, 0, 0);
    PostMessageW(target, 0x4A9, 0, 0);
    PostMessageW(target, WM_SYSCOMMAND, SC_RESTORE | 2, 0);
    EXPECT_EQ(AfxOleDrainPendingMessages(), 4);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_SYSCOMMAND, 0x4A9, WM_SYSCOMMAND}));
    seen.clear();
  }
  EXPECT_EQ(AfxOleGetMessageFilter(), nullptr);
  EXPECT_EQ(mfc::MessageFilterCalls(), (std::vector<std::string>{"Register", "NotRespondingDialog off", "Revoke"}));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3);

  // A quit request met while draining stays for the thread's own loop.
  PostQuitMessage(3);
  { CMessageFilterScope scope; }
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  DestroyWindow(target);
}

}  // namespace
