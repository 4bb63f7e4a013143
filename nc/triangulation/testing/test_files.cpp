#include "nc/triangulation/testing/test_files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace meshtest {

CTempFolder::CTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "meshkitXXXXXX").string();
  if (::mkdtemp(pattern.data())) mPath = pattern;
}

CTempFolder::~CTempFolder() {
  if (mPath.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
}

int RunProgram(const std::vector<std::string>& args, std::string* output, int timeoutSeconds) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool killed = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output) output->append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  // The output is closed; the program ends soon or is stopped at the deadline.
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
      continue;
    }
    ::usleep(10000);
  }
  if (killed || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool MakeTestPart(int triangles, const std::string& path, std::string& error) {
  std::string output;
  const int rc = RunProgram({kPython, KOR_MAKE_TEST_PART_SCRIPT, "--triangles", std::to_string(triangles), path}, &output);
  if (rc != 0) {
    error = "make_test_part.py ended with " + std::to_string(rc) + ": " + output;
    return false;
  }
  return true;
}

}  // namespace meshtest
