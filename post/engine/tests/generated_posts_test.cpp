#include "post/engine/language/generated_posts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/kvobuild_process.h"

namespace {

using kvotest::errors;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines from `label` up to the next empty line.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& label) {
  auto at = std::find(lines.begin(), lines.end(), label);
  if (at == lines.end()) return {};
  auto end = std::find(at, lines.end(), std::string());
  return std::vector<std::string>(at, end);
}

class GeneratedPosts : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    EngineTest::TearDown();
  }
  std::vector<std::string> file(const char* name) { return lines_of(read((root / name).string())); }

  std::filesystem::path previous;
};

TEST_F(GeneratedPosts, WordListsHoldTheirWords) {
  write_blocks_list();
  write_qualifiers_list();
  write_sysvars_list();
  write_commands_list();
  write_keywords_list();
  struct Case {
    const char* file;
    size_t count;  // 0: not checked
    const char* first;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"kvo2-blocks.txt", 37, "BEGINNING OF PROC", {"INSERT WITHOUT", "CYCLE", "SET UCS", "CONNECT IN PLACE"},
       {"FEED", "AXIS CHANGE", "COOLANT", "SPIN", "Z SURFACE", "off"}},
      {"kvo2-qualifiers.txt", 29, "aftercut", {"specialoff", "ltangretr", "stopped", "drill5x"}, {"", "CYCLE"}},
      {"kvo2-sysvars.txt", 635, "ANGLE_INCR", {"X_CURPOS", "TRANSF_SHIFT_BACK", "PART_NAME"},
       {"TP_NAM1", "PART_NAM2", "X_START", "TRANSF_SUB_CONTENT"}},
      {"kvo2-commands.txt", 48, "FORMAT", {"KVO_TITLE", "INIT_FILE", "SIM_COMMENT", "STR_SPLIT", "ALWAYS_FORMATTED"},
       {"NEW_LINE_IS", "REAL", "SIN", "//"}},
      {"kvo2-keywords.txt", 0, "CHARACTER",
       {"_MOD_", "_LT_", "TAB_", "SIN", "PI", "TRUE_", "YES_", "FORCE_ACTION", "TR_ARRAY_PRIME_Y"},
       {"**", "<=", "==", ",", "FORMAT", "KVO_STOP"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = file(c.file);
    ASSERT_FALSE(lines.empty()) << c.file;
    if (c.count) {
      EXPECT_EQ(lines.size(), c.count) << c.file;
    }
    EXPECT_EQ(lines.front(), c.first) << c.file;
    for (const char* word : c.present) EXPECT_TRUE(has_line(lines, word)) << c.file << " lacks " << word;
    for (const char* word : c.absent) EXPECT_FALSE(has_line(lines, word)) << c.file << " holds " << word;
  }
  std::vector<std::string> blocks = file("kvo2-blocks.txt");
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "CYCLE"), 1);
}

TEST_F(GeneratedPosts, ExfPostWritesRecordsFiveValuesALine) {
  write_exf_post();
  std::vector<std::string> lines = file("kvo2.exf");
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[2], "* DAT File version 027");
  EXPECT_EQ(lines[11], "NON_MODAL ALL_VAR;");

  struct Case {
    const char* label;
    std::vector<std::string> expected;  // the whole section, or its first lines
    bool whole;
  } cases[] = {
      {"LINEAR MOTION :",
       {"LINEAR MOTION :", "  OUTPUT \"/28/0,\" ;", "  OUTPUT BLOCK_NUM \",\" ;",
        "  IF_SET (LIN_MOV) OUTPUT DBL_QUOTE LIN_MOV \",\" \\J ; ELSE OUTPUT \",\" \\J ; END_IF;",
        "  OUTPUT COMP_3X \",\" ;", "  OUTPUT X_CURPOS \",\" ;", "  OUTPUT Y_CURPOS \",\" ;", "  OUTPUT Z_CURPOS \",\" ;",
        "  OUTPUT I_COORD \",\" ;", "  OUTPUT J_COORD \",\" \\J ;", "  OUTPUT K_COORD \",\" ;",
        "  OUTPUT SRF_NORX \",\" ;", "  OUTPUT SRF_NORY \",\" ;", "  OUTPUT SRF_NORZ \",\" ;", "  OUTPUT \\J ;"},
       true},
      {"LINEAR MOTION : tangappr :", {"LINEAR MOTION : tangappr :", "  OUTPUT \"/28/8,\" ;"}, false},
      {"LINEAR MOTION : ltangretr :", {"LINEAR MOTION : ltangretr :", "  OUTPUT \"/28/9,\" ;"}, false},
      {"CIRCULAR MOTION : tangretr :", {"CIRCULAR MOTION : tangretr :", "  OUTPUT \"/6/2,\" ;"}, false},
      {"BEGINNING OF TAPE :",
       {"BEGINNING OF TAPE :", "  OUTPUT \"027 (DAT file version)\" \\J ;", "  OUTPUT \"/3/0,\" ;",
        "  OUTPUT BLOCK_NUM \",\" ;", "* Set variable COMP_3X OFF to prevent the \"not initialized\" messages",
        "  COMP_3X = 0 ;", "  SET_OFF COMP_3X ;", "  OUTPUT X_REF \",\" ;"},
       false},
      {"ORIGIN CHANGE :",
       {"ORIGIN CHANGE :", "* set ROT_MAT to be the inverse of the origin rotation matrix", "  ROT_MAT1   =  INV_MAT1 ;"},
       false},
      {"CUTTER COMPENSATION :",
       {"CUTTER COMPENSATION :", "  OUTPUT \"/10/0,\" ;", "  OUTPUT BLOCK_NUM \",\" ;", "  IF_SET (CUTCOM_OFF)",
        "    OUTPUT DBL_QUOTE \"1,\" \\J ;", "    SET_OFF CUTCOM_OFF ;", "  ELSE", "    IF_SET (CUTCOM_ON)",
        "      OUTPUT DBL_QUOTE CUTCOM_ON \",\" \\J ;", "    ELSE", "      OUTPUT DBL_QUOTE \"0,\" \\J ;", "    END_IF ;",
        "  END_IF ;"},
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = section(lines, c.label);
    if (!c.whole && got.size() > c.expected.size()) got.resize(c.expected.size());
    EXPECT_EQ(got, c.expected) << c.label;
  }

  // The arc angle takes 21 lines and counts for two values; the end point replaces the position.
  std::vector<std::string> circular = section(lines, "CIRCULAR MOTION :");
  ASSERT_EQ(circular.size(), 32u);
  EXPECT_EQ(circular[3], "  AbsAng = ARC_ANG;");
  EXPECT_EQ(circular[5], "    AbsAng = -AbsAng; ");
  EXPECT_EQ(circular[23], "  END_IF ;");
  std::vector<std::string> tail(circular.begin() + 24, circular.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"  OUTPUT ARC_PLN \",\" ;", "  OUTPUT X_CENTER \",\" ;",
                                             "  OUTPUT Y_CENTER \",\" \\J ;", "  OUTPUT Z_CENTER \",\" ;",
                                             "  OUTPUT X_ENDPT \",\" ;", "  OUTPUT Y_ENDPT \",\" \\J ;",
                                             "  OUTPUT Z_ENDPT \",\" ;", "  OUTPUT \\J ;"}));
  EXPECT_TRUE(section(lines, "CYCLE : on :").empty());  // no field list, no record
  std::vector<std::string> tool = section(lines, "TOOL CHANGE :");
  EXPECT_TRUE(has_line(tool, "  OUTPUT CURR_TOOL \",\" ;"));
  EXPECT_TRUE(has_line(tool, "  IF_SET (CURR_NAME) OUTPUT DBL_QUOTE CURR_NAME \",\" \\J ; ELSE OUTPUT \",\" \\J ; END_IF;"));
}

TEST_F(GeneratedPosts, TestPostListsTheVariablesAndCompiles) {
  write_test_post();
  std::vector<std::string> lines = file("kvo2test.ex2");
  auto printed = [](const char* name) { return std::string("  OUTPUT \"      ") + name + " = \" " + name + " \\J ;"; };

  std::vector<std::string> tape = section(lines, "BEGINNING OF TAPE :");
  ASSERT_GT(tape.size(), 2u);
  EXPECT_EQ(tape[1], "  OUTPUT \" \" \\J \"--- BEGINNING OF TAPE : \" QUALIFIER_NAME \\J ;");
  EXPECT_TRUE(has_line(tape, printed("REF_NAME")));
  EXPECT_TRUE(has_line(tape, printed("X_HOME")));  // a block variable, though a grouped record field
  EXPECT_FALSE(has_line(tape, printed("X_REF")));
  EXPECT_FALSE(has_line(tape, printed("PART_NAM2")));

  struct Case {
    const char* label;
    bool written;
    const char* variable;  // one it lists, or null
  } cases[] = {
      {"STARTUP :", true, nullptr},          {"HOME SHIFT :", true, "TRANSF_SHIFT_BACK"},
      {"SET UCS :", true, "CONTROL_STRING"},  {"CYCLE : off :", true, "CYC_DEPTH"},
      {"CYCLE : specialoff :", true, nullptr}, {"CYCLE : on :", false, nullptr},
      {"FEED :", false, nullptr},             {"POST SCRIPT :", false, nullptr},
      {"AXIS CHANGE :", false, nullptr},      {"LINEAR MOTION : fast :", false, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> block = section(lines, c.label);
    EXPECT_EQ(!block.empty(), c.written) << c.label;
    if (c.variable) {
      EXPECT_TRUE(has_line(block, printed(c.variable))) << c.label;
    }
  }
  EXPECT_EQ(section(lines, "STARTUP :").size(), 2u);

  set_post_dir((root.string() + "/").c_str());
  EXPECT_EQ(load_post("kvo2test", true), 1) << (errors().empty() ? "" : errors()[0]);
}

TEST_F(GeneratedPosts, AFileThatCannotBeCreatedIsSkipped) {
  std::filesystem::create_directory(root / "kvo2-blocks.txt");
  write_blocks_list();
  write_qualifiers_list();
  EXPECT_TRUE(std::filesystem::is_directory(root / "kvo2-blocks.txt"));
  EXPECT_EQ(file("kvo2-qualifiers.txt").size(), 29u);
}

TEST_F(GeneratedPosts, KvobuildWritesThemBeforeCompiling) {
  std::filesystem::path work = root / "work";
  std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / "MILL3X.ex2", work / "MILL3X.ex2");
  std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / "MILL3X_setup.txt", work / "MILL3X_setup.txt");
  kvotest::kvobuild_result run = kvotest::run_kvobuild({"-e", "MILL3X"}, work);
  EXPECT_NE(run.output.find("File \"MILL3X.dx2\" created"), std::string::npos) << run.output;
  for (const char* name : {"kvo2.exf", "kvo2test.ex2", "kvo2-blocks.txt", "kvo2-qualifiers.txt", "kvo2-sysvars.txt",
                           "kvo2-commands.txt", "kvo2-keywords.txt"})
    EXPECT_TRUE(std::filesystem::is_regular_file(work / name)) << name;

  run = kvotest::run_kvobuild({"kvo2test"}, work);
  EXPECT_NE(run.output.find("Compilation ended successfully. File \"kvo2test.dx2\" created."), std::string::npos)
      << run.output;
}

}  // namespace
