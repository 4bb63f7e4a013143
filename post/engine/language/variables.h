#pragma once
// The variables store: one record per variable (per element of an array) in two tables, the
// system table of the process (the system variables of the vocabulary and the report variables)
// and the user table of the current post. The getters and setters work on the current post and
// keep the set flags, compare-formatted and always-formatted values and identical groups.

#include <cstdint>
#include <string>

struct post_context;

constexpr int32_t max_user_records = 25000;  // slots; a new variable needs count + size below it
constexpr int32_t max_system_rows = 999;
constexpr int32_t max_interaction_variables = 50;
constexpr int32_t max_text_length = 256;

enum value_type : int32_t { VALUE_NUMBER = 0, VALUE_TEXT = 1 };

enum interaction_kind : int32_t {
  INTERACTION_NONE = 0,
  INTERACTION_NUMBER = 1,
  INTERACTION_TEXT = 2,
  INTERACTION_CHOICE = 3,
  INTERACTION_YES_NO = 4,
};

// Identical groups: setting one member sets all the others.
struct identical_member {
  int32_t number;
  identical_member* next;
};
struct identical_group {
  identical_member* members;
  identical_group* next;
};

// What a run reads and writes at every access comes first, in one or two cache lines.
struct post_variable {
  double number_value;
  bool set;  // changed since the flag was last cleared
  bool has_value;
  bool array_flag;
  bool compare_formatted;
  bool always_formatted;
  bool modal;
  int32_t value_type;
  int32_t format_type;
  int32_t array_size;  // 0 for a plain variable
  int32_t number;
  identical_group* group;
  const char* name;  // null for the second and later elements of an array
  int32_t interaction_kind;
  const char* prompt;
  double initial_number;
  const char* initial_text;
  char text_value[max_text_length + 1];
};

struct name_table;

// The system variable records, their name index and the procedure whose body is being parsed (a
// session holds them).
struct system_variable_store {
  post_variable* rows[max_system_rows] = {};
  int32_t count = 0;
  name_table* index = nullptr;
  std::string lookup_procedure;
};

// Builds the system table and its name index in the engine's pool (once at engine start).
void init_system_variables();
int32_t system_variable_count();

// Memory for records and names comes from the post's pool.
int32_t find_variable(const char* name);
// The procedure whose body is being parsed (names are first looked up as procedure.name), or null.
void set_lookup_procedure(const char* procedure_name);
// size records (1 for a plain variable) numbered from the current count: the first number, or -1
// ("variable already defined", "too many user variables"; a format type above 18 quietly).
int32_t create_user_variable(post_context* context, const char* name, int32_t size, int32_t format_type);
// 1, or 0 with "too many interaction variables".
int32_t add_interaction_variable(post_context* context, int32_t number, int32_t kind, const char* prompt,
                                 bool has_initial, double initial_number, const char* initial_text);
// A report variable's number (an existing one, or a new one from 100723 up); -1 for the name of a
// built-in variable or, with message 1180, when the table is full.
int32_t add_report_variable(const char* name, int32_t format_type);
void clear_report_variables();

// The record of a variable; for an array the element at the index (1 to size), otherwise
// message 1181 and the first element. -1 and 200000 read as system variable 100000. Null for a
// number that names no variable.
post_variable* variable_record(int32_t number, int32_t index);
double get_number(int32_t number, int32_t index);
const char* get_text(int32_t number, int32_t index);
bool is_set(int32_t number, int32_t index);
bool has_value(int32_t number, int32_t index);
// The number value rounded half up.
int32_t get_int(int32_t number);
const char* get_name(int32_t number);
int32_t get_value_type(int32_t number);
bool is_array(int32_t number);
int32_t get_format_type(int32_t number);
bool is_modal(int32_t number);
identical_group* get_group(int32_t number);
int32_t get_interaction_kind(int32_t number);
// A numeric variable printed with its format, a text variable copied: 1; 0 with an empty text.
int32_t format_variable(post_context* context, int32_t number, int32_t index, std::string& out);

void set_number(int32_t number, int32_t index, double value);
// A text above 256 characters gives message 1156 and changes nothing.
void set_text(int32_t number, int32_t index, const char* text);
// The time in minutes as "hh:mm:ss".
void set_time_text(int32_t number, int32_t index, double minutes);

// Flags of one variable (every element of an array) or, with 200000, of every variable.
void set_modal(int32_t number, bool value);
void set_always_formatted(int32_t number, bool value);
void set_format_type(int32_t number, int32_t format_type);
// The set flag of the variable and of every member of its group.
void set_set_flag(int32_t number, int32_t index, bool value);
void set_set_flag_all_elements(int32_t number, bool value);
void set_group(int32_t number, identical_group* group);

// Machine values through the axis conventions.
double get_z_reversed(int32_t number);
void set_z_reversed(int32_t number, double value);
void set_reversed(int32_t number, double value);
double get_machine_a(int32_t number);
double get_machine_b(int32_t number);
void set_from_machine_a(int32_t number, double angle);
void set_from_machine_b(int32_t number, double angle);
// MCH_FEED holds the absolute value; the sign is kept apart.
void set_feed(double value);
double get_feed();
