#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "post/engine/language/parse_tree.h"
#include "post/engine/language/traces.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/kvobuild_process.h"

namespace {

using kvotest::errors;

const std::filesystem::path data_dir = std::filesystem::path(KOR_TEST_SOURCE_DIR) / "data";

// The pool size in the first line depends on how the parser allocates: masked.
std::string masked(std::string listing) {
  const std::string label = "total memory ";
  for (size_t at = listing.find(label); at != std::string::npos; at = listing.find(label, at + 1)) {
    size_t digits = at + label.size();
    size_t end = listing.find_first_not_of("0123456789", digits);
    if (end == std::string::npos) end = listing.size();
    if (end > digits) listing.replace(digits, end - digits, "#");
  }
  return listing;
}

// Empty when equal; otherwise the first line that differs.
std::string first_difference(const std::string& got, const std::string& want) {
  std::istringstream a(got), b(want);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool more_a = static_cast<bool>(std::getline(a, la));
    bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) return got == want ? "" : "line ends differ";
    if (la != lb || more_a != more_b)
      return "line " + std::to_string(line) + ":\n  got:  " + (more_a ? la : "<end>") + "\n  want: " + (more_b ? lb : "<end>");
  }
}

class Listing : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_post_dir((root.string() + "/").c_str());
  }
  std::string listing_of(const std::string& source) {
    write("t.ex2", source);
    if (!load_post("t", true)) return errors().empty() ? "not loaded" : errors()[0];
    std::string listing;
    print_current_post(listing);
    return masked(listing);
  }
};

TEST_F(Listing, CorpusPostsMatchTheirGoldenListings) {
  struct Case {
    std::filesystem::path folder;
    const char* post;
  } cases[] = {
      {KVO_EXAMPLE_POSTS, "MILL3X"},
      {KVO_EXAMPLE_POSTS, "MILL5X"},
      {data_dir, "LANGUAGE"},
      {data_dir, "LISTALL"},
  };
  for (const Case& c : cases) {
    set_post_dir((c.folder.string() + "/").c_str());
    ASSERT_EQ(load_post(c.post, true), 1) << c.post << (errors().empty() ? "" : ": " + errors()[0]);
    std::string listing;
    print_current_post(listing);
    std::string golden = read((data_dir / "listings" / (std::string(c.post) + ".LOG")).string());
    ASSERT_FALSE(golden.empty()) << c.post;
    EXPECT_EQ(first_difference(masked(listing), golden), "") << c.post;
  }
}

TEST_F(Listing, LayoutOfStatementsAndSections) {
  std::string listing = listing_of(
      "FORMAT (REAL) A;\nFORMAT (REAL) XA[5];\nSTARTUP:\n"
      "  IF (A == 1)\n    IF (A == 2)\n      A = 3;\n    ELSE\n      A = 4;\n    END_IF;\n  END_IF;\n"
      "  REPEAT\n    A = A + 1;\n  UNTIL (A > 3);\n");
  // No new-line character: a blank between the quotes and a line in place of the block. An array
  // counts all its slots and prints one line.
  EXPECT_EQ(listing.substr(0, listing.find('\n') + 1), "POST t, new-line is ' ', total memory #\n");
  EXPECT_NE(listing.find("\n6 User Variables:\nA, format 18, Numeric, Non-Modal\nXA[5], format 18, Numeric, Non-Modal\n"
                         "\nTABS: 8 16 24 32 40 48 56 64 72 80 88 96 104 112 120 128 136 144 152 160 \n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("\nNo new-line-is block defined\n----------------------------------------\n"),
            std::string::npos);
  // A nested IF ends four columns deeper than its own indentation.
  EXPECT_NE(listing.find("\nBLOCK {STARTUP} (42)\n"
                         "0004 IF ((A == 1))\n"
                         "0005   IF ((A == 2))\n"
                         "0006     A = 3\n"
                         "      ELSE\n"
                         "0008     A = 4\n"
                         "      END_IF\n"
                         "    END_IF\n"
                         "0011 REPEAT\n"
                         "0012   A = (A + 1)\n"
                         "    UNTIL ((A > 3))\n"
                         "----------------------------------------\n"),
            std::string::npos)
      << listing;

  // Outside a listing (a trace line) an IF or a REPEAT prints its head only.
  const post_statement* statement = engine().current_post->block_slots[BLOCK_STARTUP]->statements;
  std::string trace;
  print_statement(engine().current_post, statement, trace, 8, false);
  print_statement(engine().current_post, statement->next, trace, 8, false);
  EXPECT_EQ(trace, "0004 IF ((A == 1))\n0011 REPEAT UNTIL ((A > 3))\n");
}

TEST_F(Listing, KvobuildWritesTheLogIntoTheCurrentFolder) {
  std::filesystem::path posts = root / "posts";
  std::filesystem::path work = root / "work";
  std::filesystem::create_directories(posts);
  for (const char* file : {"MILL3X.ex2", "MILL3X_setup.txt"})
    std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / file, posts / file);
  std::string golden = read((data_dir / "listings" / "MILL3X.LOG").string());

  struct Case {
    const char* what;
    const char* log_is;  // "file", a directory, or the full device
    const char* message;
  } cases[] = {
      {"written", "file", nullptr},
      {"cannot be created", "directory", "Cannot open log file MILL3X.LOG\n\n"},
      {"cannot be written", "full", "Cannot write to log file MILL3X.LOG\n\n"},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    std::filesystem::remove_all(work / "MILL3X.LOG", ignored);
    if (std::string(c.log_is) == "directory") std::filesystem::create_directory(work / "MILL3X.LOG");
    if (std::string(c.log_is) == "full") {
      if (!std::filesystem::exists("/dev/full")) continue;
      std::filesystem::create_symlink("/dev/full", work / "MILL3X.LOG");
    }
    kvotest::kvobuild_result run = kvotest::run_kvobuild({"-l", "../posts/MILL3X"}, work);
    EXPECT_NE(run.output.find("Compilation ended successfully. File \"MILL3X.dx2\" created."), std::string::npos)
        << c.what << ": " << run.output;
    EXPECT_TRUE(std::filesystem::exists(posts / "MILL3X.dx2")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(posts / "MILL3X.LOG")) << c.what;
    if (c.message) {
      EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
    } else {
      EXPECT_EQ(first_difference(masked(read((work / "MILL3X.LOG").string())), golden), "") << c.what;
    }
  }
}

std::vector<std::string>& traced() {
  static std::vector<std::string> texts;
  return texts;
}

TEST_F(Listing, TraceFilePerRun) {
  std::filesystem::path out = root / "out";
  std::filesystem::create_directories(out);
  set_output_dir((out.string() + "/").c_str());
  set_trace_hook([](const char* text) { traced().push_back(text); });
  std::string trace_file = (out / "kvo2trace.txt").string();

  trace_write("one\n");
  trace_write("two\n");
  close_trace();
  EXPECT_EQ(read(trace_file), "one\ntwo\n");
  EXPECT_TRUE(traced().empty());  // the hook only hears single steps

  set_number(SV_TRACE_SINGLESTEP, 0, 1);
  trace_write("three\n");
  close_trace();
  EXPECT_EQ(read(trace_file), "three\n");  // a later run starts the file afresh
  EXPECT_EQ(traced(), std::vector<std::string>{"three\n"});

  set_output_dir((root / "missing").c_str());
  trace_write("lost\n");  // no file can be made there: only the hook gets it
  close_trace();
  EXPECT_FALSE(std::filesystem::exists(root / "missing"));
  EXPECT_EQ(traced().size(), 2u);
}

TEST_F(Listing, InitFileAssignmentsAreTracedOnlyWithTraceExecute) {
  set_output_dir((root.string() + "/").c_str());
  std::string trace_file = (root / "kvo2trace.txt").string();
  write("t.ini", "A = 1;\n");
  listing_of("FORMAT (REAL) A;\nINIT_FILE \"t.ini\";\n");
  EXPECT_EQ(get_number(find_variable("A"), 0), 1);
  close_trace();
  EXPECT_FALSE(std::filesystem::exists(trace_file));

  write("t.ini", "TRACE_EXECUTE = 1;\nA[1] = 2;\nA[2] = A[1] + 1;\n");
  listing_of("FORMAT (REAL) A[2];\nINIT_FILE \"t.ini\";\n");
  close_trace();
  EXPECT_EQ(read(trace_file),
            "Result:    TRACE_EXECUTE = 1.000000\n"
            "\nExecuting: 0002 A[1] = 2\nResult:    A[1] = 2.000000\n"
            "\nExecuting: 0003 A[2] = (A[1] + 1)\nResult:    A[2] = 3.000000\n");
}

}  // namespace
