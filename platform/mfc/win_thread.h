#pragma once
// CWinThread: the class library's object of a user-interface thread, headless. One object stands
// for the thread that made it (AfxGetThread) until it is destroyed; its message pump runs over the
// thread's queue of platform/win.

#include "platform/mfc/object.h"
#include "platform/win/windows.h"

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  // Becomes the calling thread's object (replacing an earlier one while it lives).
  CWinThread();
  ~CWinThread() override;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Waits for the next message of the thread's queue and dispatches it unless PreTranslateMessage
  // takes it; FALSE when the message was WM_QUIT (its exit code in m_msgCur.wParam).
  virtual BOOL PumpMessage();
  virtual BOOL PreTranslateMessage(MSG* msg);

  // The thread's main window. The class library keeps a window object here; this stand-in keeps
  // the window's handle.
  HWND m_hMainWnd = nullptr;
  DWORD m_nThreadID = 0;
  MSG m_msgCur{};

 private:
  CWinThread* m_previous = nullptr;
};

// The calling thread's object; null when it has none.
CWinThread* AfxGetThread();
// The main window of the calling thread's object; null when there is no object or no window.
HWND AfxGetMainWndHandle();
// Ends the calling thread's message loop: posts WM_QUIT with the exit code.
void AfxPostQuitMessage(int exitCode);
