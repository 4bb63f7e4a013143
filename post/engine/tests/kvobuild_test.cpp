#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "post/engine/tests/engine_test_env.h"

namespace {

struct Result {
  int exit_code = -1;
  std::string output;
};

// Runs the built kvobuild with the arguments in a folder and keeps its standard output.
Result kvobuild(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    std::string program = KVOBUILD_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  Result run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class Kvobuild : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    posts = root / "posts";
    std::filesystem::create_directories(posts);
    for (const char* file : {"MILL3X.ex2", "MILL3X_setup.txt"})
      std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / file, posts / file);
    std::filesystem::copy_file(std::filesystem::path(KOR_TEST_SOURCE_DIR) / "data" / "BROKEN.ex2", posts / "BROKEN.ex2");
  }
  std::filesystem::path posts;
};

TEST_F(Kvobuild, CompilesTheSamplePost) {
  // The name with its folder, from another folder: the post is written beside its source.
  Result run = kvobuild({(posts / "MILL3X.ex2").string()}, root);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Compilation ended successfully. File \"MILL3X.dx2\" created.\n");
  std::string dx2 = read((posts / "MILL3X.dx2").string());
  ASSERT_FALSE(dx2.empty());
  EXPECT_EQ(dx2[0], 27);
  EXPECT_FALSE(std::filesystem::exists(root / "MILL3X.dx2"));

  // A bare name with the extension in upper case is taken from the current folder.
  std::filesystem::remove(posts / "MILL3X.dx2");
  run = kvobuild({"MILL3X.EX2"}, posts);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read((posts / "MILL3X.dx2").string()), dx2);
}

TEST_F(Kvobuild, AFailingPostPrintsItsFirstError) {
  Result run = kvobuild({(posts / "BROKEN").string()}, root);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Error (1190) in line 6:   OUTPUT \"G90;\n    non terminated string\n");
  ASSERT_TRUE(std::filesystem::exists(posts / "BROKEN.dx2"));
  EXPECT_EQ(std::filesystem::file_size(posts / "BROKEN.dx2"), 0u);
}

TEST_F(Kvobuild, CommandLineFaults) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    int exit_code;
  } cases[] = {
      {{}, "Error: Missing file name.\n", 2},
      {{"-x", "MILL3X"}, "\nUnknown option: -x\n", 2},
      {{"MILL3X", "-l"}, "Unknown option: MILL3X\n\n", 2},
      {{"-l"}, "Error (1190) in line 0: \n    file \".ex2\" not found\n", 1},
  };
  for (const Case& c : cases) {
    Result run = kvobuild(c.arguments, posts);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, c.exit_code);
  }
  EXPECT_FALSE(std::filesystem::exists(posts / "MILL3X.dx2"));
}

}  // namespace
