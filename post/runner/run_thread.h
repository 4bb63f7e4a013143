#pragma once
// A post run on a worker thread. Every engine hook called during a run is carried to the main
// frame's thread by a registered window message sent with the blocking send, so the worker waits
// until the frame has handled it; stop and single-step requests travel the other way through a
// flag word under a critical section and an event that wakes the step wait.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/post_context.h"

class CKVO2InfoManager;
class post_session;

namespace kvo2 {

// Run-control flag bits.
constexpr int32_t kRunStop = 1;
constexpr int32_t kRunStep = 2;
constexpr int32_t kRunWake = 4;
constexpr int32_t kRunStepNotify = 8;
constexpr int32_t kRunContinue = 16;

// The registered messages, registered by name at program start.
struct RunMessages {
  UINT printMessage;      // "WM_USER_PRINT_MESSAGE"
  UINT finishExec;        // "WM_USER_FINISH_EXEC"
  UINT progressExec;      // "WM_USER_PROGRESS_EXEC"
  UINT progressStepExec;  // "WM_USER_PROGRESS_STEP_EXEC"
  UINT singleStep;        // "WM_USER_SINGLE_STEP"
  UINT shellExecute;      // "WM_USER_SHELL_EXECUTE_MESSAGE"
  UINT getRoot;           // "WM_USER_GET_VORLANEX_ROOT"
  UINT getString;         // "WM_USER_GET_STRING"
};
const RunMessages& Messages();

// The frame's handlers of the messages, called on the frame's thread while the worker waits.
class IRunMessageSink {
 public:
  virtual ~IRunMessageSink() = default;
  virtual void OnPrintMessage(const std::string& text, bool error) = 0;
  // outputName is the name the engine returned (a full path when nameChanged).
  virtual void OnFinishExec(int32_t result, bool nameChanged, const std::string& outputName) = 0;
  virtual void OnProgressExec(int32_t counter) = 0;
  virtual void OnProgressStepExec() {}
  virtual void OnSingleStep(bool on) = 0;
  // Non-zero when the command ran.
  virtual int32_t OnShellExecuteMessage(const std::string& command) = 0;
  // Fills the engine's 500-byte buffer with the product folder.
  virtual void OnGetRoot(char* buffer) = 0;
  // Fills the engine's message buffer (message_buffer_size bytes) with the message's text.
  virtual void OnGetString(int32_t number, char* buffer) = 0;
};

// Creates the frame's message window on the calling thread (sMainWnd), the step event and the run
// lock. One frame at a time.
HWND InitRunControl(IRunMessageSink* sink);
void CloseRunControl();
HWND MainWnd();

// Called just before each blocking send, from the worker thread, so that a frame whose thread
// sleeps in another event loop pumps the message queue soon.
void SetFrameWakeup(std::function<void()> wakeup);
// Handles every message queued for the calling thread's windows; the count handled.
int32_t PumpFrameMessages();

// The flags: every command clears them, sets its bits and signals the step event in one step.
void SetRunFlags(int32_t bits);
int32_t RunFlags();
void ClearRunFlags();

// The engine's hooks as kvostudio installs them (before engine_init).
void InstallEngineHooks();
void HookPrint(const char* text);
// The engine's error, warning and message hooks: each text is one line of the output.
void HookPrintLine(const char* text);
void HookPrintError(const char* text);
int32_t HookProgress(int32_t counter);
int32_t HookStepWait(int32_t line);
int32_t HookSystemCall(const char* command);
int32_t HookBase64(const unsigned char* data, int32_t size, char* output);
void HookRootDir(char* buffer);
void HookMessageText(int32_t number, char* buffer);

// Base64 with lines of 76 characters ended by CR LF, the last line break taken back.
int32_t Base64EncodedLength(int64_t size);
int32_t Base64Encode(const unsigned char* data, int32_t size, char* output, int32_t capacity);

// What the worker thread gets: its own copy, alive until the thread ends.
struct RunParameters {
  std::vector<interaction_item> items;  // ended by a record of kind 0
  std::string outputName;               // without directory
  std::string setupTemplate;            // empty: none
  std::string toolsTemplate;
  std::string partTolerance;
  bool reportOnly = false;
  // The engine's session the run uses; StartRunThread gives the starting thread's when none.
  post_session* session = nullptr;
};

using RunFunction = int32_t (*)(const interaction_item* items, char* output_name, const char* setup_template,
                                const char* tools_template, double tolerance, int32_t report_only);
// The engine's run; tests put a stand-in here.
void SetRunFunction(RunFunction function);
RunFunction GetRunFunction();

// 0.01, or the part tolerance's value when it is positive.
double RunTolerance(const std::string& partTolerance);
// Starts RunThreadProc on a copy of the parameters; null when the thread cannot start.
HANDLE StartRunThread(const RunParameters& parameters);
DWORD RunThreadProc(LPVOID parameter);
// Waits for the worker thread to end while handling the messages it sends; closes the handle.
void JoinRunThread(HANDLE& thread);

// System commands of a post: written to the output folder as kvostudio_N.bat and run by the shell
// with a time limit. They run only where the engine allows system calls (the runner key's
// "AllowSystemCalls" value); each one is logged through log. 1 when the command ran.
constexpr DWORD kSystemCallTimeLimitMs = default_system_call_time_limit_ms;
int32_t RunSystemCommand(CKVO2InfoManager& info, int32_t& batchCounter, const std::u16string& command,
                         const std::function<void(const std::u16string&)>& log,
                         DWORD timeLimitMs = kSystemCallTimeLimitMs);

}  // namespace kvo2
