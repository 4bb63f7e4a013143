#pragma once
// Windows and message queues. A window is a handler with an owner thread; every thread gets a
// queue on first use. PostMessageW queues to the owner's queue; SendMessageW calls the handler
// directly on the owner thread, and from another thread queues the call and blocks until the
// owner has handled it (the owner handles sent messages inside GetMessageW, PeekMessageW and
// its own SendMessageW waits). A window destroyed with messages pending drops them, and its
// waiting senders get 0. Windows of a thread that ends are destroyed with it.

#include <functional>

#include "platform/win/messages.h"
#include "platform/win/types.h"

#ifndef CALLBACK
#define CALLBACK
#endif

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;
constexpr UINT SMTO_ERRORONEXIT = 0x0020;

// What GetQueueStatus reports (both words give what is queued now).
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_ALLPOSTMESSAGE = 0x0100;
constexpr UINT QS_ALLEVENTS = 0x04BF;
constexpr UINT QS_ALLINPUT = 0x04FF;

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Show commands, accepted and without effect where nothing is shown.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// Posting: FALSE with ERROR_INVALID_WINDOW_HANDLE for an unknown window, ERROR_NOT_ENOUGH_QUOTA
// when the queue holds 10000 posted messages. A null hwnd posts a thread message to the caller.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no queue.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// 0 with ERROR_INVALID_WINDOW_HANDLE for an unknown window.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns 0 with ERROR_TIMEOUT when the owner has not handled the message in time (it is then
// withdrawn unless the owner has started on it), and 0 with ERROR_INVALID_WINDOW_HANDLE when the
// window or its thread went before handling it. flags are accepted.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);
// Calls the handler directly on the owner thread; from another thread queues the call as a sent
// message and returns at once.
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// hwnd null: messages of every window of the thread and thread messages; (HWND)-1: thread
// messages only. A filter of 0, 0 takes every message; WM_QUIT is returned whatever the filter.
// Sent messages are handled first; WM_QUIT comes when no posted message is left, WM_TIMER last.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// Blocks until a message comes; 0 for WM_QUIT, -1 for an unknown window.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Blocks until the queue holds a message.
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
// Calls the window's handler (or the TIMERPROC of a WM_TIMER); thread messages are not dispatched.
LRESULT DispatchMessageW(const MSG* msg);
DWORD GetQueueStatus(UINT flags);

// Destroys a window of the calling thread: WM_DESTROY and WM_NCDESTROY are sent, then its
// pending messages and timers go. Another thread's window gives FALSE and ERROR_ACCESS_DENIED.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The owner thread's id (0 for an unknown window); processId, when given, gets this process's id.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
// WM_CLOSE destroys the window; everything else gives 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Timers of the calling thread. With a window, the window must be the caller's and the timer is
// named by (window, id); without, a new id is returned. WM_TIMER carries the id in wParam and the
// TIMERPROC in lParam. Periods are clamped to USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace win {

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Creates a window owned by the calling thread. WM_CREATE is sent first (lParam 0); when the
// handler answers -1 the window is destroyed and null returned.
HWND CreateMessageWindow(WindowProc proc);

// The main window of the calling thread (null when none was set or it was destroyed).
void SetThreadMainWindow(HWND hwnd);
HWND GetThreadMainWindow();
// The main window of the application, one for the process.
void SetApplicationMainWindow(HWND hwnd);
HWND GetApplicationMainWindow();

// Waits up to timeoutMs (INFINITE allowed) until the calling thread's queue holds a sent or
// posted message, a quit request or a due timer; true when one is there.
bool WaitForMessage(DWORD timeoutMs);

}  // namespace win
