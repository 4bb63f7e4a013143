#include "platform/win/messages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win/dirs.h"
#include "platform/win/errors.h"
#include "platform/win/text.h"

namespace {

constexpr size_t kTableSize = 0x10000 - MIN_REGISTERED_MESSAGE;
constexpr size_t kMaxNameLength = 255;

struct MessageTable {
  std::mutex mutex;
  std::string path;                                 // the file the numbers below came from
  std::unordered_map<std::u16string, UINT> numbers;  // lower-case name -> number
};

MessageTable& Table() {
  static auto* table = new MessageTable;
  return *table;
}

std::string SessionFilePath() {
  if (const char* file = std::getenv("KOR_MESSAGE_FILE"); file && *file) return file;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/Vorlanex/window_messages";
  return win::ToUtf8(win::UserDataDir()) + "/session/window_messages";
}

// Creates the missing folders above a file, readable by the user alone.
void MakeParents(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
    mkdir(file.substr(0, slash).c_str(), 0700);
}

class LockedFile {
 public:
  explicit LockedFile(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) close(fd_);  // drops the lock
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

bool ReadAll(int fd, std::string& out) {
  char buf[8192];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

bool WriteAll(int fd, const std::string& text, off_t at) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = pwrite(fd, text.data() + done, text.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

UINT Register(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength ||
      name.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string key = win::ToLower(name);
  MessageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::string path = SessionFilePath();
  if (path != t.path) {
    t.numbers.clear();
    t.path = path;
  }
  if (auto it = t.numbers.find(key); it != t.numbers.end()) return it->second;

  MakeParents(path);
  LockedFile file(path);
  std::string text;
  if (file.fd() < 0 || !ReadAll(file.fd(), text)) {
    SetLastError(Win32ErrorFromErrno(errno));
    return 0;
  }
  // Names are only ever appended, so the numbers read here stay valid for the whole session.
  size_t lines = 0;
  for (size_t start = 0; start < text.size(); ++lines) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    t.numbers.emplace(win::ToLower(win::ToUtf16(std::string_view(text).substr(start, end - start))),
                      static_cast<UINT>(MIN_REGISTERED_MESSAGE + lines));
    start = end + 1;
  }
  if (auto it = t.numbers.find(key); it != t.numbers.end()) return it->second;
  if (lines >= kTableSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // A line cut short by a writer that died keeps its number; the new name starts a line of its own.
  std::string record = (!text.empty() && text.back() != '\n' ? "\n" : "") + win::ToUtf8(name) + "\n";
  if (!WriteAll(file.fd(), record, static_cast<off_t>(text.size()))) {
    DWORD error = Win32ErrorFromErrno(errno ? errno : ENOSPC);
    if (ftruncate(file.fd(), static_cast<off_t>(text.size())) != 0) {
      // The partial line then takes a number of its own; nothing else is lost.
    }
    SetLastError(error);
    return 0;
  }
  UINT number = static_cast<UINT>(MIN_REGISTERED_MESSAGE + lines);
  t.numbers[key] = number;
  return number;
}

// A message text is its length followed by the zero-terminated units; the value points at the units.
struct TextHeader {
  uint64_t length;
};

template <typename Char>
LPARAM AllocText(std::basic_string_view<Char> text) {
  auto* block = static_cast<char*>(std::malloc(sizeof(TextHeader) + (text.size() + 1) * sizeof(Char)));
  if (!block) return 0;
  reinterpret_cast<TextHeader*>(block)->length = text.size();
  auto* units = reinterpret_cast<Char*>(block + sizeof(TextHeader));
  if (!text.empty()) std::memcpy(units, text.data(), text.size() * sizeof(Char));
  units[text.size()] = Char(0);
  return reinterpret_cast<LPARAM>(units);
}

template <typename Char>
std::basic_string_view<Char> ViewText(LPARAM value) {
  if (!value) return {};
  auto* units = reinterpret_cast<const Char*>(value);
  auto* header = reinterpret_cast<const TextHeader*>(reinterpret_cast<const char*>(units) - sizeof(TextHeader));
  return {units, static_cast<size_t>(header->length)};
}

template <typename Char>
std::basic_string<Char> FreeText(LPARAM value) {
  if (!value) return {};
  std::basic_string<Char> text(ViewText<Char>(value));
  std::free(reinterpret_cast<char*>(value) - sizeof(TextHeader));
  return text;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) { return Register(name ? std::u16string_view(name) : std::u16string_view()); }

UINT RegisterWindowMessageA(LPCSTR name) { return Register(name ? win::ToUtf16(name) : std::u16string()); }

UINT RegisterClipboardFormatW(LPCWSTR name) { return RegisterWindowMessageW(name); }

UINT RegisterClipboardFormatA(LPCSTR name) { return RegisterWindowMessageA(name); }

namespace win {

LPARAM AllocMessageText(std::u16string_view text) { return AllocText<char16_t>(text); }
std::u16string FreeMessageText(LPARAM text) { return FreeText<char16_t>(text); }
std::u16string_view MessageTextView(LPARAM text) { return ViewText<char16_t>(text); }
LPARAM AllocMessageTextA(std::string_view text) { return AllocText<char>(text); }
std::string FreeMessageTextA(LPARAM text) { return FreeText<char>(text); }

}  // namespace win
