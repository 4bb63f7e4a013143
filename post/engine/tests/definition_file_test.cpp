#include "post/engine/run/definition_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;
using kvotest::runtime_errors;

namespace fs = std::filesystem;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Runs kvobuild with the arguments in a folder: its standard output.
std::string kvobuild(const std::vector<std::string>& arguments, const fs::path& folder) {
  int ends[2];
  if (pipe(ends) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{const_cast<char*>(KVOBUILD_PATH)};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(KVOBUILD_PATH, argv.data());
    _exit(127);
  }
  close(ends[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return output;
}

class DefinitionFile : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_post_dir((root.string() + "/").c_str());
    fs::copy_file(fs::path(KVO_EXAMPLE_POSTS) / "MILL3X.df2.dat", root / "MILL.df2.dat");
    ASSERT_EQ(read_definition_listing(DEFINITION_DF2, "MILL"), 1);
    sample = read((root / "MILL.df2").string());
  }

  // Reads NAME.df2 into a fresh context; the caller frees it.
  post_context* load(const char* name, int32_t* result) {
    post_context* context = create_post_context(name);
    *result = read_definition_file(DEFINITION_DF2, context, name);
    return context;
  }

  std::string sample;  // the sample mill's numbered file
};

TEST_F(DefinitionFile, ReadsTheSampleMill) {
  int32_t result = 0;
  post_context* context = load("MILL", &result);
  ASSERT_EQ(result, 1) << definition_error_text();
  struct Case {
    int32_t parameter;
    char type;
    const char* text;
    int32_t int_value;
    double real_value;
  } cases[] = {
      {1, 'I', "0", 0, 0},
      {11, 'C', "531010~-.1 0.", 0, 0},
      {31, 'C', "M03", 0, 0},
      {53, 'R', "5000", 0, 5000},
      {93, '0', "NO", 0, 0},
      {96, '1', "YES", 1, 0},
      {118, 'I', "99999", 99999, 99999},
      {141, 'R', "-9999", 0, -9999},
      {148, 'R', "2.5", 0, 2.5},
      {150, 'C', "", 0, 0},  // a single blank, leading blanks removed
      {177, '4', "File Units", 4, 0},
  };
  for (const Case& c : cases) {
    const definition_parameter& p = context->parameters[c.parameter];
    EXPECT_EQ(p.type, c.type) << c.parameter;
    EXPECT_STREQ(p.text, c.text) << c.parameter;
    EXPECT_EQ(p.int_value, c.int_value) << c.parameter;
    EXPECT_DOUBLE_EQ(p.real_value, c.real_value) << c.parameter;
  }
  EXPECT_EQ(context->parameters[0].text, nullptr);
  EXPECT_EQ(context->parameters[167].text, nullptr);
  // Formats 1 to 18 come from parameters 11 to 28.
  EXPECT_EQ(context->formats[FMT_COORDINATES].integer_digits, 5);
  EXPECT_EQ(context->formats[FMT_COORDINATES].decimals, 3);
  EXPECT_TRUE(context->formats[FMT_COORDINATES].always_point);
  EXPECT_EQ(context->formats[FMT_TOOLS].min_integer_digits, 2);
  EXPECT_EQ(context->formats[FMT_REAL].decimals, 6);
  EXPECT_TRUE(runtime_errors().empty());
  free_post_context(context);
}

// Damaged or partial numbered files: the section lines are lines 2 to 16 of the file (0-based),
// then 19 type lines and 19 value lines.
TEST_F(DefinitionFile, FaultyFiles) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
    int32_t result;
    std::string error_text;
    bool reported;  // through the engine's error reporting as well
  } cases[] = {
      {"print extension left out", [](auto& l) { l[12].replace(16, 4, "   0"); }, 1, "", false},
      {"parameter 1 left out", [](auto& l) { l[2].replace(0, 4, "   0"); }, 0, "msg 1193", false},
      {"position out of range", [](auto& l) { l[2].replace(0, 4, " 300"); }, 0, "msg 1193", false},
      {"position given twice", [](auto& l) { l[2].replace(4, 4, "   1"); }, 0, "msg 1130", true},
      {"bad type character", [](auto& l) { l[17].replace(5, 1, "Q"); }, 0, "msg 1192", false},
      {"value line too short", [](auto& l) { l[36].resize(5); }, 0, "msg 1130", true},
      {"value lines missing", [](auto& l) { l.resize(30); }, 0, "msg 1130", false},
      {"header only", [](auto& l) { l.resize(1); }, 0, "msg 1130", false},
      {"fewer values than positions", [](auto& l) { l[1] = "  15  20 170"; }, 0, "msg 1130", true},
      {"fewer section lines", [](auto& l) { l[1] = "  14  20 181"; l.erase(l.begin() + 16); }, 0, "msg 1193", false},
      {"extra section line", [](auto& l) { l[1] = "  16  20 181"; l.insert(l.begin() + 17, "   7"); }, 1, "", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = split_lines(sample);
    c.damage(lines);
    write("MILL.df2", join_lines(lines));
    runtime_errors().clear();
    int32_t result = 0;
    post_context* context = load("MILL", &result);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(definition_error_text(), c.error_text) << c.name;
    EXPECT_EQ(runtime_errors().size(), c.reported ? 1u : 0u) << c.name;
    if (result) {
      EXPECT_STREQ(context->parameters[82].text, "pr1") << c.name;
    }
    free_post_context(context);
  }
}

TEST_F(DefinitionFile, MissingFile) {
  int32_t result = 1;
  post_context* context = load("NONE", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(definition_error_text(), std::string("msg 1152"));
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("msg 1129"), std::string::npos);
  free_post_context(context);
}

// Sets the text of a parameter's group in a listing.
void set_listing_text(std::vector<std::string>& listing, int32_t parameter, const std::string& text) {
  for (size_t group = 3; group + 2 < listing.size(); group += 3)
    if (std::stoi(listing[group]) == parameter) listing[group + 2] = text;
}

TEST_F(DefinitionFile, ListingRoundTrip) {
  // Parameters 39 to 48 are the values 71 to 80: ten values of 20 characters make a value line of
  // 200 characters, which must be read whole. A value with leading blanks loses them on reading.
  std::vector<std::string> listing = split_lines(read((root / "MILL.df2.dat").string()));
  for (int32_t parameter = 39; parameter <= 48; ++parameter)
    set_listing_text(listing, parameter, "ABCDEFGHIJKLMNOPQRS" + std::to_string(parameter % 10));
  set_listing_text(listing, 31, "  M03");
  write("MILL.df2.dat", join_lines(listing));
  ASSERT_EQ(read_definition_listing(DEFINITION_DF2, "MILL"), 1);
  std::vector<std::string> lines = split_lines(read((root / "MILL.df2").string()));
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(lines[43].size(), 200u);
  EXPECT_EQ(lines[23].substr(12, 6), "   5 C");  // "  M03" at its length in the listing

  ASSERT_EQ(write_definition_listing(DEFINITION_DF2, "MILL"), 1);
  set_listing_text(listing, 31, "M03");
  EXPECT_EQ(read((root / "MILL.df2.dat").string()), join_lines(listing));
  ASSERT_EQ(read_definition_listing(DEFINITION_DF2, "MILL"), 1);
  lines = split_lines(read((root / "MILL.df2").string()));
  EXPECT_EQ(lines[23].substr(12, 6), "   3 C");

  int32_t result = 0;
  post_context* context = load("MILL", &result);
  ASSERT_EQ(result, 1) << definition_error_text();
  EXPECT_STREQ(context->parameters[31].text, "M03");
  EXPECT_STREQ(context->parameters[48].text, "ABCDEFGHIJKLMNOPQRS8");
  free_post_context(context);
}

TEST_F(DefinitionFile, ListingLayout) {
  // A first group of 167, N and the title, then per position the parameter, its type code and its
  // text; parameter 93 of type "0" is listed with code 49 and read back as "0"; a position that
  // belongs to no parameter is listed with 0 and its text as it stands.
  std::vector<std::string> lines = split_lines(sample);
  lines[1] = "  15  20 182";
  lines[54] += "  X";
  lines[35] += "   3 X";
  write("MILL.df2", join_lines(lines));
  ASSERT_EQ(write_definition_listing(DEFINITION_DF2, "MILL"), 1);
  std::vector<std::string> listing = split_lines(read((root / "MILL.df2.dat").string()));
  ASSERT_EQ(listing.size(), 3u + 3 * 182);
  EXPECT_EQ((std::vector<std::string>{listing[0], listing[1], listing[2]}), (std::vector<std::string>{"167", "182", "V08"}));
  EXPECT_EQ((std::vector<std::string>{listing[546], listing[547], listing[548]}), (std::vector<std::string>{"0", "88", "  X"}));
  size_t group = 3;
  while (group < listing.size() && listing[group] != "93") group += 3;
  ASSERT_LT(group, listing.size());
  EXPECT_EQ(listing[group + 1], "49");
  EXPECT_EQ(listing[group + 2], "NO");
  ASSERT_EQ(read_definition_listing(DEFINITION_DF2, "MILL"), 1);
  int32_t result = 0;
  post_context* context = load("MILL", &result);
  ASSERT_EQ(result, 1) << definition_error_text();
  EXPECT_EQ(context->parameters[93].type, '0');
  free_post_context(context);
}

// A numbered file may hold more values than its section lines can name (kept as fuzz corpus: 300
// values). Its listing gives those no parameter and rebuilds the file with the same values; a
// listing that places a parameter beyond position 299 cannot be rebuilt, as the parameter would
// be lost.
TEST_F(DefinitionFile, MoreValuesThanPositionsGoToTheListingAndBack) {
  fs::copy_file(fs::path(KOR_TEST_SOURCE_DIR).parent_path() / "fuzz" / "definition_file" / "MORE_VALUES_THAN_POSITIONS.df2",
                root / "MORE.df2");
  int32_t result = 0;
  post_context* before = load("MORE", &result);
  ASSERT_EQ(result, 1) << definition_error_text();
  ASSERT_EQ(write_definition_listing(DEFINITION_DF2, "MORE"), 1);
  std::vector<std::string> listing = split_lines(read((root / "MORE.df2.dat").string()));
  ASSERT_EQ(listing.size(), 3u + 3 * 300);
  EXPECT_EQ((std::vector<std::string>{listing[900], listing[901], listing[902]}), (std::vector<std::string>{"0", "67", "y"}));
  ASSERT_EQ(read_definition_listing(DEFINITION_DF2, "MORE"), 1);
  post_context* after = load("MORE", &result);
  ASSERT_EQ(result, 1) << definition_error_text();
  for (int32_t number = 1; number < definition_parameter_count; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(before->parameters[number].type, after->parameters[number].type);
    EXPECT_STREQ(before->parameters[number].text, after->parameters[number].text);
  }
  free_post_context(before);
  free_post_context(after);

  listing[900] = "31";
  write("MORE.df2.dat", join_lines(listing));
  std::string rebuilt = read((root / "MORE.df2").string());
  EXPECT_EQ(read_definition_listing(DEFINITION_DF2, "MORE"), 0);
  EXPECT_EQ(read((root / "MORE.df2").string()), rebuilt);
}

TEST_F(DefinitionFile, LoadingToRunReadsTheDefinitionFirst) {
  write("RUN.ex2", "FORMAT (REAL) A;\n");
  ASSERT_EQ(compile_post("RUN"), 1);
  runtime_errors().clear();
  EXPECT_EQ(load_post("RUN", false), 0);
  EXPECT_EQ(engine().current_post, nullptr);
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("msg 1129"), std::string::npos);

  fs::copy_file(root / "MILL.df2", root / "RUN.df2");
  ASSERT_EQ(load_post("RUN", false), 1);
  ASSERT_NE(engine().current_post, nullptr);
  EXPECT_STREQ(engine().current_post->parameters[42].text, "G00");
  EXPECT_EQ(engine().current_post->formats[FMT_FEED].decimals, 1);
}

TEST_F(DefinitionFile, KvobuildConversions) {
  fs::path posts = root / "posts";
  fs::create_directories(posts);
  fs::copy_file(fs::path(KVO_EXAMPLE_POSTS) / "MILL3X.df2.dat", posts / "MILL3X.df2.dat");
  std::string listing = read((posts / "MILL3X.df2.dat").string());

  // -s then -o gives the same listing back; -o -s: the later mode wins.
  EXPECT_EQ(kvobuild({"-o", "-s", (posts / "MILL3X").string()}, root), "");
  fs::remove(posts / "MILL3X.df2.dat");
  EXPECT_EQ(kvobuild({"-o", "MILL3X"}, posts), "");
  EXPECT_EQ(read((posts / "MILL3X.df2.dat").string()), listing);

  // The same for an older numbered .dx2, whose title line is kept.
  std::string dx2_listing = listing;
  dx2_listing.replace(dx2_listing.find("V08"), 3, "Old mill post");
  write("posts/OLD.dx2.dat", dx2_listing);
  EXPECT_EQ(kvobuild({"-g", "OLD"}, posts), "");
  EXPECT_EQ(read((posts / "OLD.dx2").string()).substr(0, 14), "Old mill post\n");
  fs::remove(posts / "OLD.dx2.dat");
  EXPECT_EQ(kvobuild({"-d", "OLD"}, posts), "");
  EXPECT_EQ(read((posts / "OLD.dx2.dat").string()), dx2_listing);

  // Failures print their message; a failed -o leaves the old listing whole.
  std::string output = kvobuild({"-o", "NONE"}, posts);
  EXPECT_NE(output.find("Error - File NONE.df2 cannot be opened\n"), std::string::npos) << output;
  write("posts/BAD.df2.dat", "garbage\n");
  write("posts/BAD.df2", "V08\n");
  EXPECT_EQ(kvobuild({"-o", "BAD"}, posts), "Error - Error in the definition file\n");
  EXPECT_EQ(read((posts / "BAD.df2.dat").string()), "garbage\n");
  EXPECT_EQ(kvobuild({"-s", "BAD"}, posts), "Error - Cannot read file BAD.df2.dat\n");
  EXPECT_EQ(read((posts / "BAD.df2").string()), "V08\n");
  EXPECT_EQ(kvobuild({"-s", "NONE"}, posts), "Error - Cannot read file NONE.df2.dat\n");
  fs::create_directory(posts / "DIR.df2");
  write("posts/DIR.df2.dat", listing);
  EXPECT_EQ(kvobuild({"-s", "DIR"}, posts), "Error - cannot write to file DIR.df2\n");
  EXPECT_TRUE(fs::is_directory(posts / "DIR.df2"));
  EXPECT_EQ(std::distance(fs::directory_iterator(posts), fs::directory_iterator()), 8);  // no stray temporaries
}

}  // namespace
