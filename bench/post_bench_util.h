#pragma once
// What the post-run benchmarks share: the record count, starting a helper program, the peak
// resident memory and file sizes.

#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace postbench {

namespace fs = std::filesystem;

inline const fs::path kExamples = fs::path(__FILE__).parent_path().parent_path() / "examples";

// About 10^6 records unless KVO_BENCH_RECORDS says otherwise.
inline int64_t RecordCount() {
  const char* text = std::getenv("KVO_BENCH_RECORDS");
  return text ? std::atoll(text) : 1000000;
}

// Runs a program from an argument vector and waits: 0, or -1 when it failed.
inline int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return 0;
}

// Peak resident memory of this process in KiB.
inline long PeakKib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

inline double MiB(const fs::path& file) {
  std::error_code error;
  uintmax_t size = fs::file_size(file, error);
  return error ? 0 : size / (1024.0 * 1024.0);
}

}  // namespace postbench
