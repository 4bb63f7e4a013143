#include "post/runner/run_thread.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/win/files.h"
#include "platform/win/messages.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"
#include "platform/win/windows.h"
#include "post/engine/language/errors.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/nc_reports.h"
#include "post/engine/run/post_session.h"
#include "post/runner/info_manager.h"
#include "post/runner/runner_ui.h"

namespace kvo2 {
namespace {

HWND sMainWnd = nullptr;
int32_t sRunFlags = 0;
CRITICAL_SECTION sRunLock{};
bool sRunLockReady = false;
HANDLE sStepEvent = nullptr;
IRunMessageSink* sSink = nullptr;

std::mutex g_wakeup_lock;
std::function<void()> g_wakeup;
RunFunction g_run_function = nullptr;

constexpr size_t kRootBufferSize = 500;
constexpr size_t kOutputNameSize = 260;

struct RunLock {
  RunLock() { EnterCriticalSection(&sRunLock); }
  ~RunLock() { LeaveCriticalSection(&sRunLock); }
};

// The blocking send; the handlers answer 1, so 0 means the frame never handled the message and
// what was allocated for it is still the sender's.
LRESULT SendToFrame(UINT message, WPARAM wParam, LPARAM lParam) {
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(g_wakeup_lock);
    wakeup = g_wakeup;
  }
  if (wakeup) wakeup();
  return SendMessageW(sMainWnd, message, wParam, lParam);
}

void SendPrintMessage(const char* text, bool error) {
  LPARAM copy = win::AllocMessageTextA(text ? text : "");
  if (SendToFrame(Messages().printMessage, static_cast<WPARAM>(copy), error ? 1 : 0) == 0)
    win::FreeMessageTextA(copy);
}

LRESULT FrameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const RunMessages& m = Messages();
  if (!sSink || message < MIN_REGISTERED_MESSAGE) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == m.printMessage) {
    std::string text = win::FreeMessageTextA(static_cast<LPARAM>(wParam));
    sSink->OnPrintMessage(text, lParam != 0);
  } else if (message == m.finishExec) {
    std::string name = win::FreeMessageTextA(lParam);
    int32_t result = static_cast<int16_t>(wParam & 0xFFFF);
    sSink->OnFinishExec(result, ((wParam >> 16) & 0xFFFF) == 1, name);
  } else if (message == m.progressExec) {
    sSink->OnProgressExec(static_cast<int32_t>(wParam));
  } else if (message == m.progressStepExec) {
    sSink->OnProgressStepExec();
  } else if (message == m.singleStep) {
    sSink->OnSingleStep(wParam != 0);
  } else if (message == m.shellExecute) {
    std::string command = win::FreeMessageTextA(static_cast<LPARAM>(wParam));
    *reinterpret_cast<int32_t*>(lParam) = sSink->OnShellExecuteMessage(command);
  } else if (message == m.getRoot) {
    sSink->OnGetRoot(reinterpret_cast<char*>(wParam));
  } else if (message == m.getString) {
    sSink->OnGetString(static_cast<int32_t>(lParam), reinterpret_cast<char*>(wParam));
  } else {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return 1;
}

}  // namespace

const RunMessages& Messages() {
  static const RunMessages messages = {
      RegisterWindowMessageW(u"WM_USER_PRINT_MESSAGE"),     RegisterWindowMessageW(u"WM_USER_FINISH_EXEC"),
      RegisterWindowMessageW(u"WM_USER_PROGRESS_EXEC"),     RegisterWindowMessageW(u"WM_USER_PROGRESS_STEP_EXEC"),
      RegisterWindowMessageW(u"WM_USER_SINGLE_STEP"),       RegisterWindowMessageW(u"WM_USER_SHELL_EXECUTE_MESSAGE"),
      RegisterWindowMessageW(u"WM_USER_GET_VORLANEX_ROOT"), RegisterWindowMessageW(u"WM_USER_GET_STRING"),
  };
  return messages;
}

HWND InitRunControl(IRunMessageSink* sink) {
  Messages();
  if (!sRunLockReady) {
    InitializeCriticalSection(&sRunLock);
    sRunLockReady = true;
  }
  if (!sStepEvent) sStepEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  sSink = sink;
  sMainWnd = win::CreateMessageWindow(FrameWindowProc);
  sRunFlags = 0;
  return sMainWnd;
}

void CloseRunControl() {
  if (sMainWnd) DestroyWindow(sMainWnd);
  sMainWnd = nullptr;
  sSink = nullptr;
}

HWND MainWnd() { return sMainWnd; }

void SetFrameWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(g_wakeup_lock);
  g_wakeup = std::move(wakeup);
}

int32_t PumpFrameMessages() {
  int32_t handled = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Not ours to take: put it back for the loop that owns the thread.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    DispatchMessageW(&msg);
    ++handled;
  }
  return handled;
}

void SetRunFlags(int32_t bits) {
  RunLock lock;
  sRunFlags = bits;
  SetEvent(sStepEvent);
}

int32_t RunFlags() {
  RunLock lock;
  return sRunFlags;
}

void ClearRunFlags() {
  RunLock lock;
  sRunFlags = 0;
}

void InstallEngineHooks() {
  set_trace_hook(HookPrint);
  set_message_output_hook(HookPrint);
  set_system_call_hook(HookSystemCall);
  set_error_hook(HookPrintLine);
  set_warning_hook(HookPrintLine);
  set_message_hook(HookPrintLine);
  set_image_encoder_hook(HookBase64);
  set_root_path_hook(HookRootDir);
  set_runtime_error_hook(HookPrintError);
  set_progress_hook(HookProgress);
  set_message_text_hook(HookMessageText);
}

void HookPrint(const char* text) { SendPrintMessage(text, false); }
void HookPrintLine(const char* text) {
  std::string line = text ? text : "";
  if (line.empty() || line.back() != '\n') line += '\n';
  SendPrintMessage(line.c_str(), false);
}

void HookPrintError(const char* text) {
  std::string line = text ? text : "";
  if (line.empty() || line.back() != '\n') line += '\n';
  SendPrintMessage(line.c_str(), true);
}

int32_t HookProgress(int32_t counter) {
  if (RunFlags() & kRunStop) return 0;
  SendToFrame(Messages().progressExec, static_cast<WPARAM>(counter), 0);
  return 1;
}

int32_t HookStepWait(int32_t /*line*/) {
  if (RunFlags() & kRunStop) return 0;
  SendToFrame(Messages().singleStep, 1, 0);
  {
    // Clearing the flags and resetting the event in one step: a command given after this point
    // sets both again and is not lost.
    RunLock lock;
    sRunFlags = 0;
    ResetEvent(sStepEvent);
  }
  for (;;) {
    WaitForSingleObject(sStepEvent, INFINITE);
    int32_t flags;
    {
      // Read and consume together, for the same reason; a stop stays set for the progress hook.
      RunLock lock;
      flags = sRunFlags;
      sRunFlags &= kRunStop;
      ResetEvent(sStepEvent);
    }
    if (flags & kRunStop) {
      SendToFrame(Messages().singleStep, 0, 0);
      return 0;
    }
    if (flags & kRunStepNotify) {
      SendToFrame(Messages().progressStepExec, 0, 0);
      return 1;
    }
    if (flags & kRunStep) return 1;
    if (flags & kRunContinue) {
      SendToFrame(Messages().singleStep, 0, 0);
      return 2;
    }
  }
}

int32_t HookSystemCall(const char* command) {
  LPARAM copy = win::AllocMessageTextA(command ? command : "");
  auto* result = new int32_t(0);
  if (SendToFrame(Messages().shellExecute, static_cast<WPARAM>(copy), reinterpret_cast<LPARAM>(result)) == 0)
    win::FreeMessageTextA(copy);
  int32_t ran = *result;
  delete result;
  return ran != 0 ? 1 : 0;
}

int32_t HookBase64(const unsigned char* data, int32_t size, char* output) {
  if (size < 0) return -1;
  int64_t n = 4 * static_cast<int64_t>(size) / 3 + 20;
  int64_t capacity = n + 2 * (n / 76) + 2;
  int32_t needed = Base64EncodedLength(size);
  if (needed < 0 || capacity < needed || capacity > INT32_MAX) return -1;
  return Base64Encode(data, size, output, static_cast<int32_t>(capacity));
}

void HookRootDir(char* buffer) { SendToFrame(Messages().getRoot, reinterpret_cast<WPARAM>(buffer), 0); }

void HookMessageText(int32_t number, char* buffer) {
  SendToFrame(Messages().getString, reinterpret_cast<WPARAM>(buffer), static_cast<LPARAM>(number));
}

int32_t Base64EncodedLength(int64_t size) {
  if (size < 0) return -1;
  int64_t m = 4 * size / 3;
  if (m > INT32_MAX) return -1;
  m += size % 3;
  int64_t k = m / 76 + 1;
  if (m % 76 != 0 && (m % 76) % 4 != 0) m += 4 - (m % 76) % 4;
  int64_t total = m + 2 * k;
  return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

int32_t Base64Encode(const unsigned char* data, int32_t size, char* output, int32_t capacity) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (size < 0 || !output || (size > 0 && !data)) return -1;
  std::string text;
  int32_t groups = size / 3;
  for (int32_t group = 0; group < groups; ++group) {
    const unsigned char* in = data + 3 * group;
    text += alphabet[in[0] >> 2];
    text += alphabet[((in[0] & 3) << 4) | (in[1] >> 4)];
    text += alphabet[((in[1] & 15) << 2) | (in[2] >> 6)];
    text += alphabet[in[2] & 63];
    if ((group + 1) % 19 == 0) text += "\r\n";
  }
  // Every line is ended, an empty last one too, and the very last line break is taken back: a
  // text of whole lines keeps the break after its last full line.
  int32_t rest = size % 3;
  if (rest) {
    const unsigned char* in = data + 3 * groups;
    unsigned char second = rest == 2 ? in[1] : 0;
    text += alphabet[in[0] >> 2];
    text += alphabet[((in[0] & 3) << 4) | (second >> 4)];
    text += rest == 2 ? alphabet[(second & 15) << 2] : '=';
    text += '=';
  }
  if (static_cast<int64_t>(text.size()) > capacity) return -1;
  std::memcpy(output, text.data(), text.size());
  return static_cast<int32_t>(text.size());
}

void SetRunFunction(RunFunction function) { g_run_function = function; }
RunFunction GetRunFunction() { return g_run_function; }

double RunTolerance(const std::string& partTolerance) {
  if (partTolerance.empty()) return 0.01;
  double value = std::strtod(partTolerance.c_str(), nullptr);
  return value > 0 ? value : 0.01;
}

HANDLE StartRunThread(const RunParameters& parameters) {
  auto* copy = new RunParameters(parameters);
  if (!copy->session) copy->session = current_session_if_any();
  if (copy->items.empty() || copy->items.back().kind != 0) copy->items.push_back(interaction_item{});
  HANDLE thread = CreateThread(nullptr, 0, RunThreadProc, copy, 0, nullptr);
  if (!thread) delete copy;
  return thread;
}

DWORD RunThreadProc(LPVOID parameter) {
  std::unique_ptr<RunParameters> block(static_cast<RunParameters*>(parameter));
  // The run works in the session of the thread that started it, which waits for it.
  std::optional<session_scope> session;
  if (block->session) session.emplace(*block->session);
  double tolerance = RunTolerance(block->partTolerance);
  std::vector<interaction_item> values = block->items;
  char name[kOutputNameSize] = {};
  std::snprintf(name, sizeof name, "%s", block->outputName.c_str());
  int32_t result = 0;
  if (RunFunction run = g_run_function) {
    result = run(values.data(), name, block->setupTemplate.empty() ? nullptr : block->setupTemplate.c_str(),
                 block->toolsTemplate.empty() ? nullptr : block->toolsTemplate.c_str(), tolerance,
                 block->reportOnly ? 1 : 0);
  }
  name[kOutputNameSize - 1] = '\0';
  bool changed = block->outputName != name;
  LPARAM returned = win::AllocMessageTextA(name);
  WPARAM wParam = (static_cast<WPARAM>(changed ? 1 : 0) << 16) | (static_cast<WPARAM>(result) & 0xFFFF);
  if (SendToFrame(Messages().finishExec, wParam, returned) == 0) win::FreeMessageTextA(returned);
  return 0;
}

void JoinRunThread(HANDLE& thread) {
  if (!thread) return;
  while (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) {
    if (PumpFrameMessages() == 0) win::WaitForMessage(10);
  }
  CloseHandle(thread);
  thread = nullptr;
}

int32_t RunSystemCommand(CKVO2InfoManager& info, int32_t& batchCounter, const std::u16string& command,
                         const std::function<void(const std::u16string&)>& log, DWORD timeLimitMs) {
  if (!system_calls_allowed()) {
    log(win::Format(LoadText(241).c_str(), command.c_str()));
    return 0;
  }
  log(win::Format(LoadText(240).c_str(), command.c_str()));
  std::u16string outputDir = info.GetOutputDir();
  if (!outputDir.empty()) SetCurrentDirectoryW(outputDir.c_str());
  std::u16string batch = win::JoinPath(outputDir, win::Format(u"kvostudio_%d.bat", batchCounter));
  FILE* file = std::fopen(win::NativePath(batch).c_str(), "w");
  if (!file) return 0;
  std::string text = win::ToUtf8(command);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);

  // timeout(1) ends the command with everything it started when the time is up; the wait here
  // is only a backstop.
  win::LaunchOptions options;
  options.wait = true;
  options.timeoutMs = timeLimitMs + 5000;
  options.killOnTimeout = true;
  std::u16string seconds = win::Format(u"%.3f", timeLimitMs / 1000.0);
  win::LaunchResult launched = win::LaunchProgram({u"timeout", u"-s", u"KILL", seconds, u"/bin/sh", batch}, options);
  DeleteFileW(batch.c_str());
  batchCounter = batchCounter >= 9999 ? 0 : batchCounter + 1;
  if (launched.status == win::LaunchStatus::TimedOut ||
      (launched.status == win::LaunchStatus::Exited && (launched.exitCode == 124 || launched.exitCode == 137))) {
    log(win::Format(LoadText(242).c_str(), command.c_str()));
    return 0;
  }
  return launched.status == win::LaunchStatus::Exited ? 1 : 0;
}

}  // namespace kvo2
