#pragma once
// The process's identity (command line, user, machine, program name) and the starting of other
// programs.
//
// The command line is the process's own arguments joined with the Windows quoting rules, so
// CommandLineToArgvW gives them back. Other programs are started from an argument vector with
// posix_spawn, never through a shell: a command line given as one string is first split with
// the same Windows rules. Process handles are waitable (WaitForSingleObject) and signaled when
// the program has ended.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

// The command line of the process; the buffer lives as long as the process.
LPWSTR GetCommandLineW();
LPSTR GetCommandLineA();
// Splits a command line with the Windows rules: arguments are separated by blanks and tabs;
// 2n backslashes before a quote give n backslashes and the quote opens or closes a quoted part;
// 2n+1 backslashes before a quote give n backslashes and a literal quote; other backslashes are
// literal; inside a quoted part "" gives a literal quote and ends the part. The first argument
// (the program) ends at the next blank, or, when it starts with a quote, at the next quote.
// An empty command line gives the executable's path. The result is one block freed by LocalFree.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* numArgs);

// Fixed local memory (no moveable blocks): what LocalFree frees.
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Returns null on success, as on Windows.
HLOCAL LocalFree(HLOCAL memory);

// The user name from the password database. size is in characters (bytes for the A form) with
// the terminating zero, on the way in and out; a short buffer gives ERROR_INSUFFICIENT_BUFFER
// and the size needed.
constexpr DWORD UNLEN = 256;
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
// The host name up to its first dot. On success size becomes the length without the zero; a
// short buffer gives ERROR_BUFFER_OVERFLOW and the size needed with the zero.
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

// Starting programs. Only the fields listed are used; window and console settings have no
// meaning here. Standard handles are inherited from this process; with bInheritHandles FALSE
// the child gets no other open descriptor.
struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

// The program is applicationName when given, else the first argument of commandLine; the
// arguments are commandLine split as CommandLineToArgvW does. A program name with '\' is taken
// as a path with '/'; a name ending in ".exe" that does not exist is tried without it; a name
// without a folder is looked up in PATH. The Windows programs the code names stand for the user's
// choice: a text editor (Notepad.exe, WordPad.exe, Write.exe, with or without a folder, unless that
// file can be run) is $VISUAL, else $EDITOR, else the document opener, each tried in turn when the
// one before does not exist; Explorer.exe is the document opener. Suspended starts, a debugger,
// own environment blocks and redirected standard handles are not supported (ERROR_NOT_SUPPORTED).
// hThread names the same process (its main thread ends with it).
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while the program runs; a program ended by a signal gives 128 + the signal,
// unless TerminateProcess set the code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Kills the program (SIGKILL) and records exitCode as its exit code.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);

// The shell's "open": a program (a file that can be run, or a name found in PATH) is started
// with the parameters split as a command line's arguments; any other existing file, folder or
// URL is handed to the document opener (xdg-open). Other verbs give SE_ERR_NOASSOC.
struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // set to a value above 32 on success, an SE_ERR_ code on failure
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;  // with SEE_MASK_NOCLOSEPROCESS: the started program, to be closed by the caller
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;
constexpr ULONG SEE_MASK_DEFAULT = 0x00000000;
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;
constexpr ULONG SEE_MASK_NO_CONSOLE = 0x00008000;
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
// Returns a value above 32 on success, an SE_ERR_ code otherwise.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand);

namespace win {

// CommandLineToArgvW as a vector; needs no freeing.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
// Joins arguments so that SplitCommandLine gives them back (the first one as a program name).
std::u16string JoinCommandLine(const std::vector<std::u16string>& args);
// The process's arguments: GetCommandLineW split.
std::vector<std::u16string> GetArguments();
// Replaces the whole command line of the process (GetCommandLineW returns a new buffer; buffers
// returned before stay valid).
void SetCommandLineForTest(std::u16string_view commandLine);

// The running program's file name without its folder ("kvostudio"), or the name a test set.
std::u16string GetProgramName();
// Sets the program name (empty restores the real one).
void SetProgramNameForTest(std::u16string_view name);

// The user name of GetUserNameW.
std::u16string UserName();

struct LaunchOptions {
  std::u16string workingDirectory;  // empty: this process's
  bool wait = true;                 // false: return as soon as the program has started
  DWORD timeoutMs = INFINITE;       // how long to wait for the end
  bool killOnTimeout = false;       // kill the program when the time is up (else it runs on)
  bool inheritDescriptors = false;  // pass open descriptors above 2 to the program
};

enum class LaunchStatus {
  Exited,         // the program ended; exitCode holds its code
  TimedOut,       // still running when the time was up (killed if asked)
  Started,        // not waited for
  FailedToStart,  // error holds the Win32 error
};

struct LaunchResult {
  LaunchStatus status = LaunchStatus::FailedToStart;
  DWORD exitCode = 0;  // exit status, or 128 + the signal that ended it
  DWORD error = 0;
  DWORD processId = 0;
  std::u16string program;  // the program that started, or the last one tried
};

// Starts argv[0] with the arguments argv (argv[0] resolved as CreateProcessW does), each passed
// unchanged, and waits as the options say. Also sets the last error on failure.
LaunchResult LaunchProgram(const std::vector<std::u16string>& argv, const LaunchOptions& options = {});

// The program the shell hands documents and URLs to, with any leading arguments; the document
// is added as the last argument. The default is {"xdg-open"}; an empty list restores it.
void SetDocumentOpener(std::vector<std::u16string> argvPrefix);

}  // namespace win
