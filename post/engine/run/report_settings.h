#pragma once
// The report settings file "kvo2-xml.ini" beside the program declares the report parameters that a
// toolpath exports and binds each to an XML variable (a report variable of the system table) with
// a format. The report template NAME.XML, written with the toolpath file, holds the parameters'
// values for the tape, each toolpath and each procedure; the run applies them to the XML
// variables before the tape, each toolpath and each procedure runs.
//
// Callers: engine_init reads the settings when asked to; load_toolpath_file reads the template;
// the run control applies the lists (apply_report_values) and hands the procedure identifier and
// the air feed on; the tool rules read the fixed variables through xml_fixed_variable.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "post/engine/language/memory_pool.h"
#include "post/engine/run/toolpath_index.h"

struct post_context;
struct procedure_node;
struct toolpath_node;

constexpr int32_t max_xml_parameters = 200;
constexpr int32_t xml_settings_line_size = 1000;  // 999 characters and the terminator
constexpr int32_t xml_value_size = 256;           // 255 characters and the terminator
constexpr int32_t xml_name_size = 257;

// Run-time warnings of the report template.
constexpr int32_t MSG_REPORT_TEMPLATE_NOT_OPENED = 1111;
constexpr int32_t MSG_REPORT_TEMPLATE_STRUCTURE = 1112;

// The six XML variables with fixed roles.
enum xml_role : int32_t {
  XML_ROLE_PROC_UID = 0,         // "XML_PROC_UID": the procedure identifier
  XML_ROLE_LIMIT_BY_HOLDER = 1,  // "XML_LIMIT_BY_HOLDER"
  XML_ROLE_MIN_CLEAR_LEN = 2,    // "XML_MIN_CLEAR_LEN"
  XML_ROLE_COMP_2D_3D = 3,       // "XML_COMP_2D_3D"
  XML_ROLE_AIR_FEED = 4,         // "XML_AIR_FEED"
  XML_ROLE_DOC_NAME = 5,         // "XML_DOC_NAME": the folder of the report images
  xml_role_count = 6,
};

// One declaration of the settings file.
struct xml_parameter {
  int32_t id;  // -1 when the line gives none
  char name[xml_name_size];  // without blanks
  int32_t variable;
};

// One parameter value of the template, bound to its XML variable.
struct report_parameter {
  int32_t variable;
  char value[xml_value_size];
  int32_t id;
  bool unit_dependency;
  report_parameter* next;
};

// The values of the loaded template.
struct template_lists {
  memory_pool pool;
  report_parameter* tape = nullptr;
  std::unordered_map<const toolpath_node*, report_parameter*> toolpaths;
  std::unordered_map<const procedure_node*, report_parameter*> procedures;
  std::unordered_map<const toolpath_node*, std::string> toolpath_names;
  std::unordered_map<const procedure_node*, std::string> procedure_names;
};

// What the report settings keep (a session holds it): the settings file's parameters and fixed
// roles, and the lists of the loaded template.
struct report_settings_state {
  xml_parameter parameters[max_xml_parameters] = {};
  int32_t parameter_count = 0;
  int32_t fixed[xml_role_count] = {-1, -1, -1, -1, -1, -1};
  template_lists lists;
};

// Clears the parameter table and reads "kvo2-xml.ini" from the folder of the program path; a
// missing file leaves the table empty. A bad line is printed with its number and ends the
// reading; the entries before it stay.
void read_report_settings(const char* program_path);
int32_t xml_parameter_count();
const xml_parameter* xml_parameter_at(int32_t index);
// The variable of a fixed role, or -1 when the settings file does not declare it.
int32_t xml_fixed_variable(int32_t role);

// Reads NAME.XML from the toolpath directory into the report parameter lists of the tape, the
// toolpaths and the procedures of the loaded toolpath: 1, or 0 after run-time warning 1111 (no
// file) or 1112 (bad structure). The lists of an earlier template are dropped first.
int32_t read_report_template(post_context* context, const char* toolpath_name);
// Drops every list (the toolpath is released).
void clear_report_template();

// The lists, each in reverse order of the file; null when there are none.
const report_parameter* tape_report_values();
const report_parameter* toolpath_report_values(const toolpath_node* toolpath);
// The parts of a procedure split by its tool changes, and procedures that follow with the same
// PROC_UID, share one list.
const report_parameter* procedure_report_values(const procedure_node* procedure);
// The attribute of the ToolPath or Procedure element; an empty text when none.
const char* toolpath_report_name(const toolpath_node* toolpath);
const char* procedure_report_name(const procedure_node* procedure);

// What applying a list found of the variables with further effects.
struct report_value_effects {
  bool has_procedure_uid = false;
  char procedure_uid[xml_value_size] = {};
  bool has_air_feed = false;
  double air_feed = 0;
};
// Sets each variable of the list from its text (a numeric variable takes the number) and raises
// its set flag; the XML_DOC_NAME value names the report image folder. The procedure identifier and
// the air feed are handed back for the run to keep (effects may be null).
void apply_report_values(const report_parameter* list, report_value_effects* effects);
