#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/kvobuild_process.h"

namespace {

using kvotest::kvobuild_result;
using kvotest::run_kvobuild;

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
  kvobuild_result run = run_kvobuild({(posts / "MILL3X.ex2").string()}, root);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Compilation ended successfully. File \"MILL3X.dx2\" created.\n");
  std::string dx2 = read((posts / "MILL3X.dx2").string());
  ASSERT_FALSE(dx2.empty());
  EXPECT_EQ(dx2[0], 27);
  EXPECT_FALSE(std::filesystem::exists(root / "MILL3X.dx2"));

  // A bare name with the extension in upper case is taken from the current folder.
  std::filesystem::remove(posts / "MILL3X.dx2");
  run = run_kvobuild({"MILL3X.EX2"}, posts);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read((posts / "MILL3X.dx2").string()), dx2);
}

// kvobuild killed while it writes the compiled post (by the file size limit, in the middle of the
// post's bytes) leaves the post of the last compilation whole; the next compilation writes the
// new one and removes what the killed one left.
TEST_F(Kvobuild, AKilledWriteLeavesTheOlderPostWhole) {
  ASSERT_EQ(run_kvobuild({"MILL3X.ex2"}, posts).exit_code, 0);
  const std::string older = read((posts / "MILL3X.dx2").string());
  ASSERT_GT(older.size(), 1000u);
  std::filesystem::path source = posts / "MILL3X.ex2";
  write("posts/MILL3X.ex2", read(source.string()) + "// changed\n");
  auto temporaries = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(posts))
      if (entry.path().extension() == ".tmp") found.push_back(entry.path());
    return found;
  };
  for (uint64_t limit : {uint64_t{1}, uint64_t{older.size() / 2}, uint64_t{older.size() - 1}}) {
    SCOPED_TRACE(limit);
    kvobuild_result run = run_kvobuild({"MILL3X.ex2"}, posts, limit);
    EXPECT_EQ(run.signal, SIGXFSZ) << run.output;
    EXPECT_EQ(read((posts / "MILL3X.dx2").string()), older);
    // The kill came in the middle of the post's bytes.
    std::vector<std::filesystem::path> left = temporaries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(left[0]), limit);
  }
  kvobuild_result run = run_kvobuild({"MILL3X.ex2"}, posts);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string newer = read((posts / "MILL3X.dx2").string());
  EXPECT_NE(newer, older);
  EXPECT_EQ(newer.size(), older.size() + 81);
  EXPECT_TRUE(temporaries().empty());
}

// A post nested beyond the depth limit fails to compile with the reason, and kvobuild ends.
TEST_F(Kvobuild, APostNestedTooDeepIsRefused) {
  std::filesystem::copy_file(
      std::filesystem::path(KOR_TEST_SOURCE_DIR).parent_path() / "fuzz" / "post_source" / "NESTED_IF.ex2",
      posts / "NESTED_IF.ex2");
  kvobuild_result run = run_kvobuild({"NESTED_IF.ex2"}, posts);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Error (1190) in line 201: IF (A == 8)\n    nested deeper than 200 levels (statements, "
                        "expressions and procedure calls together)\n");
  EXPECT_EQ(std::filesystem::file_size(posts / "NESTED_IF.dx2"), 0u);
}

TEST_F(Kvobuild, AFailingPostPrintsItsFirstError) {
  kvobuild_result run = run_kvobuild({(posts / "BROKEN").string()}, root);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Error (1190) in line 6:   OUTPUT \"G90;\n    non terminated string\n");
  ASSERT_TRUE(std::filesystem::exists(posts / "BROKEN.dx2"));
  EXPECT_EQ(std::filesystem::file_size(posts / "BROKEN.dx2"), 0u);
}

// An init file that is missing is reported at the line of its INIT_FILE statement; the post still
// compiles (the init file's values are optional).
TEST_F(Kvobuild, MissingInitFileNamesTheLineOfItsStatement) {
  std::filesystem::remove(posts / "MILL3X_setup.txt");
  kvobuild_result run = run_kvobuild({(posts / "MILL3X.ex2").string()}, root);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Error (1190) in line 22: INIT_FILE \"*_setup.txt\";\n    file \"" +
                            (posts / "MILL3X_setup.txt").string() +
                            "\" not found\nCompilation ended successfully. File \"MILL3X.dx2\" created.\n");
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
    kvobuild_result run = run_kvobuild(c.arguments, posts);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_code, c.exit_code);
  }
  EXPECT_FALSE(std::filesystem::exists(posts / "MILL3X.dx2"));
}

}  // namespace
