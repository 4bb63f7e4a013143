#include "post/engine/language/generated_posts.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

// The toolpath record file version the EXF post writes.
const char* const record_file_version = "027";

// A text file written line by line; nothing happens when it cannot be created.
class line_file {
 public:
  explicit line_file(const char* name) : file_(std::fopen(name, "wb")) {}
  ~line_file() {
    if (file_) std::fclose(file_);
  }
  line_file(const line_file&) = delete;
  line_file& operator=(const line_file&) = delete;

  explicit operator bool() const { return file_ != nullptr; }
  void line(const std::string& text) {
    if (!file_) return;
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
  }
  void lines(const std::vector<const char*>& texts) {
    for (const char* text : texts) line(text);
  }

 private:
  FILE* file_;
};

bool is_marker(int32_t field) { return field >= FIELD_POINT && field <= FIELD_GROUP_END; }

bool is_text_variable(int32_t number) {
  int32_t row = number - first_system_variable;
  return row >= 0 && row < system_variable_row_count && system_variable_table[row].format_type == FMT_CHARACTER;
}

const char* variable_name(int32_t number) {
  int32_t row = number - first_system_variable;
  return row >= 0 && row < system_variable_row_count ? system_variable_table[row].name : "";
}

std::string label_line(const block_row& row, const char* qualifier) {
  std::string label = row.display_name;
  if (row.qualifier_index == 0) return label + " :";
  return label + " : " + qualifier + " :";
}

// ---------------------------------------------------------------- EXF post

const std::vector<const char*> exf_cutter_compensation = {
    "  OUTPUT BLOCK_NUM \",\" ;",
    "  IF_SET (CUTCOM_OFF)",
    "    OUTPUT DBL_QUOTE \"1,\" \\J ;",
    "    SET_OFF CUTCOM_OFF ;",
    "  ELSE",
    "    IF_SET (CUTCOM_ON)",
    "      OUTPUT DBL_QUOTE CUTCOM_ON \",\" \\J ;",
    "    ELSE",
    "      OUTPUT DBL_QUOTE \"0,\" \\J ;",
    "    END_IF ;",
    "  END_IF ;",
};

const std::vector<const char*> exf_arc_angle = {
    "  AbsAng = ARC_ANG;",
    "  IF_SET (AbsAng _LT_ 0)",
    "    AbsAng = -AbsAng; ",
    "  END_IF;",
    "  IF_SET (AbsAng _GT_ 0.001)",
    "    OUTPUT ARC_ANG \",\" ;",
    "  ELSE",
    "    DeltaAng = END_ANG - ST_ANG;",
    "    IF_SET (DeltaAng _LT_ 0)",
    "       DeltaAng = -DeltaAng;",
    "    END_IF;",
    "    IF_SET (DeltaAng _GT_ 359.)",
    "      IF_SET (CIRC_MOV _EQ_ \"1\")",
    "        OUTPUT \"-360,\" ;",
    "      ELSE",
    "        OUTPUT \"360,\" ;",
    "      END_IF ;",
    "    ELSE",
    "      OUTPUT ARC_ANG \",\" ;",
    "    END_IF ;",
    "  END_IF ;",
};

// The record fields of a row, each written as one OUTPUT; every fifth value ends a line of the
// record file.
void write_exf_fields(line_file& out, const block_row& row) {
  const bool circular = row.code == BLOCK_CIRCULAR_MOTION;
  const bool with_direction = row.code == BLOCK_CYCLE || row.code == BLOCK_LINEAR_MOTION;
  int32_t counter = 0;
  char line[400];
  for (const int32_t* field = row.fields; *field != FIELD_END; ++field) {
    int32_t number = *field;
    if (is_marker(number)) continue;
    if (number == SV_X_REF)
      out.lines({"* Set variable COMP_3X OFF to prevent the \"not initialized\" messages", "  COMP_3X = 0 ;",
                 "  SET_OFF COMP_3X ;"});
    if (number == SV_X_HOME)
      out.lines({"* get the HOME position relative to MACSYSm", "  X_HOME = X_ORIGIN + X_HOME ;",
                 "  Y_HOME = Y_ORIGIN + Y_HOME ;", "  Z_HOME = Z_ORIGIN + Z_HOME ;"});
    if (circular && (number == SV_Y_CURPOS || number == SV_Z_CURPOS)) continue;
    if (circular && number == SV_X_CURPOS) {
      out.lines({"  OUTPUT X_ENDPT \",\" ;", "  OUTPUT Y_ENDPT \",\" \\J ;", "  OUTPUT Z_ENDPT \",\" ;"});
      continue;
    }
    if (with_direction && (number == SV_J_CURPOS || number == SV_K_CURPOS)) continue;
    if (with_direction && number == SV_I_CURPOS) {
      out.lines({"  OUTPUT I_COORD \",\" ;", "  OUTPUT J_COORD \",\" \\J ;", "  OUTPUT K_COORD \",\" ;"});
      counter = 1;
      continue;
    }
    if (circular && number == SV_ARC_ANG) {
      out.lines(exf_arc_angle);
      counter = 2;
      continue;
    }
    const char* name = number == SV_TOOL_NUM ? "CURR_TOOL" : number == SV_TOOL_NAME ? "CURR_NAME" : variable_name(number);
    if (is_text_variable(number)) {
      std::snprintf(line, sizeof line,
                    "  IF_SET (%s) OUTPUT DBL_QUOTE %s \",\" \\J ; ELSE OUTPUT \",\" \\J ; END_IF;", name, name);
      counter = 5;
    } else {
      std::snprintf(line, sizeof line, "  OUTPUT %s \",\" %s;", name, counter % 5 == 4 ? "\\J " : "");
      ++counter;
    }
    out.line(line);
  }
  if (counter % 5 != 0) out.line("  OUTPUT \\J ;");
}

// ---------------------------------------------------------------- test post

struct extra_list {
  const char* block;
  std::vector<int32_t> variables;
};

// The variables printed for rows that have no field list of their own.
const std::vector<extra_list> test_post_extra_lists = {
    {"END OF FILE", {}},
    {"STARTUP", {}},
    {"END OF CONNECT", {}},
    {"START PROC", {}},
    {"RECONFIG MACHINE", {}},
    {"CONNECT IN PLACE", {}},
    {"PROC FIRST POINT", {SV_AXIS_NUM}},
    {"RESET AXIS", {SV_A_LASTPOS, SV_B_LASTPOS}},
    {"BEGINNING OF CONNECT",
     {SV_CON_CONTEXT, SV_CON_SCENARIO, SV_CON_TO_CYCLE, SV_CON_ROTATION_A, SV_CON_ROTATION_B, SV_CON_DISTANCE,
      SV_CON_AFTR_RECONFIG}},
    {"MOVE TO SAFE", {SV_ACTION_SAFE_AXES}},
    {"SET UCS", {SV_CONTROL_NUM_1, SV_CONTROL_NUM_2, SV_CONTROL_STRING}},
    {"MACHINE CONTROL", {SV_CONTROL_NUM_1, SV_CONTROL_NUM_2, SV_CONTROL_STRING}},
    {"START OF LOOP", {SV_LOOP_NUM, SV_LOOP_CNT, SV_TRANS_TYPE}},
    {"END OF LOOP", {SV_LOOP_NUM}},
    {"HOME SHIFT",
     {SV_X_SHIFT, SV_Y_SHIFT, SV_Z_SHIFT, SV_A_SHIFT, SV_B_SHIFT, SV_X_TOTAL_SHIFT, SV_Y_TOTAL_SHIFT,
      SV_Z_TOTAL_SHIFT, SV_A_TOTAL_SHIFT, SV_B_TOTAL_SHIFT, SV_TRANSF_SHIFT_BACK}},
};

bool in_test_post(const block_row& row) {
  if (row.qualifier_index == 0) return !is_builtin_block(row.code);
  return row.code == BLOCK_CYCLE && (std::strcmp(row.qualifier, "off") == 0 ||
                                     std::strcmp(row.qualifier, "special") == 0 ||
                                     std::strcmp(row.qualifier, "specialoff") == 0);
}

// The variables of a row: its whole field list without markers, group members and hidden
// variables; false when the row has none to offer.
bool test_post_variables(const block_row& row, std::vector<int32_t>& variables) {
  variables.clear();
  if (!row.fields) {
    for (const extra_list& extra : test_post_extra_lists)
      if (std::strcmp(extra.block, row.display_name) == 0) {
        variables = extra.variables;
        return true;
      }
    return false;
  }
  bool in_group = false;
  for (int32_t i = 0, ends = 0; ends < 2; ++i) {
    int32_t field = row.fields[i];
    if (field == FIELD_END) {
      ++ends;
    } else if (field == FIELD_GROUP_BEGIN) {
      in_group = true;
    } else if (field == FIELD_GROUP_END) {
      in_group = false;
    } else if (!is_marker(field) && !in_group && !is_hidden_variable(field)) {
      variables.push_back(field);
    }
  }
  return true;
}

}  // namespace

void write_exf_post() {
  line_file out("kvo2.exf");
  if (!out) return;
  out.lines({"************************************************************", "* Vorlanex Ltd. KVO2 EXF file."});
  out.line(std::string("* DAT File version ") + record_file_version);
  out.lines({"* Date 07-Apr-2009", "* This is a computer-generated EXF file. Do NOT edit manually.",
             "* It is used for creating a toolpath file for KVO2.",
             "************************************************************", "",
             "FORMAT (REAL) R1 R2 R3 R4 R5 R6 R7 R8 R9;", "FORMAT (REAL) AbsAng DeltaAng;",
             "INTERACTION (CHARACTER)   \" \"      DummyVar = \" \" ;", "NON_MODAL ALL_VAR;"});
  char line[128];
  for (const block_row& row : block_table) {
    if (!row.fields) continue;
    const char* qualifier = std::strcmp(row.qualifier, "ctangretr") == 0   ? "tangretr"
                            : std::strcmp(row.qualifier, "ltangappr") == 0 ? "tangappr"
                                                                           : row.qualifier;
    out.line("");
    out.line(label_line(row, qualifier));
    if (row.code == BLOCK_BEGINNING_OF_PROC) {
      out.lines({"  I_COORD = 0.0 ;", "  J_COORD = 0.0 ;", "  K_COORD = 0.0 ;"});
    } else if (row.code == BLOCK_ORIGIN_CHANGE) {
      out.line("* set ROT_MAT to be the inverse of the origin rotation matrix");
      for (int n = 1; n <= 9; ++n) {
        std::snprintf(line, sizeof line, "  ROT_MAT%d   =  INV_MAT%d ;", n, n);
        out.line(line);
      }
    } else if (row.code == BLOCK_BEGINNING_OF_TAPE && row.qualifier_index == 0) {
      out.line(std::string("  OUTPUT \"") + record_file_version + " (DAT file version)\" \\J ;");
    }
    std::snprintf(line, sizeof line, "  OUTPUT \"/%d/%d,\" ;", row.code, row.qualifier_index);
    out.line(line);
    if (row.code == BLOCK_CUTTER_COMPENSATION && row.qualifier_index == 0)
      out.lines(exf_cutter_compensation);
    else
      write_exf_fields(out, row);
  }
}

void write_test_post() {
  line_file out("kvo2test.ex2");
  if (!out) return;
  out.lines({"************************************************************", "* Vorlanex Ltd. KVO2TEST EX2 file.",
             "* Date 07-Apr-2009", "* This is a computer-generated EXF file. Do NOT edit manually.",
             "* It is used for testing KVO2 variable data.",
             "************************************************************", ""});
  std::vector<int32_t> variables;
  for (const block_row& row : block_table) {
    if (!in_test_post(row) || !test_post_variables(row, variables)) continue;
    out.line("");
    out.line(label_line(row, row.qualifier));
    out.line(std::string("  OUTPUT \" \" \\J \"--- ") + row.display_name + " : \" QUALIFIER_NAME \\J ;");
    for (int32_t number : variables) {
      const char* name = variable_name(number);
      out.line(std::string("  OUTPUT \"      ") + name + " = \" " + name + " \\J ;");
    }
  }
}

void write_blocks_list() {
  line_file out("kvo2-blocks.txt");
  for (const block_row& row : block_table)
    if (row.qualifier_index == 0 && !is_builtin_block(row.code)) out.line(row.display_name);
}

void write_qualifiers_list() {
  line_file out("kvo2-qualifiers.txt");
  for (const block_row& row : block_table)
    if (row.qualifier_index != 0) out.line(row.qualifier);
}

void write_sysvars_list() {
  line_file out("kvo2-sysvars.txt");
  for (const system_variable_row& row : system_variable_table)
    if (find_variable(row.name) >= 0) out.line(row.name);
}

void write_commands_list() {
  line_file out("kvo2-commands.txt");
  for (const keyword_row* row = keyword_table; row->text; ++row)
    if (row->code >= 6 && row->code <= 56 && row->code != KW_NEW_LINE_IS) out.line(row->text);
}

void write_keywords_list() {
  line_file out("kvo2-keywords.txt");
  for (const keyword_row* row = keyword_table; row->text; ++row) {
    if (row->code <= 57) continue;
    bool letter = false;
    for (const char* p = row->text; *p && !letter; ++p) letter = std::isalpha(static_cast<unsigned char>(*p)) != 0;
    if (letter) out.line(row->text);
  }
}
