#include "foundation/storage/file_operations.h"

#include <string>
#include <string_view>
#include <vector>

#include "foundation/config/log_file.h"
#include "foundation/config/registry.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace {

constexpr const char* kLogSource = "KorFileOperations";
constexpr int kAttempts = 8;
constexpr DWORD kRetryWaitMs = 50;

bool IsSep(char16_t c) { return c == u'/' || c == u'\\'; }

// Case folded, '/' taken as '\'.
char16_t Fold(char16_t c) { return c == u'/' ? u'\\' : win::ToLower(c); }

bool FoldedStartsWith(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  return true;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Log(const std::u16string& text, int line) {
  CKorLogFile log;
  log.Update(CKorLogFile::eMessage, text.c_str(), 3, kLogSource, line);
}

std::u16string WorkArea() {
  CKorRegistry registry;
  CStringW value;
  if (!registry.Read(u"WrkArea", value)) return std::u16string();
  std::u16string area(value.GetString());
  while (area.size() > 1 && IsSep(area.back())) area.pop_back();
  return area;
}

// Deletes the listed items through the shell without asking or showing anything.
void ShellDelete(const std::vector<std::u16string>& items, FILEOP_FLAGS flags) {
  if (items.empty()) return;
  std::u16string list;
  for (const auto& item : items) {
    list += item;
    list.push_back(u'\0');
  }
  list.push_back(u'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = flags;
  SHFileOperationW(&op);
}

}  // namespace

namespace KorFileOperations {

bool VerifyDir(const char16_t* path, bool pathIsFolder) {
  if (!path || !*path) return false;
  std::u16string copy(path);
  const bool rooted = IsSep(copy[0]);
  const bool network = rooted && copy.size() > 1 && IsSep(copy[1]);
  const bool drive = copy.size() > 1 && copy[1] == u':';
  if (!rooted && !drive) return false;
  if (Exists(copy)) return true;
  if (pathIsFolder && !IsSep(copy.back())) copy.push_back(u'/');

  size_t at;
  if (rooted && !network) {
    at = 1;  // the root itself always exists
  } else {
    // After "\\" or "X:": a server name or a drive-relative part is never made; a separator in
    // third place is where the folders begin.
    at = 2;
    if (at >= copy.size()) return false;
    if (!IsSep(copy[at])) {
      while (at < copy.size() && !IsSep(copy[at])) ++at;
      if (at >= copy.size()) return false;
      ++at;
      if (at >= copy.size()) return false;
    }
  }
  for (; at < copy.size(); ++at) {
    if (!IsSep(copy[at])) continue;
    std::u16string part = copy.substr(0, at);
    if (part.empty() || IsSep(part.back())) continue;  // doubled separators
    if (!Exists(part) && !CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

void RecursiveRemoveDir(const char16_t* folder) {
  if (!folder || !*folder) return;
  std::u16string path(folder);
  if (path.size() > 1 && IsSep(path.back())) path.pop_back();
  // Only a folder that exists under this exact name: the shell would read a missing name as a
  // pattern.
  if (!Exists(path)) return;
  ShellDelete({path}, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI);
}

void RemoveFileKin(const char16_t* folder, const char16_t* filePath) {
  if (!filePath) return;
  char16_t base[_MAX_FNAME] = {};
  if (_wsplitpath_s(filePath, nullptr, 0, nullptr, 0, base, _MAX_FNAME, nullptr, 0) != 0) return;
  const std::u16string stem(base);
  if (stem.empty()) return;
  const std::u16string dir = folder ? folder : u"";

  // Every file "<base>" or "<base>.<anything>", the base compared without case but never read as
  // a pattern.
  std::vector<std::u16string> kin;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(win::JoinPath(dir, u"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::u16string_view name(found.cFileName);
    if (name.size() < stem.size() || !win::EqualsNoCase(name.substr(0, stem.size()), stem)) continue;
    if (name.size() == stem.size() || name[stem.size()] == u'.') kin.push_back(win::JoinPath(dir, name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  ShellDelete(kin, FOF_SILENT | FOF_NOCONFIRMATION);
}

bool ReplaceFileW(const char16_t* source, const char16_t* target, const char16_t* backup) {
  if (!source || !*source || !target || !*target) return false;
  if (_wcsicmp(source, target) == 0) return true;
  if (!Exists(source)) {
    Log(win::Format(u"KorReplaceFile:\nSource file doesn't exist:\n%s", source), 133);
    return false;
  }
  const bool keepBackup = backup && *backup;

  if (Exists(target)) {
    // One step: the target either gets the source or stays as it was, never goes missing. Without
    // a backup named, the old content is not kept at all.
    DWORD error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (attempt > 0) Sleep(kRetryWaitMs);
      if (::ReplaceFileW(target, source, keepBackup ? backup : nullptr, REPLACEFILE_WRITE_THROUGH, nullptr,
                         nullptr))
        return true;
      error = GetLastError();
    }
    if (error == ERROR_UNABLE_TO_REMOVE_REPLACED && keepBackup) {
      Log(win::Format(u"KorReplaceFile:\nCannot create backup file (error %d):\n%s", static_cast<int>(error), backup),
          165);
    } else {
      Log(win::Format(u"KorReplaceFile:\nCannot move source file (error %d):\n%s", static_cast<int>(error), source),
          189);
    }
    return false;
  }

  DWORD error = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) Sleep(kRetryWaitMs);
    bool moved = MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
    if (!moved) {
      error = GetLastError();
      moved = CopyFileW(source, target, FALSE);
      if (moved)
        DeleteFileW(source);
      else
        error = GetLastError();
    }
    if (moved) {
      if (Exists(target)) return true;
      error = GetLastError();
      break;
    }
  }
  Log(win::Format(u"KorReplaceFile:\nCannot move source file (error %d):\n%s", static_cast<int>(error), source), 189);
  return false;
}

unsigned MakeCheckpointName(char16_t* out) {
  if (!out) return 0;
  const std::u16string area = WorkArea();
  if (area.empty()) return 0;
  const std::u16string root = win::JoinPath(area, u"CHK");
  if (root.size() + 4 >= MAX_PATH) return 0;
  for (unsigned i = 1; i <= 9999; ++i) {
    std::u16string name = win::Format(u"%s%04u", root.c_str(), i);
    name.copy(out, name.size());
    out[name.size()] = 0;
    if (!Exists(name)) return i;
  }
  return 0;
}

bool IsCheckpointPath(const char16_t* path, const char16_t* sub) {
  if (!path) return false;
  const std::u16string area = WorkArea();
  if (area.empty()) return false;
  const std::u16string root = win::JoinPath(area, u"CHK");
  std::u16string_view rest(path);
  if (!FoldedStartsWith(rest, root)) return false;
  rest.remove_prefix(root.size());
  if (rest.size() < 5) return false;
  for (int i = 0; i < 4; ++i)
    if (rest[i] < u'0' || rest[i] > u'9') return false;
  if (!IsSep(rest[4])) return false;
  rest.remove_prefix(5);
  return FoldedStartsWith(rest, sub ? sub : u"");
}

bool IsCheckpointDataDir(const char16_t* path) { return IsCheckpointPath(path, u"DataFiles"); }

bool IsCheckpointDumpDir(const char16_t* path) { return IsCheckpointPath(path, u"DumpFiles"); }

bool IsCheckpointEmpty(const char16_t* checkpointFolder) {
  if (!checkpointFolder) return true;
  std::u16string pattern = win::Format(u"%s\\%s\\%s", checkpointFolder, u"DataFiles", u"*.nbr");
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  return false;
}

bool IsVorlanexProcess() {
  std::u16string name(win::PathFileName(win::GetProgramName()));
  // "VorlanexV.exe" where programs carry the extension, "VorlanexV" where they do not.
  constexpr std::u16string_view kMain = u"VorlanexV.exe";
  if (name.size() >= kMain.size() && win::EqualsNoCase(std::u16string_view(name).substr(0, kMain.size()), kMain))
    return true;
  return win::EqualsNoCase(name, u"VorlanexV");
}

}  // namespace KorFileOperations
