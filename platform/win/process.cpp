#include "platform/win/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win/dirs.h"
#include "platform/win/errors.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

extern char** environ;

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// ---- command line ----

struct CommandLineState {
  std::mutex mutex;
  std::deque<std::u16string> wide;  // every version handed out stays valid
  std::deque<std::string> narrow;
  size_t narrowVersion = 0;
  std::u16string programName;  // set by a test
};

CommandLineState& CmdState() {
  static auto* state = new CommandLineState;
  return *state;
}

std::vector<std::u16string> ReadOwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::u16string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(win::ToUtf16(std::string_view(all).substr(start, end - start)));
    start = end + 1;
  }
  if (args.empty()) args.push_back(win::ExecutablePath());
  return args;
}

std::u16string QuoteArgument(const std::u16string& arg, bool program) {
  bool plain = !arg.empty();
  for (char16_t c : arg)
    if (IsBlank(c) || c == u'"') plain = false;
  if (plain) return arg;
  if (program) {
    // The program name has no escapes: it runs to the next quote, so a quote cannot be kept.
    std::u16string out = u"\"";
    for (char16_t c : arg)
      if (c != u'"') out += c;
    return out + u"\"";
  }
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');  // they stand before the closing quote
  return out + u"\"";
}

// ---- native paths ----

std::string NativePath(std::u16string_view path) {
  std::string p = win::ToUtf8(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return path;
  return std::string(buf) + "/" + path;
}

bool EndsWithExe(const std::string& p) {
  return p.size() > 4 && win::CompareNoCaseA(std::string_view(p).substr(p.size() - 4), ".exe") == 0;
}

// ---- child processes ----

// A started program. The reaper thread waits for its end without reaping it first, then reaps
// it under the lock: so a signal sent under the lock never reaches a reused process id.
class ChildProcess : public win::EndSignal {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}

  pid_t pid() const { return pid_; }

  void StartReaper(std::shared_ptr<ChildProcess> self) {
    std::thread([self] { self->Reap(); }).detach();
  }

  // True when the program ended within the time.
  bool WaitFor(DWORD ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms == INFINITE) {
      ended_.wait(lock, [&] { return done_; });
      return true;
    }
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done_; });
  }

  bool Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_ ? exitCode_ : STILL_ACTIVE;
  }

  // False when the program had already ended.
  bool Kill(bool setCode, DWORD code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (done_) return false;
    if (setCode) {
      terminated_ = true;
      terminateCode_ = code;
    }
    ::kill(pid_, SIGKILL);
    return true;
  }

 private:
  void Reap() {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int rc;
    do {
      rc = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      int status = 0;
      pid_t got;
      do {
        got = waitpid(pid_, &status, 0);
      } while (got < 0 && errno == EINTR);
      if (terminated_) {
        exitCode_ = terminateCode_;
      } else if (got == pid_ && WIFEXITED(status)) {
        exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
      } else if (got == pid_ && WIFSIGNALED(status)) {
        exitCode_ = 128u + static_cast<DWORD>(WTERMSIG(status));
      } else {
        exitCode_ = 0xFFFFFFFFu;  // reaped by someone else: the code is lost
      }
      done_ = true;
    }
    ended_.notify_all();
    MarkEnded();
  }

  pid_t pid_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool terminated_ = false;
  DWORD terminateCode_ = 0;
  DWORD exitCode_ = 0;
};

struct SpawnRequest {
  std::u16string program;
  std::vector<std::u16string> argv;
  std::u16string directory;
  bool inheritDescriptors = false;
};

// ---- Windows programs named by the code ----

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A variable's words as a shell splits them, without running one: blanks separate, '...' is
// literal, "..." keeps blanks and takes \" \\ \$ \` as escapes, a backslash elsewhere escapes the
// next character.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      for (++i; i < text.size() && text[i] != '\''; ++i) word += text[i];
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && std::strchr("\"\\$`", text[i + 1])) ++i;
        word += text[i];
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The programs that stand for a Windows program the code names, in the order they are tried:
// a text editor (Notepad, WordPad, Write) is the user's $VISUAL, then $EDITOR, then the document
// opener; the Explorer, which opens a file with its default program, is the document opener. None
// for any other program, and for a file of that name that can be run.
std::vector<std::vector<std::string>> UserChoiceFor(const std::string& program,
                                                    const std::vector<std::u16string>& opener) {
  size_t slash = program.rfind('/');
  std::string base = LowerAscii(slash == std::string::npos ? program : program.substr(slash + 1));
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".exe") == 0) base.resize(base.size() - 4);
  bool editor = base == "notepad" || base == "wordpad" || base == "write";
  if (!editor && base != "explorer") return {};
  if (slash != std::string::npos && access(program.c_str(), X_OK) == 0) return {};
  std::vector<std::vector<std::string>> choices;
  if (editor) {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
      const char* value = std::getenv(variable);
      std::vector<std::string> words = SplitWords(value ? value : "");
      if (!words.empty()) choices.push_back(words);
    }
  }
  std::vector<std::string> words;
  for (const auto& word : opener) words.push_back(win::ToUtf8(word));
  if (!words.empty()) choices.push_back(words);
  return choices;
}

std::vector<std::u16string> OpenerPrefix();

// started: the program that started, or the last one tried.
std::shared_ptr<ChildProcess> Spawn(const SpawnRequest& req, DWORD& error, std::string* started = nullptr) {
  std::string dir;
  if (!req.directory.empty()) {
    dir = NativePath(req.directory);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      error = ERROR_DIRECTORY;
      return nullptr;
    }
  }
  std::string program = NativePath(req.program);
  if (started) *started = program;
  if (program.empty()) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }

  std::vector<std::string> args;
  args.reserve(req.argv.size());
  for (const auto& a : req.argv) args.push_back(win::ToUtf8(a));
  if (args.empty()) args.push_back(program);

  // Each attempt: the program, found in PATH when it names no folder, and its arguments. The next
  // one is tried only when the program does not exist.
  struct Attempt {
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Attempt> attempts;
  std::vector<std::vector<std::string>> choices = UserChoiceFor(program, OpenerPrefix());
  if (!choices.empty()) {
    for (auto& choice : choices) {
      Attempt attempt{choice.front(), choice};
      attempt.args.insert(attempt.args.end(), args.begin() + 1, args.end());
      attempts.push_back(std::move(attempt));
    }
  } else {
    attempts.push_back({program, args});
    if (EndsWithExe(program)) attempts.push_back({program.substr(0, program.size() - 4), args});
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (!req.inheritDescriptors) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = ENOENT;
  for (auto& attempt : attempts) {
    bool searchPath = attempt.program.find('/') == std::string::npos;
    // A path is taken as the caller sees it, not from the new folder.
    std::string path = searchPath ? attempt.program : Absolute(attempt.program);
    if (started) *started = attempt.program;
    std::vector<char*> argv;
    for (auto& a : attempt.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    rc = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, &attr, argv.data(), environ)
                    : posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    if (rc != ENOENT) break;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = Win32ErrorFromErrno(rc);
    return nullptr;
  }
  auto child = std::make_shared<ChildProcess>(pid);
  child->StartReaper(child);
  return child;
}

std::shared_ptr<ChildProcess> LookupChild(HANDLE h) { return win::LookupHandleAs<ChildProcess>(h); }

// ---- shell ----

struct OpenerState {
  std::mutex mutex;
  std::vector<std::u16string> prefix{u"xdg-open"};
};

OpenerState& Opener() {
  static auto* state = new OpenerState;
  return *state;
}

std::vector<std::u16string> OpenerPrefix() {
  OpenerState& o = Opener();
  std::lock_guard<std::mutex> lock(o.mutex);
  return o.prefix;
}

constexpr DWORD kErrorNoAssociation = 1155;

int ShellErrorFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
  }
}

bool IsUrl(std::u16string_view s) {
  size_t colon = s.find(u"://");
  return colon != std::u16string_view::npos && colon > 1;  // "C://" is a drive, not a scheme
}

}  // namespace

// ---- command line ----

LPWSTR GetCommandLineW() {
  CommandLineState& s = CmdState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.wide.empty()) s.wide.push_back(win::JoinCommandLine(ReadOwnArguments()));
  return s.wide.back().data();
}

LPSTR GetCommandLineA() {
  LPWSTR wide = GetCommandLineW();
  CommandLineState& s = CmdState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.narrow.empty() || s.narrowVersion != s.wide.size()) {
    s.narrow.push_back(win::ToUtf8(wide));
    s.narrowVersion = s.wide.size();
  }
  return s.narrow.back().data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* numArgs) {
  if (!numArgs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args = win::SplitCommandLine(commandLine ? commandLine : u"");
  size_t chars = 0;
  for (const auto& a : args) chars += a.size() + 1;
  size_t pointerBytes = (args.size() + 1) * sizeof(LPWSTR);
  auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, pointerBytes + chars * sizeof(char16_t)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* pointers = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<char16_t*>(block + pointerBytes);
  for (size_t i = 0; i < args.size(); ++i) {
    pointers[i] = text;
    std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(char16_t));
    text += args[i].size() + 1;
  }
  pointers[args.size()] = nullptr;
  *numArgs = static_cast<int>(args.size());
  return pointers;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  size_t n = bytes ? bytes : 1;
  void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, n) : std::malloc(n);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

// ---- user and machine ----

namespace win {

std::u16string UserName() {
  std::vector<char> buf(16384);
  passwd pw;
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name &&
      *result->pw_name)
    return ToUtf16(result->pw_name);
  return ToUtf16(std::to_string(getuid()));  // no entry: the number is all there is
}

}  // namespace win

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = win::UserName();
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), need * sizeof(char16_t));
  *size = need;
  return TRUE;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name = win::ToUtf8(win::UserName());
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), need);
  *size = need;
  return TRUE;
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "localhost");
  std::string shortName(host);
  shortName = shortName.substr(0, shortName.find('.'));
  std::u16string name = win::ToUtf16(shortName);
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), need * sizeof(char16_t));
  *size = need - 1;
  return TRUE;
}

// ---- starting programs ----

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation) {
  if (!processInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((creationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS)) || environment ||
      (startupInfo && (startupInfo->dwFlags & STARTF_USESTDHANDLES))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  SpawnRequest req;
  if (commandLine && *commandLine) req.argv = win::SplitCommandLine(commandLine);
  if (applicationName && *applicationName) {
    req.program = applicationName;
    if (req.argv.empty()) req.argv.push_back(req.program);
  } else if (!req.argv.empty()) {
    req.program = req.argv.front();
  }
  if (req.program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (currentDirectory) req.directory = currentDirectory;
  req.inheritDescriptors = inheritHandles != FALSE;
  DWORD error = 0;
  auto child = Spawn(req, error);
  if (!child) {
    SetLastError(error);
    return FALSE;
  }
  processInformation->hProcess = win::MakeHandle(child);
  processInformation->hThread = win::MakeHandle(child);
  processInformation->dwProcessId = static_cast<DWORD>(child->pid());
  processInformation->dwThreadId = static_cast<DWORD>(child->pid());  // the main thread's id is the process's
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto child = LookupChild(process);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = child->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  if (process == GetCurrentProcess()) _exit(static_cast<int>(exitCode & 0xFF));
  auto child = LookupChild(process);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!child->Kill(true, exitCode)) {
    SetLastError(ERROR_ACCESS_DENIED);  // as Windows answers for a process that has ended
    return FALSE;
  }
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  if (process == GetCurrentProcess()) return GetCurrentProcessId();
  auto child = LookupChild(process);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(child->pid());
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  auto fail = [&](DWORD error) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(ShellErrorFor(error)));
    SetLastError(error);
    return FALSE;
  };
  if (info->lpVerb && *info->lpVerb && !win::EqualsNoCase(info->lpVerb, u"open")) return fail(kErrorNoAssociation);
  if (!info->lpFile || !*info->lpFile) return fail(ERROR_FILE_NOT_FOUND);

  std::u16string file = info->lpFile;
  SpawnRequest req;
  if (info->lpDirectory) req.directory = info->lpDirectory;
  bool document = IsUrl(file);
  std::string native = NativePath(file);
  if (!document) {
    struct stat st;
    if (stat(native.c_str(), &st) == 0)
      document = S_ISDIR(st.st_mode) || access(native.c_str(), X_OK) != 0;
  }
  if (document) {
    req.argv = OpenerPrefix();
    req.program = req.argv.front();
    // An absolute path: it is found from any folder and never reads as an option.
    req.argv.push_back(IsUrl(file) ? file : win::ToUtf16(Absolute(native)));
  } else {
    req.program = file;
    req.argv.push_back(file);
    if (info->lpParameters && *info->lpParameters) {
      std::vector<std::u16string> params = win::SplitCommandLine(std::u16string(u"x ") + info->lpParameters);
      req.argv.insert(req.argv.end(), params.begin() + 1, params.end());
    }
  }
  DWORD error = 0;
  auto child = Spawn(req, error);
  if (!child) return fail(error);
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = win::MakeHandle(child);
  return TRUE;
}

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = showCommand;
  ShellExecuteExW(&info);
  return info.hInstApp;
}

namespace win {

std::vector<std::u16string> SplitCommandLine(std::u16string_view s) {
  if (s.empty()) return {ExecutablePath()};
  std::vector<std::u16string> args;
  size_t i = 0, n = s.size();

  // The program name: no escapes, it ends at the closing quote or at the first blank.
  std::u16string program;
  if (s[0] == u'"') {
    for (i = 1; i < n && s[i] != u'"'; ++i) program += s[i];
    if (i < n) ++i;
  } else {
    for (; i < n && !IsBlank(s[i]); ++i) program += s[i];
  }
  args.push_back(program);
  while (i < n && IsBlank(s[i])) ++i;

  std::u16string cur;
  bool inArg = false;
  int quotes = 0;  // 1 inside a quoted part; counts runs of quotes up to 3
  size_t backslashes = 0;
  while (i < n) {
    char16_t c = s[i];
    if (IsBlank(c) && quotes == 0) {
      if (inArg) args.push_back(cur);
      cur.clear();
      inArg = false;
      backslashes = 0;
      ++i;
      continue;
    }
    inArg = true;
    if (c == u'\\') {
      cur += c;
      ++backslashes;
      ++i;
      continue;
    }
    if (c == u'"') {
      if (backslashes % 2 == 0) {
        cur.erase(cur.size() - backslashes / 2);
        ++quotes;
      } else {
        cur.erase(cur.size() - backslashes / 2 - 1);
        cur += u'"';
      }
      backslashes = 0;
      ++i;
      // A run of quotes: every third one is a literal quote.
      for (; i < n && s[i] == u'"'; ++i) {
        if (++quotes == 3) {
          cur += u'"';
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
      continue;
    }
    cur += c;
    backslashes = 0;
    ++i;
  }
  if (inArg) args.push_back(cur);
  return args;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& args) {
  std::u16string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += u' ';
    out += QuoteArgument(args[i], i == 0);
  }
  return out;
}

std::vector<std::u16string> GetArguments() { return SplitCommandLine(GetCommandLineW()); }

void SetCommandLineForTest(std::u16string_view commandLine) {
  CommandLineState& s = CmdState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.wide.emplace_back(commandLine);
}

std::u16string GetProgramName() {
  {
    CommandLineState& s = CmdState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.programName.empty()) return s.programName;
  }
  std::u16string exe = ExecutablePath();
  size_t slash = exe.rfind(u'/');
  return slash == std::u16string::npos ? exe : exe.substr(slash + 1);
}

void SetProgramNameForTest(std::u16string_view name) {
  CommandLineState& s = CmdState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.programName = name;
}

LaunchResult LaunchProgram(const std::vector<std::u16string>& argv, const LaunchOptions& options) {
  LaunchResult result;
  if (argv.empty() || argv.front().empty()) {
    result.error = ERROR_INVALID_PARAMETER;
    SetLastError(result.error);
    return result;
  }
  SpawnRequest req{argv.front(), argv, options.workingDirectory, options.inheritDescriptors};
  std::string started;
  auto child = Spawn(req, result.error, &started);
  result.program = win::ToUtf16(started);
  if (!child) {
    SetLastError(result.error);
    return result;
  }
  result.processId = static_cast<DWORD>(child->pid());
  if (!options.wait) {
    result.status = LaunchStatus::Started;
    return result;
  }
  if (child->WaitFor(options.timeoutMs)) {
    result.status = LaunchStatus::Exited;
    result.exitCode = child->ExitCode();
    return result;
  }
  if (options.killOnTimeout && !child->Kill(false, 0)) {
    // It ended between the time-out and the kill.
    result.status = LaunchStatus::Exited;
    result.exitCode = child->ExitCode();
    return result;
  }
  if (options.killOnTimeout) child->WaitFor(10000);
  result.status = LaunchStatus::TimedOut;
  return result;
}

void SetDocumentOpener(std::vector<std::u16string> argvPrefix) {
  OpenerState& o = Opener();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.prefix = argvPrefix.empty() ? std::vector<std::u16string>{u"xdg-open"} : std::move(argvPrefix);
}

}  // namespace win
