#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "post/engine/language/memory_pool.h"
#include "post/engine/language/name_table.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;
using kvotest::runtime_errors;
using kvotest::warnings;

class PostContext : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_post_dir((root.string() + "/").c_str());
  }
};

TEST_F(PostContext, Directories) {
  struct Case {
    std::string in;
    std::string stored;
  } cases[] = {
      {"C:\\out", "C:\\out\\"},
      {"C:\\out\\", "C:\\out\\"},
      {"/tmp/out", "/tmp/out/"},
      {"/tmp/out/", "/tmp/out/"},
      {"out", "out/"},
      {"", ""},
      {std::string(497, 'd'), std::string(497, 'd') + "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set_output_dir(c.in.c_str()), 1) << c.in;
    EXPECT_EQ(engine().output_dir, c.stored);
  }
  EXPECT_EQ(set_output_dir(std::string(498, 'd').c_str()), 0);
  EXPECT_EQ(engine().output_dir, std::string(497, 'd') + "/");  // unchanged
  EXPECT_EQ(set_toolpath_dir("tp"), 1);
  EXPECT_EQ(set_report_dir("rep\\"), 1);
  EXPECT_STREQ(engine().toolpath_dir, "tp/");
  EXPECT_STREQ(engine().report_dir, "rep\\");
}

TEST_F(PostContext, NewContextDefaults) {
  post_context* context = create_post_context("mill");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(engine().current_post, nullptr);
  EXPECT_STREQ(context->post_name, "mill");
  EXPECT_EQ(context->tab_count, 20);
  EXPECT_EQ(context->tabs[0], 8);
  EXPECT_EQ(context->tabs[19], 160);
  EXPECT_EQ(context->new_line_char, 0);
  EXPECT_EQ(context->user_count, 0);
  EXPECT_EQ(context->scenario_names->bucket_count, 64);
  EXPECT_TRUE(context->scenario_names->case_blind);
  EXPECT_EQ(std::memcmp(&context->formats[FMT_COORDINATES], &default_formats[FMT_COORDINATES], sizeof(format_record)), 0);
  free_post_context(context);
}

TEST_F(PostContext, LoadingReleasesTheCurrentPost) {
  write("good.ex2", "FORMAT (REAL) A;\n");
  ASSERT_EQ(load_post("good", true), 1);
  post_context* first = engine().current_post;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->declarations, nullptr);
  EXPECT_STREQ(first->declarations->name, "Declare");
  EXPECT_EQ(first->declarations->block_code, -1);

  EXPECT_EQ(load_post("missing", true), 0);
  EXPECT_EQ(engine().current_post, nullptr);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("missing.ex2\" not found"), std::string::npos);

  EXPECT_EQ(load_post(nullptr, true), 0);
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("msg 1113"), std::string::npos);
}

TEST_F(PostContext, CompileWritesTheDistributionPost) {
  write("mill.ex2", "FORMAT (REAL) A;\nSTARTUP:\n  A = 1;\n");
  ASSERT_EQ(compile_post("mill"), 1);
  std::string dx2 = read((root / "mill.dx2").string());
  EXPECT_EQ(dx2.size(), 1u + 3 * 81);
  EXPECT_EQ(dx2[0], 27);
  EXPECT_TRUE(errors().empty());
}

TEST_F(PostContext, FailedCompileLeavesAnEmptyDistributionPost) {
  write("bad.dx2", "an older compiled post");
  write("bad.ex2", "FORMAT (REAL) A;\nSTARTUP:\nA = \"open\n");
  EXPECT_EQ(compile_post("bad"), 0);
  EXPECT_TRUE(std::filesystem::exists(root / "bad.dx2"));
  EXPECT_EQ(std::filesystem::file_size(root / "bad.dx2"), 0u);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "E|3|A = \"open|non terminated string");
  EXPECT_EQ(engine().current_post, nullptr);
}

// The empty file a failed compilation leaves, and a file that is no scrambled post, do not load
// to run; the message names the file.
TEST_F(PostContext, EmptyOrDamagedDistributionPostDoesNotLoad) {
  write("run.ex2", "FORMAT (REAL) A;\nSTARTUP:\n  A = 1;\n");
  std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / "MILL3X.df2", root / "run.df2");
  ASSERT_EQ(compile_post("run"), 1);
  ASSERT_EQ(load_post("run", false), 1);
  for (const std::string& content : {std::string(), std::string("FORMAT (REAL) A;\nSTARTUP:\n  A = 1;\n")}) {
    SCOPED_TRACE(content);
    write("run.dx2", content);
    runtime_errors().clear();
    EXPECT_EQ(load_post("run", false), 0);
    EXPECT_EQ(engine().current_post, nullptr);
    ASSERT_EQ(runtime_errors().size(), 1u);
    EXPECT_NE(runtime_errors()[0].find("run.dx2\" is empty or damaged"), std::string::npos) << runtime_errors()[0];
  }
}

TEST_F(PostContext, FailedWriteSaysSo) {
  write("w.ex2", "FORMAT (REAL) A;\n");
  std::filesystem::create_directory(root / "w.dx2");
  EXPECT_EQ(compile_post("w"), 0);
  EXPECT_EQ(warnings(), std::vector<std::string>{"could not compile file!\n"});
  flush_error();
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("msg 1179"), std::string::npos);
}

TEST_F(PostContext, InteractionValuesNeedAPost) {
  interaction_item items[1];
  items[0].kind = 99;
  EXPECT_EQ(get_interaction_values(items), 0);
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("msg 1114"), std::string::npos);

  write("plain.ex2", "FORMAT (REAL) A;\n");
  ASSERT_EQ(load_post("plain", true), 1);
  EXPECT_EQ(get_interaction_values(nullptr), 1);
  EXPECT_EQ(get_interaction_values(items), 1);
  EXPECT_EQ(items[0].kind, 0);  // only the closing item
}

TEST_F(PostContext, EngineStart) {
  write("plain.ex2", "FORMAT (REAL) A;\n");
  ASSERT_EQ(load_post("plain", true), 1);
  engine_init("kvotest", true);
  EXPECT_EQ(engine().current_post, nullptr);
  EXPECT_TRUE(engine().read_report_settings);
  const int32_t* fields = block_field_list(BLOCK_LINEAR_MOTION);
  EXPECT_EQ(fields[engine().connection_fields[0]], SV_LIN_MOV);
  EXPECT_EQ(fields[engine().connection_fields[3]], SV_Z_CURPOS);
  EXPECT_EQ(fields[engine().connection_fields[4]], SV_A_CURPOS);  // among the block variables
  EXPECT_EQ(fields[engine().connection_fields[5]], SV_B_CURPOS);
  EXPECT_EQ(find_variable("X_CURPOS"), SV_X_CURPOS);
}

TEST_F(PostContext, NameTables) {
  memory_pool pool;
  name_table* blind = name_table_create(&pool, 3, true);
  ASSERT_NE(blind, nullptr);
  EXPECT_EQ(blind->bucket_count, 4);
  EXPECT_EQ(name_table_create(&pool, 5000, false)->bucket_count, 1024);
  ASSERT_NE(name_table_add(blind, "Short", 1, nullptr), nullptr);
  EXPECT_EQ(name_table_add(blind, "SHORT", 2, nullptr), nullptr);
  ASSERT_NE(name_table_find(blind, "short"), nullptr);
  EXPECT_EQ(name_table_find(blind, "short")->number, 1);
  EXPECT_EQ(name_table_find(blind, "long"), nullptr);

  name_table* exact = name_table_create(&pool, 64, false);
  ASSERT_NE(name_table_add(exact, "ab", 1, nullptr), nullptr);
  ASSERT_NE(name_table_add(exact, "AB", 2, nullptr), nullptr);
  ASSERT_NE(name_table_add(exact, "ba", 3, nullptr), nullptr);  // same bucket as "ab"
  EXPECT_EQ(name_table_find(exact, "AB")->number, 2);
  EXPECT_EQ(name_table_find(exact, "ab")->number, 1);
  EXPECT_EQ(name_table_find(exact, "Ab"), nullptr);
  pool_free(&pool);
}

TEST_F(PostContext, MemoryPools) {
  memory_pool pool;
  char* one = static_cast<char*>(pool_alloc(&pool, 3, 1));
  for (size_t alignment : {2, 4, 8, 16}) {
    void* p = pool_alloc(&pool, 5, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
  }
  auto* big = static_cast<unsigned char*>(pool_alloc(&pool, 200000, 16));
  ASSERT_NE(big, nullptr);
  for (size_t i = 0; i < 200000; i += 4099) EXPECT_EQ(big[i], 0);
  EXPECT_EQ(pool.total, 3u + 4 * 5 + 200000);
  EXPECT_EQ(one[0], 0);
  EXPECT_NE(pool.blocks->next, nullptr);  // the big one took a block of its own

  char* copy = pool_strdup(&pool, 5, "hello");
  EXPECT_STREQ(copy, "hello");
  char* cut = pool_strdup(&pool, 4, "hello");
  EXPECT_STREQ(cut, "");
  flush_error();
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("string too long"), std::string::npos);
  pool_free(&pool);
  EXPECT_EQ(pool.blocks, nullptr);
  EXPECT_EQ(pool.total, 0u);
}

}  // namespace
