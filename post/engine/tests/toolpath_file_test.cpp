#include "post/engine/run/toolpath_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "post/engine/geometry/frames.h"
#include "post/engine/language/variables.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

using kvotest::begin_proc;
using kvotest::motion;
using kvotest::plain;
using kvotest::proc_ref;
using kvotest::proc_trans;
using kvotest::record;
using kvotest::runtime_errors;
using kvotest::tool_change;
using kvotest::toolpath_text;

namespace fs = std::filesystem;

const fs::path samples = fs::path(KVO_EXAMPLE_POSTS).parent_path() / "toolpaths";

class ToolpathFile : public kvotest::ToolpathTest {
 protected:
  void TearDown() override {
    set_unit_factor(1.0);
    ToolpathTest::TearDown();
  }
  // The texts of the loaded records in buffer order.
  static std::vector<std::string> records() {
    std::vector<std::string> texts;
    for (record_ref r = tp_index().used ? tp_index().buffer : nullptr; r; r = next_record(r)) texts.push_back(r);
    return texts;
  }
  // The field of the variable in a field array.
  static const record_field* field(const record_field* fields, int32_t variable) {
    for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
      if (fields[i].variable == variable) return &fields[i];
    return nullptr;
  }
  static bool reported(int32_t message) {
    std::string wanted = "msg " + std::to_string(message);
    for (const std::string& e : runtime_errors())
      if (e.find(wanted) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ToolpathFile, VersionLine) {
  struct Case {
    std::string first_line;
    int32_t result;
  } cases[] = {
      {"027\n", 1},
      {"027 written by the record-form post\n", 1},
      {"027" + std::string(300, 'v') + "\n", 1},  // the rest of a long version line is no record
      {"27\n", 0},
      {"\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    write("T.KVO2", c.first_line + plain(BLOCK_END_OF_TAPE, 1));
    runtime_errors().clear();
    EXPECT_EQ(load_toolpath_file("T", 0), c.result) << c.first_line;
    EXPECT_EQ(toolpath_loaded(), c.result == 1);
    EXPECT_EQ(reported(MSG_TOOLPATH_VERSION), c.result == 0);
    if (c.result) {
      EXPECT_EQ(records(), std::vector<std::string>{"/22/0,1,"});
    }
  }
  runtime_errors().clear();
  EXPECT_EQ(load_toolpath_file("MISSING", 0), 0);
  EXPECT_TRUE(reported(MSG_TOOLPATH_NOT_OPENED));
  EXPECT_FALSE(toolpath_loaded());
}

TEST_F(ToolpathFile, RecordsAreCollectedFromTheirLines) {
  std::string long_numbers;
  for (int32_t i = 0; i < 40; ++i) long_numbers += "1234.5678,";  // 400 characters on one line
  std::string sub_199(199 - 9, 'x');  // with "/38/0,4,\"" a piece of 199 characters
  write("T.KVO2",
        "027\n"
        "text before the first record\n"
        "/38/0,1,\"a^ remark after the caret\n"
        "b,^\n"
        "/9/0,2,\"2,\r\n"
        "/39/0,3," + long_numbers + "\n"
        "/38/0,4,\"" + sub_199 + "/28/0,5,\n");
  ASSERT_EQ(load_toolpath_file("T", 0), 1);
  // Each record is kept without its closing line end.
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "/38/0,1,\"a\nb,",               // one line end per caret
                           "/9/0,2,\"2,",                    // CR LF is a line end
                           "/39/0,3," + long_numbers,        // pieces of a long line join up
                           "/38/0,4,\"" + sub_199,           // a piece that begins with '/' starts a record
                           "/28/0,5,",
                       }));
  EXPECT_EQ(tp_index().record_count, 5);
}

TEST_F(ToolpathFile, BuffersAreGuarded) {
  // A record longer than the collecting buffer, and a file longer than the toolpath buffer.
  std::string long_record = "/38/0,1,";
  while (long_record.size() < static_cast<size_t>(record_collect_size)) long_record += std::string(150, 'm') + "\n";
  write("LONG.KVO2", "027\n" + long_record + plain(BLOCK_END_OF_TAPE, 2));
  EXPECT_EQ(load_toolpath_file("LONG", 0), 0);
  EXPECT_TRUE(reported(MSG_TOOLPATH_DATA));
  EXPECT_FALSE(toolpath_loaded());
  EXPECT_EQ(tp_index().buffer, nullptr);

  std::string text = "027\n";
  for (int32_t i = 1; i <= 20; ++i) text += plain(BLOCK_FEED, i);
  write("BIG.KVO2", text);
  runtime_errors().clear();
  EXPECT_EQ(load_toolpath_file("BIG", 100), 0);
  EXPECT_TRUE(reported(MSG_NO_MEMORY));
  EXPECT_FALSE(toolpath_loaded());
  ASSERT_EQ(load_toolpath_file("BIG", static_cast<int32_t>(text.size())), 1);
  EXPECT_EQ(tp_index().record_count, 20);
}

// Faulty record files: what is reported and whether loading goes on.
TEST_F(ToolpathFile, FaultyToolpaths) {
  const std::string tape = plain(BLOCK_BEGINNING_OF_TAPE, 1);
  const std::string tlpath = plain(BLOCK_BEGINNING_OF_TLPATH, 2);
  struct Case {
    const char* name;
    std::vector<std::string> records;
    int32_t result;
  } cases[] = {
      {"procedure outside a toolpath", {tape, begin_proc(2, 10)}, 0},
      {"tool change outside a procedure", {tape, tlpath, tool_change(3, 1)}, 0},
      {"transformation outside a procedure", {tape, tlpath, proc_trans(3, 0, 0, 0)}, 0},
      {"reference of an untransformed procedure", {tape, tlpath, begin_proc(3, 10, 1), proc_ref(4, 1)}, 0},
      {"reference of a missing procedure", {tape, tlpath, begin_proc(3, 10, 1), proc_trans(4, 0, 0, 0), proc_ref(5, 9)}, 0},
      {"unknown transformation type", {tape, tlpath, begin_proc(3, 10, 1), proc_trans(4, 7, 2, 2)}, 1},
  };
  for (const Case& c : cases) {
    write("F.KVO2", toolpath_text(c.records));
    runtime_errors().clear();
    EXPECT_EQ(load_toolpath_file("F", 0), c.result) << c.name;
    EXPECT_EQ(toolpath_loaded(), c.result == 1) << c.name;
    EXPECT_EQ(runtime_errors().size(), 1u) << c.name;
    EXPECT_TRUE(reported(MSG_TOOLPATH_DATA)) << c.name;
  }
  EXPECT_EQ(add_toolpath_record("no slash"), 0);
}

// A numeric field that holds text would read as zero: the load fails with the line of the field.
// Empty fields, numbers with blanks and signs, quoted texts, codes and unquoted text in a text
// field are read as before.
TEST_F(ToolpathFile, TextInANumericFieldIsReportedWithItsLine) {
  const std::string tape = plain(BLOCK_BEGINNING_OF_TAPE, 1);  // line 2
  struct Case {
    std::string record;  // from line 3 on
    const char* said;    // null: loads
  } cases[] = {
      {"/6/0,abc,zz,\n", ": line 3, field BLOCK_NUM holds \"abc\", not a number"},
      {"/6/0,7,zz,\n", ": line 3, field ARC_ANG holds \"zz\", not a number"},
      {"/6/0,7,12abc,\n", ": line 3, field ARC_ANG holds \"12abc\", not a number"},
      {"/6/0,7,\n1.5e3,\n", ": line 4, field ARC_ANG holds \"1.5e3\", not a number"},
      {"/6/0,2147483647,-2147483647.,\n", nullptr},
      {"/6/0,7,2147483648,\n", ": line 3, field ARC_ANG holds \"2147483648\", out of range"},
      {record(BLOCK_LINEAR_MOTION, 0, {{SV_BLOCK_NUM, "4"}, {SV_LIN_MOV, "\"2"}, {SV_X_CURPOS, " ten "}}),
       ": line 4, field X_CURPOS holds \"ten\", not a number"},
      {record(BLOCK_LINEAR_MOTION, 0, {{SV_BLOCK_NUM, "4"}, {SV_LIN_MOV, "2"}, {SV_X_CURPOS, " -1.5 "}}), nullptr},
      {record(BLOCK_SPIN, 0, {{SV_BLOCK_NUM, "4"}, {SV_SPIN_DIR, "c"}}), nullptr},
      {record(BLOCK_BEGINNING_OF_TLPATH, 0, {{SV_BLOCK_NUM, "\n5"}, {SV_TP_NAME, "Job 1"}}), nullptr},
      {record(BLOCK_MESSAGE, 0, {{SV_BLOCK_NUM, "6"}, {SV_MESS_STR, "\"a, b"}}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    write("N.KVO2", "027\n" + tape + c.record + plain(BLOCK_END_OF_TAPE, 9));
    runtime_errors().clear();
    EXPECT_EQ(load_toolpath_file("N", 0), c.said ? 0 : 1);
    EXPECT_EQ(toolpath_loaded(), c.said == nullptr);
    if (!c.said) {
      EXPECT_TRUE(runtime_errors().empty()) << runtime_errors()[0];
      continue;
    }
    ASSERT_EQ(runtime_errors().size(), 1u);
    EXPECT_NE(runtime_errors()[0].find(std::string("msg 1110") + c.said), std::string::npos) << runtime_errors()[0];
  }
}

// Files that made the engine read past its block table or convert numbers out of range, kept as
// fuzz corpus: each is a record error with its line, and nothing is loaded.
TEST_F(ToolpathFile, CodesAndNumbersAreCheckedAgainstTheirTables) {
  const fs::path corpus = fs::path(KOR_TEST_SOURCE_DIR).parent_path() / "fuzz" / "toolpath_file";
  const std::string nines(40, '9');
  const std::string zeros = "1" + std::string(39, '0');
  struct Case {
    const char* file;
    std::string said;
  } cases[] = {
      {"BLOCK_CODE_BEYOND_TABLE", ": line 4, block code 208 is not one of the block table"},
      {"BLOCK_CODE_PAST_SLOTS", ": line 4, block code 74 is not one of the block table"},
      {"QUALIFIER_ROW_AS_CODE", ": line 3, block code 4 is not one of the block table"},
      {"QUALIFIER_BEYOND_BLOCK", ": line 4, qualifier 10 is not one of the block LINEAR MOTION"},
      {"BLOCK_NUMBER_OF_100_DIGITS", ": line 3, field BLOCK_NUM holds \"" + nines + "\", out of range"},
      {"TOOL_NUMBER_WITH_EXPONENT", ": line 6, field TOOL_NUM holds \"1e300\", not a number"},
      {"TOOL_NUMBER_OF_401_DIGITS", ": line 6, field TOOL_NUM holds \"" + zeros + "\", out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = std::string(c.file) + ".KVO2";
    fs::copy_file(corpus / name, root / name, fs::copy_options::overwrite_existing);
    runtime_errors().clear();
    EXPECT_EQ(load_toolpath_file(c.file, 0), 0);
    EXPECT_FALSE(toolpath_loaded());
    ASSERT_EQ(runtime_errors().size(), 1u);
    EXPECT_NE(runtime_errors()[0].find("msg 1110" + c.said), std::string::npos) << runtime_errors()[0];
  }
  // A record given alone is checked the same, without a line.
  runtime_errors().clear();
  EXPECT_EQ(add_toolpath_record("/99/0,1,"), 0);
  EXPECT_EQ(add_toolpath_record("/12/7,1,"), 0);
  ASSERT_EQ(runtime_errors().size(), 2u);
  EXPECT_NE(runtime_errors()[0].find("msg 1110: block code 99 is not one of the block table"), std::string::npos);
  EXPECT_NE(runtime_errors()[1].find("msg 1110: qualifier 7 is not one of the block CYCLE"), std::string::npos);
}

TEST_F(ToolpathFile, FilesTheToolpathLists) {
  write("T.KVO2",
        toolpath_text({
            plain(BLOCK_BEGINNING_OF_TAPE, 1), record(BLOCK_AXIS_CHANGE, 0, {{SV_BLOCK_NUM, "2"}, {SV_AXIS_NUM, "3"}}),
            plain(BLOCK_BEGINNING_OF_TLPATH, 3), begin_proc(4, 100), plain(BLOCK_FEED, 5), motion(6), motion(7),
            plain(BLOCK_SUBROUTINE_CALL, 8), plain(BLOCK_SUBROUTINE_CALL, 9), plain(BLOCK_END_OF_PROC, 10),
            plain(BLOCK_BEGINNING_OF_SUB, 11), motion(12), plain(BLOCK_CIRCULAR_MOTION, 13), plain(BLOCK_END_OF_SUB, 14),
            begin_proc(15, 101), plain(BLOCK_FEED, 16), plain(BLOCK_FEED, 17), proc_trans(18, 1, 2, 3),
            plain(BLOCK_END_OF_PROC, 19), plain(BLOCK_END_OF_TOOLPATH, 20),
            record(BLOCK_AXIS_CHANGE, 0, {{SV_BLOCK_NUM, "21"}}), plain(BLOCK_END_OF_TAPE, 22),
        }));
  ASSERT_EQ(load_toolpath_file("T", 0), 1);
  const toolpath_index& index = tp_index();
  auto block = [](record_ref r) { return r ? get_record_field(r, SV_BLOCK_NUM, record_code(r)) : -1; };
  EXPECT_EQ(block(index.beginning_of_tape), 1);
  EXPECT_EQ(block(index.end_of_tape), 22);
  EXPECT_EQ(block(index.first_feeds[0]), 5);
  EXPECT_EQ(block(index.first_feeds[1]), 16);
  ASSERT_EQ(index.toolpath_count, 1);
  ASSERT_EQ(index.procedure_count, 2);
  const procedure_node* first = index.first_toolpath->first_procedure;
  const procedure_node* second = first->next;
  EXPECT_EQ(block(first->axis_change), 2);
  EXPECT_EQ(first->axis_count, 3);
  EXPECT_EQ(first->proc_uid, 100);
  EXPECT_EQ(block(first->end), 10);
  EXPECT_EQ(second->axis_change, nullptr);
  EXPECT_EQ(block(index.pending_axis_change), 21);  // kept, but belongs to no procedure
  EXPECT_TRUE(second->transformed);
  EXPECT_EQ(second->copies, 6);
  EXPECT_EQ(index.transformed_copies, 6);
  ASSERT_NE(index.first_subroutine, nullptr);
  EXPECT_EQ(index.first_subroutine->identity, 1);
  EXPECT_EQ(block(index.first_subroutine->end), 14);
  EXPECT_EQ(block(index.first_toolpath->end), 20);

  EXPECT_EQ(index.record_count, 22);
  EXPECT_EQ(index.subroutine_record_count, 3);  // BEGINNING OF SUB up to END OF SUB
  EXPECT_EQ(index.max_subroutine_length, 61);   // a LINEAR MOTION counts 1, a CIRCULAR MOTION 60
  EXPECT_EQ(index.max_procedure_sub_calls, 2);
  EXPECT_EQ(index.max_procedure_motions, 2);  // a FEED is no motion
  EXPECT_EQ(index.work_entries, 102);
}

TEST_F(ToolpathFile, ReadRecord) {
  set_text(SV_CODE_LIN_FAST, 0, "G00");
  set_text(SV_CODE_SPIN_CW, 0, "M03");
  set_number(SV_TOOL_NUM_OFFSET, 0, 100);
  set_unit_factor(1 / 25.4);
  struct Expect {
    int32_t variable;
    int32_t set;
    int32_t is_text;
    double number;
    std::string text;
  };
  struct Case {
    std::string text;
    int32_t code;
    int32_t qualifier;
    std::vector<Expect> fields;
  } cases[] = {
      {"/28/3,5,\"1,\n0,10.,-20.5,254.,0,\n0,0,0,0,2,\n", 28, 3,
       {{SV_BLOCK_NUM, 1, 0, 5, ""},
        {SV_LIN_MOV, 1, 1, 0, "G00"},
        {SV_X_CURPOS, 1, 0, 10 / 25.4, ""},
        {SV_Y_CURPOS, 1, 0, -20.5 / 25.4, ""},
        {SV_Z_CURPOS, 1, 0, 10, ""},
        {SV_K_CURPOS, 1, 0, 1, ""},      // a zero direction reads (0, 0, 1)
        {SV_SRF_NORZ, 1, 0, 1, ""}}},    // 0, 0, 2 is made unit length
      {"/28/0,6,,\n,,,\n,,,,,,\n", 28, 0,
       {{SV_LIN_MOV, 0, 0, 0, ""}, {SV_X_CURPOS, 0, 0, 0, ""}, {SV_K_CURPOS, 0, 0, 0, ""}}},
      {"/25/0,7,254.,\n", 25, 0, {{SV_MCH_FEED, 1, 0, 10, ""}}},
      {"/6/0,8,90.,1,254.,0,0,0,0,0,\n", 6, 0, {{SV_ARC_ANG, 1, 0, 90, ""}, {SV_X_CENTER, 1, 0, 10, ""}}},
      {"/38/0,9,\"a, b,c ,\n", 38, 0, {{SV_MESS_STR, 1, 1, 0, "a, b,c "}}},
      {"/38/0,10,\"" + std::string(300, 'z') + ",\n", 38, 0, {{SV_MESS_STR, 1, 1, 0, std::string(256, 'z')}}},
      {"/38/0,11,plain words,\n", 38, 0, {{SV_MESS_STR, 1, 1, 0, "plain words"}}},
      {"/41/0,12,\"1,\n3000,\n", 41, 0, {{SV_SPIN_DIR, 1, 1, 0, "M03"}, {SV_SPIN_SPEED, 1, 0, 3000, ""}}},
      {"/45/0,13,,,\"T,\n7,\n", 45, 0, {{SV_TOOL_NAME, 1, 1, 0, "T"}, {SV_TOOL_NUM, 1, 0, 107, ""}}},
      {"/20/0,14,", 20, 0, {{SV_BLOCK_NUM, 1, 0, 14, ""}}},
  };
  record_field fields[max_record_fields];
  for (const Case& c : cases) {
    int32_t code = -1, qualifier = -1;
    const char* end = read_record(c.text.c_str(), fields, &code, &qualifier);
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_EQ(*end, '\0') << c.text;
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(qualifier, c.qualifier);
    for (const Expect& e : c.fields) {
      const record_field* f = field(fields, e.variable);
      ASSERT_NE(f, nullptr) << c.text << " " << e.variable;
      EXPECT_EQ(f->set, e.set) << c.text << " " << e.variable;
      EXPECT_EQ(f->is_text, e.is_text) << c.text << " " << e.variable;
      EXPECT_NEAR(f->number, e.number, 1e-12) << c.text << " " << e.variable;
      EXPECT_EQ(f->text, e.text) << c.text << " " << e.variable;
    }
  }
  EXPECT_EQ(engine().last_block_num, 14);
  EXPECT_TRUE(runtime_errors().empty());

  // Markers stay in the array as entries without value.
  read_record("/28/0,1,\n", fields, nullptr, nullptr);
  EXPECT_EQ(fields[1].variable, FIELD_CODE);
  EXPECT_EQ(fields[4].variable, FIELD_POINT);

  // An unknown choice code keeps its raw text and stops the record; so does a missing '/'.
  EXPECT_EQ(read_record("/28/0,1,\"7,\n", fields, nullptr, nullptr), nullptr);
  EXPECT_STREQ(field(fields, SV_LIN_MOV)->text, "7");
  EXPECT_TRUE(reported(MSG_TOOLPATH_DATA));
  runtime_errors().clear();
  EXPECT_EQ(read_record("28/0,1,", fields, nullptr, nullptr), nullptr);
  EXPECT_TRUE(reported(MSG_TOOLPATH_DATA));
  EXPECT_EQ(fields[0].variable, FIELD_END);
}

TEST_F(ToolpathFile, GetRecordField) {
  std::string trans = "/68/0,1,\"9,\n2,12.75,-4,,0.,1.,1.,0.,0.,50.,2,40.,3,\n";
  struct Case {
    int32_t variable;
    int32_t value;
  } cases[] = {
      {SV_BLOCK_NUM, 1}, {SV_TRANS_TYPE, 0},  // a text field
      {SV_X_TRANS, 2},   {SV_Y_TRANS, 12},     // a real gives its whole part
      {SV_Z_TRANS, 0},   {SV_I_TRANS, 0},      // signed, empty
      {SV_X_CNT, 2},     {SV_Y_CNT, 3},        {SV_ORIGIN_PRC, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(get_record_field(trans.c_str(), c.variable, BLOCK_PROC_TRANS), c.value) << c.variable;
  EXPECT_EQ(get_record_field("/68/0,1,", SV_X_CNT, BLOCK_PROC_TRANS), 0);
}

TEST_F(ToolpathFile, ChoiceCodes) {
  post_context* post = create_post_context("codes");
  ASSERT_NE(post, nullptr);
  post->parameters[64].text = "G81";
  post->parameters[75].text = "G74";
  post->parameters[178].text = "G65";
  engine().current_post = post;
  const int32_t code_variables[] = {SV_CODE_CIRC_CW,   SV_CODE_CIRC_CCW, SV_CODE_CUTCOM_LEFT, SV_CODE_CUTCOM_RIGHT,
                                    SV_CODE_CUTCOM_OFF, SV_CODE_RETR_INIT, SV_CODE_RETR_CLEAR, SV_CODE_LIN_FAST,
                                    SV_CODE_LIN_FEED,  SV_CODE_COOL_OFF,  SV_CODE_FLOOD_ON,   SV_CODE_MIST_ON,
                                    SV_CODE_AIR_ON,    SV_CODE_THROUGH_ON, SV_CODE_FLOOD_OFF, SV_CODE_MIST_OFF,
                                    SV_CODE_AIR_OFF,   SV_CODE_THROUGH_OFF, SV_CODE_SPIN_CW,  SV_CODE_SPIN_CCW,
                                    SV_CODE_SPIN_OFF};
  for (int32_t variable : code_variables) set_text(variable, 0, get_name(variable));
  struct Case {
    int32_t variable;
    const char* code;
    bool known;
    const char* text;
  } cases[] = {
      {SV_CIRC_MOV, "1", true, "CODE_CIRC_CW"},       {SV_CIRC_MOV, "2", true, "CODE_CIRC_CCW"},
      {SV_CIRC_MOV, "3", false, ""},                   {SV_CUTCOM_OFF, "anything", true, "CODE_CUTCOM_OFF"},
      {SV_CUTCOM_ON, "2", true, "CODE_CUTCOM_LEFT"},   {SV_CUTCOM_ON, "3", true, "CODE_CUTCOM_RIGHT"},
      {SV_CUTCOM_ON, "1", false, ""},                  {SV_CYC_CODE, "1", true, "G81"},
      {SV_CYC_CODE, "12", true, "G74"},                {SV_CYC_CODE, "14", true, "G65"},
      {SV_CYC_CODE, "13", true, ""},                   {SV_CYC_RETR, "1", true, "CODE_RETR_INIT"},
      {SV_CYC_RETR, "2", true, "CODE_RETR_CLEAR"},     {SV_LIN_MOV, "1", true, "CODE_LIN_FAST"},
      {SV_LIN_MOV, "2", true, "CODE_LIN_FEED"},        {SV_LIN_MOV, "12", false, ""},
      {SV_MCH_COOL, "1", true, "CODE_COOL_OFF"},       {SV_MCH_COOL, "2", true, "CODE_FLOOD_ON"},
      {SV_MCH_COOL, "3", true, "CODE_MIST_ON"},        {SV_MCH_COOL, "4", true, "CODE_AIR_ON"},
      {SV_MCH_COOL, "5", true, "CODE_THROUGH_ON"},     {SV_MCH_COOL, "a", true, "CODE_FLOOD_OFF"},
      {SV_MCH_COOL, "b", true, "CODE_MIST_OFF"},       {SV_MCH_COOL, "c", true, "CODE_AIR_OFF"},
      {SV_MCH_COOL, "d", true, "CODE_THROUGH_OFF"},    {SV_MCH_COOL, "e", false, ""},
      {SV_SPIN_DIR, "1", true, "CODE_SPIN_CW"},        {SV_SPIN_DIR, "2", true, "CODE_SPIN_CCW"},
      {SV_SPIN_DIR, "3", true, "CODE_SPIN_OFF"},       {SV_X_CURPOS, "1", false, ""},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(choice_code_text(c.variable, c.code, text), c.known) << c.variable << " " << c.code;
    EXPECT_EQ(text, c.text) << c.variable << " " << c.code;
  }
}

TEST_F(ToolpathFile, FieldArraysAndVariables) {
  record_field fields[max_record_fields];
  ASSERT_NE(read_record("/28/0,1,\"2,\n0,1.,2.,3.,0,\n0,1,,,,\n", fields, nullptr, nullptr), nullptr);
  double point[3] = {};
  get_fields(fields, SV_X_CURPOS, 3, point);
  EXPECT_EQ((std::vector<double>{point[0], point[1], point[2]}), (std::vector<double>{1, 2, 3}));
  double across[4] = {};
  get_fields(fields, SV_Z_CURPOS, 4, across);  // the direction marker between is no field
  EXPECT_EQ((std::vector<double>{across[0], across[1], across[2], across[3]}), (std::vector<double>{3, 0, 0, 1}));
  const double moved[3] = {7, 8, 9};
  set_fields(fields, SV_X_CURPOS, 3, moved);
  get_fields(fields, SV_X_CURPOS, 3, point);
  EXPECT_EQ(point[2], 9);
  EXPECT_STREQ(field_text(fields, SV_LIN_MOV), "");  // no code text set
  EXPECT_STREQ(field_text(fields, SV_MESS_STR), "");  // not in the array
  double untouched[1] = {42};
  get_fields(fields, SV_MESS_STR, 1, untouched);
  EXPECT_EQ(untouched[0], 42);

  set_number(SV_REVERSE_Y_AXIS, 0, 1);
  const double p[3] = {1, 2, 3};
  set_point_vars(SV_X_CURPOS, p);
  EXPECT_EQ(get_number(SV_Y_CURPOS, 0), -2);
  double back[3];
  get_point_vars(SV_X_CURPOS, back);
  EXPECT_EQ((std::vector<double>{back[0], back[1], back[2]}), (std::vector<double>{1, 2, 3}));
  set_vector_vars(SV_I_CURPOS, p);
  EXPECT_EQ(get_number(SV_J_CURPOS, 0), 2);
  get_vector_vars(SV_I_CURPOS, back);
  EXPECT_EQ(back[1], 2);

  double frame[12];
  const double origin[3] = {1, 2, 3}, z[3] = {0, 0, 2}, x[3] = {0, 3, 0};
  frame_from_axes(frame, origin, z, x);
  // X along +Y, Z along +Z, so Y = Z x X along -X; the axes are the columns.
  const double expected[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 1, 2, 3};
  for (int32_t i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(frame[i], expected[i]) << i;

  empty_record(fields);
  EXPECT_EQ(fields[0].variable, SV_BLOCK_NUM);
  EXPECT_EQ(fields[0].set, 0);
  EXPECT_EQ(fields[1].variable, FIELD_END);
}

TEST_F(ToolpathFile, EveryFieldListFitsAFieldArray) {
  for (int32_t row = 0; row < block_row_count; ++row) {
    const int32_t* fields = block_field_list(row);
    int32_t n = 0;
    while (fields && fields[n] != FIELD_END) ++n;
    EXPECT_LT(n, max_record_fields) << row;
  }
}

TEST_F(ToolpathFile, WorkArraysFollowTheLongestProcedure) {
  write("T.KVO2", toolpath_text({plain(BLOCK_BEGINNING_OF_TLPATH, 1), begin_proc(2, 1), motion(3), motion(4),
                                 plain(BLOCK_END_OF_PROC, 5)}));
  set_work_entry_sizes(48, 16);
  ASSERT_EQ(load_toolpath_file("T", 0), 1);
  EXPECT_EQ(tp_index().work_entries, 102);
  EXPECT_NE(tp_index().rotary_records, nullptr);
  EXPECT_NE(tp_index().plan_buffers[1], nullptr);
  set_work_entry_sizes(SIZE_MAX / 8, 16);  // more than memory can hold
  EXPECT_EQ(load_toolpath_file("T", 0), 0);
  EXPECT_TRUE(reported(MSG_NO_MEMORY));
  EXPECT_FALSE(toolpath_loaded());
  set_work_entry_sizes(0, 0);
}

TEST_F(ToolpathFile, GeneratedSamples) {
  struct Case {
    const char* name;
    int32_t records;
    int32_t toolpaths;
    int32_t procedures;
  } cases[] = {
      {"MILL3X_DEMO", 83, 2, 7},
      {"MILL3X_INCH", 15, 1, 1},
      {"BLOCKS", 51, 1, 2},
  };
  set_toolpath_dir((samples.string() + "/").c_str());
  for (const Case& c : cases) {
    runtime_errors().clear();
    ASSERT_EQ(load_toolpath_file(c.name, 0), 1) << c.name;
    EXPECT_TRUE(runtime_errors().empty()) << c.name;
    EXPECT_EQ(tp_index().record_count, c.records) << c.name;
    EXPECT_EQ(tp_index().toolpath_count, c.toolpaths) << c.name;
    EXPECT_EQ(tp_index().procedure_count, c.procedures) << c.name;
    // Every record reads back with its fields.
    record_field fields[max_record_fields];
    for (record_ref r = tp_index().buffer; r; r = next_record(r)) EXPECT_NE(read_record(r, fields, nullptr, nullptr), nullptr) << r;
  }
}

// About a million records, made by the sample generator.
TEST_F(ToolpathFile, LoadsAMillionRecords) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  std::string file = (root / "SCALE.KVO2").string();
  pid_t child = fork();
  if (child == 0) {
    std::string script = (samples / "make_toolpaths.py").string();
    execl("/usr/bin/python3", "python3", script.c_str(), "--scale", "1000000", file.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(load_toolpath_file("SCALE", 0), 1);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(tp_index().record_count, 1000304);
  EXPECT_EQ(tp_index().procedure_count, 100);
  EXPECT_EQ(tp_index().max_procedure_motions, 10000);
  RecordProperty("load_seconds", std::to_string(seconds));
}

}  // namespace
