#include "foundation/threads/thread_logger.h"

#include <string>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/registry.h"
#include "platform/mfc/cstringt.h"
#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "platform/win/handle.h"
#include "platform/win/module.h"
#include "platform/win/text.h"

namespace {

// Only at or below this level do lines reach the file; 50 is a level of its own.
constexpr int kOwnLevel = 50;

// Conversion buffer for the file write, shared by all lines; used under the logger lock only.
std::string& ConversionBuffer() {
  static auto* buffer = new std::string;
  return *buffer;
}

LONGLONG Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

CKorThreadLogger::CKorThreadLogger() : m_helper(false, 0) {
  InitializeCriticalSection(&m_lock);
  CKorCommandLineParser& parser = CKorCommandLineParser::GetInstance();
  if (!parser.GetParamExists(u"MTLog")) return;
  CStringW value;
  if (parser.GetParamValue(u"MTLog", value) && !value.IsEmpty()) m_level = _wtoi(value.GetString());

  // An unset data directory is not the file system's root: no file then.
  const CStringW dir = CKorRegistry::GetDataDir();
  if (!dir.IsEmpty()) {
    const std::u16string path = std::u16string(dir.GetString()) + u"/MultiThreading.log";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      SetFilePointer(file, 0, nullptr, FILE_END);
      m_file = file;
    }
  }

  char16_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::u16string exe = module;
  const size_t slash = exe.find_last_of(u"/\\");
  m_exeName = slash == std::u16string::npos ? exe : exe.substr(slash + 1);

  EnterCriticalSection(&m_lock);
  WriteToFile(u"\r\n-------New Session-------\r\n");
  LeaveCriticalSection(&m_lock);
}

CKorThreadLogger::~CKorThreadLogger() {
  m_helper.WaitIdle();
  if (m_file) CloseHandle(m_file);
  DeleteCriticalSection(&m_lock);
}

bool CKorThreadLogger::IsLevelAccepted(int level) const {
  if (m_level == kOwnLevel) return level == kOwnLevel;
  return m_level < kOwnLevel && level <= m_level && m_file;
}

void CKorThreadLogger::WriteLine(const std::u16string& text) {
  if (!(m_level == kOwnLevel || (m_level < kOwnLevel && m_file))) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::u16string time = win::Format(u"%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
  EnterCriticalSection(&m_lock);
  // Numbered and queued under one lock, so the file holds the lines in the order of their numbers.
  ++m_lineCounter;
  auto* line = new std::u16string(win::Format(u"%5d|%10s|%12s|", static_cast<int>(m_lineCounter), time.c_str(),
                                              m_exeName.c_str()) +
                                  text + u"\r\n");
  if (!m_helper.QueueCallWithData(WriteQueued, line, reinterpret_cast<ULONG64>(this))) delete line;
  LeaveCriticalSection(&m_lock);
}

void CKorThreadLogger::WriteQueued(void* line, ULONG64 logger) {
  auto* text = static_cast<std::u16string*>(line);
  auto* self = reinterpret_cast<CKorThreadLogger*>(logger);
  EnterCriticalSection(&self->m_lock);
  self->WriteToFile(*text);
  LeaveCriticalSection(&self->m_lock);
  delete text;
}

void CKorThreadLogger::WriteToFile(const std::u16string& text) {
  if (!m_file) return;
  std::string& buffer = ConversionBuffer();
  const size_t room = text.size() * 2 + 8;
  if (buffer.size() < room) buffer.resize(room);
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), buffer.data(),
                                        static_cast<int>(buffer.size()), nullptr, nullptr);
  if (bytes <= 0) {
    // Characters that take three bytes: convert into a buffer of the exact size.
    const std::string exact = win::ToUtf8(text);
    DWORD written = 0;
    WriteFile(m_file, exact.data(), static_cast<DWORD>(exact.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  WriteFile(m_file, buffer.data(), static_cast<DWORD>(bytes), &written, nullptr);  // failures are ignored
}

std::u16string CKorThreadLogger::JobHead(const char16_t* what, DWORD threadId,
                                         const KORMT::JOB_DESCRIPTOR& job) const {
  const std::u16string name = job.job ? job.job->GetJobName() : std::u16string();
  return win::Format(u"%-12s| ThreadID = %3d| Job Name = %15s", what, static_cast<int>(threadId), name.c_str());
}

LONGLONG CKorThreadLogger::LogJobStart(DWORD threadId, const KORMT::JOB_DESCRIPTOR& job) {
  static const bool sOn = IsLevelAccepted(2);
  if (!sOn) return 0;
  WriteLine(JobHead(u"Job Start", threadId, job));
  return Counter();
}

void CKorThreadLogger::LogJobEnd(DWORD threadId, const KORMT::JOB_DESCRIPTOR& job, LONGLONG startCounter) {
  static const bool sOn = IsLevelAccepted(2);
  if (!sOn) return;
  const LONGLONG ticks = Counter() - startCounter;
  static const LONGLONG sFrequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1;
  }();
  WriteLine(JobHead(u"Job End", threadId, job) +
            win::Format(u" |Duration = %6.3f | CPU Ticks = %6d", static_cast<double>(ticks) / sFrequency,
                        static_cast<int32_t>(ticks)));
}

void CKorThreadLogger::Flush() { m_helper.WaitIdle(); }
