// The thread object's message pump and the OLE message filter a thread registers while it waits
// in a call to another process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/afx.h"
#include "platform/win/windows.h"

namespace {

struct Recorded {
  Recorded() {
    window = win::CreateMessageWindow([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      seen.push_back(m);
      return DefWindowProcW(h, m, w, l);
    });
    seen.clear();
  }
  ~Recorded() { DestroyWindow(window); }
  HWND window = nullptr;
  std::vector<UINT> seen;
};

class TakingThread : public CWinThread {
 public:
  BOOL PreTranslateMessage(MSG* msg) override { return msg->message == WM_USER + 9; }
};

TEST(WinThread, PumpsItsQueueUntilTheQuitMessage) {
  EXPECT_EQ(AfxGetThread(), nullptr);
  EXPECT_EQ(AfxGetMainWndHandle(), nullptr);
  Recorded target;
  {
    TakingThread thread;
    ASSERT_EQ(AfxGetThread(), &thread);
    thread.m_hMainWnd = target.window;
    EXPECT_EQ(AfxGetMainWndHandle(), target.window);
    {
      CWinThread inner;
      EXPECT_EQ(AfxGetThread(), &inner);
    }
    EXPECT_EQ(AfxGetThread(), &thread) << "the outer object is back";

    PostMessageW(target.window, WM_USER + 1, 0, 0);
    PostMessageW(target.window, WM_USER + 9, 0, 0);  // taken before dispatching
    AfxPostQuitMessage(5);
    EXPECT_TRUE(thread.PumpMessage());
    EXPECT_TRUE(thread.PumpMessage());
    EXPECT_FALSE(thread.PumpMessage());
    EXPECT_EQ(thread.m_msgCur.wParam, 5u);
    EXPECT_EQ(target.seen, std::vector<UINT>{WM_USER + 1});
  }
  EXPECT_EQ(AfxGetThread(), nullptr);
}

class HandlingFilter : public COleMessageFilter {
 public:
  BOOL OnMessagePending(const MSG* msg) override {
    if (msg->message != WM_USER + 2) return COleMessageFilter::OnMessagePending(msg);
    DispatchMessageW(msg);
    return TRUE;
  }
};

TEST(OleMessageFilter, IsTheThreadsWhileRegisteredAndGetsTheWaitingMessages) {
  mfc::ResetMessageFilterCalls();
  Recorded target;
  PostMessageW(target.window, WM_USER + 2, 0, 0);
  EXPECT_EQ(AfxOleDrainPendingMessages(), 0) << "without a filter nothing is taken";
  {
    HandlingFilter outer;
    ASSERT_TRUE(outer.Register());
    EXPECT_FALSE(outer.Register());
    {
      COleMessageFilter inner;
      inner.Register();
      EXPECT_EQ(AfxOleGetMessageFilter(), &inner);
      inner.EnableBusyDialog(FALSE);
      EXPECT_FALSE(inner.IsBusyDialogEnabled());
    }  // revoked when destroyed
    EXPECT_EQ(AfxOleGetMessageFilter(), &outer);

    PostMessageW(target.window, WM_USER + 1, 0, 0);
    PostMessageW(target.window, WM_USER + 2, 0, 0);
    PostMessageW(target.window, WM_USER + 3, 0, 0);
    EXPECT_EQ(AfxOleDrainPendingMessages(), 4);
    EXPECT_EQ(target.seen, (std::vector<UINT>{WM_USER + 2, WM_USER + 2}));
    outer.Revoke();
  }
  EXPECT_EQ(AfxOleGetMessageFilter(), nullptr);
  // What the filter left waits in its order.
  MSG msg;
  std::vector<UINT> left;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) left.push_back(msg.message);
  EXPECT_EQ(left, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
  EXPECT_EQ(mfc::MessageFilterCalls(),
            (std::vector<std::string>{"Register", "Register", "BusyDialog off", "Revoke", "Revoke"}));
}

}  // namespace
