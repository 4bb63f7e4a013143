#include "platform/mfc/win_thread.h"

#include "platform/win/handle.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {

thread_local CWinThread* tCurrent = nullptr;

}  // namespace

CWinThread::CWinThread() : m_nThreadID(GetCurrentThreadId()), m_previous(tCurrent) { tCurrent = this; }

CWinThread::~CWinThread() {
  // Objects end in the order they were made on their thread; one ended early is only taken out.
  if (tCurrent == this) tCurrent = m_previous;
}

BOOL CWinThread::PumpMessage() {
  if (!GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG*) { return FALSE; }

CWinThread* AfxGetThread() { return tCurrent; }

HWND AfxGetMainWndHandle() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->m_hMainWnd : nullptr;
}

void AfxPostQuitMessage(int exitCode) { PostQuitMessage(exitCode); }
