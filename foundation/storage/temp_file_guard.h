#pragma once
// Temporary files of saves that a killed process would leave behind. A save makes its temporary
// file through CKorTempFileGuard, which holds an flock on the file until the guard goes (a process
// that dies lets go of it). The next save removes, through RemoveLeftovers, every file of the same
// name pattern in the folder that nobody holds locked: the process that made it no longer runs.
//
// Names are those the system's temporary file names have: the first three characters of the
// prefix, a hexadecimal number and ".tmp".

#include <string>

class CKorTempFileGuard {
 public:
  CKorTempFileGuard() = default;
  ~CKorTempFileGuard() { Release(); }
  CKorTempFileGuard(const CKorTempFileGuard&) = delete;
  CKorTempFileGuard& operator=(const CKorTempFileGuard&) = delete;

  // Asks the system for a new temporary file in folder (it makes the file) and locks it. False,
  // with nothing made, when that fails.
  bool Create(const std::u16string& folder, const char16_t* prefix);
  // The file's path; empty before Create.
  const std::u16string& Path() const { return m_path; }
  // Lets go of the lock; the file stays as it is.
  void Release();

  // Deletes the files of the prefix's pattern in folder that no process holds locked.
  static void RemoveLeftovers(const std::u16string& folder, const char16_t* prefix);

 private:
  std::u16string m_path;
  int m_fd = -1;
};
