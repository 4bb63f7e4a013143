#pragma once
// Runs the built kvobuild in a folder of its own and keeps what it prints.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvotest {

struct kvobuild_result {
  int exit_code = -1;
  int signal = 0;  // the signal that ended it, if one did
  std::string output;
};

// file_size_limit, when not 0, is the largest file the program may write: a write beyond it ends
// the program by SIGXFSZ, as a kill in the middle of that write would.
inline kvobuild_result run_kvobuild(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                                    uint64_t file_size_limit = 0) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  std::string program = KVOBUILD_PATH;
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (file_size_limit != 0) {
      rlimit limit{file_size_limit, file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
      signal(SIGXFSZ, SIG_DFL);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  kvobuild_result run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

}  // namespace kvotest
