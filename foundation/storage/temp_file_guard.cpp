#include "foundation/storage/temp_file_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string_view>

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

constexpr int kCreateAttempts = 8;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// "<3 characters of prefix><1 to 4 hexadecimal digits>.tmp", as GetTempFileNameW names files.
bool MatchesPattern(std::string_view name, std::string_view stem) {
  if (name.size() <= stem.size() + 4 || name.substr(0, stem.size()) != stem) return false;
  if (name.substr(name.size() - 4) != ".tmp") return false;
  std::string_view digits = name.substr(stem.size(), name.size() - stem.size() - 4);
  if (digits.size() > 4) return false;
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The locked file of fd is still the one at path.
bool StillAt(int fd, const std::string& path) {
  struct stat held, now;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && SameFile(held, now);
}

}  // namespace

bool CKorTempFileGuard::Create(const std::u16string& folder, const char16_t* prefix) {
  Release();
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    char16_t name[MAX_PATH] = {};
    if (GetTempFileNameW(folder.c_str(), prefix, 0, name) == 0) return false;
    const std::string native = win::NativePath(name);
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Between its making and this lock, another save's RemoveLeftovers may have taken the file
    // for a leftover: then it is gone or locked by that save for a moment, and a new one is made.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAt(fd, native)) {
      m_path = name;
      m_fd = fd;
      return true;
    }
    close(fd);
  }
  return false;
}

void CKorTempFileGuard::Release() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

void CKorTempFileGuard::RemoveLeftovers(const std::u16string& folder, const char16_t* prefix) {
  const std::string stem = win::ToUtf8(std::u16string_view(prefix ? prefix : u"").substr(0, 3));
  const std::string dir = win::NativePath(folder);
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    if (!MatchesPattern(entry->d_name, stem)) continue;
    const std::string path = dir + "/" + entry->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // A file some process holds locked belongs to a save in progress.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAt(fd, path))
      unlink(path.c_str());
    close(fd);
  }
  closedir(listing);
}
