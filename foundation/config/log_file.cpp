#include "foundation/config/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/general_info.h"
#include "foundation/config/registry.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

int CKorLogFile::mPrefLevel = 0;
bool CKorLogFile::mDeleteLogFile = false;
CKorLogFile::eLogFileFormat CKorLogFile::mLogFileFormat = CKorLogFile::eDetailed;
bool CKorLogFile::mFirstTrim = true;
char CKorLogFile::pBuff[20] = {};

namespace {

// One lock for all log state of the process; recursive, as public operations call each other.
std::recursive_mutex& LogLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

// The log path (ANSI), kept apart from the static members so that it exists whenever the first
// entry is written, whatever the order of static initialisation.
std::string& FileName() {
  static auto* name = new std::string();
  return *name;
}

std::string NativeName() { return win::NativePath(win::ToUtf16(FileName())); }

// Text mode: every line feed is written as carriage return and line feed.
std::string TextMode(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Appends the bytes in one write, so that entries of other processes do not cut into them.
bool AppendToFile(const std::string& path, const std::string& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  ::close(fd);
  return ok;
}

// The date as _strdate gives it (MM/DD/YY) and the time as _strtime gives it (HH:MM:SS).
void DateAndTime(std::string& date, std::string& time) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof(buffer), "%m/%d/%y", &local);
  date = buffer;
  std::strftime(buffer, sizeof(buffer), "%H:%M:%S", &local);
  time = buffer;
}

std::string ProgramName() { return win::ToUtf8(CKorGeneralInfo().GetCurrentProgramName().GetString()); }

// "[date:time] [program] "
std::string BracketPrefix() {
  std::string date, time;
  DateAndTime(date, time);
  return "[" + date + ":" + time + "] [" + ProgramName() + "] ";
}

}  // namespace

CKorLogFile::CKorLogFile() : mMaxSize(5000000), mTrimLines(20000) { Initialize(); }

void CKorLogFile::Initialize() {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  try {
    InitFileName();
    const CKorCommandLineParser& parser = CKorCommandLineParser::GetInstance();
    if (parser.GetParamExists(u"DeleteLogFile") || parser.GetParamExists(u"dlf")) mDeleteLogFile = true;
    int format = 0;
    if (parser.GetParamValueAsInteger(u"LogFileFormat", format) && format == 1) mLogFileFormat = eBracketed;
  } catch (...) {
  }
}

void CKorLogFile::InitFileName() {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  if (!FileName().empty()) return;
  FileName() = win::FormatA("Nimbo_Log_%s.Log", GetUniquStering());
  MakeFullPath();
}

void CKorLogFile::SetFileName(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  FileName() = name ? name : "";
  MakeFullPath();
}

void CKorLogFile::SetFileName(const char16_t* name) {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  FileName() = win::ToUtf8(name ? name : u"");
  MakeFullPath();
}

void CKorLogFile::SetPrefLevel(int level) {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  mPrefLevel = level;
}

void CKorLogFile::MakeFullPath() {
  std::string& name = FileName();
  // Names that are already absolute: a drive letter, or a path from the root.
  if (name.empty() || (name.size() > 1 && name[1] == ':') || name[0] == '/') return;
  CKorRegistry reg;
  CStringW dir;
  // An empty folder value would put the log at the root of the file system: keep it relative.
  if (!reg.Read(u"LocalDataDir", dir) || dir.IsEmpty()) return;
  std::string full = win::ToUtf8(dir.GetString());
  if (full.back() != '\\' && full.back() != '/') full += '/';
  name = full + name;
}

const char* CKorLogFile::GetUniquStering() {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  static auto* user = new std::string();
  static bool fetched = false;
  if (!fetched) {
    fetched = true;
    char16_t buffer[1024] = {};
    DWORD size = 1024;
    if (GetUserNameW(buffer, &size)) *user = win::ToUtf8(buffer);
  }
  return user->c_str();
}

const char* CKorLogFile::Type2Str(int type) {
  const char* tag;
  switch (type) {
    case eMessage: tag = "[ :-0  ] Message   "; break;
    case eEvent: tag = "[ :-)  ] Event     "; break;
    case eWarning: tag = "[ :-!  ] Warning   "; break;
    case eError: tag = "[ >:-< ] Error     "; break;
    case eFailure: tag = "[ >:-C ] Failure   "; break;
    default: tag = "[ /:-? ] Unknown   "; break;
  }
  std::snprintf(pBuff, sizeof(pBuff), "%s", tag);
  return pBuff;
}

void CKorLogFile::Commit(int fd) {
  if (fd >= 0) ::close(fd);
}

void CKorLogFile::Update(eMessageType type, const char16_t* text, eLevel level, const char* sourceFile,
                         int sourceLine) {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  try {
    std::string narrow = win::ToUtf8(text ? text : u"");
    UpdateLocked(type, narrow.c_str(), level, sourceFile, sourceLine);
  } catch (...) {
  }
}

void CKorLogFile::Update(eMessageType type, const char* text, eLevel level, const char* sourceFile,
                         int sourceLine) {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  try {
    UpdateLocked(type, text ? text : "", level, sourceFile, sourceLine);
  } catch (...) {
  }
}

void CKorLogFile::UpdateLocked(eMessageType type, const char* text, eLevel level, const char* sourceFile,
                               int sourceLine) {
  if (level < mPrefLevel) return;
  TrimLocked();

  std::string entry;
  if (type == ePlainText) {
    entry = std::string(text) + "\n";
  } else if (mLogFileFormat == eBracketed) {
    entry = BracketPrefix() + text + "\n";
  } else {
    std::string date, time;
    DateAndTime(date, time);
    entry = std::string(Type2Str(type)) + time + "\t" + date + "\t" + ProgramName() + "\t" +
            (sourceFile ? sourceFile : "") + "\t" + std::to_string(sourceLine) + "\n\t" + text + "\n";
  }
  AppendToFile(NativeName(), TextMode(entry));
}

void CKorLogFile::Trim() {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  try {
    TrimLocked();
  } catch (...) {
  }
}

void CKorLogFile::TrimLocked() {
  // Other programs never delete, announce or trim the file.
  if (!CKorGeneralInfo().CurrentProgramIsMainApp()) return;
  const std::string path = NativeName();

  if (mFirstTrim) {
    mFirstTrim = false;
    if (mDeleteLogFile) ::unlink(path.c_str());
    if (mLogFileFormat == eBracketed) {
      std::string line = BracketPrefix() + "New " + win::ToUtf8(CKorGeneralInfo().GetProductName().GetString()) +
                         " session starting\n";
      AppendToFile(path, TextMode(line));
    }
  }
  if (mDeleteLogFile) return;

  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  struct stat info {};
  if (::fstat(in, &info) != 0 || static_cast<uint64_t>(info.st_size) < mMaxSize) {
    Commit(in);
    return;
  }
  std::string content;
  content.resize(static_cast<size_t>(info.st_size));
  size_t got = 0;
  while (got < content.size()) {
    ssize_t n = ::read(in, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  content.resize(got);
  Commit(in);

  // Keep every line after the first mTrimLines, each ended by CR LF.
  std::string kept;
  kept.reserve(content.size());
  int64_t line = 0;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    size_t next = end == std::string::npos ? content.size() : end + 1;
    if (line >= mTrimLines) {
      size_t stop = end == std::string::npos ? content.size() : end;
      if (stop > pos && content[stop - 1] == '\r') --stop;
      kept.append(content, pos, stop - pos);
      kept += "\r\n";
    }
    ++line;
    pos = next;
  }

  // The trimmed copy replaces the log only once it is complete, so a failed write loses nothing.
  const std::string temp = path + ".tmp";
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return;
  bool ok = WriteAll(out, kept);
  ok = ::close(out) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

// A plain text log of the caller's choice.

CKorSimpleLogFile* CKorSimpleLogFile::sInstance = nullptr;

CKorSimpleLogFile* CKorSimpleLogFile::GetInstance() {
  if (!sInstance) sInstance = new CKorSimpleLogFile();
  return sInstance;
}

CKorSimpleLogFile::~CKorSimpleLogFile() {
  if (sInstance == this) sInstance = nullptr;
  if (mOpen) Close();
}

bool CKorSimpleLogFile::Open(const char16_t* path) {
  std::u16string next = path ? path : u"";
  if (mOpen) {
    AddStringtoLog(u"File closed by user request, next file to open is: ");
    AddStringtoLog(next.c_str());
    Close();
  }
  CFileException error;
  if (!mFile.Open(next.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText, &error)) return false;
  mOpen = true;
  return true;
}

void CKorSimpleLogFile::AddStringtoLog(const char16_t* text) {
  if (!mOpen) return;
  try {
    std::u16string line = text ? text : u"";
    line += u'\n';
    mFile.WriteString(line.c_str());
  } catch (CException* e) {
    e->Delete();
  }
}

void CKorSimpleLogFile::Close() {
  if (!mOpen) return;
  mOpen = false;
  try {
    mFile.Close();
  } catch (CException* e) {
    e->Delete();
    mFile.Abort();
  }
}

CKorMessageHandler::~CKorMessageHandler() {
  if (mReference) mReference->HandlerDeleted(this);
}
